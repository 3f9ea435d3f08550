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
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace loudness {

constexpr int kRate = 44100;  // the jukebox's audio output rate

struct Measure {
  double lufs = -HUGE_VAL;  // integrated loudness
  double dbtp = -HUGE_VAL;  // true peak, dB of full scale
  double seconds = 0;       // length of the render
};

// A synthesiser on one soundfont, made once and used for one song after
// another (each song starts from a reset synthesiser).
class Renderer {
 public:
  explicit Renderer(const std::string& soundfont) {
    settings_ = new_fluid_settings();
    if (!settings_) throw std::runtime_error("FluidSynth: no settings");
    fluid_settings_setnum(settings_, "synth.sample-rate", kRate);
    fluid_settings_setint(settings_, "synth.cpu-cores", 1);
    fluid_settings_setint(settings_, "synth.dynamic-sample-loading", 1);
    synth_ = new_fluid_synth(settings_);
    if (!synth_ || fluid_synth_sfload(synth_, soundfont.c_str(), 1) == FLUID_FAILED) {
      if (synth_) delete_fluid_synth(synth_);
      delete_fluid_settings(settings_);
      throw std::runtime_error("the soundfont " + soundfont + " cannot be loaded");
    }
  }
  ~Renderer() {
    delete_fluid_synth(synth_);
    delete_fluid_settings(settings_);
  }
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Plays the song to its end (every track over and the last notes died
  // away, or three seconds after the last event) and measures it. With
  // `only` a channel (0 to 15), the notes of the other channels are left out.
  Measure measure(const std::vector<uint8_t>& song, int only = -1) {
    fluid_synth_all_sounds_off(synth_, -1);
    fluid_synth_system_reset(synth_);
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

  int only_ = -1;
  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
};

}  // namespace loudness
