// SPDX-License-Identifier: GPL-2.0-or-later
// How loud a song plays in the jukebox: the song rendered through FluidSynth
// with the settings the jukebox's song device plays with (44,100 frames a
// second, FluidSynth's own gain, reverb and chorus), and measured by EBU R128
// with libebur128 (integrated loudness and true peak over both channels).
//
// The render is in floating point, so that a true peak above full scale is
// measured as it is rather than hidden by the clipping of 16-bit output.
#pragma once

#include <ebur128.h>
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace loudness {

constexpr int kRate = 44100;  // the jukebox's audio output rate

struct Measure {
    double lufs = -HUGE_VAL;  // integrated loudness
    double dbtp = -HUGE_VAL;  // true peak, dB of full scale
    double seconds = 0;       // length of the render
};

// A synthesiser on the soundfont, with the jukebox's settings.
class Synth {
public:
    explicit Synth(const std::string& soundfont) {
        settings_ = new_fluid_settings();
        if (!settings_) throw std::runtime_error("FluidSynth: no settings");
        fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
        fluid_settings_setint(settings_, "synth.cpu-cores", 1);
        // Synthesisers are made one at a time, with the whole soundfont: the
        // first reads the samples, and the ones made while it lives take them
        // from FluidSynth's cache of loaded samples rather than reading the file
        // again. The samples sound the same as when the jukebox loads them on
        // demand.
        static std::mutex loading;
        std::lock_guard<std::mutex> one_at_a_time(loading);
        synth_ = new_fluid_synth(settings_);
        if (!synth_ || fluid_synth_sfload(synth_, soundfont.c_str(), 1) == FLUID_FAILED) {
            if (synth_) delete_fluid_synth(synth_);
            delete_fluid_settings(settings_);
            throw std::runtime_error("the soundfont " + soundfont + " cannot be loaded");
        }
    }
    ~Synth() {
        delete_fluid_synth(synth_);
        delete_fluid_settings(settings_);
    }
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;
    fluid_synth_t* get() const { return synth_; }

private:
    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
};

// Measures songs on one soundfont, each on a synthesiser of its own, so
// that a song's measure is the same whichever songs were measured before it
// and on whichever thread: a synthesiser that played on keeps the state of
// its chorus and reverb, and places the song's events on its 64-frame steps
// from where its clock stands, and a song's true peak moves by more than a
// decibel with these. The renderer holds one synthesiser that keeps the
// samples in memory for the others.
class Renderer {
public:
    explicit Renderer(const std::string& soundfont) : soundfont_(soundfont), keeper_(soundfont) {}

    // Plays the song to its end (every track over and the last notes died
    // away, or three seconds after the last event) and measures it. With
    // `only` a channel (0 to 15), the notes of the other channels are left out.
    // `lead_in` frames of silence are rendered, not measured, before the song
    // starts: the song then meets the chorus at another point of its sweep and
    // its events fall on other frames, as when the jukebox plays it after
    // another.
    Measure measure(const std::vector<uint8_t>& song, int only = -1, int64_t lead_in = 0) {
        Synth fresh(soundfont_);
        synth_ = fresh.get();
        for (int64_t left = lead_in; left > 0;) {
            float l[64], r[64];
            const int n = int(std::min<int64_t>(left, 64));
            fluid_synth_write_float(synth_, n, l, 0, 1, r, 0, 1);
            left -= n;
        }
        std::unique_ptr<fluid_player_t, decltype(&delete_fluid_player)> player(new_fluid_player(synth_),
                                                                               &delete_fluid_player);
        only_ = only;
        if (player && only >= 0) fluid_player_set_playback_callback(player.get(), &Renderer::pass, this);
        if (!player || fluid_player_add_mem(player.get(), song.data(), song.size()) != FLUID_OK ||
            fluid_player_play(player.get()) != FLUID_OK)
            throw std::runtime_error("FluidSynth cannot play the song");
        std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
            ebur128_init(2, kRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
            [](ebur128_state* s) { ebur128_destroy(&s); });
        if (!meter) throw std::runtime_error("libebur128: no meter");

        constexpr int kPeriod = 1024;
        constexpr int64_t kTail = 3 * kRate;
        std::vector<float> left(kPeriod), right(kPeriod), both(2 * kPeriod);
        int64_t frames = 0, after_last = 0;
        const int64_t limit = int64_t(kRate) * 60 * 30;  // no song of ours is half an hour long
        while (fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING && frames < limit) {
            fluid_synth_write_float(synth_, kPeriod, left.data(), 0, 1, right.data(), 0, 1);
            for (int i = 0; i < kPeriod; ++i) {
                both[2 * size_t(i)] = left[size_t(i)];
                both[2 * size_t(i) + 1] = right[size_t(i)];
            }
            ebur128_add_frames_float(meter.get(), both.data(), kPeriod);
            frames += kPeriod;
            const int total = fluid_player_get_total_ticks(player.get());
            if (total > 0 && fluid_player_get_current_tick(player.get()) >= total) {
                after_last += kPeriod;
                if (fluid_synth_get_active_voice_count(synth_) == 0 || after_last >= kTail) break;
            }
        }
        fluid_player_stop(player.get());
        Measure m;
        m.seconds = double(frames) / kRate;
        ebur128_loudness_global(meter.get(), &m.lufs);
        double peak = 0;
        for (unsigned ch = 0; ch < 2; ++ch) {
            double p = 0;
            ebur128_true_peak(meter.get(), ch, &p);
            peak = std::max(peak, p);
        }
        m.dbtp = peak > 0 ? 20 * std::log10(peak) : -HUGE_VAL;
        return m;
    }

private:
    static int pass(void* data, fluid_midi_event_t* ev) {
        auto* self = static_cast<Renderer*>(data);
        if (fluid_midi_event_get_type(ev) == 0x90 && fluid_midi_event_get_channel(ev) != self->only_) return FLUID_OK;
        return fluid_synth_handle_midi_event(self->synth_, ev);
    }

    std::string soundfont_;
    Synth keeper_;
    int only_ = -1;
    fluid_synth_t* synth_ = nullptr;  // the song's, while it plays
};

// The frames of silence before the song at the `k`th of `starts` starts:
// the starts are spread over one sweep of FluidSynth's chorus (0.3 Hz).
inline int64_t start_lead_in(unsigned k, unsigned starts) {
    return int64_t(k) * (kRate * 10 / 3) / std::max(1u, starts);
}

// Measures every song with the soundfont at `starts` starts (the song's
// measures from out[song][0] on), `jobs` renders at a time, each thread
// with a renderer of its own. A song's loudness moves by a tenth of a LU
// from one start to another, its true peak by up to a few decibels.
inline std::vector<std::vector<Measure>> measure_all(const std::string& soundfont,
                                                     const std::vector<std::vector<uint8_t>>& songs, unsigned jobs,
                                                     unsigned starts = 1) {
    starts = std::max(1u, starts);
    std::vector<std::vector<Measure>> out(songs.size(), std::vector<Measure>(starts));
    const size_t renders = songs.size() * starts;
    std::atomic<size_t> next{0};
    std::mutex failure_lock;
    std::string failure;
    auto work = [&] {
        try {
            Renderer r(soundfont);
            for (size_t i; (i = next++) < renders;) {
                const unsigned k = unsigned(i % starts);
                out[i / starts][k] = r.measure(songs[i / starts], -1, start_lead_in(k, starts));
            }
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> g(failure_lock);
            failure = e.what();
            next = renders;
        }
    };
    std::vector<std::thread> threads;
    for (size_t j = 0; j < std::max<size_t>(1, std::min<size_t>(jobs, renders)); ++j) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    if (!failure.empty()) throw std::runtime_error(failure);
    return out;
}

}  // namespace loudness
