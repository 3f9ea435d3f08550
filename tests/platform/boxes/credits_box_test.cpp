// SPDX-License-Identifier: GPL-2.0-or-later
// The credits box's layout, input handling and drawing, without a window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "platform/boxes/credits_box.h"

namespace {

const std::string kCredits =
    "* D R A V E L I N   J U K E B O X  * v3.0||Written by The Dravelin Team|dravelin@example.org||Made by us";

// An 8 by 16 font whose only glyphs are a solid block for "X" and, when
// asked for, a "?" of one column.
PsfFont block_font(bool with_question = true) {
    PsfFont f;
    f.width = 8;
    f.height = 16;
    f.bytes_per_row = 1;
    f.glyphs.assign(256, std::vector<uint8_t>(16, 0));
    f.glyphs['X'].assign(16, 0xFF);
    if (with_question)
        for (int y = 3; y < 13; ++y) f.glyphs['?'][y] = 0x10;
    return f;
}

uint32_t at(const std::vector<uint32_t>& px, const CreditsBox& box, int32_t x, int32_t y) {
    return px[static_cast<size_t>(y) * box.w + x];
}

TEST(CreditsLines, PiecesAndLineBreaks) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},       {"one line", {"one line"}},    {"a||b", {"a", "", "b"}}, {"a|", {"a", ""}},
        {"|", {"", ""}},  {"a\rb|c", {"a", "b", "c"}},   {"a\r\nb", {"a", "b"}},   {"a\r", {"a", ""}},
        {"a\n", {"a\n"}}, {"a\r\r|", {"a", "", "", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(credits::lines(c.text), c.lines) << "text: " << c.text;
    EXPECT_EQ(credits::split("Dravelin Jukebox|Website"), (std::vector<std::string>{"Dravelin Jukebox", "Website"}));
    EXPECT_EQ(credits::split("a\rb"), (std::vector<std::string>{"a\rb"}));  // labels keep their characters
}

TEST(CreditsLayout, EverythingFitsInOrder) {
    for (const std::string buttons : {"Dravelin Jukebox|Website", "OK", "Yes|No|A much longer label"}) {
        const CreditsBox box = credits::layout(kCredits, buttons, 8, 16);
        SCOPED_TRACE(buttons);
        ASSERT_EQ(box.buttons.size(), credits::split(buttons).size());
        ASSERT_EQ(box.lines.size(), 6u);
        const CreditsRect all{0, 0, box.w, box.h};
        const int32_t text_bottom = box.text_y + 16 * static_cast<int32_t>(box.lines.size());
        for (size_t i = 0; i < box.buttons.size(); ++i) {
            const CreditsRect& b = box.buttons[i];
            EXPECT_TRUE(all.contains(b.x, b.y) && all.contains(b.x + b.w - 1, b.y + b.h - 1));
            EXPECT_GE(b.y, text_bottom);
            EXPECT_GE(b.w, 8 * static_cast<int32_t>(box.labels[i].size()) + 8) << "label fits its button";
            EXPECT_EQ(b.y, box.buttons[0].y);
            EXPECT_EQ(b.w, box.buttons[0].w);
            if (i > 0) {
                EXPECT_GT(b.x, box.buttons[i - 1].x + box.buttons[i - 1].w) << "in order, apart";
            }
        }
        const int32_t left = box.buttons.front().x, right = box.w - (box.buttons.back().x + box.buttons.back().w);
        EXPECT_LE(std::abs(left - right), 1) << "the row is centred";
        EXPECT_LE(box.text_x + 8 * 42, box.w - 3) << "the title line fits";
        EXPECT_GE(box.text_x, box.icon.x + box.icon.w);
        EXPECT_TRUE(box.caption.contains(box.close_box.x, box.close_box.y));
        EXPECT_TRUE(box.caption.contains(box.close_box.x + box.close_box.w - 1, box.close_box.y + box.close_box.h - 1));
        EXPECT_LE(box.caption.y + box.caption.h, box.icon.y);
        EXPECT_TRUE(credits::drag_area(box, box.caption.x + 2, box.caption.y + 2));
        EXPECT_FALSE(credits::drag_area(box, box.close_box.x + 2, box.close_box.y + 2));
        EXPECT_FALSE(credits::drag_area(box, box.buttons[0].x + 2, box.buttons[0].y + 2));
    }
}

TEST(CreditsLayout, ShortTextStandsBesideTheIconsMiddle) {
    const CreditsBox box = credits::layout("one", "OK", 8, 16);
    EXPECT_EQ(box.text_y + 8, box.icon.y + box.icon.h / 2);
}

// One input of a scripted session; targets are named, not placed.
struct Input {
    enum Kind { Down, Up, Press, Release, Move } kind;
    CreditsKey key = CreditsKey::Other;
    int32_t target = kCreditsNothing;  // button (0-based), kCreditsCloseBox, or kCreditsNothing: the text
};
Input key(CreditsKey k) { return {Input::Down, k}; }
Input key_up(CreditsKey k) { return {Input::Up, k}; }
Input press(int32_t t) { return {Input::Press, CreditsKey::Other, t}; }
Input release(int32_t t) { return {Input::Release, CreditsKey::Other, t}; }
Input move(int32_t t) { return {Input::Move, CreditsKey::Other, t}; }

// Runs the inputs until one gives an answer; kCreditsGoOn when none does.
int32_t session(const std::vector<Input>& inputs, const std::string& buttons = "Dravelin Jukebox|Website") {
    CreditsBox box = credits::layout(kCredits, buttons, 8, 16);
    for (const Input& in : inputs) {
        CreditsRect r{box.text_x, box.text_y, 8, 16};
        if (in.target == kCreditsCloseBox) r = box.close_box;
        if (in.target >= 0) r = box.buttons[static_cast<size_t>(in.target)];
        const int32_t x = r.x + r.w / 2, y = r.y + r.h / 2;
        int32_t a = kCreditsGoOn;
        switch (in.kind) {
            case Input::Down: a = credits::key_down(box, in.key); break;
            case Input::Up: a = credits::key_up(box, in.key); break;
            case Input::Press: a = credits::mouse_down(box, x, y); break;
            case Input::Release: a = credits::mouse_up(box, x, y); break;
            case Input::Move: credits::mouse_move(box, x, y); break;
        }
        if (a != kCreditsGoOn) return a;
    }
    return kCreditsGoOn;
}

TEST(CreditsInput, Sessions) {
    using K = CreditsKey;
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        int32_t answer;
    } cases[] = {
        {"Enter presses the first button", {key(K::Enter)}, 1},
        {"Escape leaves", {key(K::Escape)}, 0},
        {"a close request leaves", {key(K::Close)}, 0},
        {"Escape after moving on still leaves", {key(K::Tab), key(K::Escape)}, 0},
        {"Tab moves on and Enter presses the focused button", {key(K::Tab), key(K::Enter)}, 2},
        {"Tab wraps around", {key(K::Tab), key(K::Tab), key(K::Enter)}, 1},
        {"Shift+Tab goes back, wrapping", {key(K::BackTab), key(K::Enter)}, 2},
        {"Right then Left", {key(K::Right), key(K::Left), key(K::Enter)}, 1},
        {"Down and Up move like Tab", {key(K::Down), key(K::Down), key(K::Up), key(K::Enter)}, 2},
        {"Space presses when it is let go", {key(K::Right), key(K::Space)}, kCreditsGoOn},
        {"Space on the second button", {key(K::Right), key(K::Space), key_up(K::Space)}, 2},
        {"Space on the first button", {key(K::Space), key_up(K::Space)}, 1},
        {"moving the focus cancels a held Space", {key(K::Space), key(K::Tab), key_up(K::Space)}, kCreditsGoOn},
        {"a Space let go that was not pressed here", {key_up(K::Space)}, kCreditsGoOn},
        {"other keys do nothing", {key(K::Other), key_up(K::Other)}, kCreditsGoOn},
        {"a click on the second button", {press(1), release(1)}, 2},
        {"a click on the first button", {press(0), release(0)}, 1},
        {"a press alone does not choose", {press(1)}, kCreditsGoOn},
        {"let go elsewhere: no choice", {press(1), move(kCreditsNothing), release(kCreditsNothing)}, kCreditsGoOn},
        {"back over the button before letting go", {press(1), move(kCreditsNothing), move(1), release(1)}, 2},
        {"pressed on one button, let go on the other", {press(0), move(1), release(1)}, kCreditsGoOn},
        {"a press takes the focus", {press(1), release(kCreditsNothing), key(K::Enter)}, 2},
        {"a click on the close box leaves", {press(kCreditsCloseBox), release(kCreditsCloseBox)}, 0},
        {"the close box pressed but let go elsewhere", {press(kCreditsCloseBox), release(0)}, kCreditsGoOn},
        {"a click on the text", {press(kCreditsNothing), release(kCreditsNothing)}, kCreditsGoOn},
        {"a let-go without a press", {release(1)}, kCreditsGoOn},
    };
    for (const auto& c : cases) EXPECT_EQ(session(c.inputs), c.answer) << c.what;
}

