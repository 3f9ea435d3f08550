// SPDX-License-Identifier: GPL-2.0-or-later
// The song device: the one device behind the multimedia command texts the
// program sends for its songs, and the output of its wave sounds. The SDL
// platform plays songs with FluidSynth (fluid_song_device.h); the headless
// platform has a twin on the virtual clock (headless_songs.h). Reached as
// Platform::songs().
//
// The command texts, exactly as the program sends them:
//   "open N.mid alias mid"  opens the song file N.mid under the alias "mid"
//                           (a bare name is found by the file locator)
//   "play mid"              starts the open song and returns at once
//   "status mid position"   where the song stands, decimal digits
//   "status mid length"     its length in the same unit, decimal digits
//   "close mid"             stops and closes the song
// Every other text ("close wav" among them: nothing is ever opened under
// another alias) fails. A failing command replies with the empty text.
//
// What the caller may rely on:
//  - "open" reads the whole song and checks it, so the file may be deleted
//    right after it; at most one song is open, and "open" while one is open
//    fails (the program closes the old one first).
//  - The position stays below the length until the song has played to its
//    end; from the end on the position reply is the length reply, until the
//    song is closed. With no song open both replies are empty.
//  - Replies are at most 255 characters.
//  - play_sound returns when the sound has been played (synchronous); bytes
//    that are no wave sound play a short default sound instead.
//  - expect (below) is a hint only: every command replies as it would
//    without it.
// The device is used from the program's one thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Where the file of a bare name given to "open" is (the program's private
// folder, say). Without one the name is taken as it is.
using FileLocator = std::function<std::string(const std::string& name)>;

class SongDevice {
public:
    virtual ~SongDevice() = default;

    // Made ready at program start, before the first command; a device that
    // cannot be made ready answers every command with the empty text and
    // plays no sound. Calling it again while started does nothing.
    virtual void start() = 0;
    // Closes any song and stops the output; safe without start and twice.
    // A later start makes it ready again.
    virtual void stop() = 0;

    // One command text in, the reply out (see above).
    virtual std::string send(const std::string& command) = 0;

    // Plays a wave sound held in memory to its end. `name` is what the sound
    // is called (for the record of the headless twin and for messages).
    virtual void play_sound(const std::string& name, const std::vector<uint8_t>& wave) = 0;

    // The song the program opens next, told while the song before it still
    // plays: `file` as "open" takes it, there until the call returns. A
    // device that reads a song's instruments in when it opens may read them
    // now instead, so that the open is quick; nothing it replies or plays
    // changes. Ignored by default.
    virtual void expect(const std::string& file) { (void)file; }
    // Whether the device uses expect(): the program extracts the song for it
    // only then.
    virtual bool reads_ahead() const { return false; }

    // The program's windows are up, or a box waits for its answer: a device
    // that loads its instruments on a thread of its own begins now, so that
    // the loading does not slow the windows' start. A song opened or told
    // of earlier begins it too. Ignored by default.
    virtual void begin_loading() {}

    // Whether the device is at rest: no song is open, nothing sounds, and
    // nothing it would reply or do changes until the next command, so the
    // program need not ask its status meanwhile. False by default.
    virtual bool at_rest() const { return false; }

    // Tells the device where bare file names of "open" are.
    void set_file_locator(FileLocator locate) { locate_ = std::move(locate); }

protected:
    std::string locate(const std::string& name) const { return locate_ ? locate_(name) : name; }

private:
    FileLocator locate_;
};

// The file name of an "open FILE alias mid" command whose file the MIDI
// player takes (by its extension, ".mid" in any case, and with no blank in
// it); "" for every other text.
std::string song_to_open(const std::string& command);

// Reads a whole file of at most max_bytes (songs and sounds are far
// smaller); false when it cannot be read or is larger.
bool read_whole_file(const std::string& name, std::vector<uint8_t>& out, size_t max_bytes);

}  // namespace platform
