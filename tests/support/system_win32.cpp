// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' system helpers on Windows.
#include "support/system.h"

#include <cstdlib>

namespace testsys {

void set_env(const std::string& name, const std::string& value) { ::_putenv_s(name.c_str(), value.c_str()); }

// an empty value removes the name from the C library's environment
void unset_env(const std::string& name) { ::_putenv_s(name.c_str(), ""); }

// the C library gives the command interpreter's exit code itself
int32_t exit_code(int status) { return status; }

bool make_fifo(const std::string&) { return false; }

bool give_to_nobody(const std::string&) { return false; }

bool read_only_tmp() { return false; }

int open_folder(const std::string&) { return -1; }

bool lock_folder(int) { return false; }

void close_folder(int) {}

}  // namespace testsys
