// SPDX-License-Identifier: GPL-2.0-or-later
// The tests' system helpers on POSIX.
#include "support/system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>

namespace testsys {

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

int32_t exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

bool make_fifo(const std::string& name) { return ::mkfifo(name.c_str(), 0644) == 0; }

bool give_to_nobody(const std::string& name) { return ::chown(name.c_str(), 65534, 65534) == 0; }

bool read_only_tmp() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount("none", "/tmp", "tmpfs", MS_RDONLY, "size=64k") == 0;
}

int open_folder(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY); }

bool lock_folder(int folder) { return ::flock(folder, LOCK_EX | LOCK_NB) == 0; }

void close_folder(int folder) { ::close(folder); }

}  // namespace testsys
