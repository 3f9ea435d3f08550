// SPDX-License-Identifier: GPL-2.0-or-later
// The headless platform: a virtual clock, scripted keys and mouse, recorded
// boxes and frames. Used by the tests; the program never runs on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/headless/headless_songs.h"
#include "platform/platform.h"

// Thrown by end_program on the headless platform, so a test can see that the
// program ended and with which code.
struct ProgramEnd {
    int32_t code;
};

// Thrown when a test lets the program wait past its virtual deadline.
struct HeadlessTimeout : std::runtime_error {
    HeadlessTimeout() : std::runtime_error("headless platform: virtual deadline passed") {}
};

class HeadlessPlatform : public Platform {
public:
    HeadlessPlatform();

    // --- what a test sets
    std::string module_path = "/opt/dravelin/dravelin";
    int32_t screen_w = 1024, screen_h = 768;
    int32_t credits_answer = 1;        // what the credits box answers
    bool escape_held = false;          // Escape key state
    int32_t mouse_x = 0, mouse_y = 0;  // pointer in client pixels
    int32_t buttons = 0;
    int32_t clock = 1000;                  // virtual milliseconds
    int32_t deadline_ms = 10 * 60 * 1000;  // virtual time a test may run
    bool window_ok = true;
    int32_t signal = 0;               // a termination signal caught
    std::vector<MediaCommand> media;  // media-control presses, oldest first
    bool other_copy_answers = false;  // another copy brought forward answers
    // Whether sleep_until_event sleeps (as the desktop's does over its
    // window) or, as by default, declines, so that every frame is run and
    // counted.
    bool sleeps = false;

    // Runs an action once the virtual clock reaches the time (ms from now).
    void at(int32_t after_ms, std::function<void()> action);
    // Runs an action when the frame with this number is about to be shown
    // (frames count from 1), before it is recorded.
    void on_frame(int32_t frame, std::function<void()> action);
    // Runs an action after every event the program handles (a test's script).
    std::function<void()> on_event;
    // Runs an action every time a frame has been shown.
    std::function<void()> on_present;

    // --- what a test reads
    struct Box {
        std::string caption, text;
    };
    std::vector<Box> boxes;                  // message boxes shown
    std::vector<std::string> credits_texts;  // credits boxes shown
    std::vector<std::string> text_lines;     // lines of the text window
    int32_t key_waits = 0;
    std::vector<std::string> opened;    // addresses given to shell_open
    std::vector<std::string> commands;  // commands run
    bool window_open = false, is_minimised = false;
    int32_t win_x = 0, win_y = 0, win_w = 0, win_h = 0;
    int32_t timer_ms = 0;
    Cursor cursor = Cursor::Arrow;
    int32_t frames = 0;
    std::vector<uint32_t> frame;  // the last frame shown (0x00RRGGBB)
    int32_t frame_w = 0, frame_h = 0;
    int32_t events = 0;
    int32_t sleeps_taken = 0;      // waits of sleep_until_event
    int32_t ended_by_signal = -1;  // the signal end_by_signal was given
    PlayerState player;            // what the program last told of its playing
    int32_t other_copy_asked = 0;  // times another copy was asked to come forward

    // The song device's twin on the virtual clock, with its records of the
    // commands sent and the sounds played (headless_songs.h).
    platform::HeadlessSongs song_twin;
    // Puts another song device in the twin's place (a test of a real
    // device); nullptr gives the twin back.
    void use_songs(platform::SongDevice* device) { songs_ = device; }
    // The virtual time in milliseconds, counted without wrapping.
    int64_t virtual_ms() const { return now64_; }

    // Writes the last frame shown as a binary PPM (for a failing test).
    bool write_ppm(const std::string& path) const;

    // --- Platform
    std::string module_file_name() override { return module_path; }
    void screen_size(int32_t& w, int32_t& h) override;
    bool open_window(int32_t x, int32_t y, int32_t w, int32_t h) override;
    void close_window() override;
    void minimise() override { is_minimised = true; }
    bool minimised() override { return is_minimised; }
    void start_timer(int32_t ms) override { timer_ms = ms; }
    void wait_event() override;
    bool poll_event() override;
    bool poll_event_for(int32_t ms) override;
    // With `sleeps`: the virtual clock jumps to the next scripted action,
    // which is the event (a script with none left passes the deadline).
    bool sleep_until_event(int32_t seen_x, int32_t seen_y) override;
    int32_t clock_ms() override { return clock; }
    bool escape_down() override { return escape_held; }
    void mouse(int32_t& x, int32_t& y, int32_t& b) override;
    void set_mouse(int32_t x, int32_t y) override;
    void set_cursor(Cursor c) override { cursor = c; }
    void present(const uint32_t* px, int32_t w, int32_t h, int32_t, int32_t) override;
    void message_box(const std::string& text, const std::string& caption) override;
    int32_t credits_box(const std::string& text, const std::string& buttons) override;
    void text_line(const std::string& line) override { text_lines.push_back(line); }
    void text_wait_key() override { ++key_waits; }
    void shell_open(const std::string& address) override { opened.push_back(address); }
    int32_t run_command(const std::string& command) override;
    [[noreturn]] void end_program(int32_t code) override;
    platform::SongDevice& songs() override { return songs_ ? *songs_ : song_twin; }
    int32_t pending_signal() override { return signal; }
    MediaCommand take_media_command() override;
    void tell_player(const PlayerState& state) override { player = state; }
    bool bring_other_copy_forward() override {
        ++other_copy_asked;
        return other_copy_answers;
    }
    // Throws ProgramEnd with 128 + the signal, or 1 for the lost display.
    [[noreturn]] void end_by_signal(int32_t sig) override;

private:
    void advance_to(int32_t t);
    void run_due();
    bool handle_due();  // runs what is due; true when anything was
    int32_t start_clock_;
    std::multimap<int64_t, std::function<void()>> script_;
    std::map<int32_t, std::vector<std::function<void()>>> frame_actions_;
    int64_t now64_;
    platform::SongDevice* songs_ = nullptr;
};
