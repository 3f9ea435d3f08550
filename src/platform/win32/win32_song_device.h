// SPDX-License-Identifier: GPL-2.0-or-later
// The song device of the Windows platform: the system's own MIDI sequencer
// behind the multimedia command texts, and its wave-sound call.
//
// Every command text goes to mciSendString as it stands. The sequencer reads
// a song from its file while it plays and keeps the file open, so "open"
// takes a copy of the song into a folder of the device's own (beside the
// file the locator names) and opens it there, with that folder current for
// the moment of the call: the program's own file can be deleted at once, and
// the copy goes with "close mid". Without the multimedia system every
// command replies with the empty text and no sound plays.
//
// A sequencer that cannot play (the system has no MIDI output device, or
// the position has not moved a second after "play") would leave the song
// open for ever. The device then times the song itself: from "play" on the
// position counts milliseconds up to the song's length from its tempo map,
// so the song ends silently when it would have ended with sound. With no
// song open the status is answered here, without asking the sequencer.
#pragma once

#include <string>
#include <vector>

#include "platform/song_device.h"

namespace win32 {

class SongDevice : public platform::SongDevice {
public:
    void start() override;
    void stop() override;
    std::string send(const std::string& command) override;
    void play_sound(const std::string& name, const std::vector<uint8_t>& wave) override;

private:
    std::string open_song(const std::string& command, const std::string& file);
    std::string status(const std::string& command);
    std::string timed_position() const;
    void drop_copy();

    bool started_ = false;
    std::string folder_;      // the device's folder, "" before the first song
    std::string copy_;        // the open song's copy, "" when none
    int64_t length_ms_ = 0;   // the open song's length by its tempo map
    bool timed_ = false;      // the song is timed here, not by the sequencer
    bool playing_ = false;    // "play" has started the open song
    uint64_t played_at_ = 0;  // the system's clock at that "play", in ms
};

}  // namespace win32
