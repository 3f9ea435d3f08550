// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the wave loader (SDL's reader and the conversion to the
// output format) over a damaged sound file. A wave it accepts comes out as
// whole stereo frames.
//
// SDL's reader allocates a chunk's declared length (up to 4 GB) before it
// reads the chunk. On a 64-bit system that memory is never touched and
// costs nothing; here allocations above 1 GB fail instead, as they would on
// a small system, and SDL must refuse the file cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "platform/sdl/audio_sdl.h"

extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=1024:allocator_may_return_null=1"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    const std::string file = box.work() + "/sound.wav";
    fuzz::write_file(file, data, size);
    std::vector<int16_t> out;
    if (audio::load_wave(file, out)) {
        fuzz::check(out.size() % audio::kChannels == 0, "a wave of part of a stereo frame");
        volatile int64_t sum = 0;
        for (int16_t v : out) sum = sum + v;  // every sample is readable
    }
    return 0;
}
