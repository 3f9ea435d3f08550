// SPDX-License-Identifier: GPL-2.0-or-later
// The fixture of the tests that listen: the FluidSynth song device in the
// headless platform's place, and SDL's disk audio driver, which writes the
// rendered output into a file of the test's directory, as fast as it can be
// rendered, for the test to read back.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "media/media.h"
#include "support/media_fixtures.h"
#include "platform/sdl/audio_sdl.h"
#include "platform/fluidsynth/fluid_song_device.h"
#include "store/storefiles.h"
#include "support/fixture.h"

inline constexpr const char* kTestSoundfont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
inline constexpr int64_t kSecond = audio::kRate;

// Waits (bounded in real time) until the output has rendered `frames`.
inline bool wait_frames(int64_t frames) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (audio::frames_played() < frames) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The FluidSynth device with a record of the command texts sent to it.
class RecordedSongs : public platform::SongDevice {
public:
    RecordedSongs() { device.set_file_locator(store::asset_file); }
    void start() override { device.start(); }
    void stop() override { device.stop(); }
    std::string send(const std::string& command) override {
        commands.push_back(command);
        return device.send(command);
    }
    void play_sound(const std::string& name, const std::vector<uint8_t>& wave) override {
        device.play_sound(name, wave);
    }
    void expect(const std::string& file) override { device.expect(file); }
    bool reads_ahead() const override { return device.reads_ahead(); }
    platform::FluidSongDevice device;
    std::vector<std::string> commands;
};

class SongTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        out = dir + "/out.raw";
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
        ::setenv("SDL_DISKAUDIODELAY", "0", 1);
        pf->use_songs(&songs);
    }
    void TearDown() override {
        songs.device.hold_loader(false);
        media::shutdown();
        pf->use_songs(nullptr);
        HeadlessTest::TearDown();
    }
    // Starts the output and waits until the soundfont has been loaded.
    void start(const std::string& soundfont = kTestSoundfont) {
        songs.device.set_sound_font(soundfont);
        media::init();
        ASSERT_EQ(audio::driver(), "disk");
        ASSERT_TRUE(songs.device.settle());
    }
    // Stops the output and gives what it rendered, frame n of the output
    // at frame n of the result. (The disk driver writes silence of its own
    // while the device is still paused, before the first callback; that
    // lead-in is cut off.)
    std::vector<int16_t> rendered() {
        media::shutdown();
        std::vector<int16_t> s = fx::samples(out);
        const int64_t lead = int64_t(s.size() / 2) - audio::frames_played();
        if (lead > 0) s.erase(s.begin(), s.begin() + lead * 2);
        return s;
    }
    std::string out;
    RecordedSongs songs;
    std::vector<std::string>& log = songs.commands;
};
