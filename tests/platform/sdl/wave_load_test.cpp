// SPDX-License-Identifier: GPL-2.0-or-later
// The wave loader at the edges of what a sound file can hold: a data chunk
// with no samples at all, in the output's own format and in one that needs
// converting, a single frame, and a data chunk that ends inside a frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sdl/audio_sdl.h"
#include "support/fixture.h"

namespace {

using WaveLoadTest = HeadlessTest;

void put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
}
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v);
    s += static_cast<char>(v >> 8);
}

// A PCM wave file of the given format holding the data bytes; align, when
// given, is the block size the header states instead of the frame's size.
std::string wave(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data, uint16_t align = 0) {
    std::string s = "RIFF";
    put32(s, static_cast<uint32_t>(36 + data.size()));
    s += "WAVEfmt ";
    put32(s, 16);
    put16(s, 1);
    put16(s, channels);
    put32(s, rate);
    put32(s, rate * channels * bits / 8);
    put16(s, align ? align : static_cast<uint16_t>(channels * bits / 8));
    put16(s, bits);
    s += "data";
    put32(s, static_cast<uint32_t>(data.size()));
    return s + data;
}

TEST_F(WaveLoadTest, EmptyAndTinySoundsLoadAsWholeFrames) {
    const struct {
        const char* name;
        std::string file;
        size_t samples;  // after conversion to 44,100 Hz stereo, when loaded
    } cases[] = {
        {"empty, output format", wave(2, audio::kRate, 16, ""), 0},
        {"empty, to convert", wave(1, 8000, 8, ""), 0},
        {"one frame, output format", wave(2, audio::kRate, 16, std::string("\x10\x00\x20\x00", 4)), 2},
        // a header whose block size (1 byte) is no frame lets SDL end the data inside a frame
        {"half a frame", wave(2, audio::kRate, 16, std::string("\x10\x00", 2), 1), 0},
        {"a frame and a half", wave(2, audio::kRate, 16, std::string("\x10\x00\x20\x00\x30\x00", 6), 1), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("sound.wav", c.file);
        std::vector<int16_t> out = {1, 2, 3};
        if (audio::load_wave("sound.wav", out)) {
            EXPECT_EQ(out.size(), c.samples);
        } else {
            EXPECT_EQ(c.samples, 0u) << "a sound with samples was refused";
        }
    }
}

}  // namespace
