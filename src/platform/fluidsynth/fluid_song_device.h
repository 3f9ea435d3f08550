// SPDX-License-Identifier: GPL-2.0-or-later
// The song device of the SDL platform: songs played by FluidSynth through
// the audio output (audio_sdl.h), with a General MIDI soundfont from
// /usr/share/sounds/sf2, and wave sounds mixed over them.
//
// The soundfont loads on a thread of its own, started by start() and let
// go by begin_loading() or the first song: "open" never waits for it. The
// same thread reads in the instruments of the song expected next (expect)
// while the song before plays on. A song opened before it is ready answers
// its length at once, stands at position 0, and starts when the
// synthesiser is ready.
// Positions and lengths are counted in MIDI ticks.
//
// Each device keeps its own state (its loader, synthesiser and open song).
// There is one audio output: it renders the device started last.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/song_device.h"

namespace platform {

class FluidSongDevice : public SongDevice {
public:
    FluidSongDevice();
    // The device is stopped by stop(), not by its destructor: the program's
    // device lives to the program's end, when the audio system may be gone
    // already.
    ~FluidSongDevice() override;
    FluidSongDevice(const FluidSongDevice&) = delete;
    FluidSongDevice& operator=(const FluidSongDevice&) = delete;
    // Opens the audio output and makes the loader ready, which waits for
    // begin_loading() or the first song.
    void start() override;
    void begin_loading() override;
    void stop() override;
    std::string send(const std::string& command) override;
    void play_sound(const std::string& name, const std::vector<uint8_t>& wave) override;
    // Reads the song's instruments in without stopping the song that plays.
    void expect(const std::string& file) override;
    bool reads_ahead() const override { return true; }
    // No song open and the output resting (or, on the disk driver, which
    // never rests, simply running on).
    bool at_rest() const override;

    // Chooses the soundfont the next start loads; "" (the default) takes the
    // system's General MIDI soundfont from /usr/share/sounds/sf2.
    void set_sound_font(const std::string& file) { soundfont_ = file; }
    // The music's volume for the run, 0 to 1 of the synthesiser's own level
    // (the desktop's media controls set it); nothing is stored. Safe to call
    // from any thread.
    void set_volume(double volume);
    // The open song's position and length in time, by its tempo map, in
    // microseconds (the position as "status mid position" answers it);
    // false when no song is open.
    bool song_times(int64_t& position_us, int64_t& length_us);

    // --- the loader's state, for tests and benchmarks
    // While held, the loader finishes its work but does not report it: the
    // soundfont counts as still loading. Applies to the loader running now
    // and to the next start's.
    void hold_loader(bool hold);
    // Waits (at most 20 seconds, real time) until the loader has loaded the
    // soundfont, or failed, and has carried out the open song's instrument
    // list and the expected song's, then brings the device up to date. False
    // when it had not.
    bool settle();
    // How many instruments are loaded for the open song, and how many of
    // them were in memory already when it was opened (the standard piano and
    // drum kit, and what expect read in).
    size_t song_instruments() const;
    size_t song_instruments_read_ahead() const;

private:
    struct State;
    State* state_;  // the device's own state (fluid_song_device.cpp)
    std::string soundfont_;
    bool hold_next_ = false;
    bool started_ = false;
};

}  // namespace platform
