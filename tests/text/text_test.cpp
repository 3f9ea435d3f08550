// SPDX-License-Identifier: GPL-2.0-or-later
// Word, field and character helpers.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/fixture.h"
#include "text/text.h"

namespace {

TEST(EndsAndPositions, FirstLastAndWithoutLast) {
    EXPECT_EQ(O(""), "");
    EXPECT_EQ(O("x"), "x");
    EXPECT_EQ(O("xy"), "x");
    EXPECT_EQ(Z(""), "");
    EXPECT_EQ(Z("x"), "x");
    EXPECT_EQ(Z("xy"), "y");
    EXPECT_EQ(D(""), "");
    EXPECT_EQ(D("x"), "");
    EXPECT_EQ(D("xyz"), "xy");
}

struct PosCase {
    const char* text;
    int32_t pos;
    const char* ch;  // what C gives
    int32_t digit;   // what CV gives
};

TEST(EndsAndPositions, CharacterAndDigitAtPosition) {
    const PosCase cases[] = {
        {"abc", 0, "a", 0},     {"abc", -7, "a", 0},    {"abc", INT32_MIN, "a", 0},
        {"abc", 3, "c", 0},     {"abc", 4, "", 0},      {"abc", INT32_MAX, "", 0},
        {"", 0, "", 0},         {"", 1, "", 0},         {"234-654", 4, "-", 0},
        {"234-654", 5, "6", 6}, {"234-654", 0, "2", 2}, {"234-654", 7, "4", 4},
        {"234-654", 8, "", 0},  {"0/9:", 1, "0", 0},    {"0/9:", 2, "/", 0},
        {"0/9:", 3, "9", 9},    {"0/9:", 4, ":", 0},    {"\xB9\xB2", 1, "\xB9", 0},  // superscript digits
    };
    for (const PosCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @ " + std::to_string(c.pos));
        EXPECT_EQ(C(c.text, c.pos), c.ch);
        EXPECT_EQ(CV(c.text, c.pos), c.digit);
    }
}

struct WidthCase {
    std::string text;
    int32_t width;
};

TEST(VisibleWidth, MarkupRules) {
    const WidthCase cases[] = {
        {"", 0},
        {"plain text", 10},
        {"_1play _1stop _1name", 17},
        {"~2Okay", 4},
        {"~501", 2},
        {"~~", 1},
        {"__", 1},
        {"~~1", 2},   // "~~" then an ordinary "1"
        {"~~~1", 1},  // "~~" then a colour code
        {"~a", 2},    // "~" before a letter is itself
        {"~", 1},     // "~" at the end is itself
        {"a~", 2},
        {"~-x", 1},  // "-" and "+" are colour-code characters
        {"~+", 0},
        {"~_1", 2},  // "~" before "_" is itself, then an item marker
        {"_", 0},    // a lone "_" at the end adds nothing
        {"abc_", 3},
        {"___", 1},  // "__", then a lone "_" at the end
        {"_~1", 2},  // the marker pair takes the "~"; "1" is ordinary
        {"_2", 1},
        {"\xE9\xFF", 2},  // bytes above 127 are ordinary characters
        {"~\xE9", 2},
        {"abcdefghijklmn~2\x7F", 15},  // the name entry field
    };
    for (const WidthCase& c : cases) EXPECT_EQ(VLEN(c.text), c.width) << "text: " << c.text;
}

struct PadCase {
    std::string text;
    int32_t width;
    std::string padded;
};

TEST(VisibleWidth, PadFillsToTheVisibleWidth) {
    const PadCase cases[] = {
        {"abc", 5, "abc  "},
        {"~1ab", 4, "~1ab  "},
        {"abc", 3, "abc"},
        {"~1abc", 3, "~1abc"},
        {"", 2, "  "},
        {"_1x", 3, "_1x "},
        {"x_", 2, "x_ "},             // the lone "_" is not counted
        {"too long", 3, "too long"},  // wider than the field: unchanged
        {"x", 0, "x"},
        {"x", -4, "x"},
    };
    for (const PadCase& c : cases) {
        EXPECT_EQ(PAD(c.text, c.width), c.padded) << "text: " << c.text << " width " << c.width;
        if (c.width >= VLEN(c.text)) {
            EXPECT_EQ(VLEN(PAD(c.text, c.width)), c.width) << "text: " << c.text;
        }
    }
}

// Takes every field off the list, as the file-list walkers do; the variable
// must end up empty.
std::vector<std::string> yank_all(std::string list) {
    std::vector<std::string> fields;
    for (int guard = 0; !list.empty() && guard < 100; ++guard) fields.push_back(YANK(list));
    return fields;
}

TEST(Fields, YankTakesFieldsOffTheFront) {
    using V = std::vector<std::string>;
    EXPECT_EQ(yank_all("a,,b"), (V{"a", "", "b"}));
    EXPECT_EQ(yank_all("x,"), (V{"x"}));
    EXPECT_EQ(yank_all("a,b"), (V{"a", "b"}));
    EXPECT_EQ(yank_all("a,b,"), (V{"a", "b"}));
    EXPECT_EQ(yank_all(",,"), (V{"", ""}));
    EXPECT_EQ(yank_all(" a , b"), (V{" a ", " b"}));  // no trimming
    EXPECT_EQ(yank_all("pelmora.bmp,shing.wav,click.wav,system.bmp"),
              (V{"pelmora.bmp", "shing.wav", "click.wav", "system.bmp"}));

    std::string whole = "no comma";
    EXPECT_EQ(YANK(whole), "no comma");
    EXPECT_EQ(whole, "");

    std::string empty;
    EXPECT_EQ(YANK(empty), "");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(YANK(empty), "");
    EXPECT_EQ(empty, "");

    std::string one = "x,";
    EXPECT_EQ(YANK(one), "x");
    EXPECT_EQ(one, "");
}

TEST(Fields, YankchTakesOneCharacter) {
    std::string t = "a\xFFz";
    EXPECT_EQ(YANKCH(t), "a");
    EXPECT_EQ(t, "\xFFz");
    EXPECT_EQ(YANKCH(t), "\xFF");
    EXPECT_EQ(YANKCH(t), "z");
    EXPECT_EQ(t, "");
    EXPECT_EQ(YANKCH(t), "");
    EXPECT_EQ(t, "");
}

TEST(CaseAndNumbers, AsciiLettersOnlyAndPlainDecimals) {
    EXPECT_EQ(text::lcase("TVQ_Demo.EXE"), "tvq_demo.exe");
    EXPECT_EQ(text::ucase("play_1 z"), "PLAY_1 Z");
    EXPECT_EQ(text::lcase("\xC9\xE9@[`{"), "\xC9\xE9@[`{");  // accented letters and the neighbours of A-Z, a-z
    EXPECT_EQ(text::ucase("\xC9\xE9@[`{"), "\xC9\xE9@[`{");
    EXPECT_EQ(text::str(0), "0");
    EXPECT_EQ(text::str(35), "35");
    EXPECT_EQ(text::str(-5), "-5");
    EXPECT_EQ(text::str(INT32_MIN), "-2147483648");
}

using FreeChannel = HeadlessTest;

TEST_F(FreeChannel, LowestChannelWithoutAnOpenFile) {
    EXPECT_EQ(FF(), 1);
    ASSERT_TRUE(files::open(1, "one.txt", files::WRITE));
    EXPECT_EQ(FF(), 2);
    ASSERT_TRUE(files::open(2, "two.txt", files::WRITE));
    EXPECT_EQ(FF(), 3);
    files::close(1);
    EXPECT_EQ(FF(), 1);  // a gap below an open channel is found first
    files::close(2);
    EXPECT_EQ(FF(), 1);

    ASSERT_TRUE(files::open(1, "one.txt", files::READ));
    ASSERT_TRUE(files::open(3, "two.txt", files::READ));
    EXPECT_EQ(FF(), 2);
    files::close(1);
    files::close(3);
    EXPECT_EQ(FF(), 1);
}

}  // namespace
