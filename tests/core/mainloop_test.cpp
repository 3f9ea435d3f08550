// SPDX-License-Identifier: GPL-2.0-or-later
// The jukebox end to end on the headless platform: the whole program from
// its entry, with scripted keys and mouse, and the song device's twin on the
// virtual clock, whose records show the command strings sent and the sounds
// played.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>

#include "core/core.h"
#include "state/globals.h"
#include "media/media.h"
#include "platform/keyqueue.h"
#include "playlist/playlist.h"
#include "store/storefiles.h"
#include "support/fixture.h"
#include "support/jukebox.h"
#include "support/system.h"
#include "platform/files_system.h"
#include "text/text.h"

namespace {

class JukeboxTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        // long songs, so that no song ends by itself while a script runs
        program = make_test_jukebox(20000);
        ASSERT_FALSE(program.empty()) << "the build's assets are missing";
        pf->module_path = program;
        pf->on_present = [this] { step(); };
    }
    void TearDown() override {
        media::shutdown();
        HeadlessTest::TearDown();
    }

    // Play, then Next twice: once the next step's condition holds (SONG == 2
    // on the main screen) the run is at position 3, songs 1 and 2 marked.
    void play_to_position_3() {
        then("main screen, Play", main_screen, [this] { click(0); });
        then(
            "playing, Next", [this] { return sent("play mid"); }, [this] { click(3); });
        then(
            "at position 2, Next", [] { return SONG == 1 && main_screen(); }, [this] { click(3); });
    }

    // A script: each step waits until its condition holds in a shown frame,
    // then acts.
    struct Step {
        std::function<bool()> when;
        std::function<void()> act;
        std::string what;
    };
    void then(std::string what, std::function<bool()> when, std::function<void()> act) {
        script.push_back({std::move(when), std::move(act), std::move(what)});
    }
    void step() {
        if (release_next) {
            pf->buttons = 0;
            release_next = false;
        }
        if (!script.empty() && script.front().when()) {
            auto s = std::move(script.front());
            script.pop_front();
            s.act();
        }
    }

    // Conditions and actions.
    static bool main_screen() { return SELNO == 44; }
    static bool question() { return SELNO == 2 && SEL_NAME[0] == "Yes"; }
    static bool message() { return SELNO == 1 && SEL_NAME[0] == "Okay"; }
    static bool name_entry() { return ASKFLAG == 1; }
    int played(const std::string& sound) const {
        return static_cast<int>(std::count(sounds().begin(), sounds().end(), sound));
    }
    bool sent(const std::string& cmd, int times = 1) const {
        return std::count(log().begin(), log().end(), cmd) >= times;
    }
    static void key(uint8_t c) { keyq::push_char(c); }
    static void keys(const std::string& s) {
        for (char c : s) keyq::push_char(static_cast<uint8_t>(c));
    }
    void click(int i) {
        pf->mouse_x = 16 * SEL_X[i] + 4;
        pf->mouse_y = 16 * SEL_Y[i] + 4;
        pf->buttons = 1;
        release_next = true;
    }
    // Leaves through the question, answered yes.
    void leave() {
        then("main screen, Escape", main_screen, [] { key(27); });
        then("leave question, yes", question, [] { key('y'); });
    }

    // Runs the program to its end; returns its exit code.
    int run() {
        try {
            core::entry();
        } catch (const ProgramEnd& e) {
            EXPECT_TRUE(script.empty()) << "the program ended before: " << script.front().what;
            return e.code;
        } catch (const HeadlessTimeout&) {
            ADD_FAILURE() << "the program waited for ever at: "
                          << (script.empty() ? std::string("(script done)") : script.front().what);
        }
        return -1;
    }

    // Starts the program afresh in the same folder, as a user would.
    void restart() {
        core::reset_globals();
        keyq::clear();
        pf->song_twin.clear_records();
        pf->on_present = [this] { step(); };
    }

    std::string playlist_line(int n) {
        const std::string all = read_file("playlist.dat");
        size_t at = 0;
        for (int i = 1; i < n; ++i) at = all.find('\n', at) + 1;
        return all.substr(at, all.find('\r', at) - at);
    }

    std::string program;
    std::deque<Step> script;
    bool release_next = false;
    // The twin's records: every command text sent, every sound played.
    const std::vector<std::string>& log() const { return pf->song_twin.commands; }
    const std::vector<std::string>& sounds() const { return pf->song_twin.sounds; }
    const std::vector<std::string>& expected() const { return pf->song_twin.expected; }
};

