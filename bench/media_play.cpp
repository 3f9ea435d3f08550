// SPDX-License-Identifier: GPL-2.0-or-later
// The jukebox's side of bench/media_cpu.sh: plays one song through the
// command layer for a number of seconds, on whatever audio output SDL's
// environment chooses, then shuts down.
//   bench_media_play --play FILE.mid SECONDS [FRAMES]  (bench/playing.sh)
// FRAMES asks the audio device for that buffer size instead of the
// product's (through tap/audio_tap.h).
//   bench_media_play --idle SECONDS   (soundfont loaded, nothing playing)
// Without either it does nothing (bench/run.sh runs every bench_* program).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fluidsynth/fluid_song_device.h"
#include "store/storefiles.h"
#include "tap/audio_tap.h"

int main(int argc, char** argv) {
    // the program's song device, driven as the program drives it
    platform::FluidSongDevice songs;
    songs.set_file_locator(store::asset_file);
    if (argc == 3 && std::string(argv[1]) == "--idle") {
        songs.start();
        songs.settle();  // the soundfont is in
        std::this_thread::sleep_for(std::chrono::seconds(std::atoi(argv[2])));
        songs.stop();
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--open-each") {
        // The time "open" takes for each song of a folder, one after the
        // other as Next would, each played for a moment.
        songs.start();
        songs.settle();
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(argv[2]))
            if (e.path().extension() == ".mid") files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        std::vector<double> took;
        for (const std::string& song : files) {
            std::filesystem::copy_file(song, store::asset_file("1.mid"),
                                       std::filesystem::copy_options::overwrite_existing);
            const auto t0 = std::chrono::steady_clock::now();
            songs.send("close mid");
            songs.send("open 1.mid alias mid");
            songs.send("play mid");
            took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
            std::filesystem::remove(store::asset_file("1.mid"));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        songs.stop();
        std::sort(took.begin(), took.end());
        if (!took.empty())
            std::printf("close, open and play of %zu songs: median %.1f ms, max %.1f ms\n", took.size(),
                        took[took.size() / 2], took.back());
        return 0;
    }
    if (argc < 4 || std::string(argv[1]) != "--play") {
        std::printf("bench_media_play: driver of bench/media_cpu.sh (--play FILE SECONDS)\n");
        return 0;
    }
    const std::string song = std::filesystem::absolute(argv[2]).string();
    const int seconds = std::atoi(argv[3]);
    if (argc > 4) tap::frames = std::atoi(argv[4]);
    songs.start();
    // The song is opened from the current directory, as the program does.
    std::filesystem::copy_file(song, store::asset_file("1.mid"), std::filesystem::copy_options::overwrite_existing);
    songs.send("open 1.mid alias mid");
    std::filesystem::remove(store::asset_file("1.mid"));
    songs.settle();  // the soundfont and the song's instruments are in
    songs.send("play mid");
    if (songs.send("status mid length").empty()) {
        std::fprintf(stderr, "bench_media_play: the song did not open\n");
        songs.stop();
        return 1;
    }
    // Polls the status as the frame tick does: three commands every 50 ms.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        songs.send("status mid position");
        songs.send("status mid length");
        songs.send("status mid position");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::printf("position %s of %s\n", songs.send("status mid position").c_str(),
                songs.send("status mid length").c_str());
    songs.send("close mid");
    songs.stop();
    return 0;
}
