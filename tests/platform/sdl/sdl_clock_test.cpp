// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop platform's clock: milliseconds since the system started, so
// that a pace measured from 0 ("the first frame returns at once") holds from
// the program's first moment.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "platform/platform.h"

namespace {

int32_t uptime_ms() {
    double seconds = 0;
    std::ifstream("/proc/uptime") >> seconds;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(seconds * 1000)));
}

TEST(SdlClock, CountsFromTheSystemsStart) {
    Platform* p = make_platform(true);
    const int32_t before = uptime_ms();
    const int32_t clock = p->clock_ms();
    const int32_t after = uptime_ms();
    // /proc/uptime is read to a hundredth of a second; the difference is
    // taken in 32-bit wrap-around arithmetic, as the frame pace takes it
    EXPECT_GE(static_cast<int32_t>(static_cast<uint32_t>(clock) - static_cast<uint32_t>(before)), -10);
    EXPECT_LE(static_cast<int32_t>(static_cast<uint32_t>(clock) - static_cast<uint32_t>(after)), 10);
}

}  // namespace
