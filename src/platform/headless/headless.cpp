// SPDX-License-Identifier: GPL-2.0-or-later
// The headless platform.
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstdio>

#include "platform/process.h"

HeadlessPlatform::HeadlessPlatform()
    : song_twin([this] { return now64_; },
                [this](int64_t ms) {
                    advance_to(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(ms)));
                }),
      start_clock_(clock),
      now64_(clock) {}

void HeadlessPlatform::at(int32_t after_ms, std::function<void()> action) {
    script_.emplace(now64_ + after_ms, std::move(action));
}

void HeadlessPlatform::on_frame(int32_t f, std::function<void()> action) {
    frame_actions_[f].push_back(std::move(action));
}

void HeadlessPlatform::screen_size(int32_t& w, int32_t& h) {
    w = screen_w;
    h = screen_h;
}

bool HeadlessPlatform::open_window(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!window_ok) return false;
    window_open = true;
    win_x = x;
    win_y = y;
    win_w = w;
    win_h = h;
    return true;
}

void HeadlessPlatform::close_window() { window_open = false; }

void HeadlessPlatform::advance_to(int32_t t) {
    // the clock may wrap; keep a 64-bit count of virtual time beside it
    now64_ += static_cast<int64_t>(static_cast<uint32_t>(t) - static_cast<uint32_t>(clock));
    clock = t;
    if (now64_ - start_clock_ > deadline_ms) throw HeadlessTimeout();
}

void HeadlessPlatform::run_due() {
    while (!script_.empty() && script_.begin()->first <= now64_) {
        auto action = std::move(script_.begin()->second);
        script_.erase(script_.begin());
        action();
    }
}

void HeadlessPlatform::wait_event() {
    // the next event is the next timer tick, or a scripted action before it
    const int32_t period = timer_ms > 0 ? timer_ms : 50;
    int64_t next = (now64_ / period + 1) * period;
    if (!script_.empty() && script_.begin()->first < next && script_.begin()->first > now64_)
        next = script_.begin()->first;
    advance_to(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(next - now64_)));
    run_due();
    ++events;
    if (on_event) on_event();
}

bool HeadlessPlatform::poll_event() {
    // time passes a millisecond per look, so a paced wait comes to an end
    advance_to(static_cast<int32_t>(static_cast<uint32_t>(clock) + 1u));
    return handle_due();
}

bool HeadlessPlatform::handle_due() {
    const bool due = !script_.empty() && script_.begin()->first <= now64_;
    run_due();
    if (due) {
        ++events;
        if (on_event) on_event();
    }
    return due;
}

void HeadlessPlatform::mouse(int32_t& x, int32_t& y, int32_t& b) {
    x = mouse_x;
    y = mouse_y;
    b = buttons;
}

void HeadlessPlatform::set_mouse(int32_t x, int32_t y) {
    mouse_x = x;
    mouse_y = y;
}

void HeadlessPlatform::present(const uint32_t* px, int32_t w, int32_t h, int32_t, int32_t) {
    ++frames;
    auto it = frame_actions_.find(frames);
    if (it != frame_actions_.end()) {
        auto actions = std::move(it->second);
        frame_actions_.erase(it);
        for (auto& a : actions) a();
    }
    frame.assign(px, px + static_cast<size_t>(w) * h);
    frame_w = w;
    frame_h = h;
    if (on_present) on_present();
}

void HeadlessPlatform::message_box(const std::string& text, const std::string& caption) {
    boxes.push_back({caption, text});
}

int32_t HeadlessPlatform::credits_box(const std::string& text, const std::string&) {
    credits_texts.push_back(text);
    return credits_answer;
}

bool HeadlessPlatform::poll_event_for(int32_t ms) {
    // the virtual clock jumps to the end of the wait, or to the next
    // scripted action before it
    int64_t until = now64_ + (ms > 1 ? ms : 1);
    if (!script_.empty() && script_.begin()->first > now64_ && script_.begin()->first < until)
        until = script_.begin()->first;
    advance_to(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(until - now64_)));
    return handle_due();
}

bool HeadlessPlatform::sleep_until_event(int32_t seen_x, int32_t seen_y) {
    if (!sleeps || signal != 0 || mouse_x != seen_x || mouse_y != seen_y || !songs().at_rest()) return false;
    ++sleeps_taken;
    const int64_t until = script_.empty() ? now64_ + deadline_ms + 1 : std::max(script_.begin()->first, now64_);
    advance_to(static_cast<int32_t>(static_cast<uint32_t>(clock) + static_cast<uint32_t>(until - now64_)));
    run_due();
    ++events;
    if (on_event) on_event();
    return true;
}

int32_t HeadlessPlatform::run_command(const std::string& command) {
    commands.push_back(command);
    return process::run_shell(command, platform::program_folder(), [this] { poll_event(); });
}

MediaCommand HeadlessPlatform::take_media_command() {
    if (media.empty()) return MediaCommand::None;
    const MediaCommand m = media.front();
    media.erase(media.begin());
    return m;
}

void HeadlessPlatform::end_program(int32_t code) { throw ProgramEnd{code}; }

void HeadlessPlatform::end_by_signal(int32_t sig) {
    ended_by_signal = sig;
    throw ProgramEnd{sig ? 128 + sig : 1};
}

bool HeadlessPlatform::write_ppm(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", frame_w, frame_h);
    for (uint32_t p : frame) {
        const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                      static_cast<unsigned char>(p)};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}
