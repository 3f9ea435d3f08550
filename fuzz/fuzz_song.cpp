// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the command layer's song check, and what FluidSynth's player
// makes of every song the check lets through: it must load it (its total
// length is known after the first rendered block) and play it without fault.
#include <fluidsynth.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/formats/smf.h"

namespace {

fluid_synth_t* synth() {
    static fluid_synth_t* s = [] {
        fluid_set_log_function(FLUID_ERR, nullptr, nullptr);
        fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid_settings_t* st = new_fluid_settings();
        fluid_settings_setint(st, "synth.cpu-cores", 1);
        return new_fluid_synth(st);  // no soundfont: events are taken, nothing sounds
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    smf::Info info;
    if (!smf::check(data, size, &info)) return 0;
    if (info.tracks < 1 || info.tracks > smf::kMaxTracks || info.ticks < 0 || info.ticks > INT32_MAX) __builtin_trap();

    fluid_player_t* p = new_fluid_player(synth());
    fluid_player_add_mem(p, data, size);
    fluid_player_play(p);
    std::vector<int16_t> buf(2 * 64);
    fluid_synth_write_s16(synth(), 64, buf.data(), 0, 2, buf.data(), 1, 2);
    // A song the check accepts is one the player can read: it does not fall
    // to DONE at once with nothing loaded.
    if (info.ticks > 0 && fluid_player_get_total_ticks(p) == 0 && fluid_player_get_status(p) == FLUID_PLAYER_DONE)
        __builtin_trap();
    fluid_player_stop(p);
    delete_fluid_player(p);
    fluid_synth_system_reset(synth());
    return 0;
}
