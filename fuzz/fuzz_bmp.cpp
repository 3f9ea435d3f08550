// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the picture reader, with a small limit so that anything it
// wrote past the picture's kept part would land outside its buffer.
#include <cstddef>
#include <cstdint>

#include "media/bmp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (auto [w, h] : {std::pair{640, 480}, {7, 5}}) {
        bmp::Picture p;
        if (bmp::decode(data, size, w, h, p)) {
            if (p.w > w || p.h > h || p.px.size() != size_t(p.w) * size_t(p.h)) __builtin_trap();
            volatile uint32_t sum = 0;
            for (uint32_t v : p.px) sum = sum + v;  // every pixel is readable
        }
    }
    return 0;
}
