// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own boxes as windows of their own under SDL, drawn with the
// font built into the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// What a box answers when a termination signal ended it.
constexpr int32_t kBoxSignal = -3;

// Shows the modal credits box, centred and on top: one line per
// "|"-separated piece of text, one push button per "|"-separated label, the
// first one the default. Returns the 1-based number of the button pressed,
// 0 when the box was left with Escape or could not be shown, or kBoxSignal.
// Both boxes are shown `scale` times as large as they are drawn, every pixel
// a square of scale by scale (less where the screen cannot hold the box so).
// `waiting`, when given, is called once when the credits box has been shown
// for a tenth of a second without an answer.
namespace platform {
int32_t sdl_credits_box(const std::string& text, const std::string& buttons, int32_t scale = 1,
                        std::function<void()> waiting = nullptr);
// Shows a message box with one OK button, centred and on top; "\r" breaks a
// line. Returns when Enter, Escape, Space, the close box or a click on OK
// closes it: 1, 0 when it could not be shown, or kBoxSignal.
int32_t sdl_message_box(const std::string& text, const std::string& caption, int32_t scale = 1);
// A box's window is hidden, not destroyed, when it closes, and keeps its
// picture until this gives it back (after the next frame of the main
// window, so that the frame does not wait for it).
void sdl_give_back_box_pictures();
}  // namespace platform
