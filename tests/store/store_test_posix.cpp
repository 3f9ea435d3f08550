// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the internal file store tests that need POSIX: a child
// process of another user, and a limit on the size of files.
#include <signal.h>
#include <sys/resource.h>

#include "store/store_test.h"

namespace storetest {

ChildResult run_unprivileged(const std::function<void()>& step) {
    // the fixture's child runner, as the unprivileged user; the step's own
    // end is caught as the store tests catch it
    const ChildEnd end = run_in_child([&] { throw ProgramEnd{run(step)}; }, true);
    return ChildResult{end.code, end.boxes};
}

int32_t run_with_file_limit(int64_t bytes, const std::function<void()>& step) {
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit lim = old;
    lim.rlim_cur = static_cast<rlim_t>(bytes);
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    const int32_t code = run(step);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    return code;
}

}  // namespace storetest