TEST_F(JukeboxTest, FirstRunCreatesTheFilesAndLeavesCleanly) {
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(pf->credits_texts.size(), 1u);
    EXPECT_EQ(pf->win_x, 192);
    EXPECT_EQ(pf->win_y, 144);
    EXPECT_EQ(pf->timer_ms, 50);
    EXPECT_EQ(read_file("playname.dat").substr(0, 10), "Song # 1\r\n");
    EXPECT_EQ(playlist_line(1), "1");
    EXPECT_EQ(playlist_line(36), "35,0");
    EXPECT_EQ(log().back(), "close wav");
    EXPECT_EQ(pf->cursor, Cursor::Arrow);
    // nothing but the program and the two playlist files is left
    for (const char* f : {"pelmora.bmp", "pelmora.bpz", "system.bmp", "system.bpz", "click.wav", "click.wvz"})
        EXPECT_FALSE(exists(f)) << f;
}

TEST_F(JukeboxTest, PlayThenTheSongsEndPlaysTheNext) {
    // short songs: song 1 ends by itself on the virtual clock, and song 2
    // (a second long) is still playing when the program leaves
    pf->module_path = program = make_test_jukebox(250);
    then("main screen, P", main_screen, [] { key('P'); });
    then(
        "pointer on Play, Enter", [] { return M_X == 16 * 22 + 40 && M_Y == 16 * 12 + 8; }, [] { key(13); });
    then(
        "song 2 starts by itself", [this] { return sent("open 2.mid alias mid"); }, [] {});
    leave();
    EXPECT_EQ(run(), 0);
    const auto open1 = std::find(log().begin(), log().end(), "open 1.mid alias mid");
    ASSERT_NE(open1, log().end());
    EXPECT_EQ(*(open1 - 1), "close mid");  // the old song is closed first
    EXPECT_EQ(*(open1 + 1), "play mid");
    // The end of song 1 is a press of Next: song 2 was told of ahead, its file
    // there to read, before the pressed button's frame.
    ASSERT_EQ(expected(), std::vector<std::string>{"2.mid"});
    const auto open2 = std::find(log().begin(), log().end(), "open 2.mid alias mid");
    ASSERT_NE(open2, log().end());
    EXPECT_LE(pf->song_twin.expected_times[0] + 50, pf->song_twin.command_times[open2 - log().begin()]);
    EXPECT_EQ(playlist_line(1), "2");    // position 2
    EXPECT_EQ(playlist_line(2), "1,1");  // song 1 marked played
    EXPECT_FALSE(exists("1.mid"));
    EXPECT_FALSE(exists("2.mdz"));
}

TEST_F(JukeboxTest, NextAtTheLastPositionWhilePlayingEndsThePlaylist) {
    playlist::make();
    std::string list = read_file("playlist.dat");
    list.replace(0, 1, "35");
    write_file("playlist.dat", list);
    then("main screen, Play", main_screen, [this] { click(0); });
    then(
        "playing, Next", [this] { return sent("play mid"); }, [this] { click(3); });
    then(
        "shing", [this] { return played("shing.wav") == 1; }, [] {});
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(sent("open 35.mid alias mid"));
    EXPECT_FALSE(sent("open 1.mid alias mid"));
    EXPECT_TRUE(expected().empty());  // no song comes next
    EXPECT_EQ(playlist_line(1), "1");
    EXPECT_EQ(read_file("playlist.dat").find(",1\r"), std::string::npos);  // every mark cleared
}

