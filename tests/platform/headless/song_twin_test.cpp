// SPDX-License-Identifier: GPL-2.0-or-later
// The headless twin of the song device: the same command rules as the real
// device, with a song's end at the virtual time its ticks and tempo give.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>

#include "support/media_fixtures.h"
#include "platform/headless/headless_songs.h"
#include "support/fixture.h"

namespace {

class SongTwinTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        twin().start();
    }
    platform::HeadlessSongs& twin() { return pf->song_twin; }
    std::string send(const std::string& c) { return twin().send(c); }
    void wait(int32_t ms) { pf->poll_event_for(ms); }
};

// A format 1 song: a tempo track that changes tempo at tick 96, and a note
// track 384 ticks long, at 96 ticks a quarter note.
std::string tempo_song(uint32_t first_us, uint32_t second_us) {
    auto tempo = [](uint32_t us) { return std::string("\xFF\x51\x03", 3) + char(us >> 16) + char(us >> 8) + char(us); };
    const std::string t0 =
        fx::vlq(0) + tempo(first_us) + fx::vlq(96) + tempo(second_us) + fx::vlq(0) + std::string("\xFF\x2F\x00", 3);
    const std::string t1 = fx::vlq(0) + std::string("\x90\x3C\x7F", 3) + fx::vlq(384) + std::string("\x80\x3C\x00", 3) +
                           fx::vlq(0) + std::string("\xFF\x2F\x00", 3);
    return fx::mthd(1, 2, 96) + fx::chunk("MTrk", t0) + fx::chunk("MTrk", t1);
}

TEST_F(SongTwinTest, ASongEndsAtTheTimeItsTicksAndTempoGive) {
    const struct {
        const char* what;
        std::string song;
        std::string length;  // milliseconds
    } cases[] = {
        {"96 ticks at 120 beats a minute", fx::one_note_song(96), "500"},
        {"a minute of one note", fx::one_note_song(96 * 120), "60000"},
        // a quarter at 0.5 s, then three quarters at 0.25 s
        {"a tempo change", tempo_song(500000, 250000), "1250"},
        // 4.004 ms are rounded up
        {"a fraction of a millisecond", tempo_song(1001, 1001), "5"},
    };
    for (const auto& c : cases) {
        write_file("1.mid", c.song);
        send("close mid");
        send("open 1.mid alias mid");
        ASSERT_EQ(send("status mid length"), c.length) << c.what;
        const int64_t len = std::stoll(c.length);
        EXPECT_EQ(send("status mid position"), "0") << "before play: " << c.what;
        wait(300);
        EXPECT_EQ(send("status mid position"), "0") << "time passes before play: " << c.what;
        send("play mid");
        const int64_t start = pf->virtual_ms();
        EXPECT_EQ(twin().end_time(), start + len) << c.what;
        // just before the end the position is one below the length, at the
        // end it is the length, and it stays there
        if (len > 1) {
            wait(static_cast<int32_t>(len - 1));
            EXPECT_EQ(send("status mid position"), std::to_string(len - 1)) << c.what;
            wait(1);
        } else {
            wait(1);
        }
        EXPECT_EQ(send("status mid position"), c.length) << c.what;
        wait(5000);
        EXPECT_EQ(send("status mid position"), c.length) << c.what;
        send("play mid");  // a second play does not start it again
        EXPECT_EQ(send("status mid position"), c.length) << c.what;
    }
    send("close mid");
    EXPECT_EQ(send("status mid position"), "");
    EXPECT_EQ(send("status mid length"), "");
    EXPECT_EQ(twin().end_time(), -1);
}

TEST_F(SongTwinTest, TheRealDevicesCommandRulesHold) {
    write_file("1.mid", fx::one_note_song());
    write_file("1.txt", fx::one_note_song());
    write_file("2.mid", "MThd garbage");
    for (const char* cmd : {"", "open 1.mid", "open 1.mid alias wav", "open 1.txt alias mid", "OPEN 1.mid ALIAS MID",
                            "open 1.mid alias mid ", "open 1.mid 1.mid alias mid", "open 2.mid alias mid",
                            "open 9.mid alias mid", "close wav", "play mid", "status mid"}) {
        EXPECT_EQ(send(cmd), "") << cmd;
        EXPECT_EQ(send("status mid length"), "") << "opened by: " << cmd;
    }
    // one song at a time: the program closes the old one first
    send("open 1.mid alias mid");
    write_file("3.mid", fx::one_note_song(960));
    send("open 3.mid alias mid");
    EXPECT_EQ(send("status mid length"), "500");
    // the song is read whole: its file may go at once
    send("close mid");
    send("open 3.mid alias mid");
    ASSERT_EQ(std::remove("3.mid"), 0);
    send("play mid");
    EXPECT_EQ(send("status mid length"), "5000");
    // every text is recorded, at the virtual time it was sent
    const auto& c = twin().commands;
    ASSERT_EQ(c.size(), twin().command_times.size());
    EXPECT_EQ(c[1], "status mid length");
    EXPECT_EQ(c.back(), "status mid length");
    EXPECT_EQ(twin().command_times.back(), pf->virtual_ms());
}

TEST_F(SongTwinTest, BareNamesAreFoundByTheLocator) {
    write_file("elsewhere-4.mid", fx::one_note_song());
    twin().set_file_locator([](const std::string& name) { return "elsewhere-" + name; });
    send("open 4.mid alias mid");
    EXPECT_EQ(send("status mid length"), "500");
}

TEST_F(SongTwinTest, SoundsPassTheClockByTheirLength) {
    const struct {
        const char* what;
        std::string wave;
        int64_t ms;
    } cases[] = {
        {"a quarter second at 11,025 Hz", fx::wav8(11025, 11025 / 4), 250},
        {"a tenth at 22,050 Hz", fx::wav8(22050, 2205), 100},
        {"one sample: rounded up", fx::wav8(22050, 1), 1},
        {"no wave: the default sound", "RIFF nonsense", platform::HeadlessSongs::kDefaultSoundMs},
        {"nothing at all", "", platform::HeadlessSongs::kDefaultSoundMs},
        {"no samples", fx::wav8(22050, 0), platform::HeadlessSongs::kDefaultSoundMs},
    };
    for (const auto& c : cases) {
        const int64_t before = pf->virtual_ms();
        const int32_t events = pf->events;
        twin().play_sound(c.what, std::vector<uint8_t>(c.wave.begin(), c.wave.end()));
        EXPECT_EQ(pf->virtual_ms() - before, c.ms) << c.what;
        EXPECT_EQ(pf->events, events) << "no event comes during a sound: " << c.what;
        EXPECT_EQ(twin().sounds.back(), c.what);
    }
    EXPECT_EQ(twin().sounds.size(), std::size(cases));
}

TEST_F(SongTwinTest, BeforeStartAndAfterStopEverythingFailsButIsRecorded) {
    write_file("1.mid", fx::one_note_song());
    twin().stop();
    send("open 1.mid alias mid");
    EXPECT_EQ(send("status mid length"), "");
    const int64_t before = pf->virtual_ms();
    const std::string wave = fx::wav8(11025, 11025);
    twin().play_sound("click.wav", std::vector<uint8_t>(wave.begin(), wave.end()));
    EXPECT_EQ(pf->virtual_ms(), before);  // nothing plays: no time passes
    EXPECT_EQ(twin().commands.size(), 2u);
    EXPECT_EQ(twin().sounds.size(), 1u);
    // a song open when the device stops is closed with it
    twin().start();
    send("open 1.mid alias mid");
    twin().stop();
    twin().start();
    EXPECT_EQ(send("status mid length"), "");
}

}  // namespace
