// SPDX-License-Identifier: GPL-2.0-or-later
// From process start to the first frame of the main screen, on the headless
// platform with the credits box answered at once, reading the shipped
// program's own container. Run as a whole process by bench/startup.sh; this
// program prints its own figure too: the time from the process's start (as
// the kernel recorded it) to that frame.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/headless/headless.h"

namespace {

// Seconds since boot at which this process started, from /proc/self/stat.
double process_start() {
    std::ifstream f("/proc/self/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream in(s.substr(s.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i) in >> field;  // field 22: start time in clock ticks
    return std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double now_since_boot() {
    timespec ts;
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        // run by bench/startup.sh with the shipped program
        std::printf("%s PROGRAM_FILE (see bench/startup.sh)\n", argv[0]);
        return 0;
    }
    static HeadlessPlatform pf;
    pf.module_path = std::filesystem::absolute(argv[1]).string();
    pf.credits_answer = 1;
    const std::string dir = std::filesystem::temp_directory_path() / ("dravelin-start-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return 1;
    pf.on_present = [&] {
        if (SELNO != 44) return;
        const double ms = (now_since_boot() - process_start()) * 1000.0;
        std::printf("%.1f\n", ms);
        std::fflush(stdout);
        std::filesystem::remove_all(dir);
        _exit(0);
    };
    core::reset_globals();
    platform::set_current(&pf);
    core::entry();
    return 1;
}
