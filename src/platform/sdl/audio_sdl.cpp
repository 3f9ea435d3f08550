// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL audio output.
#include "platform/sdl/audio_sdl.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace audio {
namespace {

SDL_AudioDeviceID g_dev = 0;
std::string g_driver;
Render g_render = nullptr;  // changed under the device lock

// The wave sound being played; changed under the device lock.
std::vector<int16_t> g_sound;
size_t g_sound_pos = 0;
uint64_t g_sound_serial = 0;            // number of the sound in g_sound
std::atomic<uint64_t> g_sound_done{0};  // number of the last sound finished
// Posted (never waited on) by the callback each time a sound finishes, so
// that the callback takes no lock of ours; play_sound waits on it, bounded,
// and checks g_sound_done after each wake-up.
SDL_sem* g_done_sem = nullptr;

std::atomic<int64_t> g_frames{0};
// Frames of plain silence handed out since the last sound of any kind.
std::atomic<int64_t> g_silent{0};
// The device is closed for a rest: nothing has sounded for a while.
bool g_resting = false;

void callback(void*, Uint8* stream, int len) {
    const int frames = len / (kChannels * 2);
    auto* out = reinterpret_cast<int16_t*>(stream);
    if (g_render)
        g_render(out, frames);
    else
        std::memset(stream, 0, static_cast<size_t>(len));

    if (g_sound_pos < g_sound.size()) {
        const size_t n = std::min(g_sound.size() - g_sound_pos, static_cast<size_t>(frames) * kChannels);
        SDL_MixAudioFormat(stream, reinterpret_cast<const Uint8*>(g_sound.data() + g_sound_pos), AUDIO_S16SYS,
                           static_cast<Uint32>(n * 2), SDL_MIX_MAXVOLUME);
        g_sound_pos += n;
        if (g_sound_pos >= g_sound.size()) {
            g_sound_done = g_sound_serial;
            SDL_SemPost(g_done_sem);
        }
    }

    g_frames += frames;
    const size_t n = static_cast<size_t>(frames) * kChannels;
    g_silent = std::all_of(out, out + n, [](int16_t v) { return v == 0; }) ? g_silent + frames : 0;
}

// The sound server's settings SDL has no hint for: the icon the jukebox
// installs, named by the application ID, and the stream's role (SDL hands
// its role hint to PipeWire alone). They go to the sound server's client
// library through its environment settings, present only while the library
// connects (around the subsystem's start and each opening of the device), so
// that the programs the jukebox starts (the browser) do not inherit them.
// One the user has set stands.
class ServerSettings {
public:
    ServerSettings() {
        set("PULSE_PROP_application.icon_name", DRAVELIN_APP_ID, 0);
        set("PULSE_PROP_media.role", "music", 1);
    }
    ~ServerSettings() {
        for (int i = 0; i < 2; ++i)
            if (own_[i]) ::unsetenv(names_[i]);
    }
    ServerSettings(const ServerSettings&) = delete;
    ServerSettings& operator=(const ServerSettings&) = delete;

private:
    void set(const char* name, const char* value, int i) {
        names_[i] = name;
        own_[i] = !std::getenv(name);
        if (own_[i]) ::setenv(name, value, 1);
    }
    const char* names_[2] = {};
    bool own_[2] = {};
};

// The sound stream as the desktop's sound settings list it: the
// application's name, the stream's name and its role (by which the sound
// server's policies duck or route music). Hints the user has set in the
// environment stand.
void name_the_stream() {
    SDL_SetHint(SDL_HINT_APP_NAME, "Dravelin Jukebox");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Dravelin Jukebox");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Music");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, "music");
}

