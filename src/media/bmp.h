// SPDX-License-Identifier: GPL-2.0-or-later
// The picture-file reader: 8-bit BMP files with an information header of at
// least 40 bytes, uncompressed or run-length encoded (RLE8), decoded in the
// picture's own colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmp {

// The visible part of a decoded picture: its top-left w by h pixels,
// 0x00RRGGBB, row by row from the top.
struct Picture {
    int32_t w = 0, h = 0;            // decoded size (the picture cut to the limits)
    int32_t full_w = 0, full_h = 0;  // the picture's own size
    std::vector<uint32_t> px;
};

// Decodes a BMP file held in memory. Only the picture's top-left
// max_w by max_h pixels are kept, so a picture of any declared size costs at
// most that much memory. Pixels that the data never sets (skipped by the
// run-length codes, or missing from a truncated file) take colour 0 of the
// colour table; indices beyond the table are black. False when the headers
// are missing or truncated, the picture is not 8 bits per pixel, its
// compression is neither none nor RLE8, or its width or height is 0.
bool decode(const uint8_t* data, size_t size, int32_t max_w, int32_t max_h, Picture& out);

// Pixels to decode onto: w by h of them, row y starting at px + y * stride.
struct Canvas {
    uint32_t* px;
    int32_t w, h, stride;
};

// Decodes as decode does, straight onto the top-left of the canvas (cut to
// its size), with no picture of its own in between: w_out by h_out pixels
// are set. False, with nothing set, in the cases decode refuses.
bool decode_onto(const uint8_t* data, size_t size, const Canvas& onto, int32_t& w_out, int32_t& h_out);

}  // namespace bmp
