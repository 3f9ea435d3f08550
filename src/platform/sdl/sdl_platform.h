// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window platform: the window, timer, input, pointer, boxes and
// shell services of the desktop, playing through the song device it is
// handed.
#pragma once

#include "platform/platform.h"
#include "platform/song_device.h"

// Made once; the song device lives as long as the platform. Without
// text_window a run without a display ends here, with a message.
Platform* make_sdl_platform(bool text_window, platform::SongDevice& songs);
