// SPDX-License-Identifier: GPL-2.0-or-later
// The program's own boxes (the credits box and the message box): layout,
// look and handling of keys and the mouse, apart from the windowing system:
// the SDL side only creates the window, feeds the events in and copies the
// pixels out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/formats/psf.h"

struct CreditsRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool contains(int32_t px, int32_t py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// What a mouse press is on, besides the buttons (0-based).
constexpr int32_t kCreditsNothing = -1;
constexpr int32_t kCreditsCloseBox = -2;
// The answer of an input while the box stays open.
constexpr int32_t kCreditsGoOn = -1;

// The icon beside the text: a question mark, or the stop sign of an error.
enum class BoxIcon { Question, Stop };

struct CreditsBox {
    std::string title = "Dravelin Jukebox";
    BoxIcon icon_kind = BoxIcon::Question;
    std::vector<std::string> lines;   // text lines, Windows ANSI bytes
    std::vector<std::string> labels;  // button labels
    int32_t cell_w = 8, cell_h = 16;  // glyph size of the font
    int32_t w = 0, h = 0;             // the whole box, frame included
    CreditsRect caption, close_box, icon;
    int32_t text_x = 0, text_y = 0;  // top left of the first text line
    std::vector<CreditsRect> buttons;

    int32_t focus = 0;                // button with the keyboard focus
    int32_t held = kCreditsNothing;   // what the left mouse button went down on
    bool over = false;                // the pointer is over what it went down on
    int32_t space = kCreditsNothing;  // button whose Space is down
    bool active = true;               // the box has the keyboard focus
};

enum class CreditsKey { Enter, Escape, Tab, BackTab, Left, Right, Up, Down, Space, Close, Other };

// Pieces of a "|"-separated list: "a||b" gives "a", "", "b"; "a|" gives "a", "".
namespace credits {
std::vector<std::string> split(const std::string& list);
// The text lines of a credits text: one per "|"-separated piece, and a
// character 13 inside a piece breaks it once more (with a line feed right
// after it, the pair breaks it once).
std::vector<std::string> lines(const std::string& text);
// Lays out the box for a text and a button list with glyphs of the given size.
CreditsBox layout(const std::string& text, const std::string& buttons, int32_t cell_w, int32_t cell_h);
// The text lines of a message: a character 13 (or 13 and 10, or a lone 10)
// breaks a line; "|" is an ordinary character here.
std::vector<std::string> message_lines(const std::string& text);
// A message box: the caption as its title, the stop sign, the text and one
// "OK" button.
CreditsBox message_layout(const std::string& text, const std::string& caption, int32_t cell_w, int32_t cell_h);
}  // namespace credits

// Input. Each answers kCreditsGoOn while the box stays open, 0 when it is
// left without a choice, or the 1-based number of the button chosen.
namespace credits {
int32_t key_down(CreditsBox& box, CreditsKey key);
int32_t key_up(CreditsBox& box, CreditsKey key);
int32_t mouse_down(CreditsBox& box, int32_t x, int32_t y);
int32_t mouse_up(CreditsBox& box, int32_t x, int32_t y);
// Pointer motion; true when the look changed.
bool mouse_move(CreditsBox& box, int32_t x, int32_t y);
// Is this point in the caption, where the box can be dragged?
bool drag_area(const CreditsBox& box, int32_t x, int32_t y);
}  // namespace credits

// Draws the whole box into px (w by h pixels 0x00RRGGBB, resized to fit).
namespace credits {
void draw(const CreditsBox& box, const PsfFont& font, std::vector<uint32_t>& px);
// The question-mark icon, size by size pixels 0xAARRGGBB (transparent
// around the disc), the mark drawn with the font's "?".
std::vector<uint32_t> icon(const PsfFont& font, int32_t size);
// The stop sign of an error: a red disc with a white cross.
std::vector<uint32_t> stop_icon(int32_t size);
}  // namespace credits
