// SPDX-License-Identifier: GPL-2.0-or-later
// The message, question and name-entry panels, answered by scripted keys and
// presses; and the credits box's answers.
#include <gtest/gtest.h>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/keyqueue.h"
#include "screen/screen.h"
#include "support/fixture.h"
#include "support/jukebox.h"
#include "ui/ui.h"

namespace {

class DialogTest : public HeadlessTest {
public:
    void SetUp() override {
        HeadlessTest::SetUp();
        const std::string program = make_test_jukebox();
        ASSERT_FALSE(program.empty()) << "the build's assets are missing";
        pf->module_path = program;
        GETPROGNAME();
        MAXDC = 1;
        STARTUP();
        SETTRCOLOR("234-654-550-530-055-500");
        NANO();  // arm the press latch
    }
    void TearDown() override {
        media::shutdown();
        HeadlessTest::TearDown();
    }
    // Queues the input for the panel's first frame of waiting.
    void answer_with(std::function<void()> input) {
        pf->on_present = [this, input, done = false]() mutable {
            if (done) {
                pf->buttons = 0;
                return;
            }
            done = true;
            input();
        };
    }
    void press_item(int i) {
        pf->mouse_x = 16 * SEL_X[i] + 20;
        pf->mouse_y = 16 * SEL_Y[i] + 4;
        pf->buttons = 1;
    }
};

TEST_F(DialogTest, MessagePanelEndsOnAnyTokenUpperCased) {
    answer_with([] { keyq::push_char('q'); });
    DIALOG("Playlist Reset!");
    EXPECT_EQ(K, "Q");
    ASSERT_EQ(SELNO, 1);
    EXPECT_EQ(SEL_NAME[0], "Okay");
    EXPECT_EQ(SEL_Y[0], 17);
    EXPECT_EQ(SEL_B[0], 1);  // shown pressed in its closing frame
    // width 15 + 2 = 17 cells, centred: columns 12 to 28 of rows 12 to 18
    EXPECT_EQ(SEL_X[0], 20 - 5 / 2);
    answer_with([this] { pf->buttons = 4; });
    DIALOG("x");
    EXPECT_EQ(K, ".1");
}

TEST_F(DialogTest, QuestionAnswers) {
    const struct {
        const char* what;
        std::function<void(DialogTest*)> input;
        const char* answer;
    } cases[] = {
        {"y", [](DialogTest*) { keyq::push_char('y'); }, "Y"},
        {"Y", [](DialogTest*) { keyq::push_char('Y'); }, "Y"},
        {"press on Yes", [](DialogTest* t) { t->press_item(0); }, "Y"},
        {"Enter on Yes",
         [](DialogTest* t) {
             t->pf->mouse_x = 16 * SEL_X[0] + 20;
             t->pf->mouse_y = 16 * SEL_Y[0] + 4;
             keyq::push_char(13);
         },
         "Y"},
        {"Escape", [](DialogTest*) { keyq::push_char(27); }, "N"},
        {"n", [](DialogTest*) { keyq::push_char('n'); }, "N"},
        {"press on No", [](DialogTest* t) { t->press_item(1); }, "N"},
        {"press elsewhere",
         [](DialogTest* t) {
             t->pf->mouse_x = 2;
             t->pf->mouse_y = 2;
             t->pf->buttons = 1;
         },
         "N"},
        {"song end", [](DialogTest*) { keyq::push_char('*'); }, "N"},
    };
    for (const auto& c : cases) {
        pf->mouse_x = pf->mouse_y = 0;
        answer_with([this, &c] { c.input(this); });
        QUESYN("Ready To Leave Us So Soon");
        EXPECT_EQ(K, c.answer) << c.what;
        ASSERT_EQ(SELNO, 2);
        EXPECT_EQ(SEL_NAME[0], "Yes");
        EXPECT_EQ(SEL_NAME[1], "No");
        EXPECT_EQ(SEL_B[K == "Y" ? 0 : 1], 1) << c.what;
        EXPECT_EQ(SEL_B[K == "Y" ? 1 : 0], 0) << c.what;
        NANO();  // let the buttons go
    }
}

TEST_F(DialogTest, NameEntryEditing) {
    const struct {
        const char* what;
        std::string start;
        std::string typed;  // queued one key a frame
        std::string result;
        const char* token;
    } cases[] = {
        {"typing", "", "Blue Moon\r", "Blue Moon", ".1"},
        {"backspace", "abc", "\b\bX\r", "aX", ".1"},
        {"backspace on empty", "", "\b\b\r", "", ".1"},
        {"ctrl+x", "old name", "\x18new\r", "new", ".1"},
        {"fourteen at most", "", "abcdefghijklmnopq\r", "abcdefghijklmn", ".1"},
        {"full name", std::string(14, 'z'), "a\r", std::string(14, 'z'), ".1"},
        {"over-long name from the file", std::string(20, 'w'), "a\b\r", std::string(19, 'w'), ".1"},
        {"markup characters cannot be typed", "", "a_~b\r", "ab", ".1"},
        {"high characters", "", "\xe9\xfc\r", "\xe9\xfc", ".1"},
        {"escape restores", "Keep", "\x18gone\x1b", "Keep", ""},
    };
    for (const auto& c : cases) {
        std::string name = c.start;
        std::string keys = c.typed;
        pf->on_present = [&keys] {
            if (!keys.empty()) {
                keyq::push_char(static_cast<uint8_t>(keys[0]));
                keys.erase(0, 1);
            }
        };
        ASKNAME("Name this Song:", name);
        EXPECT_EQ(name, c.result) << c.what;
        EXPECT_EQ(K, c.token) << c.what;
        EXPECT_EQ(ASKFLAG, 0);
    }
    // Space is a character in the name entry, and a press ends it
    std::string name;
    pf->on_present = [this, n = 0]() mutable {
        if (n == 0) keyq::push_char(' ');
        if (n == 1) keyq::push_char('a');
        if (n == 2) pf->buttons = 1;
        if (n == 3) pf->buttons = 0;
        ++n;
    };
    ASKNAME("Name this Song:", name);
    EXPECT_EQ(name, " a");
    EXPECT_EQ(K, ".1");
}

TEST_F(DialogTest, CreditsBoxAnswers) {
    int32_t q = -1;
    pf->credits_answer = 2;
    INQ("Line one^part|two||", "Dravelin Jukebox|Website", q);
    EXPECT_EQ(q, 2);
    EXPECT_EQ(pf->credits_texts.back(), "Line one\rpart|two||");  // "^" became a line end
    pf->escape_held = true;  // the second button pressed with Escape down means Escape
    INQ("x", "a|b", q);
    EXPECT_EQ(q, 0);
    pf->escape_held = false;
    pf->credits_answer = 1;
    INQ("x", "a|b", q);
    EXPECT_EQ(q, 1);
}

}  // namespace
