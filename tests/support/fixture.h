// SPDX-License-Identifier: GPL-2.0-or-later
// Shared fixture of the tests: the headless platform, fresh program-wide
// state, a 640 by 480 surface as the current drawing target, and a fresh
// empty current directory that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

class HeadlessTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Writes the current surface as a PPM into the test's output folder and
    // returns its path (for a failing pixel test to look at).
    std::string dump_surface(const std::string& name) const;

    // Creates a file in the current directory with the given bytes.
    static void write_file(const std::string& name, const std::string& bytes);
    static std::string read_file(const std::string& name);
    static bool exists(const std::string& name);

    std::unique_ptr<HeadlessPlatform> pf;
    std::string dir;  // the test's current directory
    std::string old_cwd;
    std::string run_base;  // where the run's private folder is made ($XDG_RUNTIME_DIR)

private:
    bool had_runtime_ = false;
    std::string old_runtime_;
};

// Pixel of the current surface as (red, green, blue).
struct RGB {
    int r, g, b;
    bool operator==(const RGB& o) const { return r == o.r && g == o.g && b == o.b; }
};
RGB pixel_at(int32_t x, int32_t y);
std::ostream& operator<<(std::ostream& os, const RGB& c);

// How a step run in a child process ended: the exit code the program ended
// with (kStepReturned when the step came back) and the texts of the
// message boxes it showed.
constexpr int32_t kStepReturned = -1000;
struct ChildEnd {
    int32_t code = kStepReturned;
    std::vector<std::string> boxes;
};
// Runs a step in a child process, which ends as the program does, through
// the normal exit path (so what the program leaves to its end is done).
// With as_nobody the child first drops to an unprivileged user, for whom
// file modes count. Returns code -1 when the child died otherwise.
ChildEnd run_in_child(const std::function<void()>& step, bool as_nobody = false);
