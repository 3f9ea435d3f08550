// SPDX-License-Identifier: GPL-2.0-or-later
// The song structure check: every song the jukebox can meet, good and bad.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/formats/smf.h"
#include "support/media_fixtures.h"

namespace {

bool ok(const std::string& b, smf::Info* info = nullptr) {
    return smf::check(reinterpret_cast<const uint8_t*>(b.data()), b.size(), info);
}

std::string eot() { return std::string("\x00\xFF\x2F\x00", 4); }

TEST(SongCheck, WellFormedSongsPassWithTheirLength) {
    smf::Info info;
    ASSERT_TRUE(ok(fx::one_note_song(96), &info));
    EXPECT_EQ(info.format, 0);
    EXPECT_EQ(info.tracks, 1);
    EXPECT_EQ(info.division, 96);
    EXPECT_EQ(info.ticks, 96);
    EXPECT_EQ(info.duration_us, 500000);  // 96 ticks a quarter at 120 beats a minute

    // Format 1: the length is the latest track end; running status carries
    // on after a channel message; an End of Track may be missing when the
    // chunk ends exactly; whatever follows the last track is not read.
    const std::string t1 = std::string("\x00\x90\x40\x40", 4) + fx::vlq(500) + std::string("\x40\x00", 2) + eot();
    const std::string t2 = fx::vlq(1000) + std::string("\xB0\x07\x64", 3);
    const std::string song =
        fx::mthd(1, 2, 480) + fx::chunk("MTrk", t1) + fx::chunk("MTrk", t2) + fx::chunk("XFIH", "junk");
    ASSERT_TRUE(ok(song, &info));
    EXPECT_EQ(info.tracks, 2);
    EXPECT_EQ(info.ticks, 1000);
    EXPECT_EQ(info.duration_us, 1000 * 500000 / 480);  // no tempo: 120 beats a minute
}

// A Set Tempo meta event after `delta` ticks: a quarter note of `us`.
std::string tempo(uint32_t delta, uint32_t us) {
    return fx::vlq(delta) + std::string("\xFF\x51\x03", 3) + static_cast<char>(us >> 16) +
           static_cast<char>((us >> 8) & 0xFF) + static_cast<char>(us & 0xFF);
}

TEST(SongCheck, TheTempoMapGivesTheTimeOfEveryTick) {
    // track 1: a quarter of 250 ms from the start, one of 2 s at tick 100 and
    // one of 1 s at tick 200; track 2: one of 500 ms at tick 100, met after
    // track 1's at that tick, so it counts
    const std::string t1 =
        tempo(0, 250000) + tempo(100, 2000000) + tempo(100, 1000000) + fx::vlq(100) + eot().substr(1);
    const std::string t2 = tempo(100, 500000) + fx::vlq(300) + eot().substr(1);
    smf::Info info;
    ASSERT_TRUE(ok(fx::mthd(1, 2, 100) + fx::chunk("MTrk", t1) + fx::chunk("MTrk", t2), &info));
    EXPECT_EQ(info.ticks, 400);
    const std::vector<smf::TempoChange> map = {{0, 250000}, {100, 2000000}, {100, 500000}, {200, 1000000}};
    EXPECT_EQ(info.tempos, map);
    struct Case {
        int64_t tick, us;
    } cases[] = {
        {-5, 0},       {0, 0},        {50, 125000},   {100, 250000},
        {150, 500000}, {200, 750000}, {400, 2750000}, {500, 3750000},  // past the end the last tempo goes on
    };
    for (const auto& c : cases) EXPECT_EQ(smf::time_at(info, c.tick), c.us) << "tick " << c.tick;
    EXPECT_EQ(info.duration_us, smf::time_at(info, info.ticks));
    // without a tempo: 120 beats a minute throughout
    ASSERT_TRUE(ok(fx::mthd(0, 1, 480) + fx::chunk("MTrk", fx::vlq(960) + eot().substr(1)), &info));
    EXPECT_TRUE(info.tempos.empty());
    EXPECT_EQ(smf::time_at(info, 480), 500000);
    EXPECT_EQ(info.duration_us, 1000000);
}

TEST(SongCheck, EverySongOfTheOpenMsxSetPasses) {
    const std::filesystem::path dir = "/usr/share/games/openttd/baseset/openmsx";
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "openttd-openmsx is not installed";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        if (e.path().extension() != ".mid") continue;
        std::ifstream f(e.path(), std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        smf::Info info;
        EXPECT_TRUE(ok(ss.str(), &info)) << e.path();
        EXPECT_GT(info.ticks, 0) << e.path();
        ++n;
    }
    EXPECT_GT(n, 20);
}

TEST(SongCheck, EveryTruncationFails) {
    const std::string song = fx::one_note_song();
    for (size_t n = 0; n < song.size(); ++n) EXPECT_FALSE(ok(song.substr(0, n))) << "cut at " << n;
}

TEST(SongCheck, MalformedSongsFail) {
    const std::string hdr = fx::mthd(0, 1, 96);
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"garbage", std::string(64, '\x5A')},
        {"not MThd", "MThe" + hdr.substr(4) + fx::chunk("MTrk", eot())},
        {"header length 7", "MThd" + fx::be32(7) + hdr.substr(8) + "\x00" + fx::chunk("MTrk", eot())},
        {"format 3", fx::mthd(3, 1, 96) + fx::chunk("MTrk", eot())},
        {"no tracks", fx::mthd(1, 0, 96)},
        {"129 tracks", fx::mthd(1, 129, 96) +
                           [] {
                               std::string s;
                               for (int i = 0; i < 129; ++i) s += fx::chunk("MTrk", eot());
                               return s;
                           }()},
        {"SMPTE division", fx::mthd(0, 1, 0xE728) + fx::chunk("MTrk", eot())},
        {"division 0", fx::mthd(0, 1, 0) + fx::chunk("MTrk", eot())},
        {"fewer tracks than declared", fx::mthd(1, 2, 96) + fx::chunk("MTrk", eot())},
        {"track length past the end", hdr + "MTrk" + fx::be32(100) + eot()},
        // the player cannot find its way past another chunk
        {"other chunk before a track", hdr + fx::chunk("XFIH", "") + fx::chunk("MTrk", eot())},
        {"running status at the start", hdr + fx::chunk("MTrk", std::string("\x00\x3C\x40", 3) + eot())},
        {"running status after meta", hdr + fx::chunk("MTrk", std::string("\x00\xFF\x01\x01x\x00\x3C\x40", 8) + eot())},
        {"data byte with the top bit", hdr + fx::chunk("MTrk", std::string("\x00\x90\x3C\xC0", 4) + eot())},
        {"event overruns its chunk", hdr + fx::chunk("MTrk", std::string("\x00\x90\x3C", 3)) + eot()},
        {"meta length overruns", hdr + fx::chunk("MTrk", std::string("\x00\xFF\x01\x40xx", 6))},
        {"sysex length overruns", hdr + fx::chunk("MTrk", std::string("\x00\xF0\x40\x01", 4))},
        {"five-byte delta", hdr + fx::chunk("MTrk", std::string("\x81\x81\x81\x81\x01\xFF\x2F\x00", 8))},
        {"tempo of two bytes", hdr + fx::chunk("MTrk", std::string("\x00\xFF\x51\x02\x07\xA1", 6) + eot())},
        {"end of track with data", hdr + fx::chunk("MTrk", std::string("\x00\xFF\x2F\x01\x00", 5))},
        {"escaped sysex", hdr + fx::chunk("MTrk", std::string("\x00\xF7\x01\x01", 4) + eot())},
        {"system message", hdr + fx::chunk("MTrk", std::string("\x00\xF8", 2) + eot())},
        {"length past 2^31 ticks", hdr + fx::chunk("MTrk",
                                                   [] {
                                                       std::string s = std::string("\x00\xB0\x07\x64", 4);
                                                       for (int i = 0; i < 9; ++i)
                                                           s += fx::vlq(0x0FFFFFFF) + std::string("\x07\x64", 2);
                                                       return s + eot();
                                                   }())},
    };
    for (const Case& c : cases) EXPECT_FALSE(ok(c.bytes)) << c.what;
}

}  // namespace