TEST_F(JukeboxTest, LastAtTheFirstPositionMovesToTheLastAndPlaysIt) {
    then("main screen, Last", main_screen, [this] { click(4); });
    then(
        "position 35, Play", [] { return SONG == 34; }, [this] { click(0); });
    then(
        "playing, Last", [this] { return sent("play mid"); }, [this] { click(4); });
    then(
        "song 34", [this] { return sent("open 34.mid alias mid"); }, [] {});
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(sent("open 35.mid alias mid"));
    EXPECT_EQ(expected(), std::vector<std::string>{"34.mid"});  // Last with nothing playing tells of none
    EXPECT_EQ(playlist_line(1), "34");
    EXPECT_EQ(playlist_line(36), "35,1");
}

TEST_F(JukeboxTest, TileClickWhilePlayingMarksTheOldSongAndStartsTheNew) {
    then("main screen, Play", main_screen, [this] { click(0); });
    then(
        "playing, tile of song 10", [this] { return sent("play mid"); }, [this] { click(8 + 10); });
    then(
        "song 10", [this] { return sent("open 10.mid alias mid"); }, [] {});
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(playlist_line(1), "10");
    EXPECT_EQ(playlist_line(2), "1,1");
    EXPECT_EQ(playlist_line(11), "10,0");
}

TEST_F(JukeboxTest, RenameWithCommasAndQuotesSurvivesARestart) {
    then("main screen, Name", main_screen, [this] { click(2); });
    then("name entry, type", name_entry, [] {
        key(24);  // Ctrl+X empties the old name
        keys("Rock, \"Roll\"!");
        key(13);
    });
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(read_file("playname.dat").substr(0, 14), "Rock, \"Roll\"!\r");

    restart();
    std::string seen;
    then("main screen again", main_screen, [&seen] { seen = SEL_DESC[9]; });
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(seen, "Rock, \"Roll\"!");
}

TEST_F(JukeboxTest, EmptyRenameAfterAShuffleGivesTheDefaultNameOfPositionOne) {
    then("main screen, Rand", main_screen, [this] { click(5); });
    then("shuffle question, yes", question, [] { key('Y'); });
    then("shuffled message, any key", message, [] { key('x'); });
    then(
        "rebuilt, Name", [this] { return main_screen() && played("shing.wav") == 1; }, [this] { click(2); });
    then("name entry, empty it", name_entry, [] {
        key(24);
        key(13);
    });
    int32_t first = 0;
    then("rebuilt", main_screen, [&first] { first = ORDER[0]; });
    leave();
    EXPECT_EQ(run(), 0);
    ASSERT_GE(first, 1);
    EXPECT_EQ(played("shing.wav"), 1);
    EXPECT_GE(played("click.wav"), 2);
    const std::string names = read_file("playname.dat");
    size_t at = 0;
    for (int i = 1; i < first; ++i) at = names.find('\n', at) + 1;
    EXPECT_EQ(names.substr(at, names.find('\r', at) - at), "Song # 1");
}

TEST_F(JukeboxTest, ShuffleAndResetStopTheMusicAndWriteTheFiles) {
    then("main screen, Play", main_screen, [this] { click(0); });
    then(
        "playing, Rand", [this] { return sent("play mid"); }, [this] { click(5); });
    then("yes", question, [] { key('y'); });
    then("message", message, [] { key(' '); });
    std::string shuffled;
    then(
        "rebuilt after the shuffle", [this] { return main_screen() && sent("close mid", 2); },
        [this, &shuffled] {
            shuffled = read_file("playlist.dat");
            click(0);  // play again
        });
    then(
        "playing, Redo", [this] { return sent("play mid", 2); }, [this] { click(8); });
    then("yes", question, [] { key('y'); });
    then("message", message, [] { key(13); });
    int32_t playing_after = -1;
    then(
        "rebuilt after the reset", [this] { return main_screen() && played("shing.wav") == 2; },
        [&playing_after] { playing_after = MIDIPLAYING; });
    leave();
    EXPECT_EQ(run(), 0);
    // after the shuffle: position 1, a permutation, no marks
    ASSERT_FALSE(shuffled.empty());
    EXPECT_EQ(shuffled.substr(0, 3), "1\r\n");
    EXPECT_EQ(shuffled.find(",1\r"), std::string::npos);
    EXPECT_EQ(playing_after, 0);
    // after a reset made while a song played, song 1 is marked played
    EXPECT_EQ(playlist_line(1), "1");
    EXPECT_EQ(playlist_line(2), "1,1");
    for (int k = 2; k <= 35; ++k) EXPECT_EQ(playlist_line(k + 1), text::str(k) + ",0");
}

