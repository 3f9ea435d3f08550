// SPDX-License-Identifier: GPL-2.0-or-later
// The SDL2 window platform: the window, timer, input, pointer, boxes and
// shell services of the desktop, playing through the song device it is
// handed, and taking part in the desktop's media controls it is handed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/song_device.h"

namespace sdl {

// The desktop's media controls beside the window (the desktop's media player
// service): the composition that makes the platform hands them over, or
// none. The window opens them with itself, takes their commands on its own
// thread, one at a time, as it takes the media keys, and tells them what
// plays.
class MediaControls {
public:
    enum class Command { Play, Stop, PlayPause, Next, Previous, Raise };
    virtual ~MediaControls() = default;
    // Offered from the window's opening to its closing; `wake` may be called
    // on any thread when a command has come, and wakes the window's wait.
    // Without the desktop's service nothing happens, silently.
    virtual void open(std::function<void()> wake) = 0;
    virtual void close() = 0;
    // The oldest command not yet taken; false when there is none.
    virtual bool take(Command& command) = 0;
    // What plays, every frame: whether a song plays, the current song's
    // number (0 for none) and its name in UTF-8.
    virtual void tell(bool playing, int32_t song, const std::string& title) = 0;
    // Brings forward the window of another copy that plays from this
    // folder; false when there is no way to.
    virtual bool bring_other_copy_forward() = 0;
};

}  // namespace sdl

// Made once; the song device and the media controls live as long as the
// platform. Without text_window a run without a display ends here, with a
// message.
Platform* make_sdl_platform(bool text_window, platform::SongDevice& songs, sdl::MediaControls* media = nullptr);
