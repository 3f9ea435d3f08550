// SPDX-License-Identifier: GPL-2.0-or-later
// The frame tick with scripted input on the virtual clock: presses, select
// keys, item tokens with their click, the song's end, hover and the
// description line.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/keyqueue.h"
#include "platform/surface.h"
#include "screen/screen.h"
#include "store/store.h"
#include "support/fixture.h"
#include "support/jukebox.h"
#include "text/text.h"
#include "ui/ui.h"

namespace {

class FrameTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        const std::string program = make_test_jukebox(150);
        ASSERT_FALSE(program.empty()) << "the build's assets are missing";
        pf->module_path = program;
        GETPROGNAME();
        MAXDC = 1;
        OKMOUSECURSOR = 1;
        STARTUP();
        SETTRCOLOR("234-654-550-530-055-500");
        // the main screen's items: nine buttons, then the 35 tiles
        CLR();
        core::main_items();
        for (int k = 1; k <= 35; ++k) {
            ORDER[k - 1] = k;
            SEL_DESC[8 + k] = "Tune " + text::str(k);
        }
        SONG = 0;
        NANO();  // arms the press latch with all buttons up
        pf->song_twin.clear_records();
    }
    void TearDown() override {
        media::shutdown();
        HeadlessTest::TearDown();
    }
    void point_at_item(int i) {
        pf->mouse_x = 16 * SEL_X[i] + 3;
        pf->mouse_y = 16 * SEL_Y[i] + 3;
    }
    // The song twin's records: the commands sent and the sounds played.
    const std::vector<std::string>& log() const { return pf->song_twin.commands; }
    const std::vector<std::string>& sounds() const { return pf->song_twin.sounds; }
};

TEST_F(FrameTest, HeldButtonReportsOnePressAnywhere) {
    for (int buttons : {1, 2, 4}) {
        pf->mouse_x = 5;  // over no item
        pf->mouse_y = 5;
        pf->buttons = buttons;
        NANO();
        EXPECT_EQ(K, ".1") << buttons;
        NANO();
        EXPECT_EQ(K, "") << "held " << buttons;
        NANO();
        EXPECT_EQ(K, "");
        pf->buttons = 0;
        NANO();
        EXPECT_EQ(K, "");
    }
    // outside the window too
    pf->mouse_x = -40;
    pf->mouse_y = 900;
    pf->buttons = 1;
    NANO();
    EXPECT_EQ(K, ".1");
    EXPECT_TRUE(sounds().empty());
}

TEST_F(FrameTest, SelectKeysAndPressesOverAnItemGiveItsTokenAndTheClick) {
    point_at_item(1);  // Stop
    keyq::push_char(13);
    NANO();
    EXPECT_EQ(K, std::string("[\x01"));
    ASSERT_EQ(sounds().size(), 1u);
    EXPECT_EQ(sounds()[0], "click.wav");
    EXPECT_FALSE(exists("click.wav"));
    EXPECT_FALSE(exists("click.wvz"));

    point_at_item(10);  // the second tile: hit on its glyph cell only
    keyq::push_char(' ');
    NANO();
    EXPECT_EQ(K, std::string("[\x0a"));
    pf->mouse_x += 16;  // the cell to its right belongs to the next tile
    pf->buttons = 1;
    NANO();
    EXPECT_EQ(K, std::string("[\x0b"));
    EXPECT_EQ(sounds().size(), 3u);

    // while the name entry runs, Space is a character
    pf->buttons = 0;
    ASKFLAG = 1;
    keyq::push_char(' ');
    NANO();
    EXPECT_EQ(K, " ");
    ASKFLAG = 0;
}

