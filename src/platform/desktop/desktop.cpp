// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop platform as the shipped programs use it: the SDL window with
// the FluidSynth song device behind it, on a POSIX system whose program
// file is read ahead for the internal files.
#include "platform/fluidsynth/fluid_song_device.h"
#include "platform/platform.h"
#include "platform/posix/program_file.h"
#include "platform/sdl/sdl_platform.h"

Platform* make_platform(bool text_window) {
    static platform::FluidSongDevice songs;
    // The read-ahead is only advice to the system: asked for before SDL's
    // start on the display, the disk reads the internal files while SDL
    // starts.
    if (!text_window) posix::read_program_file_ahead();
    return make_sdl_platform(text_window, songs);
}
