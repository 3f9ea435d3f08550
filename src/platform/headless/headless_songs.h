// SPDX-License-Identifier: GPL-2.0-or-later
// The headless twin of the song device: songs and sounds on the virtual
// clock of the headless platform, with a record of everything sent. No audio
// output, no thread: what a test sees depends on the virtual clock alone.
//
// Timing rules (virtual milliseconds):
//  - "open" reads and checks the song file as the real device does, and
//    takes its length from its ticks and tempo map: the song's duration
//    rounded up to whole milliseconds (at least 1). Position and length
//    replies are in milliseconds.
//  - "play" starts the song at the current virtual time t0; the position at
//    time t is t - t0 while that is below the length, and the length itself
//    from t0 + length on (the end: position equals length), until "close
//    mid". An open song not yet played stands at "0".
//  - A sound passes the virtual clock on by its length (its data bytes over
//    the byte rate of its format, rounded up), or by kDefaultSoundMs, the
//    length of the default sound, for bytes that are no wave sound. Window
//    events do not come meanwhile: the sound is synchronous.
//  - Before start and after stop every command fails, as on the real device
//    without an output, and sounds take no time; they are still recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/song_device.h"

namespace platform {

class HeadlessSongs : public SongDevice {
public:
    // The length of the default sound the real device plays instead of bytes
    // that are no wave sound (an eighth of a second).
    static constexpr int64_t kDefaultSoundMs = 125;

    // now: the virtual time in milliseconds; pass: moves it on by so many.
    HeadlessSongs(std::function<int64_t()> now, std::function<void(int64_t)> pass);

    void start() override { started_ = true; }
    void stop() override;
    std::string send(const std::string& command) override;
    void play_sound(const std::string& name, const std::vector<uint8_t>& wave) override;
    // Records the song told of, with the time, when its file is there and
    // checks as a song.
    void expect(const std::string& file) override;
    bool reads_ahead() const override { return true; }
    // At rest with no song open (sounds are over when play_sound returns).
    bool at_rest() const override { return !open_; }

    // --- what a test reads
    std::vector<std::string> commands;    // every command text, in order
    std::vector<int64_t> command_times;   // the virtual time each was sent
    std::vector<std::string> sounds;      // every sound played, by name
    std::vector<std::string> expected;    // every song told of ahead, by file
    std::vector<int64_t> expected_times;  // the virtual time each was told
    bool started() const { return started_; }
    // The virtual time at which the open song reaches its end; -1 when no
    // song is open or it has not been played.
    int64_t end_time() const;
    // Forgets the records.
    void clear_records();

    // The length of a wave sound by the rules above.
    static int64_t sound_ms(const std::vector<uint8_t>& wave);

private:
    std::function<int64_t()> now_;
    std::function<void(int64_t)> pass_;
    bool started_ = false;
    bool open_ = false;
    bool playing_ = false;
    int64_t length_ = 0;   // milliseconds, at least 1
    int64_t play_at_ = 0;  // virtual time of "play"
};

}  // namespace platform
