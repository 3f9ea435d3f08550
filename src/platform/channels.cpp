// SPDX-License-Identifier: GPL-2.0-or-later
// The file channels: which stream each channel number holds, for every side.
#include "platform/channels.h"

#include "platform/files.h"

namespace files {
namespace {
std::FILE* g_channel[kChannels + 1] = {};
}

bool channel_free(int32_t ch) { return ch >= 1 && ch <= kChannels && !g_channel[ch]; }

void take_channel(int32_t ch, std::FILE* f) { g_channel[ch] = f; }

void close(int32_t ch) {
    if (!is_open(ch)) return;
    std::fclose(g_channel[ch]);
    g_channel[ch] = nullptr;
}

bool is_open(int32_t ch) { return ch >= 1 && ch <= kChannels && g_channel[ch] != nullptr; }

std::FILE* handle(int32_t ch) { return is_open(ch) ? g_channel[ch] : nullptr; }

void close_all() {
    for (int32_t ch = 1; ch <= kChannels; ++ch) close(ch);
}
}  // namespace files
