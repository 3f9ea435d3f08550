// SPDX-License-Identifier: GPL-2.0-or-later
// Underruns of the product's audio callback at a given buffer size, as a
// sound card would see them: the callback is called from a thread of
// SDL's own audio priority, woken every period on the clock, and each call
// must be done by the time the buffer before it has played out (one period
// after its wake-up). Plays a dense song (16 channels of fast chords, made
// here) through the command layer.
//   bench_audio_pace --write-dense FILE          the dense song
//   bench_audio_pace --pace FRAMES SECONDS FILE  the count of late buffers
// Without either it does nothing (bench/run.sh runs every bench_* program).
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/fluidsynth/fluid_song_device.h"
#include "store/storefiles.h"
#include "platform/sdl/audio_sdl.h"
#include "tap/audio_tap.h"
#include "../tools/midi_write.h"

namespace {

// 16 channels, each its own instrument (drums on channel 10), each playing a
// four-note chord every 32nd note for 60 seconds at 120 beats per minute.
std::string dense_song() {
    midi::File f;
    f.format = 0;
    f.division = 96;
    midi::Track& t = f.tracks.emplace_back();
    t.events.push_back(midi::tempo(0, 120));
    for (int c = 0; c < 16; ++c) t.events.push_back(midi::program(0, c, c == 9 ? 0 : 8 * c + 1));
    const int step = 12;  // ticks at 96 a quarter note
    const int chords = 60 * 2 * 96 / step;
    for (int n = 0; n < chords; ++n) {
        const uint32_t tick = static_cast<uint32_t>(n * step);
        for (int c = 0; c < 16; ++c) {
            const int root = 40 + (n * 5 + c * 3) % 36;
            for (int k : {0, 4, 7, 12}) {
                if (n > 0) t.events.push_back(midi::note_off(tick, c, root - 5 + k));
                t.events.push_back(midi::note_on(tick, c, root + k, 100));
            }
        }
    }
    t.end = static_cast<uint32_t>(chords * step);
    midi::sort_track(t);
    const std::vector<uint8_t> bytes = midi::write(f);
    return std::string(bytes.begin(), bytes.end());
}

int64_t now_ns() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void sleep_until(int64_t ns) {
    timespec ts{time_t(ns / 1000000000), long(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    // the program's song device, driven as the program drives it
    platform::FluidSongDevice songs;
    songs.set_file_locator(store::asset_file);
    if (argc == 3 && std::string(argv[1]) == "--write-dense") {
        std::ofstream(argv[2], std::ios::binary) << dense_song();
        return 0;
    }
    if (argc != 5 || std::string(argv[1]) != "--pace") {
        std::printf("bench_audio_pace: driver of bench/audio_buffer.sh (--pace FRAMES SECONDS FILE)\n");
        return 0;
    }
    const int frames = std::atoi(argv[2]);
    const int seconds = std::atoi(argv[3]);
    tap::frames = frames;
    tap::detached = true;
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    songs.start();
    std::filesystem::copy_file(argv[4], store::asset_file("1.mid"), std::filesystem::copy_options::overwrite_existing);
    songs.send("open 1.mid alias mid");
    std::filesystem::remove(store::asset_file("1.mid"));
    songs.settle();
    songs.send("play mid");
    if (songs.send("status mid length").empty() || tap::obtained_frames != frames) {
        std::fprintf(stderr, "bench_audio_pace: no song, or not %d frames (%d)\n", frames, tap::obtained_frames);
        return 1;
    }
    std::vector<int16_t> buf(size_t(frames) * audio::kChannels);
    const int64_t period = int64_t(frames) * 1000000000 / audio::kRate;
    const int64_t total = int64_t(seconds) * audio::kRate / frames;
    int64_t late = 0, worst = 0;
    std::vector<int64_t> took;
    int64_t first = 0;  // the first call: the player reads the song then
    std::thread pacer([&] {
        SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);  // as SDL's own audio thread
        int64_t t0 = now_ns();
        for (int64_t k = 0; k < total; ++k) {
            sleep_until(t0 + k * period);
            const int64_t start = now_ns();
            SDL_LockAudioDevice(tap::device);
            tap::product(tap::product_data, reinterpret_cast<Uint8*>(buf.data()), int(buf.size() * 2));
            SDL_UnlockAudioDevice(tap::device);
            const int64_t end = now_ns();
            if (k == 0)
                first = end - start;
            else
                took.push_back(end - start);
            const int64_t over = end - (t0 + (k + 1) * period);
            if (k > 0) worst = std::max(worst, end - (t0 + k * period));
            if (over > 0 && k > 0) {
                ++late;
                t0 += over;  // the device starts again after the gap
            }
        }
    });
    // The frame tick's status polls go on meanwhile.
    const int64_t until = now_ns() + int64_t(seconds) * 1000000000;
    while (now_ns() < until) {
        songs.send("status mid position");
        songs.send("status mid length");
        songs.send("status mid position");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    pacer.join();
    std::sort(took.begin(), took.end());
    std::printf(
        "%d frames (%.1f ms): %lld of %lld buffers late; callback median %.2f ms, 99.9 %% %.2f ms, max %.2f "
        "ms; worst finish %.2f ms after wake-up (first call %.2f ms)\n",
        frames, period / 1e6, (long long)late, (long long)total - 1, took[took.size() / 2] / 1e6,
        took[took.size() * 999 / 1000] / 1e6, took.back() / 1e6, worst / 1e6, first / 1e6);
    songs.send("close mid");
    songs.stop();
    return 0;
}
