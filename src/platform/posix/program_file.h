// SPDX-License-Identifier: GPL-2.0-or-later
// The running program file on a POSIX system: its name (platform.h's
// program_file, read from /proc/self/exe) and the read-ahead of the
// internal files appended to it.
#pragma once

namespace posix {
// Has the system read the program file's internal files (everything after
// its ELF image) into memory in the background. The first pictures come
// from them once the credits box is answered; with the file not read yet,
// each would wait for the disk in turn.
void read_program_file_ahead();
}  // namespace posix
