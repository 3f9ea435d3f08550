// SPDX-License-Identifier: GPL-2.0-or-later
// From a Next press to the next song's first non-silent sample handed to the
// audio device, with the real program logic paced by the real clock and SDL's
// dummy driver asking for audio at a sound card's pace: a press is read by
// the next frame, the click plays to its end, the pressed button shows for a
// frame, and then the song is extracted, opened and played, and sounds at
// the device's next period. Ninety presses while a song plays, each at a
// random moment of the frame cycle, as a user's presses fall: three rounds
// of thirty from song 1 on (the 35th would reach the playlist's end, which
// stops the music), each round started by song 1's tile. Prints the medians
// and ranges of press to "play mid" and of press to the first sample. The
// sample's time is taken outside the product's callback (tap/audio_tap.h).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/fluidsynth/fluid_song_device.h"
#include "platform/headless/headless.h"
#include "store/storefiles.h"
#include "tap/audio_tap.h"

namespace {

constexpr size_t kPresses = 90;
constexpr int32_t kRound = 30;  // presses from song 1 on before the tile

double median(const std::vector<double>& sorted) {
    const size_t n = sorted.size();
    return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The headless platform on the real clock, with the window's 50 ms timer.
class RealTimePlatform : public HeadlessPlatform {
public:
    int32_t clock_ms() override { return static_cast<int32_t>(static_cast<int64_t>(now_ms())); }
    void wait_event() override {
        // a look before the wait: the frame that follows a started song
        // comes here right after it
        if (on_event) on_event();
        const double t = now_ms();
        const double next = (static_cast<int64_t>(t) / 50 + 1) * 50.0;
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>((next - t) * 1000)));
    }
    bool poll_event() override { return false; }
    // The button goes down at the press's own moment, whichever frame reads it.
    void mouse(int32_t& x, int32_t& y, int32_t& b) override {
        if (press_due > 0 && now_ms() >= press_due) {
            buttons = 1;
            pressed_at = press_due;
            press_due = 0;
        }
        HeadlessPlatform::mouse(x, y, b);
    }
    double press_due = 0;   // when the next press comes, 0 for none
    double pressed_at = 0;  // when the last one came
    bool poll_event_for(int32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms > 0 ? ms : 1));
        return false;
    }
};

// The program's song device, with a record of the command texts sent.
class RecordedSongs : public platform::SongDevice {
public:
    void start() override { device.start(); }
    void stop() override { device.stop(); }
    std::string send(const std::string& command) override {
        if (log) log->push_back(command);
        if (command == "play mid") {
            tap::arm();  // the song before was closed: its sound is gone
            play_at = now_ms();
        }
        return device.send(command);
    }
    void play_sound(const std::string& name, const std::vector<uint8_t>& wave) override {
        device.play_sound(name, wave);
    }
    void expect(const std::string& file) override { device.expect(file); }
    bool reads_ahead() const override { return device.reads_ahead(); }
    platform::FluidSongDevice device;
    std::vector<std::string>* log = nullptr;
    double play_at = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argv[1][0] == '-') {
        // run by bench/next_latency.sh with the shipped program
        std::printf("%s PROGRAM_FILE (see bench/next_latency.sh)\n", argv[0]);
        return 0;
    }
    static RealTimePlatform pf;
    static std::vector<std::string> log;
    static std::vector<double> took, sounded;
    static RecordedSongs songs;
    pf.module_path = std::filesystem::absolute(argv[1]).string();
    pf.deadline_ms = 2147483647;
    const std::string dir = std::filesystem::temp_directory_path() / ("dravelin-next-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    if (chdir(dir.c_str()) != 0) return 1;

    enum { WaitMain, Pressed, Waiting } phase = WaitMain;
    std::mt19937 rng(12345);
    // over two frame cycles or more: every phase of the cycle alike
    std::uniform_real_distribution<double> phase_ms(0.0, 200.0);
    size_t plays = 0;
    int frames_since = 0;
    auto press = [&](int item) {
        pf.mouse_x = 16 * SEL_X[item] + 20;
        pf.mouse_y = 16 * SEL_Y[item] + 8;
        pf.buttons = 1;
    };
    pf.on_present = [&] {
        pf.buttons = 0;
        if (SELNO != 44) return;
        const size_t now_plays = std::count(log.begin(), log.end(), std::string("play mid"));
        if (phase == WaitMain) {
            press(0);  // Play
            phase = Waiting;
            plays = now_plays + 1;
            frames_since = 0;
            return;
        }
        if (phase == Waiting && now_plays >= plays && ++frames_since > 10) {
            if (took.size() == kPresses) {
                std::vector<double> tail;  // "play mid" to the first sample
                for (size_t i = 0; i < took.size(); ++i) tail.push_back(sounded[i] - took[i]);
                for (auto* v : {&took, &sounded, &tail}) std::sort(v->begin(), v->end());
                auto holds = [](bool ok) { return ok ? "holds" : "does not hold"; };
                std::printf(
                    "Next press to the next song started (\"play mid\"): median %.1f ms (min %.1f, max %.1f)\n"
                    "Next press to the next song's first sample: median %.1f ms (min %.1f, max %.1f; goal: "
                    "median <= 95, %s)\n\"play mid\" to the first sample: median %.1f ms (min %.1f, max %.1f; "
                    "goal: median <= 12, %s)\n(%zu presses at random moments of the frame cycle)\n",
                    median(took), took.front(), took.back(), median(sounded), sounded.front(), sounded.back(),
                    holds(median(sounded) <= 95), median(tail), tail.front(), tail.back(), holds(median(tail) <= 12),
                    took.size());
                std::fflush(stdout);
                std::filesystem::remove_all(dir);
                _exit(0);
            }
            if (SONG == kRound) {
                // song 1's tile: the next round starts there
                pf.mouse_x = 16 * SEL_X[9] + 4;
                pf.mouse_y = 16 * SEL_Y[9] + 4;
                pf.buttons = 1;
                plays = now_plays + 1;
                frames_since = 0;
                return;
            }
            press(3);  // Next: the pointer goes there now, the button later
            pf.buttons = 0;
            pf.press_due = now_ms() + phase_ms(rng);
            plays = now_plays + 1;
            phase = Pressed;
        }
    };
    pf.on_event = [&] {
        if (phase != Pressed) return;
        const size_t now_plays = std::count(log.begin(), log.end(), std::string("play mid"));
        if (now_plays >= plays && tap::stamp_ns.load() != 0) {
            took.push_back(songs.play_at - pf.pressed_at);
            sounded.push_back(double(tap::stamp_ns.load()) / 1e6 - pf.pressed_at);
            phase = Waiting;
            frames_since = 0;
        }
    };
    core::reset_globals();
    platform::set_current(&pf);
    songs.device.set_file_locator(store::asset_file);
    songs.log = &log;
    pf.use_songs(&songs);
    try {
        core::entry();
    } catch (const ProgramEnd& e) {
        for (const auto& b : pf.boxes) std::fprintf(stderr, "%s: %s\n", b.caption.c_str(), b.text.c_str());
        std::fprintf(stderr, "the program ended (%d) before the presses were done\n", e.code);
    }
    media::shutdown();
    return 1;
}
