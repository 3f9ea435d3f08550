// SPDX-License-Identifier: GPL-2.0-or-later
// The table of file channels behind files.h, shared by every side's file
// service: a side's files::open checks that the channel is free, opens the
// file its own way and hands the stream to the table, which closes it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace files {
// True for a channel number 1 to kChannels with no file open on it.
bool channel_free(int32_t channel);
// Puts an open stream on a free channel; the table owns it from then on.
void take_channel(int32_t channel, std::FILE* f);
}  // namespace files
