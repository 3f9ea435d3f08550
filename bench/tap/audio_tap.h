// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmarks' view of the audio output, from outside the product: this
// header takes the place of SDL_OpenAudioDevice in the program that includes
// it (in one source file), and wraps the product's audio callback in one of
// its own, which
//  - stamps the time at which the first non-silent output after arm() was
//    handed to the device, and
//  - when tap::frames is set before the device opens, asks for that buffer
//    size instead of the product's.
// The product's own callback is left as it is.
#pragma once

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdint>

namespace tap {

inline int frames = 0;  // 0: the product's buffer size
inline int obtained_frames = 0;
inline SDL_AudioCallback product = nullptr;
inline void* product_data = nullptr;
inline std::atomic<bool> armed{false};
inline std::atomic<int64_t> stamp_ns{0};
// When set before the device opens, the device itself plays silence and the
// product's callback is left to the benchmark to call (see pace()).
inline bool detached = false;
inline SDL_AudioDeviceID device = 0;

inline int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline void arm() {
    stamp_ns = 0;
    armed = true;
}

inline void SDLCALL tapped(void*, Uint8* stream, int len) {
    if (detached) {
        SDL_memset(stream, 0, static_cast<size_t>(len));
        return;
    }
    product(product_data, stream, len);
    if (!armed.load(std::memory_order_relaxed)) return;
    const auto* s = reinterpret_cast<const int16_t*>(stream);
    for (int i = 0; i < len / 2; ++i) {
        if (s[i] != 0) {
            stamp_ns = now_ns();
            armed = false;
            return;
        }
    }
}

}  // namespace tap

extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes) {
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
    SDL_AudioSpec want = *desired;
    tap::product = desired->callback;
    tap::product_data = desired->userdata;
    want.callback = tap::tapped;
    want.userdata = nullptr;
    if (tap::frames) want.samples = static_cast<Uint16>(tap::frames);
    const SDL_AudioDeviceID id = real(device, iscapture, &want, obtained, allowed_changes);
    if (id && obtained) tap::obtained_frames = obtained->samples;
    tap::device = id;
    return id;
}
