// SPDX-License-Identifier: GPL-2.0-or-later
// One frame of the user interface on the headless platform, with the real
// sheet and background: an idle frame (nothing changed, pointer still) and a
// busy one (pointer moving over labels, sparkles, description changing).
// The virtual clock makes the 50 ms pace cost nothing, so the figures are the
// frame's own work.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/headless/headless.h"
#include "platform/keyqueue.h"
#include "playlist/playlist.h"
#include "screen/screen.h"
#include "support/jukebox.h"
#include "text/text.h"
#include "ui/ui.h"

namespace {

struct Screen {
    HeadlessPlatform pf;
    std::string dir;
    Screen() {
        dir = std::filesystem::temp_directory_path() / ("dravelin-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        if (::chdir(dir.c_str()) != 0) std::abort();
        core::reset_globals();
        platform::set_current(&pf);
        pf.deadline_ms = 2147483647;
        pf.module_path = make_test_jukebox();
        if (pf.module_path.empty()) std::abort();
        GETPROGNAME();
        MAXDC = 1;
        OKMOUSECURSOR = 1;
        STARTUP();
        SETTRCOLOR("234-654-550-530-055-500");
        playlist::make();
        playlist::read();
        CLR();
        LOADBMP("pelmora");
        core::main_items();
        SEL_B[9] = 2;
        pf.mouse_x = 100;
        pf.mouse_y = 100;
        for (int i = 0; i < 30; ++i) NANO();
    }
    ~Screen() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

Screen& screen() {
    static Screen s;
    return s;
}

void BM_IdleFrame(benchmark::State& state) {
    Screen& s = screen();
    s.pf.mouse_x = 100;
    s.pf.mouse_y = 100;
    for (int i = 0; i < 20; ++i) NANO();  // let the sparkles die
    for (auto _ : state) NANO();
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

void BM_BusyFrame(benchmark::State& state) {
    Screen& s = screen();
    // a path over the labels of the buttons and along the tiles
    std::vector<std::pair<int, int>> path;
    for (int x = 352; x < 620; x += 9) path.push_back({x, 16 * 14 + 8});
    for (int x = 352; x < 464; x += 5) path.push_back({x, 16 * 21 + 8});
    size_t i = 0;
    for (auto _ : state) {
        s.pf.mouse_x = path[i % path.size()].first;
        s.pf.mouse_y = path[i % path.size()].second;
        ++i;
        NANO();
    }
    int live = 0;
    for (int k = 0; k < 256; ++k) live += SPARK_S[k] > 0;
    state.counters["sparkles"] = live;
}
BENCHMARK(BM_BusyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