SDL_AudioDeviceID open_device() {
    const ServerSettings server;
    SDL_AudioSpec want{}, have{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kFrames;
    want.callback = callback;
    // No changes allowed: SDL converts to whatever the device takes, so the
    // callback always sees 44,100 Hz signed 16-bit stereo.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// Opens the device (when the audio subsystem is up), or, when that fails,
// restarts the subsystem on SDL's dummy driver.
bool start_device(bool subsystem_up) {
    if (subsystem_up) g_dev = open_device();
    if (!g_dev) {
        std::fprintf(stderr, "dravelin: no sound device (%s); playing silently\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // The override beats an SDL_AUDIODRIVER the user set; it is taken
        // back at once, so the next start tries the user's choice again.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) g_dev = open_device();
        SDL_ResetHint(SDL_HINT_AUDIODRIVER);
        if (!g_dev) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    const char* d = SDL_GetCurrentAudioDriver();
    g_driver = d ? d : "";
    g_silent = 0;
    SDL_PauseAudioDevice(g_dev, 0);
    return true;
}

// What the closed output no longer plays: its renderer and its sound (a
// caller waiting for the sound returns).
void forget_output() {
    g_render = nullptr;
    g_sound.clear();
    g_sound_pos = 0;
    g_driver.clear();
    g_sound_done = g_sound_serial;
}

}  // namespace

bool open() {
    if (g_dev || g_resting) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!g_done_sem) g_done_sem = SDL_CreateSemaphore(0);
    if (!g_done_sem) return false;
    g_frames = 0;
    name_the_stream();
    bool up;
    {
        const ServerSettings server;
        up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    }
    return start_device(up);
}

void rest_when_silent() {
    // The disk driver's output is a file: opened again, it would start over.
    if (!g_dev || g_driver == "disk" || g_silent.load() < kRestAfter) return;
    SDL_CloseAudioDevice(g_dev);  // waits for the callback to finish
    g_dev = 0;
    g_resting = true;
}

bool wake() {
    if (!g_resting) return g_dev != 0;
    g_resting = false;
    if (start_device(true)) return true;
    forget_output();
    return false;
}

bool resting() { return g_resting; }

void close() {
    if (!g_dev && !g_resting) return;
    if (g_dev) SDL_CloseAudioDevice(g_dev);  // waits for the callback to finish
    g_dev = 0;
    g_resting = false;
    forget_output();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool is_open() { return g_dev != 0 || g_resting; }
std::string driver() { return g_driver; }

void lock() {
    if (g_dev) SDL_LockAudioDevice(g_dev);
}
void unlock() {
    if (g_dev) SDL_UnlockAudioDevice(g_dev);
}

void set_render(Render r) {
    Locked l;
    g_render = r;
}

void take_callback_priority() { SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL); }

namespace {
bool load_wave_from(SDL_RWops* src, std::vector<int16_t>& out) {
    SDL_AudioSpec spec{};
    Uint8* buf = nullptr;
    Uint32 len = 0;
    if (!src || !SDL_LoadWAV_RW(src, 1, &spec, &buf, &len)) return false;
    SDL_AudioCVT cvt;
    bool ok = SDL_BuildAudioCVT(&cvt, spec.format, spec.channels, spec.freq, AUDIO_S16SYS, kChannels, kRate) >= 0;
    if (ok) {
        std::vector<Uint8> work(static_cast<size_t>(len) * std::max(cvt.len_mult, 1));
        if (len) std::memcpy(work.data(), buf, len);
        cvt.buf = work.data();
        cvt.len = static_cast<int>(len);
        ok = cvt.needed ? SDL_ConvertAudio(&cvt) == 0 : true;
        if (ok) {
            const size_t bytes = cvt.needed ? static_cast<size_t>(cvt.len_cvt) : len;
            out.assign(bytes / (2 * kChannels) * kChannels, 0);                      // whole frames only
            if (!out.empty()) std::memcpy(out.data(), work.data(), out.size() * 2);  // an empty sound has no buffer
        }
    }
    SDL_FreeWAV(buf);
    return ok;
}
}  // namespace

bool load_wave(const std::string& file, std::vector<int16_t>& out) {
    return load_wave_from(SDL_RWFromFile(file.c_str(), "rb"), out);
}

bool load_wave(const std::vector<uint8_t>& wave, std::vector<int16_t>& out) {
    return !wave.empty() && load_wave_from(SDL_RWFromConstMem(wave.data(), static_cast<int>(wave.size())), out);
}

void play_sound(std::vector<int16_t> samples) {
    if (samples.empty() || !wake()) return;
    // The sound's own length, plus time for the device to start and for a
    // callback period or two.
    const auto len_ms = static_cast<int64_t>(samples.size() / kChannels) * 1000 / kRate;
    const auto limit = std::chrono::milliseconds(len_ms + 1000);
    uint64_t serial;
    {
        Locked l;
        g_sound = std::move(samples);
        g_sound_pos = 0;
        serial = ++g_sound_serial;
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    while (g_sound_done.load() < serial) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // a post of an earlier sound (its wait timed out) wakes this one up
        // early: the loop looks again
        SDL_SemWaitTimeout(g_done_sem, static_cast<Uint32>(left.count()) + 1);
    }
    Locked l;
    g_sound.clear();
    g_sound_pos = 0;
}

int64_t frames_played() { return g_frames.load(); }

}  // namespace audio
