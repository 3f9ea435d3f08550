// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the internal file store tests that Windows cannot give: it has
// no fork and no limit on a file's size; the tests that need them skip there
// (SKIP_ON_WINDOWS) before they would come here.
#include "store/store_test.h"

namespace storetest {

ChildResult run_unprivileged(const std::function<void()>&) {
    ADD_FAILURE() << "run_unprivileged: no child processes of the test program on Windows";
    return {};
}

int32_t run_with_file_limit(int64_t, const std::function<void()>&) {
    ADD_FAILURE() << "run_with_file_limit: no limit on a file's size on Windows";
    return -1;
}

}  // namespace storetest
