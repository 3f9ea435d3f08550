// SPDX-License-Identifier: GPL-2.0-or-later
// Structure check of Standard MIDI Files, done before a song is handed to the
// synthesiser (whose own reader accepts garbage and only fails later, while
// playing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace smf {

// The drum channel (channel 10, counted from 0) takes its instruments from
// this bank; bank selects on it are ignored, as the synthesiser does.
constexpr int32_t kDrumChannel = 9;
constexpr int32_t kDrumBank = 128;

// An instrument a channel selects: the bank (the last bank select, MSB, before
// the program change) and the program.
struct Selection {
    int32_t channel = 0;  // 0 to 15
    int32_t bank = 0;     // 0 to 128
    int32_t program = 0;  // 0 to 127
    bool operator==(const Selection&) const = default;
};

struct Info {
    int32_t format = 0;    // 0, 1 or 2
    int32_t tracks = 0;    // track chunks read
    int32_t division = 0;  // ticks per quarter note
    int64_t ticks = 0;     // length: the tick of the latest track end
    // The same length in time: the ticks played at the song's tempo map
    // (the Set Tempo events of every track, 120 beats a minute until the
    // first), in microseconds.
    int64_t duration_us = 0;
    // Every instrument the song selects, each channel's once, in the order
    // of playing: the program changes with the bank in force, and the
    // default (program 0 of bank 0, or of the drum bank on channel 10) for a
    // channel that sounds a note before its first program change.
    std::vector<Selection> selections;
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
