// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop platform as the shipped programs use it: the SDL window with
// the FluidSynth song device behind it and the desktop's media controls
// (MPRIS on the session bus) beside it, on a POSIX system whose program file
// is read ahead for the internal files.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "platform/fluidsynth/fluid_song_device.h"
#include "platform/mpris/mpris_service.h"
#include "platform/platform.h"
#include "platform/posix/program_file.h"
#include "platform/sdl/sdl_platform.h"

namespace {

// The window's media controls over the MPRIS service: what plays goes on
// the bus with the song's length and position from the song device, and
// the volume the desktop sets goes straight to the synthesiser.
class DesktopMedia : public sdl::MediaControls {
public:
    explicit DesktopMedia(platform::FluidSongDevice& songs) : songs_(songs) {}

    void open(std::function<void()> wake) override {
        service_.start({"Dravelin Jukebox", DRAVELIN_APP_ID}, std::move(wake),
                       [this](double v) { songs_.set_volume(v); });
    }
    void close() override { service_.stop(); }

    bool take(Command& command) override {
        mpris::Command c;
        if (!service_.take(c)) return false;
        switch (c) {
            case mpris::Command::Play: command = Command::Play; break;
            case mpris::Command::Stop: command = Command::Stop; break;
            case mpris::Command::PlayPause: command = Command::PlayPause; break;
            case mpris::Command::Next: command = Command::Next; break;
            case mpris::Command::Previous: command = Command::Previous; break;
            case mpris::Command::Raise: command = Command::Raise; break;
        }
        return true;
    }

    void tell(bool playing, int32_t song, const std::string& title) override {
        if (!service_.running()) return;
        mpris::Status s;
        s.playing = playing;
        s.song = song;
        s.title = title;
        int64_t position = 0, length = -1;
        // the length of the song that plays, from its tempo map
        if (playing && songs_.song_times(position, length)) s.length_us = length;
        service_.set(s);
        service_.set_position(position);
    }

    bool bring_other_copy_forward() override { return mpris::raise_copy_in_this_folder(); }

private:
    platform::FluidSongDevice& songs_;
    mpris::Service service_;
};

}  // namespace

Platform* make_platform(bool text_window) {
#if defined(__GLIBC__)
    // The threads (the song device's loader and renderer, SDL's audio
    // thread, the media controls' bus) share the program's one malloc
    // arena: none of them allocates much while a song plays, and an arena
    // of each thread's own would keep memory of its own, about 0.4 MB among
    // them.
    mallopt(M_ARENA_MAX, 1);
#endif
    static platform::FluidSongDevice songs;
    static DesktopMedia media(songs);
    // The read-ahead is only advice to the system: asked for before SDL's
    // start on the display, the disk reads the internal files while SDL
    // starts.
    if (!text_window) posix::read_program_file_ahead();
    return make_sdl_platform(text_window, songs, &media);
}
