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

}  // namespace testsys

// Skips the rest of a test on Windows, which lacks what it needs.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << "not on Windows: " << (why)
#else
#define SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif
