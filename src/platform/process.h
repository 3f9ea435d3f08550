// Starting other programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Runs a command line with /bin/sh and waits for that command to end, calling
// idle() between looks. The folder of the running program comes first on the
// command's PATH, so the project's own helper commands (pkzip) are found.
// Returns the command's exit status, or -1 when it could not be started.
int32_t RUN_SHELL(const std::string& command, const std::function<void()>& idle);

// Starts a program with the given arguments, without a shell and without
// waiting; true when it was started.
bool SPAWN_DETACHED(const std::vector<std::string>& argv);

// The folder of the running program file.
std::string PROGRAM_DIR();
