// SPDX-License-Identifier: GPL-2.0-or-later
// Starting other programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs a command line with /bin/sh (a batch file named alone, "_go.bat", as
// the text of its lines), hidden: its standard output goes to /dev/null, its
// standard error is the program's. Waits for that command to end, calling
// idle() between looks. program_folder (the running program's) comes first on
// the command's PATH, so the project's own helper commands (pkzip) are found.
// Returns the command's exit status, or -1 when it could not be started.
namespace process {
int32_t run_shell(const std::string& command, const std::string& program_folder, const std::function<void()>& idle);
}  // namespace process

// Starts a program with the given arguments, without a shell and without
// waiting; true when it was started.
namespace process {
bool spawn_detached(const std::vector<std::string>& argv);
}  // namespace process
