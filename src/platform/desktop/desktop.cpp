// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop platform as the shipped programs use it: the SDL window with
// the FluidSynth song device behind it, on a POSIX system whose program
// file is read ahead for the internal files.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/fluidsynth/fluid_song_device.h"
#include "platform/platform.h"
#include "platform/posix/program_file.h"
#include "platform/sdl/sdl_platform.h"

Platform* make_platform(bool text_window) {
#if defined(__GLIBC__)
    // The threads (the song device's loader and renderer, SDL's audio
    // thread) share the program's one malloc arena: none of them allocates
    // while a song plays, and an arena of each thread's own would keep
    // memory of its own, about 0.4 MB among them.
    mallopt(M_ARENA_MAX, 1);
#endif
    static platform::FluidSongDevice songs;
    // The read-ahead is only advice to the system: asked for before SDL's
    // start on the display, the disk reads the internal files while SDL
    // starts.
    if (!text_window) posix::read_program_file_ahead();
    return make_sdl_platform(text_window, songs);
}
