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
    void drop_copy();

    bool started_ = false;
    std::string folder_;  // the device's folder, "" before the first song
    std::string copy_;    // the open song's copy, "" when none
};

}  // namespace win32