TEST_F(FrameTest, StarAndTheSongsEndBecomeMD) {
    keyq::push_char('*');
    NANO();
    EXPECT_EQ(K, "MD");

    media::init();
    PLAYMID("1");
    // the song is short; let the virtual clock run to its end
    for (int i = 0; i < 400 && media::mci_send("status mid position") != media::mci_send("status mid length"); ++i)
        pf->poll_event_for(25);
    ASSERT_EQ(media::mci_send("status mid position"), media::mci_send("status mid length"));
    keyq::push_char('a');  // a key in the same frame is lost
    NANO();
    EXPECT_EQ(K, "MD");
    // a press in the same frame wins
    pf->mouse_x = 5;
    pf->mouse_y = 5;
    pf->buttons = 1;
    NANO();
    EXPECT_EQ(K, ".1");
    pf->buttons = 0;
    NANO();
    EXPECT_EQ(K, "MD");  // every frame at the end says so again
    STOPMID();
    NANO();
    EXPECT_EQ(K, "");
}

TEST_F(FrameTest, TheSongsEndArrivesInTheFirstFrameThatChecksAfterIt) {
    media::init();
    PLAYMID("1");  // three notes of 150 ms at 120 beats a minute
    ASSERT_EQ(media::mci_send("status mid length"), "450");
    const auto& sent = pf->song_twin.commands;
    const auto& at = pf->song_twin.command_times;
    const size_t play = std::find(sent.begin(), sent.end(), "play mid") - sent.begin();
    ASSERT_LT(play, sent.size());
    const int64_t end = pf->song_twin.end_time();
    EXPECT_EQ(end, at[play] + 450);
    int frames = 0;
    for (; frames < 100; ++frames) {
        const size_t first = sent.size();
        NANO();
        // the frame's first status check and its time
        const size_t check = std::find(sent.begin() + first, sent.end(), "status mid position") - sent.begin();
        ASSERT_LT(check, sent.size());
        if (at[check] < end) {
            EXPECT_NE(K, "MD") << "frame " << frames << " at " << at[check] << ", the end at " << end;
            continue;
        }
        // the first frame to look at or after the end sees it, within one
        // timer period of it
        EXPECT_EQ(K, "MD");
        EXPECT_LT(at[check] - end, 50);
        EXPECT_EQ(media::mci_send("status mid position"), "450");
        break;
    }
    // frames are one timer period (50 ms) apart, and "play" came at the end
    // of a frame: the ninth frame after it is the first to look at 450 ms
    EXPECT_EQ(frames + 1, 9);
}

TEST_F(FrameTest, CtrlQEndsTheProgramThroughShutdown) {
    keyq::push_char(17);
    try {
        NANO();
        FAIL() << "Ctrl+Q did not end the program";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_FALSE(pf->window_open);
    EXPECT_EQ(pf->cursor, Cursor::Arrow);
    ASSERT_GE(log().size(), 2u);
    EXPECT_EQ(log()[log().size() - 2], "close mid");
    EXPECT_EQ(log().back(), "close wav");
    NEWDC[0] = gfx::create_surface(640, 480);  // for the fixture's tear-down
}

TEST_F(FrameTest, LabelsLightUpAndTheDescriptionFollowsThePointer) {
    point_at_item(0);  // Play
    pf->mouse_x = 16 * 24;
    NANO();
    EXPECT_EQ(SEL_O[0], 1);
    EXPECT_EQ(LASTHILITE, 0);
    for (int c = 23; c <= 26; ++c) EXPECT_EQ(SPEEDTR16[c][12][1], 1) << c;
    pf->mouse_x = 16 * 29;  // Stop
    NANO();
    EXPECT_EQ(SPEEDTR16[23][12][1], 0);
    EXPECT_EQ(SPEEDTR16[29][12][1], 1);
    EXPECT_EQ(LASTHILITE, 1);

    // pointing at a tile that is not the current song shows its name
    point_at_item(11);  // song 3
    NANO();
    EXPECT_EQ(SEL_LDESC, 3);
    EXPECT_EQ(SPEEDTR16[24][18][0], 'T' - 32);
    EXPECT_EQ(SPEEDTR16[24][18][1], 3);
    EXPECT_EQ(SPEEDTR16[29][18][0], '3' - 32);
    EXPECT_EQ(SPEEDTR16[22][18][0], '0' - 32);  // position 01 in colour 5
    EXPECT_EQ(SPEEDTR16[23][18][1], 5);
    // the current song's tile shows the same as pointing at nothing
    point_at_item(9);  // song 1, the current one
    NANO();
    EXPECT_EQ(SEL_LDESC, 0);
    EXPECT_EQ(SPEEDTR16[29][18][0], '1' - 32);
    EXPECT_EQ(SPEEDTR16[24][18][1], 4);
    // a long name is cut to the field; markup in it stands for itself
    SEL_DESC[8 + 2] = "~1_2 a very long name indeed";
    point_at_item(10);
    NANO();
    EXPECT_EQ(SPEEDTR16[24][18][0], '~' - 32);
    EXPECT_EQ(SPEEDTR16[26][18][0], '_' - 32);
    EXPECT_EQ(SPEEDTR16[27][18][0], '2' - 32);
    EXPECT_EQ(SPEEDTR16[37][18][0], 'o' - 32);
    EXPECT_EQ(SPEEDTR16[38][18][0], 255);
    EXPECT_EQ(SELNO, 44);  // the name's markup registered no item
}

TEST_F(FrameTest, StateGlyphsRedrawWhenTheirStateChanges) {
    SEL_B[0] = 1;
    NANO();
    EXPECT_EQ(SPEEDTR16[22][12][0], 129 - 32);
    EXPECT_EQ(SEL_LB[0], 1);
    SEL_B[10] = 2;
    NANO();
    EXPECT_EQ(SPEEDTR16[23][20][0], 134 - 32);
}

TEST_F(FrameTest, SparklesFollowAMovingPointerEverySecondFrame) {
    int started = 0;
    for (int f = 0; f < 10; ++f) {
        pf->mouse_x = 100 + 10 * f;
        pf->mouse_y = 100;
        int before = 0;
        for (int i = 0; i < 256; ++i) before += SPARK_S[i] != 0;
        NANO();
        int after = 0;
        for (int i = 0; i < 256; ++i) after += SPARK_S[i] != 0;
        started += after > before;
    }
    EXPECT_EQ(started, 5);
    // a pointer standing still starts none
    for (int f = 0; f < 20; ++f) NANO();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(SPARK_S[i], 0);
}

TEST_F(FrameTest, MinimisedFrameWaitsUntilRestored) {
    pf->is_minimised = true;
    const int32_t before = pf->clock;
    const int32_t frames = pf->frames;
    pf->at(700, [this] { pf->is_minimised = false; });
    pf->buttons = 1;
    NANO();
    EXPECT_GE(pf->clock - before, 700);
    EXPECT_EQ(pf->frames, frames + 1);
    EXPECT_EQ(M_K, 1);  // restored before the press was read
}

// A frame as shown: when, and a digest of its pixels.
struct Shown {
    int64_t at;
    uint64_t picture;
    bool operator==(const Shown& o) const { return at == o.at && picture == o.picture; }
};

// Where a wait for a key ended, and in what state.
struct WaitEnd {
    std::string token;
    int64_t at;
    int32_t spark_timer, tt;
    bool operator==(const WaitEnd& o) const {
        return token == o.token && at == o.at && spark_timer == o.spark_timer && tt == o.tt;
    }
};

uint64_t digest(const std::vector<uint32_t>& px) {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t p : px) h = (h ^ p) * 1099511628211ull;
    return h;
}

class IdleFrameTest : public FrameTest {
protected:
    // A user at the main screen: the pointer rests, moves onto a button
    // (which lights up and leaves a sparkle), rests, moves on, then a key is
    // typed; in a second wait a button is pressed. The events fall at odd
    // moments of the frames, one right at a frame's end, so that the frame
    // each lands in matters.
    std::vector<WaitEnd> session(bool sleeps, std::vector<Shown>& shown) {
        pf->sleeps = sleeps;
        pf->on_present = [&] { shown.push_back({pf->virtual_ms(), digest(pf->frame)}); };
        pf->mouse_x = 300;  // over no item
        pf->mouse_y = 300;
        NANO();
        std::vector<WaitEnd> ends;
        auto end = [&] { ends.push_back({K, pf->virtual_ms(), SPARK_TIMER, TT}); };
        pf->at(1517, [this] { point_at_item(0); });
        pf->at(2561, [this] { point_at_item(1); });
        pf->at(3590, [this] { pf->mouse_x += 5; });
        pf->at(4600, [this] { pf->mouse_y += 3; });  // right at a frame's end
        pf->at(5033, [] { keyq::push_char('x'); });
        GETKEY();
        end();
        pf->at(2011, [this] { pf->buttons = 1; });
        pf->at(2400, [this] { pf->buttons = 0; });
        GETKEY();
        end();
        keyq::push_char('y');  // a key already waiting: no sleep before it
        GETKEY();
        end();
        pf->on_present = nullptr;
        return ends;
    }
};

TEST_F(IdleFrameTest, AnIdleWaitSleepsUntilTheNextEventAndGoesOnWithTheFrameItWouldHaveShown) {
    std::vector<Shown> every, slept;
    const std::vector<WaitEnd> framed = session(false, every);
    EXPECT_EQ(pf->sleeps_taken, 0);
    TearDown();
    SetUp();
    const std::vector<WaitEnd> asleep = session(true, slept);

    // the same tokens, at the same moments, in the same state
    ASSERT_EQ(framed.size(), 3u);
    EXPECT_EQ(framed[0].token, "x");
    EXPECT_EQ(framed[1].token, "[\x01");
    EXPECT_EQ(framed[2].token, "y");
    EXPECT_EQ(asleep, framed);
    // Every frame shown while asleep is one the framed run showed at the
    // same moment; every frame it left out repeats the one before it.
    size_t j = 0;
    for (size_t i = 0; i < every.size(); ++i) {
        if (j < slept.size() && slept[j] == every[i]) {
            ++j;
        } else {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(every[i].picture, every[i - 1].picture) << "a changed frame at " << every[i].at << " left out";
        }
    }
    EXPECT_EQ(j, slept.size()) << "a frame shown asleep that the framed run did not show";
    // the rests were slept through: a few sleeps, far fewer frames
    EXPECT_GE(pf->sleeps_taken, 4) << slept.size() << " of " << every.size();
    EXPECT_LT(slept.size() * 2, every.size());
}

TEST_F(FrameTest, NoSleepWithASongOpenOrOutsideAWaitForAKey) {
    pf->sleeps = true;
    pf->mouse_x = 300;
    pf->mouse_y = 300;
    // frames run by the program itself (a glide, a pressed button) never sleep
    const int32_t frames = pf->frames;
    for (int i = 0; i < 5; ++i) NANO();
    EXPECT_EQ(pf->frames - frames, 5);
    // a song open, even one standing still, is asked about every frame
    media::init();
    UNZIP("1.mdz");
    media::mci_send("open 1.mid alias mid");
    ASSERT_EQ(media::mci_send("status mid position"), "0");
    pf->at(1000, [] { keyq::push_char('x'); });
    const int32_t before = pf->frames;
    GETKEY();
    EXPECT_EQ(K, "x");
    EXPECT_EQ(pf->sleeps_taken, 0);
    EXPECT_GE(pf->frames - before, 20);
    media::mci_send("close mid");
}

TEST_F(FrameTest, FramesArePacedToFiftyMilliseconds) {
    int32_t last = pf->clock;
    for (int f = 0; f < 5; ++f) {
        NANO();
        EXPECT_GE(pf->clock - last, 50);
        last = pf->clock;
    }
}

}  // namespace
