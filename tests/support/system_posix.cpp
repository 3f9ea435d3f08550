// The tests' system helpers on POSIX.
#include "support/system.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

namespace testsys {

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

void unset_env(const std::string& name) { ::unsetenv(name.c_str()); }

int32_t exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

bool make_fifo(const std::string& name) { return ::mkfifo(name.c_str(), 0644) == 0; }

}  // namespace testsys
