// SPDX-License-Identifier: GPL-2.0-or-later
// What the tests ask of the system beyond the program's own file service:
// the environment, named pipes, child processes, limits on a file's size.
// system_posix.cpp and system_win32.cpp are its two forms. What Windows does
// not have, a test skips there with SKIP_ON_WINDOWS and its reason.
#pragma once

#include <cstdint>
#include <string>

namespace testsys {

#ifdef _WIN32
inline constexpr bool kWindows = true;
inline constexpr char kPathSeparator = ';';  // between the folders of PATH
#else
inline constexpr bool kWindows = false;
inline constexpr char kPathSeparator = ':';
#endif

void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

// The exit code of a command run by std::system, -1 when it did not end by
// itself.
int32_t exit_code(int status);

// Makes a named pipe (FIFO); false where the system has none.
bool make_fifo(const std::string& name);

// Gives a file to the unprivileged user "nobody" (a test run as root).
bool give_to_nobody(const std::string& name);

// Makes /tmp a read-only folder for this process alone (a mount namespace of
// its own, as a sandbox has); false where that cannot be done (not root, no
// namespaces, Windows).
bool read_only_tmp();

// A folder opened for its advisory lock, as another process would hold it:
// the open's number, -1 when it cannot be opened (always on Windows, whose
// folder lock is not of this kind).
int open_folder(const std::string& path);
// Takes the lock on that open without waiting; false when another holds it.
bool lock_folder(int folder);
void close_folder(int folder);

}  // namespace testsys

// Skips the rest of a test on Windows, which lacks what it needs.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "not on Windows: " << (why)
#else
#define SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif
