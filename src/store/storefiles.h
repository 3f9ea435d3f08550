// SPDX-License-Identifier: GPL-2.0-or-later
// File helpers shared by the internal file store.
#pragma once

#include <string>
#include <vector>

#include "platform/files_system.h"

namespace store {

// Fresh files, whole writes and reads at a position come from the file
// system (platform/files_system.h): a fresh file never writes through a
// link planted under its name.
using files::create_fresh;
using files::pread_all;
using files::write_all;

// A name the container can hold and a lookup can safely write: 1 to 12
// bytes, no path separator, no "..", no control byte, no 0xFF, not ".".
bool entry_name_ok(const std::string& name);

// The reason behind errno in words a user can act on.
std::string reason(int err);

}  // namespace store

namespace store {

// The run's private folder, where internal files are unpacked while they
// are handed over: made on first use as "dravelin-<pid>-XXXXXX" (mode 0700,
// ours alone) in the first of run_folder_bases() that takes it, held by the
// file system for the whole run (platform/files_system.h), and removed with
// everything in it at every end of the program. Its path, for messages; a
// folder that cannot be made in any base is a fatal report.
const std::string& run_folder();
// Where the private folder may be made, in turn: $XDG_RUNTIME_DIR, then
// $TMPDIR, when each is an absolute path to a folder fit to hold it (ours or
// the system's, writable by others only with the sticky bit), then the
// system's temporary folder.
std::vector<std::string> run_folder_bases();
// Removes the private folder now, with the files in it, then the folders
// that killed runs left in its base (the end of the program calls it; the
// next run_folder() makes a new one).
void remove_run_folder();

// The file the program uses for an asset's bare file name: in the private
// folder, named through what the file system holds of it (so its path may
// read /proc/self/fd/N/...), or in a development run in the current folder
// as it is. A name
// that holds a folder already is taken as it is.
std::string asset_file(const std::string& name);
// The report of an unpacked file that cannot be written there.
std::string cannot_write(const std::string& name, int err);

}  // namespace store
