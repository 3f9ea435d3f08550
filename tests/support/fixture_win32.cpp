// SPDX-License-Identifier: GPL-2.0-or-later
// Steps of the program run in a child process: Windows has no fork, and the
// tests that need one skip there (SKIP_ON_WINDOWS) before they would come here.
#include "support/fixture.h"

ChildEnd run_in_child(const std::function<void()>&, bool) {
    ADD_FAILURE() << "run_in_child: no child processes of the test program on Windows";
    ChildEnd r;
    r.code = -1;
    return r;
}
