// SPDX-License-Identifier: GPL-2.0-or-later
// The platform seam: every service the program takes from the windowing
// system, the shell and the clock goes through one Platform object. The
// program runs on the desktop platform (SDL2) or on Windows'; the tests run
// it on the headless platform, with a virtual clock and scripted input.
// Nothing outside src/platform knows which one is in use.
#pragma once

#include <cstdint>
#include <string>

#include "platform/song_device.h"

enum class Cursor { Invisible, Arrow, Hourglass };

// What the desktop's media controls (the keyboard's media keys, the
// desktop's media player service) may press: one of the jukebox's own
// buttons.
enum class MediaCommand { None, Play, Stop, Next, Last };

// What the jukebox is doing, as the desktop's media controls show it.
struct PlayerState {
    bool playing = false;  // a song plays
    int32_t song = 0;      // the current song's number, 1 to 35 (0: none)
    std::string title;     // its name as the description line shows it (Windows ANSI)
    bool operator==(const PlayerState&) const = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    // Full path of the running program file, with the system's own
    // separator between its folders (below).
    virtual std::string module_file_name() = 0;
    // The separator of folders in the system's paths, besides "/".
    virtual char path_separator() const { return '/'; }
    // Screen size in pixels, for centring the window.
    virtual void screen_size(int32_t& w, int32_t& h) = 0;

    // The program's popup window: outer rectangle (x, y, w, h), a one-pixel
    // border, no caption; a close request never closes it. Returns false when
    // no window can be made.
    virtual bool open_window(int32_t x, int32_t y, int32_t w, int32_t h) = 0;
    virtual void close_window() = 0;
    virtual void minimise() = 0;
    virtual bool minimised() = 0;
    // A repeating timer whose ticks arrive as window events.
    virtual void start_timer(int32_t ms) = 0;

    // Waits for the next window event and handles it (keys go to the key
    // queue). With the timer running an event comes at least every period.
    virtual void wait_event() = 0;
    // Handles at most one waiting event without blocking; true when one was
    // handled.
    virtual bool poll_event() = 0;
    // Handles at most one event, waiting up to ms milliseconds for it to come
    // (the paced wait of a frame: it sleeps instead of spinning, and still
    // handles every event as soon as it arrives). True when one was handled.
    virtual bool poll_event_for(int32_t ms) = 0;

    // Waits for the next event as wait_event does, but without the timer's
    // ticks, when nothing but an event can change what the program reads:
    // the pointer stands where the program last read it (seen_x, seen_y),
    // each of its moves and presses comes as an event, no signal is pending
    // and the song device is at rest. Returns false, without waiting, when
    // it cannot (the default); true once an event has been handled.
    virtual bool sleep_until_event(int32_t seen_x, int32_t seen_y) {
        (void)seen_x;
        (void)seen_y;
        return false;
    }

    // Milliseconds since the system started, as a 32-bit signed number that
    // wraps around.
    virtual int32_t clock_ms() = 0;
    // Is the Escape key down, as the input has last seen it?
    virtual bool escape_down() = 0;

    // Pointer position in window client pixels (may lie outside the window)
    // and the buttons (1 left, 2 right, 4 middle, added up), read from the
    // global pointer state.
    virtual void mouse(int32_t& x, int32_t& y, int32_t& buttons) = 0;
    // Places the pointer at a position given in window client pixels.
    virtual void set_mouse(int32_t x, int32_t y) = 0;
    virtual void set_cursor(Cursor c) = 0;

    // Shows a frame: w by h pixels 0x00RRGGBB, copied to the window at (0, 0)
    // in one upload. Rows outside changed_top .. changed_bottom are the same
    // as in the frame shown before (a hint: the window may skip a frame that
    // equals the one it shows).
    virtual void present(const uint32_t* px, int32_t w, int32_t h, int32_t changed_top, int32_t changed_bottom) = 0;

    // A message box with one OK button; "\r" breaks a line.
    virtual void message_box(const std::string& text, const std::string& caption) = 0;
    // The modal credits box: one line per "|"-separated piece of text, one
    // button per "|"-separated label, the first one the default. Returns the
    // 1-based number of the button pressed, or 0 when the box was left with
    // Escape or could not be shown.
    virtual int32_t credits_box(const std::string& text, const std::string& buttons) = 0;

    // The text window of the packaging and listing runs.
    virtual void text_line(const std::string& line) = 0;
    virtual void text_wait_key() = 0;

    // Opens a web address with the desktop's handler; never through a shell.
    virtual void shell_open(const std::string& address) = 0;
    // Runs a command line through the system's command interpreter and
    // returns when it has finished; handles window events meanwhile.
    virtual int32_t run_command(const std::string& command) = 0;

    // The desktop's media controls. The oldest button they pressed and the
    // frame has not taken yet, or None; the frame takes it as a click on
    // that button, also while the window is minimised. Where the platform
    // has no such controls there is never one.
    virtual MediaCommand take_media_command() { return MediaCommand::None; }
    // What the jukebox is doing now, told every frame; the platform passes
    // on to the desktop what changed.
    virtual void tell_player(const PlayerState&) {}
    // Another copy of the jukebox plays from this folder: brings that copy's
    // window forward where the desktop offers a way. True when it was asked
    // and answered; false (nothing done) otherwise. Called before anything
    // of this copy is shown.
    virtual bool bring_other_copy_forward() { return false; }

    // The song device: the songs' command texts and the wave sounds
    // (song_device.h). The same device for the whole run.
    virtual platform::SongDevice& songs() = 0;

    // Ends the program with the exit code. Never returns.
    [[noreturn]] virtual void end_program(int32_t code) = 0;

    // The termination signal (SIGTERM, SIGINT, SIGHUP) caught since the
    // window opened, or 0. The frame tick acts on it.
    virtual int32_t pending_signal() = 0;
    // Ends the program with the usual status of the signal; a signal of 0
    // stands for the lost display and ends it with exit code 1. Never
    // returns.
    [[noreturn]] virtual void end_by_signal(int32_t sig) = 0;
};

// The platform in use.
namespace platform {
Platform& current();
void set_current(Platform* p);
}  // namespace platform

// The running program file as the system names it, read once; empty when the
// system does not tell. Each system's side defines it.
namespace platform {
const std::string& program_file();
// Its folder ("." when unknown).
std::string program_folder();
}  // namespace platform

// The platform of this build, made once: the desktop's (the SDL window
// with the FluidSynth song device) or Windows'; the build links one. With
// text_window the terminal is the program's text window (the packaging and
// listing runs): the credits box is shown there, and the run needs no
// display. Without it the run needs a display and ends when none can be
// opened.
Platform* make_platform(bool text_window);

// A forced end: a termination signal met inside the platform (its number),
// or the lost display (0). The program's own procedure, defined by the
// program as main is: it saves what must be saved, closes its devices and
// ends through end_by_signal. Never returns.
namespace platform {
[[noreturn]] void forced_end(int32_t sig);
}  // namespace platform

// Ends the program through the platform in use.
namespace platform {
[[noreturn]] void end_program(int32_t code);
}  // namespace platform
