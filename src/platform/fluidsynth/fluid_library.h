// SPDX-License-Identifier: GPL-2.0-or-later
// FluidSynth, loaded at run time rather than with the program.
//
// The program file does not name FluidSynth among the libraries it needs.
// The song device's loader thread loads it, with the libraries only it
// brings (GLib, OpenMP, JACK, libinstpatch, readline and others), so that
// the program's start, up to the credits box and the main window, reads and
// links only what it shows them with. The library stays loaded to the
// program's end.
//
// Each member of the table is FluidSynth's function of the same name with
// "fluid_" added (synth_sfload is fluid_synth_sfload; new_synth is
// new_fluid_synth), of the type fluidsynth.h declares.
#pragma once

#include <fluidsynth.h>

#include <string>

// clang-format off
#define DRAVELIN_FLUID_FUNCTIONS(F, NEW, DELETE) \
    NEW(settings) DELETE(settings) F(settings_setint) F(settings_setnum) \
    NEW(synth) DELETE(synth) F(synth_sfload) F(synth_get_sfont_by_id) F(sfont_get_preset) \
    F(synth_pin_preset) F(synth_unpin_preset) \
    F(synth_write_s16) F(synth_get_active_voice_count) F(synth_handle_midi_event) \
    F(synth_all_sounds_off) F(synth_system_reset) \
    NEW(player) DELETE(player) F(player_set_playback_callback) F(player_add_mem) F(player_play) \
    F(player_stop) F(player_get_status) F(player_get_current_tick) \
    F(midi_event_get_channel) F(midi_event_get_type) F(midi_event_get_control) F(midi_event_get_value) \
    F(midi_event_get_program)
// clang-format on

namespace fluid {

struct Library {
#define DRAVELIN_FLUID_MEMBER(name) decltype(&::fluid_##name) name = nullptr;
#define DRAVELIN_FLUID_NEW(name) decltype(&::new_fluid_##name) new_##name = nullptr;
#define DRAVELIN_FLUID_DELETE(name) decltype(&::delete_fluid_##name) delete_##name = nullptr;
    DRAVELIN_FLUID_FUNCTIONS(DRAVELIN_FLUID_MEMBER, DRAVELIN_FLUID_NEW, DRAVELIN_FLUID_DELETE)
#undef DRAVELIN_FLUID_MEMBER
#undef DRAVELIN_FLUID_NEW
#undef DRAVELIN_FLUID_DELETE
};

// The library file the build found FluidSynth in ("libfluidsynth.so.3").
extern const char* const kLibraryFile;

// Loads `file` and fills `into` with its functions. False, with `error`
// saying why (the file cannot be loaded, or lacks a function), when it
// cannot; `into` is then left empty and the file unloaded.
bool load(const char* file, Library& into, std::string& error);

// FluidSynth's functions, filled by the first load_once().
extern Library fl;

// Loads kLibraryFile into `fl` the first time it is called, from any
// thread; every call answers as the first did, with the same error.
bool load_once(std::string& error);

}  // namespace fluid
