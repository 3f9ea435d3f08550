// SPDX-License-Identifier: GPL-2.0-or-later
// Key decoding, the key readers and the frame pace.
#include <gtest/gtest.h>

#include "state/globals.h"
#include "platform/keyqueue.h"
#include "support/fixture.h"
#include "ui/ui.h"

namespace {

using KeysTest = HeadlessTest;

std::string decode_char(uint8_t c) {
    keyq::push_char(c);
    ui::key_decode();
    return K;
}

std::string decode_ext(uint8_t v) {
    keyq::push_ext(v, keyq::scancode_of(v));
    ui::key_decode();
    return K;
}

TEST_F(KeysTest, TableHasFourteenRecords) {
    EXPECT_EQ(ui::key_names.size(), 56u);
    EXPECT_EQ(ui::key_names.substr(44, 4), "\"QPD");
}

TEST_F(KeysTest, CharactersAndControlCharacters) {
    const struct {
        uint8_t code;
        const char* token;
    } cases[] = {
        {8, "*BS"}, {9, "*TA"}, {13, "*CR"}, {27, "*ES"},  // also Ctrl+H, I, M, [
        {1, "^A"},  {17, "^Q"}, {24, "^X"},  {10, "^J"},     {3, "^C"}, {'a', "a"},
        {'Z', "Z"}, {' ', " "}, {'*', "*"},  {0xE9, "\xE9"}, {'_', ""}, {'~', ""},
    };
    for (const auto& c : cases) EXPECT_EQ(decode_char(c.code), c.token) << int(c.code);
}

TEST_F(KeysTest, ExtendedKeys) {
    const struct {
        uint8_t vk;
        const char* token;
    } cases[] = {
        {vk::UP, "*UP"},     {vk::DOWN, "*DN"},    {vk::LEFT, "*LF"},  {vk::RIGHT, "*RT"},
        {vk::HOME, "*HO"},   {vk::PRIOR, "*PU"},   {vk::END, "*EN"},   {vk::NEXT, "*PD"},
        {vk::INSERT, "*IN"}, {vk::DELETE_, "*DE"}, {vk::CANCEL, "^C"},  // Ctrl+Break, the same as Ctrl+C
    };
    for (const auto& c : cases) EXPECT_EQ(decode_ext(c.vk), c.token) << int(c.vk);
    // function keys give a token of their own that nothing reacts to
    const std::string listed[] = {"",    "*BS", "*TA", "*CR", "*ES", "*UP", "*DN", "*LF", "*RT",
                                  "*HO", "*PU", "*EN", "*PD", "*IN", "*DE", "MD",  ".1"};
    for (uint8_t f = 112; f <= 127; ++f) {
        const std::string t = decode_ext(f);
        for (const auto& l : listed) EXPECT_NE(t, l);
        EXPECT_GT(t.size(), 1u);
        EXPECT_NE(t[0], '[');
        EXPECT_NE(t[0], '^');
    }
}

TEST_F(KeysTest, QueueKeepsTheNewestFortyEight) {
    for (int i = 0; i < 50; ++i) keyq::push_char(static_cast<uint8_t>('A' + i % 26));
    EXPECT_EQ(keyq::count(), 48);
    EXPECT_EQ(keyq::read(), "C");  // A and B were pushed out
    keyq::clear();
    ui::key_decode();
    EXPECT_EQ(K, "");
}

TEST_F(KeysTest, DelayKeepsReturnsApartAndSurvivesTheClockWrapping) {
    pf->clock = 5000;
    TT = 0;
    MYDELAY(50);  // more than 50 ms since TT: returns at once
    EXPECT_EQ(pf->clock, 5000);
    MYDELAY(50);
    EXPECT_GE(pf->clock, 5050);
    EXPECT_LE(pf->clock, 5051);
    MYDELAY(0);
    EXPECT_EQ(TT, pf->clock);

    // the clock passes from the largest positive value to a negative one
    pf->clock = 2147483647 - 10;
    TT = pf->clock;
    pf->clock = -2147483647 - 1 + 5;  // 16 ms later, wrapped
    MYDELAY(50);
    // TT was ahead of the clock: the wait is measured from the wrap
    EXPECT_GE(pf->clock, -2147483647 - 1 + 5 + 50);
    EXPECT_LE(pf->clock, -2147483647 - 1 + 5 + 52);
    const int32_t start = pf->clock;
    MYDELAYNOW(20);
    EXPECT_GE(pf->clock - start, 20);
}

}  // namespace