TEST_F(JukeboxTest, AnsweringNoToLeavingRebuildsWithTheMusicPlaying) {
    then("main screen, Play", main_screen, [this] { click(0); });
    then(
        "playing, Exit", [this] { return sent("play mid"); }, [this] { click(6); });
    then("leave question, no", question, [] { key('n'); });
    int32_t play_state = -1, playing = -1;
    size_t closes = 0;
    then("rebuilt", main_screen, [&, this] {
        play_state = SEL_B[0];
        playing = MIDIPLAYING;
        closes = std::count(log().begin(), log().end(), "close mid");
    });
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(play_state, 1);
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(closes, 1u);  // only the one before the song was opened
}

TEST_F(JukeboxTest, LetterKeysGlideAmongTheButtons) {
    std::vector<int32_t> hits;
    auto at = [](int i) { return [i] { return M_X == 16 * SEL_X[i] + 40 && M_Y == 16 * SEL_Y[i] + 8; }; };
    then("main screen, N", main_screen, [] { key('N'); });
    then("on Name, N again", at(2), [] { key('n'); });
    then("on Next, P", at(3), [] { key('p'); });
    then("on Play, P again", at(0), [&hits] {
        hits.push_back(LASTHILITE);
        key('P');
    });
    then(
        "still on Play", [] { return true; }, [&hits] { hits.push_back(LASTHILITE); });
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(hits, (std::vector<int32_t>{0, 0}));
}

TEST_F(JukeboxTest, EscapeInTheCreditsBoxEndsBeforeAnyWindow) {
    pf->credits_answer = 0;
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(pf->window_open);
    EXPECT_EQ(pf->win_w, 0);
    EXPECT_FALSE(exists("playlist.dat"));

    restart();
    pf->credits_answer = 2;  // Website
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(pf->opened.size(), 1u);
    EXPECT_EQ(pf->opened[0], core::author_web);
    EXPECT_EQ(pf->win_w, 0);
}

}  // namespace

namespace {

TEST_F(JukeboxTest, ATerminationSignalSavesThePlaylistAsItIsInMemory) {
    play_to_position_3();
    then(
        "at position 3, SIGTERM", [] { return SONG == 2 && main_screen(); },
        [this] {
            EXPECT_EQ(playlist_line(1), "1") << "the files are still as at the start";
            pf->signal = 15;
        });
    EXPECT_EQ(run(), 128 + 15);
    EXPECT_EQ(pf->ended_by_signal, 15);
    EXPECT_EQ(playlist_line(1), "3");
    EXPECT_EQ(playlist_line(2), "1,1");
    EXPECT_EQ(playlist_line(3), "2,1");
    EXPECT_EQ(playlist_line(4), "3,0");
    EXPECT_TRUE(sent("close mid")) << "the song device is closed";
    EXPECT_FALSE(pf->window_open);
}

TEST_F(JukeboxTest, ASongThatCannotBeUnpackedLosesNoMarkAndNoPosition) {
    // the store's report ends the program; the playlist in memory is saved
    // first, as a signal would save it
    play_to_position_3();
    then(
        "at position 3, song 4 cannot be unpacked, Next", [] { return SONG == 2 && main_screen(); },
        [this] {
            EXPECT_EQ(playlist_line(1), "1") << "the files are still as at the start";
            // a folder where the song's archive is to be written
            std::filesystem::create_directory(store::run_folder() + "/4.mdz");
            click(3);
        });
    EXPECT_EQ(run(), 1);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].text.rfind("4.mdz\rcannot be written in the jukebox's private folder\r", 0), 0u)
        << pf->boxes[0].text;
    // the next song is unpacked while Next's button shows pressed, before
    // the step moves on: what is saved is position 3, songs 1 and 2 played
    EXPECT_EQ(playlist_line(1), "3");
    EXPECT_EQ(playlist_line(2), "1,1");
    EXPECT_EQ(playlist_line(3), "2,1");
    EXPECT_EQ(playlist_line(4), "3,0");
}