TEST(CreditsInput, DirectionsAmongThreeButtons) {
    using K = CreditsKey;
    struct Case {
        std::vector<Input> inputs;
        int32_t answer;
    } cases[] = {
        {{key(K::Tab), key(K::Tab), key(K::Enter)}, 3},
        {{key(K::Tab), key(K::Tab), key(K::Tab), key(K::Enter)}, 1},
        {{key(K::BackTab), key(K::Enter)}, 3},
        {{key(K::Left), key(K::Left), key(K::Enter)}, 2},
        {{key(K::Up), key(K::Space), key_up(K::Space)}, 3},
        {{press(2), release(2)}, 3},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(session(cases[i].inputs, "Yes|No|Cancel"), cases[i].answer) << "case " << i;
}

TEST(CreditsDraw, TextButtonsAndFocus) {
    const PsfFont font = block_font();
    CreditsBox box = credits::layout("X|A", "X|X", 8, 16);
    std::vector<uint32_t> px;
    credits::draw(box, font, px);
    ASSERT_EQ(px.size(), static_cast<size_t>(box.w) * box.h);

    // the first line's "X" is a black block on the face; "A" has no glyph
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            ASSERT_EQ(at(px, box, box.text_x + x, box.text_y + y), 0x000000u) << x << "," << y;
            ASSERT_EQ(at(px, box, box.text_x + x, box.text_y + 16 + y), 0xC0C0C0u) << x << "," << y;
        }
    EXPECT_EQ(at(px, box, box.text_x + 8, box.text_y), 0xC0C0C0u);

    // the default (focused) button has a black frame, the other a white bevel
    const CreditsRect b0 = box.buttons[0], b1 = box.buttons[1];
    EXPECT_EQ(at(px, box, b0.x, b0.y), 0x000000u);
    EXPECT_EQ(at(px, box, b1.x, b1.y), 0xFFFFFFu);
    // the focus rectangle is dotted inside the default button
    EXPECT_EQ(at(px, box, b0.x + 4, b0.y + 4), 0x000000u);
    EXPECT_EQ(at(px, box, b0.x + 5, b0.y + 4), 0xC0C0C0u);

    credits::key_down(box, CreditsKey::Tab);
    credits::draw(box, font, px);
    EXPECT_EQ(at(px, box, b0.x, b0.y), 0xFFFFFFu);
    EXPECT_EQ(at(px, box, b1.x, b1.y), 0x000000u);

    // pressed: a flat grey edge inside the frame, the label one pixel down
    const std::vector<uint32_t> up = px;
    credits::key_down(box, CreditsKey::Space);
    credits::draw(box, font, px);
    EXPECT_EQ(at(px, box, b1.x + 1, b1.y + 1), 0x808080u);
    EXPECT_EQ(at(px, box, b1.x + b1.w - 2, b1.y + b1.h - 2), 0x808080u);
    const int32_t lx = b1.x + (b1.w - 8) / 2, ly = b1.y + (b1.h - 16) / 2;
    EXPECT_EQ(at(up, box, lx, ly), 0x000000u);
    EXPECT_EQ(at(up, box, lx + 8, ly + 16), 0xC0C0C0u);
    EXPECT_EQ(at(px, box, lx + 8, ly + 16), 0x000000u);
}

