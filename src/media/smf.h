// Structure check of Standard MIDI Files, done before a song is handed to the
// synthesiser (whose own reader accepts garbage and only fails later, while
// playing).
#pragma once

#include <cstddef>
#include <cstdint>

namespace smf {

struct Info {
    int32_t format = 0;    // 0, 1 or 2
    int32_t tracks = 0;    // track chunks read
    int32_t division = 0;  // ticks per quarter note
    int64_t ticks = 0;     // length: the tick of the latest track end
};

// The most tracks the synthesiser's player takes.
constexpr int32_t kMaxTracks = 128;

// True when the bytes are a complete, well-formed Standard MIDI File that the
// player can play: an "MThd" header of length 6, format 0 to 2, 1 to 128
// tracks, a metrical division (not SMPTE, not 0), and that many "MTrk"
// chunks, one after the other, that lie wholly inside the data, each a
// sequence of events that stays inside its chunk: delta times of at most
// four bytes; channel messages with data bytes below 0x80 (running status
// only after a channel message); sysex (0xF0) and meta events whose lengths
// fit; the meta events the player checks with their required lengths.
// A track ends at its End of Track event or exactly at its chunk's end.
bool check(const uint8_t* data, size_t size, Info* info = nullptr);

}  // namespace smf
