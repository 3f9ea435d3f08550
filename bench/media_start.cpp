// SPDX-License-Identifier: GPL-2.0-or-later
// Song start: from PLAYMID, and from its "play mid", to the first non-silent
// sample handed to the audio device, with the walk of the program file's
// container, the copy and the decompression of the song included. Measured
// on SDL's disk driver writing to /dev/null as fast as it can (the work
// alone) and on the dummy driver, which asks for audio at the pace of a
// sound card. The time is taken outside the product's callback
// (tap/audio_tap.h). The cold runs play from a copy of the soundfont made
// for the benchmark, whose pages are evicted from the file cache before
// each run (posix_fadvise POSIX_FADV_DONTNEED), with the program file's:
// nobody else's files leave the cache.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "state/globals.h"
#include "media/media.h"
#include "platform/sdl/audio_sdl.h"
#include "platform/fluidsynth/fluid_song_device.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "store/store.h"
#include "support/jukebox.h"
#include "tap/audio_tap.h"
#include "../tools/midi_write.h"

namespace {

namespace fs = std::filesystem;

std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A song whose first note sounds at tick 0: a chord of strings (an
// instrument of its own, loaded when the song opens) held for ten seconds.
std::string song() {
    midi::File f;
    f.format = 0;
    f.division = 480;
    midi::Track& t = f.tracks.emplace_back();
    t.events.push_back(midi::program(0, 0, 0x30));
    for (int key : {60, 64, 67}) t.events.push_back(midi::note_on(0, 0, key, 127));
    t.events.push_back(midi::note_off(9600, 0, 60));  // ten seconds at 120 beats a minute
    const std::vector<uint8_t> bytes = midi::write(f);
    return std::string(bytes.begin(), bytes.end());
}

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits until the output has been silent for a while (the last song's
// reverb gone), so the stamp sees only the new song.
void wait_silent() {
    for (int tries = 0; tries < 100; ++tries) {
        tap::arm();
        const int64_t f = audio::frames_played();
        while (audio::frames_played() < f + 8192) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (tap::stamp_ns.load() == 0) return;
    }
}

// Drops a file's pages from the file cache (written out first) and gives
// the share of them still there, -1 when it cannot be told.
double evict(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    double share = -1;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    if (size > 0) {
        void* map = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            std::vector<unsigned char> in((static_cast<size_t>(size) + page - 1) / page);
            if (::mincore(map, static_cast<size_t>(size), in.data()) == 0)
                share = double(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) / in.size();
            ::munmap(map, static_cast<size_t>(size));
        }
    }
    ::close(fd);
    return share;
}

void song_start(benchmark::State& state, const char* driver, bool cold) {
    HeadlessPlatform pf;
    platform::FluidSongDevice songs;  // the program's song device in the twin's place
    pf.use_songs(&songs);
    platform::set_current(&pf);
    const fs::path old = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("dravelin-bench-start-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    {
        make_zip("1.mdz", "1.MID", song());
        std::ifstream z("1.mdz", std::ios::binary);
        const std::string zip((std::istreambuf_iterator<char>(z)), {});
        std::ofstream("jukebox.exe", std::ios::binary)
            << "MZ" << '\xFF' << zip << le32(uint32_t(zip.size())) << '\0' << "1.mdz"
            << "ZokI";
        fs::remove("1.mdz");
    }
    PROGNAME = "jukebox";
    core::prog_ext = ".exe";
    DEBUG = 0;
    ::setenv("SDL_AUDIODRIVER", driver, 1);
    ::setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    ::setenv("SDL_DISKAUDIODELAY", "0", 1);
    std::string soundfont;  // the cold runs' own copy
    if (cold) {
        std::error_code err;
        soundfont = (dir / "cold.sf2").string();
        fs::copy_file(fs::canonical("/usr/share/sounds/sf2/default-GM.sf2", err), soundfont, err);
        if (err) {
            state.SkipWithError("no soundfont to copy");
            fs::current_path(old);
            fs::remove_all(dir);
            platform::set_current(nullptr);
            return;
        }
        songs.set_sound_font(soundfont);
    }
    media::init();
    PLAYMID("1");
    songs.settle();  // the soundfont is in
    STOPMID();

    std::vector<double> ms, play_ms;
    double cached = 0;  // the most of the evicted files left in the cache
    uint32_t rnd = 12345;
    for (auto _ : state) {
        wait_silent();
        // A press comes at any moment of the device's period, not just after
        // a callback (where wait_silent leaves us).
        rnd = rnd * 1103515245u + 12345u;
        std::this_thread::sleep_for(std::chrono::microseconds((rnd >> 16) % (1000000 * audio::kFrames / audio::kRate)));
        if (cold) {
            // No sample of the soundfont, nor the song's container, in the
            // file cache.
            for (const std::string& f : {soundfont, std::string("jukebox.exe")}) {
                const double left = evict(f);
                cached = std::max(cached, left < 0 ? 1.0 : left);
            }
        }
        tap::arm();
        // PLAYMID's steps, with the time of its "play mid"
        const int64_t t0 = now_ns();
        STOPMID();
        UNZIP("1.mdz");
        media::mci_send("open 1.mid alias mid");
        const int64_t tp = now_ns();
        media::mci_send("play mid");
        WIPE("1.mid");
        const int64_t limit = t0 + 2'000'000'000;
        while (tap::stamp_ns.load() == 0 && now_ns() < limit) std::this_thread::yield();
        const int64_t t1 = tap::stamp_ns.load() ? tap::stamp_ns.load() : now_ns();
        state.SetIterationTime(double(t1 - t0) / 1e9);
        ms.push_back(double(t1 - t0) / 1e6);
        play_ms.push_back(double(t1 - tp) / 1e6);
        STOPMID();
    }
    auto median = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["median_ms"] = median(ms);
    state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
    state.counters["play_to_sound_median_ms"] = median(play_ms);
    state.counters["play_to_sound_max_ms"] = play_ms.empty() ? 0 : play_ms.back();
    // the share of the evicted files' pages still cached (0: cold indeed)
    if (cold) state.counters["own_files_cached"] = cached;
    media::shutdown();
    fs::current_path(old);
    fs::remove_all(dir);
    platform::set_current(nullptr);
}

BENCHMARK_CAPTURE(song_start, disk, "disk", false)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(song_start, dummy, "dummy", false)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(song_start, dummy_cold_cache, "dummy", true)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