TEST(CreditsDraw, CaptionShowsWhetherTheBoxIsActive) {
    const PsfFont font = block_font();
    CreditsBox box = credits::layout("X", "X", 8, 16);
    std::vector<uint32_t> px;
    credits::draw(box, font, px);
    const int32_t y = box.caption.y + box.caption.h - 1;
    EXPECT_EQ(at(px, box, box.caption.x, y), 0x000080u);
    box.active = false;
    credits::draw(box, font, px);
    EXPECT_EQ(at(px, box, box.caption.x, y), 0x808080u);
    // no focus rectangle while the box has no keyboard focus
    EXPECT_EQ(at(px, box, box.buttons[0].x + 4, box.buttons[0].y + 4), 0xC0C0C0u);
}

TEST(CreditsDraw, AnsiBytesGoThroughTheFontsUnicodeTable) {
    PsfFont font = block_font();
    font.glyphs[1].assign(16, 0xFF);
    font.unicode = {{0x20AC, 1}, {'X', 'X'}};  // the euro sign of code page 1252 is byte 128
    CreditsBox box = credits::layout("\x80\x81X", "X", 8, 16);
    std::vector<uint32_t> px;
    credits::draw(box, font, px);
    EXPECT_EQ(at(px, box, box.text_x + 3, box.text_y + 8), 0x000000u);
    EXPECT_EQ(at(px, box, box.text_x + 8 + 3, box.text_y + 8), 0xC0C0C0u) << "byte 129 has no character";
    EXPECT_EQ(at(px, box, box.text_x + 16 + 3, box.text_y + 8), 0x000000u);
    font.glyphs[2].assign(16, 0xFF);
    font.unicode[0xFFFD] = 2;  // with a replacement glyph, that is drawn instead
    credits::draw(box, font, px);
    EXPECT_EQ(at(px, box, box.text_x + 8 + 3, box.text_y + 8), 0x000000u);
}

