// SPDX-License-Identifier: GPL-2.0-or-later
// Taking an asset out of the shipped program: the walk of the container, the
// copy of the archive and its decompression (LOADINTERNAL and UNZIP), for
// the background picture (the first-appended entry, found last) and songs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "state/globals.h"
#include "platform/headless/headless.h"
#include "store/store.h"
#include "store/storefiles.h"

namespace fs = std::filesystem;

namespace {

const std::string kShipped = std::string(DRAVELIN_BUILD_DIR) + "/dravelin";

// The shipped program as the program file, a scratch folder as the current
// directory, the headless platform for any report.
struct Scene {
    Scene() {
        core::reset_globals();
        platform::set_current(&pf);
        PROGNAME = kShipped;
        core::prog_ext = "";
        dir = fs::temp_directory_path() / ("dravelin-bench-store-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        old = fs::current_path();
        fs::current_path(dir);
    }
    ~Scene() {
        fs::current_path(old);
        fs::remove_all(dir);
        platform::set_current(nullptr);
    }
    HeadlessPlatform pf;
    fs::path dir, old;
};

void Extract(benchmark::State& state, const std::string& name, const std::string& output, bool inflate) {
    if (!fs::exists(kShipped)) {
        state.SkipWithError("build/dravelin is missing: build the target dravelin_package");
        return;
    }
    Scene scene;
    int64_t bytes = 0;
    for (auto _ : state) {
        if (inflate) {
            UNZIP(name);
        } else {
            LOADINTERNAL(name);
        }
        bytes += static_cast<int64_t>(fs::file_size(store::asset_file(output)));
        WIPE(output);
    }
    state.SetBytesProcessed(bytes);
    if (!scene.pf.boxes.empty()) state.SkipWithError(scene.pf.boxes.back().text.c_str());
}

void BM_LoadInternal_Background(benchmark::State& s) { Extract(s, "pelmora.bpz", "pelmora.bpz", false); }
void BM_Unzip_Background(benchmark::State& s) { Extract(s, "pelmora.bpz", "pelmora.bmp", true); }
void BM_Unzip_Song1(benchmark::State& s) { Extract(s, "1.mdz", "1.mid", true); }
void BM_Unzip_Song35(benchmark::State& s) { Extract(s, "35.mdz", "35.mid", true); }

BENCHMARK(BM_LoadInternal_Background)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unzip_Background)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unzip_Song1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Unzip_Song35)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