namespace {

std::string ev(uint32_t delta, std::initializer_list<int> bytes) {
    std::string s = fx::vlq(delta);
    for (int b : bytes) s += char(b);
    return s;
}

std::vector<smf::Selection> selections(const std::string& song) {
    smf::Info info;
    EXPECT_TRUE(ok(song, &info));
    return info.selections;
}

using Sel = smf::Selection;

TEST(SongCheck, InstrumentsAreListedPerChannelWithTheBankInForce) {
    // Channel 1: a bank select then a program change; a second bank select
    // later takes effect only with the next program change. Channel 10:
    // drums, bank selects ignored. Channel 3 plays before any program change
    // (the default piano) and then changes; channel 5 only changes program
    // and repeats it (listed once). A note-on of velocity 0 is a note-off.
    const std::string t = ev(0, {0xB0, 0x00, 0x08}) + ev(0, {0xC0, 0x19}) + ev(0, {0x90, 0x40, 0x40}) +
                          ev(10, {0xB9, 0x00, 0x05}) + ev(0, {0xC9, 0x10}) + ev(0, {0x99, 0x24, 0x60}) +
                          ev(0, {0x92, 0x30, 0x60}) + ev(5, {0xC2, 0x28}) + ev(0, {0xC4, 0x07}) + ev(0, {0xC4, 0x07}) +
                          ev(0, {0x96, 0x30, 0x00}) + ev(5, {0xB0, 0x00, 0x00}) + ev(0, {0xC0, 0x19}) + eot();
    EXPECT_EQ(selections(fx::mthd(0, 1, 96) + fx::chunk("MTrk", t)),
              (std::vector<Sel>{{0, 8, 25}, {9, 128, 16}, {2, 0, 0}, {2, 0, 40}, {4, 0, 7}, {0, 0, 25}}));

    // Format 1: the bank select of one track applies to the program change of
    // another at a later tick; events of one tick go by track order.
    const std::string a = ev(0, {0xB1, 0x00, 0x02}) + ev(20, {0xC1, 0x05}) + eot();
    const std::string b = ev(10, {0xC1, 0x06}) + ev(10, {0xB1, 0x00, 0x03}) + ev(0, {0x91, 0x40, 0x40}) + eot();
    EXPECT_EQ(selections(fx::mthd(1, 2, 96) + fx::chunk("MTrk", a) + fx::chunk("MTrk", b)),
              (std::vector<Sel>{{1, 2, 6}, {1, 2, 5}}));

    // A drum part that never changes program: the standard kit.
    EXPECT_EQ(selections(fx::mthd(0, 1, 96) + fx::chunk("MTrk", ev(0, {0x99, 0x24, 0x60}) + eot())),
              (std::vector<Sel>{{9, 128, 0}}));
    EXPECT_EQ(selections(fx::one_note_song(96, 19)), (std::vector<Sel>{{0, 0, 19}}));
}

}  // namespace
