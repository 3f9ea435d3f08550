// SPDX-License-Identifier: GPL-2.0-or-later
// Small files made by the media tests: Standard MIDI Files, BMP pictures,
// WAV sounds, and helpers for the rendered audio of the disk driver.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace fx {

// Big-endian and variable-length numbers of a MIDI file.
std::string be32(uint32_t v);
std::string be16(uint16_t v);
std::string vlq(uint32_t v);
// A chunk: 4-character id, big-endian length, body.
std::string chunk(const std::string& id, const std::string& body);
// A header chunk for format, tracks and division.
std::string mthd(int format, int tracks, int division);
// A format 0 song: one loud note (middle C, piano or the General MIDI
// program given) from tick 0 to `len` ticks, at 96 ticks per quarter note
// and 120 beats per minute, so 96 ticks last half a second.
std::string one_note_song(uint32_t len = 96, int program = 0);

// An 8-bit BMP: colour table entries as 0xRRGGBB, the pixel data as given.
std::string bmp(int32_t w, int32_t h, uint32_t compression, const std::vector<uint32_t>& colours,
                const std::string& pixels, uint32_t used_override = 0xFFFFFFFF);

// An 8-bit mono WAV of `frames` samples at `rate`, a loud square wave.
std::string wav8(int rate, int frames);

// Raw S16LE stereo samples of a file, and the loudest sample in frames
// [from, to) of them.
std::vector<int16_t> samples(const std::string& file);
int peak(const std::vector<int16_t>& s, int64_t from, int64_t to);
// How many frames in [from, to) are not silent.
int64_t sounding(const std::vector<int16_t>& s, int64_t from, int64_t to);

}  // namespace fx