TEST_F(JukeboxTest, AForcedEndSavesNothingBeforeThePlaylistIsRead) {
    // a playlist that cannot be read: the fatal report, nothing written
    playlist::make();
    const std::string damaged = "abc\r\n";
    write_file("playlist.dat", damaged);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(read_file("playlist.dat"), damaged);
    EXPECT_EQ(core::playlist_live, 0);
    // the lost display before any frame: exit code 1, nothing written
    try {
        platform::forced_end(0);
        ADD_FAILURE() << "the forced end returned";
    } catch (const ProgramEnd& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_EQ(pf->ended_by_signal, 0);
    EXPECT_EQ(read_file("playlist.dat"), damaged);
}

}  // namespace

// The desktop's media controls press the jukebox's own buttons: each press
// is the click on its button, through the main loop.
namespace {

// What a run leaves: the playlist files, the song commands sent (without
// the frames' status questions, whose number follows the pace), the sounds
// played and the songs told of ahead.
struct RunRecord {
    std::string list, names;
    std::vector<std::string> commands, sounds, expected;
    bool operator==(const RunRecord&) const = default;
};

void PrintTo(const RunRecord& r, std::ostream* os) {
    *os << "playlist.dat " << testing::PrintToString(r.list) << "\ncommands " << testing::PrintToString(r.commands)
        << "\nsounds " << testing::PrintToString(r.sounds) << "\nexpected " << testing::PrintToString(r.expected);
}

class MediaControlsTest : public JukeboxTest {
protected:
    // The buttons a run presses, one after the other, each once the one
    // before has done its work: by a click on the button, or through the
    // desktop's media controls.
    enum class By { Click, Media };
    struct Press {
        MediaCommand button;
        std::function<bool()> done;  // its work is done
        std::string what;
    };
    // prepare, when given, makes the playlist files the run starts from
    RunRecord run_presses(const std::vector<Press>& presses, By by, const std::function<void()>& prepare = {}) {
        std::remove("playlist.dat");
        std::remove("playname.dat");
        if (prepare) prepare();
        restart();
        std::function<bool()> ready = main_screen;
        for (const Press& p : presses) {
            then(p.what, ready, [this, p, by] {
                if (by == By::Click)
                    click(item_of(p.button));
                else
                    pf->media.push_back(p.button);
            });
            ready = [done = p.done] { return main_screen() && done(); };
        }
        then("all done", ready, [] {});
        leave();
        EXPECT_EQ(run(), 0);
        RunRecord r{read_file("playlist.dat"), read_file("playname.dat"), {}, sounds(), expected()};
        for (const std::string& c : log())
            if (c.rfind("status ", 0) != 0) r.commands.push_back(c);
        return r;
    }
    static int item_of(MediaCommand m) {
        switch (m) {
            case MediaCommand::Play: return 0;
            case MediaCommand::Stop: return 1;
            case MediaCommand::Next: return 3;
            case MediaCommand::Last: return 4;
            case MediaCommand::None: break;
        }
        return -1;
    }
    int opened(const std::string& song) const {
        return static_cast<int>(std::count(log().begin(), log().end(), "open " + song + ".mid alias mid"));
    }
};

TEST_F(MediaControlsTest, EachPressDoesWhatTheClickOnItsButtonDoes) {
    using M = MediaCommand;
    const std::vector<Press> presses = {
        {M::Next, [] { return SONG == 1; }, "Next, stopped"},
        {M::Play, [this] { return opened("2") == 1 && MIDIPLAYING == 1; }, "Play"},
        {M::Next, [this] { return opened("3") == 1; }, "Next, playing"},
        {M::Next, [this] { return opened("4") == 1; }, "Next again"},
        {M::Last, [this] { return opened("3") == 2; }, "Last, playing"},
        {M::Play, [this] { return opened("3") == 3; }, "Play while playing starts the song again"},
        {M::Stop, [] { return MIDIPLAYING == 0; }, "Stop"},
        {M::Last, [] { return SONG == 1; }, "Last, stopped"},
        {M::Stop, [] { return SONG == 1 && MIDIPLAYING == 0; }, "Stop, stopped"},
    };
    const RunRecord clicked = run_presses(presses, By::Click);
    const RunRecord pressed = run_presses(presses, By::Media);
    EXPECT_EQ(pressed, clicked);
    // and what they did: position 2, songs 2 to 4 marked, every press a click
    EXPECT_EQ(playlist_line(1), "2");
    EXPECT_EQ(playlist_line(3), "2,1");
    EXPECT_EQ(playlist_line(4), "3,1");
    EXPECT_EQ(playlist_line(5), "4,1");
    EXPECT_EQ(playlist_line(6), "5,0");
    EXPECT_EQ(std::count(pressed.sounds.begin(), pressed.sounds.end(), "click.wav"), static_cast<long>(presses.size()));
}

TEST_F(MediaControlsTest, NextAtTheEndOfThePlaylistEndsItAsTheButtonDoes) {
    using M = MediaCommand;
    auto to_35 = [this] {
        playlist::make();
        std::string list = read_file("playlist.dat");
        list.replace(0, 1, "35");
        write_file("playlist.dat", list);
    };
    const std::vector<Press> presses = {
        {M::Play, [this] { return opened("35") == 1; }, "Play at position 35"},
        {M::Next, [this] { return played("shing.wav") == 1 && MIDIPLAYING == 0; }, "Next: the end"},
    };
    // the playlist files made anew at position 35 before each run
    const RunRecord clicked = run_presses(presses, By::Click, to_35);
    const RunRecord pressed = run_presses(presses, By::Media, to_35);
    EXPECT_EQ(pressed, clicked);
    EXPECT_EQ(playlist_line(1), "1");
    EXPECT_EQ(pressed.list.find(",1\r"), std::string::npos);  // every mark cleared
}

TEST_F(MediaControlsTest, APressReachesAMinimisedWindowButNotAQuestion) {
    int32_t asked_while_playing = -1;
    bool next_while_minimised = false, restored = false;
    then("main screen, Icon", main_screen, [this, &next_while_minimised, &restored] {
        click(7);
        // while the window is minimised no frame is shown: the presses come
        // on the clock, into the frame's wait, and each is carried out at
        // once, the window still minimised
        pf->at(1000, [this] {
            EXPECT_TRUE(pf->is_minimised);
            pf->media.push_back(MediaCommand::Play);
        });
        pf->at(2000, [this] {
            EXPECT_TRUE(sent("play mid"));
            pf->media.push_back(MediaCommand::Next);
        });
        pf->at(3000, [this, &next_while_minimised, &restored] {
            next_while_minimised = pf->is_minimised && sent("open 2.mid alias mid") && sent("play mid", 2);
            pf->is_minimised = false;  // the user brings the window back
            restored = true;
        });
    });
    then(
        "restored, Exit", [&restored] { return main_screen() && restored; }, [this] { click(6); });
    then("the leave question, Stop and Next by the media controls", question, [this] {
        pf->media.push_back(MediaCommand::Stop);
        pf->media.push_back(MediaCommand::Next);
    });
    then(
        "the presses taken", [this] { return pf->media.empty(); },
        [&asked_while_playing] { asked_while_playing = MIDIPLAYING; });
    then("still the question, yes", question, [] { key('y'); });
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(next_while_minimised);
    // under the question the presses pressed nothing: the song played on
    // and the position stayed
    EXPECT_EQ(asked_while_playing, 1);
    EXPECT_EQ(playlist_line(1), "2");
    EXPECT_FALSE(sent("open 3.mid alias mid"));
    EXPECT_EQ(played("click.wav"), 1 + 2 + 1);  // Icon, the two presses, Exit
}

TEST_F(MediaControlsTest, TheDesktopIsToldWhatPlays) {
    PlayerState before, playing, next, stopped;
    then("main screen, Play", main_screen, [this, &before] {
        before = pf->player;
        pf->media.push_back(MediaCommand::Play);
    });
    then(
        "playing, Name", [this] { return sent("play mid"); },
        [this, &playing] {
            playing = pf->player;
            click(2);
        });
    then("name entry", name_entry, [] {
        key(24);
        keys("Caf\xe9");  // Windows ANSI, as the program keeps its names
        key(13);
    });
    then(
        "renamed, Next", [] { return main_screen() && SEL_DESC[9] == "Caf\xe9"; },
        [this] { pf->media.push_back(MediaCommand::Next); });
    then(
        "song 2, Stop", [this] { return sent("open 2.mid alias mid"); },
        [this, &next] {
            next = pf->player;
            pf->media.push_back(MediaCommand::Stop);
        });
    then(
        "stopped", [] { return main_screen() && MIDIPLAYING == 0; }, [this, &stopped] { stopped = pf->player; });
    leave();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(before, (PlayerState{false, 1, "Song # 1"}));
    EXPECT_EQ(playing, (PlayerState{true, 1, "Song # 1"}));
    EXPECT_EQ(next, (PlayerState{true, 2, "Song # 2"}));
    EXPECT_EQ(stopped, (PlayerState{false, 2, "Song # 2"}));
}

// A second copy on the playlist: refused before it shows or loads anything.
TEST_F(JukeboxTest, ASecondCopyEndsBeforeItShowsAnything) {
    SKIP_ON_WINDOWS("the folder's lock held through another open of it");
    playlist::make();
    ASSERT_EQ(files::lock_current_folder(), files::Lock::Held);
    const std::string list = read_file("playlist.dat"), names = read_file("playname.dat");
    // the first copy: another open of the folder holds its lock
    const int first = testsys::open_folder(dir);
    ASSERT_GE(first, 0);
    // this test process lets its own lock go by taking one elsewhere
    std::filesystem::create_directory("elsewhere");
    ASSERT_TRUE(files::change_folder("elsewhere"));
    ASSERT_EQ(files::lock_current_folder(), files::Lock::Held);
    ASSERT_TRUE(files::change_folder(dir));
    ASSERT_TRUE(testsys::lock_folder(first));

    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "the first copy comes forward" : "no way to bring it forward");
        restart();
        pf->boxes.clear();
        pf->credits_texts.clear();
        pf->other_copy_asked = 0;
        pf->other_copy_answers = answers;
        EXPECT_EQ(run(), 1);
        EXPECT_EQ(pf->other_copy_asked, 1);
        EXPECT_TRUE(pf->credits_texts.empty()) << "the credits box was shown";
        EXPECT_EQ(pf->win_w, 0) << "a window was opened";
        EXPECT_TRUE(log().empty()) << "the song device was used: " << testing::PrintToString(log());
        if (answers) {
            EXPECT_TRUE(pf->boxes.empty());
        } else {
            ASSERT_EQ(pf->boxes.size(), 1u);
            EXPECT_EQ(pf->boxes[0].text.rfind("Another jukebox is playing from this folder.", 0), 0u)
                << pf->boxes[0].text;
        }
        EXPECT_EQ(read_file("playlist.dat"), list);
        EXPECT_EQ(read_file("playname.dat"), names);
    }
    testsys::close_folder(first);
}

}  // namespace