TEST(CreditsIcon, BlueDiscWithAWhiteMark) {
    const std::vector<uint32_t> icon = credits::icon(block_font(), 32);
    ASSERT_EQ(icon.size(), 32u * 32u);
    EXPECT_EQ(icon[0] >> 24, 0u) << "transparent corner";
    EXPECT_EQ(icon[31] >> 24, 0u);
    int white = 0, blue = 0;
    for (const uint32_t p : icon) {
        if (p == 0xFFFFFFFF) ++white;
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if ((p >> 24) == 0xFF && b > r + 64 && b > g) ++blue;
    }
    EXPECT_GT(blue, 400);
    EXPECT_EQ(white, 10 * 2 * 2) << "the mark of ten pixels, twice as wide and high";
    EXPECT_EQ(icon[16 * 32 + 15], 0xFFFFFFFFu) << "in the middle";

    const std::vector<uint32_t> plain = credits::icon(block_font(false), 32);
    for (const uint32_t p : plain) ASSERT_NE(p, 0xFFFFFFFFu);
}

TEST(MessageBox, LinesBreakAtLineEndsOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {""}},
        {"062\rplaylist.dat ends too soon.", {"062", "playlist.dat ends too soon."}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\r\rb", {"a", "", "b"}},
        {"/music/a|b.exe\rContains No Internal Files!", {"/music/a|b.exe", "Contains No Internal Files!"}},
        {"a\r", {"a", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(credits::message_lines(c.text), c.lines) << "text: " << c.text;
}

TEST(MessageBox, CaptionStopSignTextAndOneOkButton) {
    const PsfFont font = block_font();
    CreditsBox box = credits::message_layout("X\rX", "ERROR", 8, 16);
    EXPECT_EQ(box.title, "ERROR");
    EXPECT_EQ(box.icon_kind, BoxIcon::Stop);
    ASSERT_EQ(box.labels, (std::vector<std::string>{"OK"}));
    ASSERT_EQ(box.lines.size(), 2u);
    // Enter, Escape, the close box and a click on OK all close it
    for (const CreditsKey k : {CreditsKey::Enter, CreditsKey::Escape, CreditsKey::Close}) {
        CreditsBox b = box;
        EXPECT_NE(credits::key_down(b, k), kCreditsGoOn);
    }
    CreditsBox clicked = box;
    const CreditsRect ok = clicked.buttons[0];
    credits::mouse_down(clicked, ok.x + 2, ok.y + 2);
    EXPECT_EQ(credits::mouse_up(clicked, ok.x + 2, ok.y + 2), 1);

    std::vector<uint32_t> px;
    credits::draw(box, font, px);
    // the stop sign's red beside the text, its white cross in the middle
    const uint32_t centre = at(px, box, box.icon.x + 14, box.icon.y + 14);
    EXPECT_EQ(centre, 0xFFFFFFu);
    const uint32_t side = at(px, box, box.icon.x + 14, box.icon.y + 4);
    EXPECT_GT((side >> 16) & 0xFF, 0x80u) << std::hex << side;
    EXPECT_LT(side & 0xFF, 0x60u) << std::hex << side;
    // both lines of text, one below the other
    EXPECT_EQ(at(px, box, box.text_x + 3, box.text_y + 8), 0x000000u);
    EXPECT_EQ(at(px, box, box.text_x + 3, box.text_y + 16 + 8), 0x000000u);
}

TEST(MessageBox, StopSignIsARedDiscWithAWhiteCross) {
    const std::vector<uint32_t> icon = credits::stop_icon(32);
    ASSERT_EQ(icon.size(), 32u * 32u);
    EXPECT_EQ(icon[0] >> 24, 0u) << "transparent corner";
    int white = 0, red = 0;
    for (const uint32_t p : icon) {
        if (p == 0xFFFFFFFF) ++white;
        const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        if ((p >> 24) == 0xFF && r > g + 64 && r > b + 64) ++red;
    }
    EXPECT_GT(red, 300);
    EXPECT_GT(white, 40);
    // the cross runs corner to corner of its square, not along the middle
    EXPECT_EQ(icon[9 * 32 + 9], 0xFFFFFFFFu);
    EXPECT_NE(icon[9 * 32 + 14], 0xFFFFFFFFu);
}

}  // namespace
