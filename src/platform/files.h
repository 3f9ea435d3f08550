// SPDX-License-Identifier: GPL-2.0-or-later
// File channels 1 to 99 of the file service. A channel is free when no file
// is open on it. Files opened for writing never follow a symbolic link.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace files {

enum Mode {
    READ,       // must exist
    READWRITE,  // must exist
    WRITE,      // created or emptied
    APPEND      // created if missing, written at the end
};

constexpr int32_t kChannels = 99;

// Opens a file on a channel; false (and errno set) on failure.
bool open(int32_t channel, const std::string& name, Mode mode);
void close(int32_t channel);
bool is_open(int32_t channel);
std::FILE* handle(int32_t channel);  // nullptr when the channel is free
void close_all();

}  // namespace files

namespace files {
bool exists(const std::string& name);
}  // namespace files
