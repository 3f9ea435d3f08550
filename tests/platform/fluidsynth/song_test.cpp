// SPDX-License-Identifier: GPL-2.0-or-later
// The command layer and the audio output, heard through SDL's disk audio
// driver: the rendered output lands in a file of the test's directory, as
// fast as it can be rendered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <thread>

#include "media/media.h"
#include "support/audio_fixture.h"
#include "support/media_fixtures.h"
#include "platform/sdl/audio_sdl.h"
#include "store/storefiles.h"
#include "support/fixture.h"

namespace {

TEST_F(SongTest, SongPlaysToItsEndWhereThePositionMeetsTheLength) {
    start();
    write_file(store::asset_file("1.mid"), fx::one_note_song(96));
    EXPECT_EQ(media::mci_send("status mid position"), "");
    EXPECT_EQ(media::mci_send("status mid length"), "");
    media::mci_send("open 1.mid alias mid");
    EXPECT_EQ(media::mci_send("status mid length"), "96");
    EXPECT_EQ(media::mci_send("status mid position"), "0");
    const int64_t start_frame = audio::frames_played();
    media::mci_send("play mid");

    // Until the end the position stays below the length and never goes back;
    // from the end on both replies are the same, and stay so.
    int64_t last = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string pos;
    while ((pos = media::mci_send("status mid position")) != media::mci_send("status mid length")) {
        ASSERT_LT(std::stoll(pos), 96);
        ASSERT_GE(std::stoll(pos), last);
        last = std::stoll(pos);
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the song never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t end_frame = audio::frames_played();
    EXPECT_EQ(pos, "96");
    EXPECT_GE(end_frame - start_frame, kSecond / 2);  // half a second of music
    ASSERT_TRUE(wait_frames(end_frame + kSecond / 4));
    EXPECT_EQ(media::mci_send("status mid position"), "96");
    EXPECT_EQ(media::mci_send("status mid length"), "96");

    media::mci_send("close mid");
    EXPECT_EQ(media::mci_send("status mid position"), "");
    EXPECT_EQ(media::mci_send("status mid length"), "");
    const std::vector<int16_t> s = rendered();
    EXPECT_GT(fx::peak(s, start_frame, start_frame + kSecond / 2), 1000);
}

TEST_F(SongTest, StopFallsSilentAndTheSongFileCanGoAtOnce) {
    start();
    write_file(store::asset_file("7.mid"), fx::one_note_song(96 * 60, 19));  // thirty seconds of one note
    media::mci_send("open 7.mid alias mid");
    ASSERT_EQ(::unlink(store::asset_file("7.mid").c_str()), 0);  // the device holds the whole song
    media::mci_send("play mid");
    const int64_t play = audio::frames_played();
    ASSERT_TRUE(wait_frames(play + kSecond));
    media::mci_send("close mid");
    const int64_t stop = audio::frames_played();
    ASSERT_TRUE(wait_frames(stop + 3 * kSecond));
    const std::vector<int16_t> s = rendered();
    EXPECT_GT(fx::peak(s, play + kSecond / 4, stop), 1000);
    // The reverb rings out within a quarter of a second (below -50 dB); then
    // the synthesiser is left alone and the output is silence itself.
    EXPECT_LT(fx::peak(s, stop + kSecond / 4, stop + 3 * kSecond), 100);
    EXPECT_EQ(fx::peak(s, stop + 2 * kSecond, stop + 3 * kSecond), 0);
}

TEST_F(SongTest, RealSongPlaysAudibly) {
    const std::string song = "/usr/share/games/openttd/baseset/openmsx/tttheme2.mid";
    if (!std::filesystem::exists(song)) GTEST_SKIP() << "openttd-openmsx is not installed";
    start();
    std::filesystem::copy_file(song, store::asset_file("3.mid"));
    media::mci_send("open 3.mid alias mid");
    ASSERT_NE(media::mci_send("status mid length"), "");
    media::mci_send("play mid");
    const int64_t play = audio::frames_played();
    ASSERT_TRUE(wait_frames(play + 4 * kSecond));
    const std::string pos = media::mci_send("status mid position");
    EXPECT_GT(std::stoll(pos), 0);
    const std::vector<int16_t> s = rendered();
    EXPECT_GT(fx::peak(s, play, play + 4 * kSecond), 1000);
}

TEST_F(SongTest, OnlyTheProgramsOwnCommandTextsAreAccepted) {
    start();
    write_file(store::asset_file("1.mid"), fx::one_note_song());
    write_file(store::asset_file("1.txt"), fx::one_note_song());
    for (const char* cmd :
         {"", "open", "open 1.mid", "open 1.mid alias wav", "open  alias mid", "open 1.txt alias mid",
          "OPEN 1.mid ALIAS MID", "open 1.mid alias mid ", " open 1.mid alias mid", "open 1.mid 1.mid alias mid",
          "status mid", "status mid mode", "status wav position", "close wav", "play", "play wav"}) {
        EXPECT_EQ(media::mci_send(cmd), "") << cmd;
        EXPECT_EQ(media::mci_send("status mid length"), "") << "opened by: " << cmd;
    }
    // With no song open every command fails quietly.
    for (const char* cmd : {"play mid", "close mid", "status mid position", "status mid length"})
        EXPECT_EQ(media::mci_send(cmd), "") << cmd;
    ASSERT_GE(log.size(), 20u);
    EXPECT_EQ(log[4], "open 1.mid");  // each text, then the length check
    EXPECT_EQ(log.back(), "status mid length");
}

TEST_F(SongTest, BadSongsOpenNothingAndPlayNothing) {
    start();
    const std::string good = fx::one_note_song();
    for (const std::string& bytes :
         {good.substr(0, good.size() - 5), std::string("MThd garbage"), std::string(2000, '\0'), std::string()}) {
        write_file(store::asset_file("2.mid"), bytes);
        media::mci_send("open 2.mid alias mid");
        media::mci_send("play mid");
        EXPECT_EQ(media::mci_send("status mid position"), "");
        EXPECT_EQ(media::mci_send("status mid length"), "");
    }
    media::mci_send("open 99.mid alias mid");  // no such file
    EXPECT_EQ(media::mci_send("status mid length"), "");
    const int64_t mark = audio::frames_played();
    ASSERT_TRUE(wait_frames(mark + kSecond / 2));
    EXPECT_EQ(fx::peak(rendered(), 0, mark + kSecond / 2), 0);
}

TEST_F(SongTest, WithoutAUsableSoundfontSongsAnswerEmpty) {
    write_file("broken.sf2", std::string(4096, 'x'));
    for (const std::string& sf : {dir + "/missing.sf2", dir + "/broken.sf2"}) {
        start(sf);
        write_file(store::asset_file("1.mid"), fx::one_note_song());
        media::mci_send("open 1.mid alias mid");
        media::mci_send("play mid");
        EXPECT_EQ(media::mci_send("status mid position"), "") << sf;
        EXPECT_EQ(media::mci_send("status mid length"), "") << sf;
        media::shutdown();
    }
}

TEST_F(SongTest, SoundPlaysToItsEndBeforeReturning) {
    start();
    write_file("click.wav", fx::wav8(22050, 22050 / 5));  // 0.2 s
    const int64_t before = audio::frames_played();
    media::snd_play_sound("click.wav");
    const int64_t after = audio::frames_played();
    // A file that cannot be played gives the short default sound, bounded.
    const auto t0 = std::chrono::steady_clock::now();
    media::snd_play_sound("missing.wav");
    write_file("bad.wav", "RIFF nonsense");
    media::snd_play_sound("bad.wav");
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    const int64_t end = audio::frames_played();
    const std::vector<int16_t> s = rendered();
    // All of the fifth of a second was out before the call returned.
    EXPECT_GE(fx::sounding(s, before, after), kSecond / 5 - kSecond / 100);
    EXPECT_GT(fx::peak(s, before, after), 10000);
    EXPECT_GT(fx::peak(s, after, end), 1000);
}

std::string ev(uint32_t delta, std::initializer_list<int> bytes) {
    std::string s = fx::vlq(delta);
    for (int b : bytes) s += char(b);
    return s;
}

std::string song_of(const std::string& events) {
    return fx::mthd(0, 1, 96) + fx::chunk("MTrk", events + std::string("\x00\xFF\x2F\x00", 4));
}

// Plays the open song to its end (bounded in real time).
void play_to_end() {
    media::mci_send("play mid");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (media::mci_send("status mid position") != media::mci_send("status mid length")) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the song never ended";
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(SongTest, TheFirstSongWaitsForTheSoundfontWithoutHoldingUpTheCaller) {
    songs.device.hold_loader(true);  // the soundfont stays "loading" until released
    songs.device.set_sound_font(kTestSoundfont);
    media::init();
    write_file(store::asset_file("1.mid"), fx::one_note_song(96));
    media::mci_send("open 1.mid alias mid");
    ASSERT_EQ(::unlink(store::asset_file("1.mid").c_str()), 0);
    media::mci_send("play mid");
    // The song answers at once: its length from the file, position 0.
    EXPECT_EQ(media::mci_send("status mid length"), "96");
    const int64_t opened = audio::frames_played();
    ASSERT_TRUE(wait_frames(opened + kSecond));
    EXPECT_EQ(media::mci_send("status mid position"), "0");
    EXPECT_EQ(media::mci_send("status mid length"), "96");

    // The song starts as soon as the synthesiser is there, and may be over
    // before settle returns: it is heard from the release on.
    const int64_t released = audio::frames_played();
    songs.device.hold_loader(false);
    ASSERT_TRUE(songs.device.settle());
    play_to_end();
    EXPECT_EQ(media::mci_send("status mid position"), "96");
    const int64_t end = audio::frames_played();
    const std::vector<int16_t> s = rendered();
    EXPECT_EQ(fx::peak(s, 0, opened + kSecond), 0);  // nothing before the synthesiser was there
    EXPECT_GT(fx::peak(s, released, end), 1000);
}

TEST_F(SongTest, ASoundfontFailingWhileASongWaitsLeavesItSilentAndSaysSo) {
    // The first half of a real soundfont: its header reads, its instrument
    // table is missing.
    const std::string sf = read_file(kTestSoundfont);
    write_file("half.sf2", sf.substr(0, sf.size() / 2));
    songs.device.hold_loader(true);
    songs.device.set_sound_font(dir + "/half.sf2");
    // the loader says so as soon as the load fails, which may be before
    // anything is sent: the capture starts before the loader does
    testing::internal::CaptureStderr();
    media::init();
    write_file(store::asset_file("1.mid"), fx::one_note_song(96));
    media::mci_send("open 1.mid alias mid");
    media::mci_send("play mid");
    EXPECT_EQ(media::mci_send("status mid length"), "96");
    songs.device.hold_loader(false);
    ASSERT_TRUE(songs.device.settle());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("dravelin: the soundfont " + dir + "/half.sf2 cannot be loaded; songs stay silent"),
              std::string::npos)
        << err;
    // The song is gone with the synthesiser: no end is ever seen, and no
    // later song opens.
    EXPECT_EQ(media::mci_send("status mid position"), "");
    EXPECT_EQ(media::mci_send("status mid length"), "");
    media::mci_send("open 1.mid alias mid");
    EXPECT_EQ(media::mci_send("status mid length"), "");
    const int64_t mark = audio::frames_played();
    ASSERT_TRUE(wait_frames(mark + kSecond / 4));
    EXPECT_EQ(fx::peak(rendered(), 0, mark + kSecond / 4), 0);
}

TEST_F(SongTest, InstrumentsTheSoundfontLacksAreStoodInForAndNamed) {
    start();
    // Channel 1 selects bank 5 (TimGM6mb has only bank 0 and the drum
    // kits); channel 10 selects drum kit 77, which it lacks.
    write_file(store::asset_file("1.mid"),
               song_of(ev(0, {0xB0, 0x00, 0x05}) + ev(0, {0xC0, 0x03}) + ev(0, {0xC9, 0x4D}) +
                       ev(0, {0x90, 0x3C, 0x7F}) + ev(0, {0x99, 0x26, 0x7F}) + ev(96, {0x80, 0x3C, 0x00})));
    testing::internal::CaptureStderr();
    media::mci_send("open 1.mid alias mid");
    ASSERT_TRUE(songs.device.settle());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("no instrument for bank 5 program 3 (channel 1); that part plays on bank 0 program 3"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("no instrument for bank 128 program 77 (channel 10); that part plays on bank 128 program 0"),
              std::string::npos)
        << err;
    EXPECT_EQ(songs.device.song_instruments(), 2u);  // the two stand-ins
    const int64_t play = audio::frames_played();
    play_to_end();
    const int64_t end = audio::frames_played();
    EXPECT_GT(fx::peak(rendered(), play, end), 1000);
}

TEST_F(SongTest, ASongSelectingEveryProgramGetsABoundedSetAndPlaysOn) {
    start();
    // 128 program changes, each followed by a short note.
    std::string t;
    for (int p = 0; p < 128; ++p) t += ev(0, {0xC0, p}) + ev(0, {0x90, 0x3C, 0x7F}) + ev(12, {0x80, 0x3C, 0x00});
    write_file(store::asset_file("1.mid"), song_of(t));
    testing::internal::CaptureStderr();
    media::mci_send("open 1.mid alias mid");
    ASSERT_TRUE(songs.device.settle());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("1.mid selects 128 instruments; the first 32 are loaded, and its program changes to the "
                       "other 96 are left out"),
              std::string::npos)
        << err;
    EXPECT_EQ(songs.device.song_instruments(), 32u);
    EXPECT_EQ(media::mci_send("status mid length"), std::to_string(128 * 12));
    const int64_t play = audio::frames_played();
    play_to_end();
    const int64_t end = audio::frames_played();
    // The notes after the 32nd program change still sound, on the 32nd
    // instrument (8 notes a second).
    media::mci_send("close mid");
    ASSERT_TRUE(songs.device.settle());
    EXPECT_EQ(songs.device.song_instruments(), 0u);  // released with the song
    const std::vector<int16_t> s = rendered();
    EXPECT_GT(fx::peak(s, play + 5 * kSecond, end), 1000);
}

// The longest run of frames in [from, to) in which both channels are 0.
int64_t longest_silence(const std::vector<int16_t>& s, int64_t from, int64_t to) {
    int64_t run = 0, longest = 0;
    for (int64_t f = from; f < to && 2 * f + 1 < int64_t(s.size()); ++f) {
        run = (s[2 * f] == 0 && s[2 * f + 1] == 0) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// The song told of ahead opens with its instruments in memory already,
// while the song playing meanwhile goes on without a gap; a song not told
// of reads its own in when it opens.
TEST_F(SongTest, ASongToldOfAheadOpensWithItsInstrumentsInMemory) {
    start();
    write_file(store::asset_file("1.mid"), fx::one_note_song(96 * 600, 19));  // five minutes of organ: on past the test
    // guitar and strings; then flute alone
    write_file(store::asset_file("2.mid"),
               song_of(ev(0, {0xC0, 24}) + ev(0, {0xC1, 48}) + ev(0, {0x90, 0x3C, 0x7F}) + ev(0, {0x91, 0x43, 0x7F}) +
                       ev(96, {0x80, 0x3C, 0x00}) + ev(0, {0x81, 0x43, 0x00})));
    write_file(store::asset_file("3.mid"), fx::one_note_song(96, 73));
    media::mci_send("open 1.mid alias mid");
    media::mci_send("play mid");
    ASSERT_TRUE(songs.device.settle());
    ASSERT_TRUE(wait_frames(audio::frames_played() + kSecond / 4));
    const int64_t told = audio::frames_played();
    songs.expect("2.mid");
    ASSERT_TRUE(songs.device.settle());
    ASSERT_TRUE(wait_frames(audio::frames_played() + kSecond / 4));
    const int64_t closed = audio::frames_played();

    // Closes the song, opens the next one and plays it to its end, which
    // takes the frames [from, to) of the output.
    auto next_song = [&](const std::string& file, size_t instruments, size_t read_ahead, int64_t& from, int64_t& to) {
        media::mci_send("close mid");
        media::mci_send("open " + file + " alias mid");
        ASSERT_TRUE(songs.device.settle());
        EXPECT_EQ(songs.device.song_instruments(), instruments) << file;
        EXPECT_EQ(songs.device.song_instruments_read_ahead(), read_ahead) << file;
        from = audio::frames_played();
        play_to_end();
        to = audio::frames_played();
    };
    int64_t play2 = 0, end2 = 0, play3 = 0, end3 = 0;
    ASSERT_NO_FATAL_FAILURE(next_song("2.mid", 2, 2, play2, end2));
    ASSERT_NO_FATAL_FAILURE(next_song("3.mid", 1, 0, play3, end3));

    const std::vector<int16_t> s = rendered();
    EXPECT_LT(longest_silence(s, told, closed), 64);  // a held organ note has no silent period
    EXPECT_GT(fx::peak(s, play2, end2), 1000);
    EXPECT_GT(fx::peak(s, play3, end3), 1000);
}

// Polls the song's position, as every frame does, until the output rests
// (bounded in real time).
bool rests_within(std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!audio::resting()) {
        if (std::chrono::steady_clock::now() > until) return false;
        media::mci_send("status mid position");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

TEST_F(SongTest, TheDiskDriversFileIsNeverCutByARest) {
    start();
    write_file("click.wav", fx::wav8(22050, 2205));
    media::snd_play_sound("click.wav");
    ASSERT_TRUE(wait_frames(audio::frames_played() + 2 * audio::kRestAfter));
    media::mci_send("status mid position");
    EXPECT_FALSE(audio::resting());
}

// On a device the output closes once it has been silent for a while, and
// opens again for the next sound and the next song, which are heard whole.
TEST_F(SongTest, AnIdleOutputRestsAndWakesForTheNextSoundAndSong) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    songs.device.set_sound_font(kTestSoundfont);
    media::init();
    ASSERT_EQ(audio::driver(), "dummy");
    ASSERT_TRUE(songs.device.settle());
    ASSERT_TRUE(rests_within(std::chrono::seconds(20)));
    EXPECT_TRUE(audio::is_open());

    write_file("click.wav", fx::wav8(22050, 2205));  // 0.1 s
    const int64_t before = audio::frames_played();
    media::snd_play_sound("click.wav");
    EXPECT_FALSE(audio::resting());
    EXPECT_GE(audio::frames_played() - before, kSecond / 10 - kSecond / 100);  // all of it went out

    ASSERT_TRUE(rests_within(std::chrono::seconds(20)));
    write_file(store::asset_file("1.mid"), fx::one_note_song(96));
    media::mci_send("open 1.mid alias mid");
    EXPECT_FALSE(audio::resting());
    play_to_end();
    // an open song keeps the output awake until it has ended
    EXPECT_GE(audio::frames_played() - before, kSecond / 2);
    media::mci_send("close mid");
    EXPECT_TRUE(rests_within(std::chrono::seconds(20)));
}

TEST(MediaLifecycle, ShutdownIsSafeWithoutInitAndTwice) {
    platform::FluidSongDevice device;
    device.stop();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    device.set_sound_font(kTestSoundfont);
    device.start();
    EXPECT_TRUE(audio::is_open());
    device.stop();
    device.stop();
    EXPECT_FALSE(audio::is_open());
    EXPECT_EQ(device.send("status mid length"), "");
    device.play_sound("missing.wav", {});  // returns at once with no output
}

TEST(MediaLifecycle, NoSoundDeviceFallsBackToTheDummyDriver) {
    platform::FluidSongDevice device;
    ::setenv("SDL_AUDIODRIVER", "nosuchdriver", 1);
    device.set_sound_font(kTestSoundfont);
    device.start();
    EXPECT_EQ(audio::driver(), "dummy");
    device.stop();
}

}  // namespace

namespace {

TEST_F(SongTest, TheDesktopsVolumeScalesTheMusicForTheRun) {
    start();
    write_file(store::asset_file("7.mid"), fx::one_note_song(96 * 60, 19));  // thirty seconds of an organ note
    media::mci_send("open 7.mid alias mid");
    media::mci_send("play mid");
    const int64_t play = audio::frames_played();
    // the note's own level settles within its first seconds
    ASSERT_TRUE(wait_frames(play + 3 * kSecond));
    songs.device.set_volume(0.5);
    const int64_t half = audio::frames_played();
    ASSERT_TRUE(wait_frames(half + kSecond));
    songs.device.set_volume(7.0);  // more than the synthesiser's own level is its own level
    const int64_t whole = audio::frames_played();
    ASSERT_TRUE(wait_frames(whole + kSecond));
    media::mci_send("close mid");
    const std::vector<int16_t> s = rendered();
    const double before = fx::peak(s, half - kSecond, half);
    ASSERT_GT(before, 1000);
    EXPECT_NEAR(fx::peak(s, half + kSecond / 4, whole) / before, 0.5, 0.1);
    EXPECT_NEAR(fx::peak(s, whole + kSecond / 4, whole + kSecond) / before, 1.0, 0.1);
}

TEST_F(SongTest, TheOpenSongsTimesComeFromItsTempoMap) {
    start();
    int64_t position = -1, length = -1;
    EXPECT_FALSE(songs.device.song_times(position, length));
    // 384 ticks of 96 a quarter: four quarters of half a second
    write_file(store::asset_file("3.mid"), fx::one_note_song(384));
    media::mci_send("open 3.mid alias mid");
    ASSERT_TRUE(songs.device.song_times(position, length));
    EXPECT_EQ(length, 2000000);
    EXPECT_EQ(position, 0);
    media::mci_send("play mid");
    const int64_t play = audio::frames_played();
    ASSERT_TRUE(wait_frames(play + kSecond));
    ASSERT_TRUE(songs.device.song_times(position, length));
    const int64_t ticks = std::stoll(media::mci_send("status mid position"));
    EXPECT_GT(position, 0);
    EXPECT_LE(position, length);
    EXPECT_NEAR(static_cast<double>(position), ticks * 2000000.0 / 384, 2000000.0 / 384 * 4);
    media::mci_send("close mid");
    EXPECT_FALSE(songs.device.song_times(position, length));
}

}  // namespace
