// SPDX-License-Identifier: GPL-2.0-or-later
// The playlist model and its two files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <set>

#include "state/globals.h"
#include "platform/files_system.h"
#include "playlist/playlist.h"
#include "support/fixture.h"
#include "support/system.h"

namespace {

namespace fs = std::filesystem;

std::string default_list() {
    std::string s = "1\r\n";
    for (int k = 1; k <= 35; ++k) s += std::to_string(k) + ",0\r\n";
    return s;
}

// The first n lines of a text.
std::string first_lines(const std::string& text, int n) {
    size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at);
}

std::string default_names() {
    std::string s;
    for (int k = 1; k <= 35; ++k) s += "Song # " + std::to_string(k) + "\r\n";
    return s;
}

class PlaylistTest : public HeadlessTest {
public:
    // As the user "nobody", in a child process: the step, then a save of a
    // playlist whose every song is named "Written".
    static ChildEnd save_as_nobody(const std::function<void()>& before) {
        return run_in_child(
            [&before] {
                before();
                for (int p = 0; p < 35; ++p) {
                    ORDER[p] = p + 1;
                    SEL_DESC[9 + p] = "Written";
                }
                SONG = 9;
                playlist::write();
            },
            true);
    }

    // Runs the call and returns the text of the fatal box it ended with
    // ("" when it did not end the program).
    template <class F>
    std::string fatal_text(F f) {
        try {
            f();
        } catch (const ProgramEnd& e) {
            EXPECT_EQ(e.code, 1);
            return pf->boxes.empty() ? "?" : pf->boxes.back().text;
        }
        return "";
    }
};

TEST_F(PlaylistTest, FirstRunCreatesTheDefaultFiles) {
    playlist::make();
    EXPECT_EQ(read_file("playlist.dat"), default_list());
    EXPECT_EQ(read_file("playname.dat"), default_names());
    playlist::read();
    EXPECT_EQ(SONG, 0);
    for (int p = 0; p < 35; ++p) {
        EXPECT_EQ(ORDER[p], p + 1);
        EXPECT_EQ(PLAYED[p], 0);
        EXPECT_EQ(SEL_DESC[9 + p], "Song # " + std::to_string(p + 1));
    }
}

TEST_F(PlaylistTest, OneMissingFileRecreatesBoth) {
    write_file("playlist.dat", "5\r\n" + default_list().substr(3));
    playlist::make();  // playname.dat is missing
    EXPECT_EQ(read_file("playlist.dat"), default_list());
    EXPECT_EQ(read_file("playname.dat"), default_names());
    // with both present nothing is touched
    write_file("playlist.dat", "5\r\n" + default_list().substr(3));
    playlist::make();
    EXPECT_EQ(read_file("playlist.dat").substr(0, 3), "5\r\n");
}

TEST_F(PlaylistTest, NamesWithCommasAndQuotesSurviveAWriteAndRead) {
    playlist::make();
    playlist::read();
    SEL_DESC[8 + 3] = "Rock, \"Roll\", 'n";
    SEL_DESC[8 + 4] = "";
    SEL_DESC[8 + 5] = std::string(300, 'x');  // kept whole, whatever its length
    SONG = 7;
    ORDER[0] = 2;
    ORDER[1] = 1;
    PLAYED[34] = 1;
    playlist::write();
    EXPECT_FALSE(exists("playlist.dat.new"));
    for (int i = 9; i <= 43; ++i) SEL_DESC[i].clear();
    playlist::read();
    EXPECT_EQ(SEL_DESC[8 + 3], "Rock, \"Roll\", 'n");
    EXPECT_EQ(SEL_DESC[8 + 4], "");
    EXPECT_EQ(SEL_DESC[8 + 5], std::string(300, 'x'));
    EXPECT_EQ(SEL_DESC[8 + 6], "Song # 6");
    EXPECT_EQ(SONG, 7);
    EXPECT_EQ(ORDER[0], 2);
    EXPECT_EQ(ORDER[1], 1);
    EXPECT_EQ(PLAYED[34], 1);
    const std::string list = read_file("playlist.dat");
    EXPECT_EQ(list.substr(0, 11), "8\r\n2,0\r\n1,0");
}

TEST_F(PlaylistTest, NumberFieldsFollowTheReadingRules) {
    std::string list = "  3\n";  // leading blanks, a line feed alone
    list += "2.9,1\r\n";         // truncated to an integer
    list += "1 ,0\r\n";
    for (int k = 3; k <= 35; ++k) list += std::to_string(k) + ",0\r\n";
    write_file("playlist.dat", list);
    write_file("playname.dat", default_names().substr(0, default_names().size() - 2));  // no final line end
    playlist::read();
    EXPECT_EQ(SONG, 2);
    EXPECT_EQ(ORDER[0], 2);
    EXPECT_EQ(PLAYED[0], 1);
    EXPECT_EQ(ORDER[1], 1);
    EXPECT_EQ(SEL_DESC[43], "Song # 35");
}

TEST_F(PlaylistTest, DamagedFilesEndWithTheirErrorNumbers) {
    const struct {
        const char* what;
        std::string list;
        const char* number;
    } cases[] = {
        {"missing line", first_lines(default_list(), 10), "062"},
        {"empty file", "", "062"},
        {"not a number", "1\r\nfive,0\r\n" + default_list().substr(8), "047"},
        {"empty field", "\r\n" + default_list().substr(3), "047"},
        {"no mark", "1\r\n1\r\n" + default_list().substr(8), "047"},
    };
    for (const auto& c : cases) {
        write_file("playlist.dat", c.list);
        write_file("playname.dat", default_names());
        const std::string text = fatal_text([] { playlist::read(); });
        EXPECT_EQ(text.substr(0, 3), c.number) << c.what;
        EXPECT_NE(text.find("playlist"), std::string::npos) << c.what;  // says which files
    }
    write_file("playlist.dat", default_list());
    write_file("playname.dat", "Song # 1\r\n");
    EXPECT_EQ(fatal_text([] { playlist::read(); }).substr(0, 3), "062");
    fs::remove("playname.dat");
    EXPECT_EQ(fatal_text([] { playlist::read(); }).substr(0, 3), "053");
}

TEST_F(PlaylistTest, HandEditedValuesOutOfRangeFallBackToDefaultsAndRepeatsAreKept) {
    std::string list = "99\r\n";
    const int order[35] = {0, 36, 3, 3, -4, 7, 7, 7};  // the rest follow below
    for (int p = 0; p < 35; ++p) {
        const int song = p < 8 ? order[p] : p + 1;
        list += std::to_string(song) + "," + (p == 2 ? "7" : "0") + "\r\n";
    }
    write_file("playlist.dat", list);
    write_file("playname.dat", default_names());
    playlist::read();
    EXPECT_EQ(SONG, 0);
    EXPECT_EQ(PLAYED[2], 0);
    // out of range: the default order's song at that position; in range,
    // repeated or not: as read
    const std::vector<int> expected = {1, 2, 3, 3, 5, 7, 7, 7, 9};
    EXPECT_EQ(std::vector<int>(ORDER, ORDER + 9), expected);
    EXPECT_EQ(ORDER[34], 35);
    // and written back as it was read, apart from what fell back
    playlist::write();
    EXPECT_EQ(first_lines(read_file("playlist.dat"), 9),
              "1\r\n1,0\r\n2,0\r\n3,0\r\n3,0\r\n5,0\r\n7,0\r\n7,0\r\n7,0\r\n");
}

// What stands under a playlist file's name instead of a plain file of at
// most 1 MiB is a damaged playlist, read without waiting for it.
struct NotAPlaylist {
    const char* what;
    std::function<void()> make;
};
void expect_each_damaged(PlaylistTest& t, const std::vector<NotAPlaylist>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ec;
        fs::remove("playlist.dat", ec);
        c.make();
        t.pf->boxes.clear();
        const std::string text = t.fatal_text([] { playlist::read(); });
        EXPECT_EQ(text.substr(0, 3), "062");
        EXPECT_NE(text.find("damaged"), std::string::npos) << text;
    }
}

TEST_F(PlaylistTest, OnlyAPlainFileOfAtMostOneMebibyteIsRead) {
    write_file("playname.dat", default_names());
    // exactly 1 MiB is still a playlist (lines after the 36th are not read)
    std::string big = default_list();
    big += std::string((1 << 20) - big.size(), ' ');
    write_file("playlist.dat", big);
    SONG = 5;
    playlist::read();
    EXPECT_EQ(SONG, 0);
    expect_each_damaged(
        *this, {
                   {"a folder", [] { ASSERT_TRUE(fs::create_directory("playlist.dat")); }},
                   {"more than 1 MiB", [] { write_file("playlist.dat", default_list() + std::string(1 << 20, ' ')); }},
               });
}

TEST_F(PlaylistTest, OnlyAPlainFileIsReadThroughALinkAndNeverWaitedFor) {
    SKIP_ON_WINDOWS("symbolic links and FIFOs");
    write_file("playname.dat", default_names());
    write_file("real.dat", default_list());
    // a link to a plain file is read through
    fs::create_symlink("real.dat", "playlist.dat");
    write_file("real.dat", "4\r\n" + default_list().substr(3));
    playlist::read();
    EXPECT_EQ(SONG, 3);
    expect_each_damaged(*this, {
                                   {"a FIFO no one writes", [] { ASSERT_TRUE(testsys::make_fifo("playlist.dat")); }},
                                   {"a link to a device", [] { fs::create_symlink("/dev/zero", "playlist.dat"); }},
                               });
    // the same report for the name file
    write_file("playlist.dat", default_list());
    fs::remove("playname.dat");
    ASSERT_TRUE(testsys::make_fifo("playname.dat"));
    EXPECT_EQ(fatal_text([] { playlist::read(); }).substr(0, 3), "062");
}

TEST_F(PlaylistTest, SavingThroughALinkReplacesTheFileItNamesAndKeepsItsMode) {
    SKIP_ON_WINDOWS("symbolic links and permission bits");
    ASSERT_TRUE(fs::create_directory("elsewhere"));
    write_file("elsewhere/list.dat", default_list());
    fs::permissions("elsewhere/list.dat", fs::perms(0640));
    fs::create_symlink("elsewhere/list.dat", "playlist.dat");
    fs::create_symlink("playlist.dat", "second-link");  // a link to the link
    write_file("playname.dat", default_names());
    fs::permissions("playname.dat", fs::perms(0600));
    playlist::read();
    SONG = 4;
    playlist::write();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("playlist.dat")));
    EXPECT_EQ(read_file("elsewhere/list.dat").substr(0, 3), "5\r\n");
    EXPECT_EQ(fs::status("elsewhere/list.dat").permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(fs::status("playname.dat").permissions() & fs::perms::mask, fs::perms(0600));
    EXPECT_FALSE(exists("elsewhere/list.dat.new"));
    EXPECT_FALSE(exists("playlist.dat.new"));

    // a link to a file not there yet makes the file
    fs::remove("elsewhere/list.dat");
    playlist::write();
    EXPECT_EQ(read_file("elsewhere/list.dat").substr(0, 3), "5\r\n");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("playlist.dat")));
}

TEST_F(PlaylistTest, ASaveFollowsALinkOnlyWhenItIsTheUsersOwn) {
    SKIP_ON_WINDOWS("links of another user, in a child process");
    // The user's folder, in which another user (this test's own user, the
    // child being "nobody") has planted links; notes.txt is the user's.
    struct Case {
        const char* what;
        std::function<void()> plant;     // as the other user
        std::function<void()> in_child;  // as the user, before the save
    };
    const std::vector<Case> cases = {
        {"another's link in place of playlist.dat",
         [] {
             fs::remove("playlist.dat");
             fs::create_symlink("notes.txt", "playlist.dat");
         },
         [] {}},
        {"the user's own link to another's link, in place of playname.dat",
         [] { fs::create_symlink("notes.txt", "hop"); },
         [] {
             fs::remove("playname.dat");
             fs::create_symlink("hop", "playname.dat");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove(e.path());
        write_file("playlist.dat", default_list());
        write_file("playname.dat", default_names());
        write_file("notes.txt", "my notes");
        for (const std::string& name :
             {dir, std::string("playlist.dat"), std::string("playname.dat"), std::string("notes.txt")})
            ASSERT_TRUE(testsys::give_to_nobody(name)) << name;
        c.plant();
        const ChildEnd end = save_as_nobody(c.in_child);
        EXPECT_EQ(end.code, 1);
        ASSERT_EQ(end.boxes.size(), 1u);
        EXPECT_EQ(end.boxes[0].substr(0, 3), "075");
        // nothing is written: neither the file the link leads to, nor the
        // other playlist file
        EXPECT_EQ(read_file("notes.txt"), "my notes");
        if (!fs::is_symlink(fs::symlink_status("playlist.dat"))) {
            EXPECT_EQ(read_file("playlist.dat"), default_list());
        }
        if (!fs::is_symlink(fs::symlink_status("playname.dat"))) {
            EXPECT_EQ(read_file("playname.dat"), default_names());
        }
        for (const auto& e : fs::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".new") << e.path();
    }

    // the user's own link is followed as before, the link kept in place
    const ChildEnd end = save_as_nobody([] {
        fs::remove("playname.dat");
        fs::create_symlink("notes.txt", "playname.dat");
    });
    EXPECT_EQ(end.code, kStepReturned) << testing::PrintToString(end.boxes);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status("playname.dat")));
    EXPECT_EQ(read_file("notes.txt").substr(0, 9), "Written\r\n");
}

TEST_F(PlaylistTest, TwoFoldersWhosePlaylistFilesLeadToOnePairAreOneLock) {
    SKIP_ON_WINDOWS("symbolic links, and the lock held through another open");
    for (const char* d : {"shared", "a", "b"}) ASSERT_TRUE(fs::create_directory(d));
    write_file("shared/playlist.dat", default_list());
    write_file("shared/playname.dat", default_names());
    for (const char* d : {"a", "b"}) {
        fs::create_symlink("../shared/playlist.dat", std::string(d) + "/playlist.dat");
        fs::create_symlink("../shared/playname.dat", std::string(d) + "/playname.dat");
    }
    // a copy playing from "a" holds the folder the files lead to
    ASSERT_TRUE(files::change_folder("a"));
    playlist::make();
    const int probe = testsys::open_folder(dir + "/shared");
    ASSERT_GE(probe, 0);
    EXPECT_FALSE(testsys::lock_folder(probe));
    testsys::close_folder(probe);
    ASSERT_TRUE(files::change_folder(dir));
    ASSERT_EQ(files::lock_current_folder(), files::Lock::Held);  // this copy lets it go

    // while another holds it, a copy in "b" is the second on that playlist
    const int other = testsys::open_folder(dir + "/shared");
    ASSERT_GE(other, 0);
    ASSERT_TRUE(testsys::lock_folder(other));
    ASSERT_TRUE(files::change_folder("b"));
    const std::string text = fatal_text([] { playlist::make(); });
    EXPECT_NE(text.find("Another jukebox is playing from this folder"), std::string::npos) << text;
    testsys::close_folder(other);
    playlist::make();
    ASSERT_TRUE(files::change_folder(dir));
    EXPECT_EQ(read_file("shared/playlist.dat"), default_list());
}

TEST_F(PlaylistTest, AFolderWhoseLockCannotBeTakenIsRefused) {
    SKIP_ON_WINDOWS("permission bits, in a child process");
    // writable and enterable, but not readable: no open of it to lock
    fs::permissions(dir, fs::perms(0333));
    const ChildEnd end = run_in_child([] { playlist::make(); }, true);
    fs::permissions(dir, fs::perms(0700));
    EXPECT_EQ(end.code, 1);
    ASSERT_EQ(end.boxes.size(), 1u);
    EXPECT_EQ(end.boxes[0], "The playlist folder\r" + dir +
                                "\rcannot be locked against a second jukebox:\ryou may write in it but not read "
                                "it.\rGive yourself the right to read it (chmod u+r), or play elsewhere.\rIts "
                                "playlist is left as it is.");
    EXPECT_FALSE(exists("playlist.dat"));
    EXPECT_FALSE(exists("playname.dat"));
}

TEST_F(PlaylistTest, AReadOnlyFileInAWritableFolderIsNotReplaced) {
    SKIP_ON_WINDOWS("files of another user, in a child process");
    playlist::make();
    fs::permissions("playname.dat", fs::perms(0444));
    // the folder is the user's, and writable
    for (const std::string& name : {dir, std::string("playlist.dat"), std::string("playname.dat")})
        ASSERT_TRUE(testsys::give_to_nobody(name)) << name;
    const ChildEnd end = run_in_child(
        [] {
            playlist::read();
            SONG = 9;
            playlist::write();
        },
        true);
    EXPECT_EQ(end.code, 1);
    ASSERT_EQ(end.boxes.size(), 1u);
    EXPECT_EQ(end.boxes[0].substr(0, 3), "075");
    EXPECT_EQ(read_file("playname.dat"), default_names());
    EXPECT_FALSE(exists("playname.dat.new"));
}

TEST_F(PlaylistTest, ASecondCopyInTheSameFolderEndsWithoutWritingAnything) {
    const std::string list = "7\r\n" + default_list().substr(3);
    write_file("playlist.dat", list);  // playname.dat is missing: a first look would make both anew
    SKIP_ON_WINDOWS("the folder's lock held through another open of it");
    // another copy holds the folder (a lock of another open, as another
    // process has it)
    const int other = testsys::open_folder(dir);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(testsys::lock_folder(other));
    const std::string text = fatal_text([] { playlist::make(); });
    EXPECT_NE(text.find("Another jukebox is playing from this folder"), std::string::npos) << text;
    EXPECT_EQ(pf->boxes.back().caption, "ERROR");
    EXPECT_EQ(read_file("playlist.dat"), list);
    EXPECT_FALSE(exists("playname.dat"));

    // once it has gone, this copy takes the folder and keeps it against
    // another open of it; starting again in this copy is fine
    testsys::close_folder(other);
    playlist::make();
    EXPECT_EQ(read_file("playname.dat"), default_names());
    const int third = testsys::open_folder(dir);
    ASSERT_GE(third, 0);
    EXPECT_FALSE(testsys::lock_folder(third));
    testsys::close_folder(third);
    playlist::make();
    playlist::read();
    SONG = 2;
    playlist::write();
    EXPECT_EQ(read_file("playlist.dat").substr(0, 3), "3\r\n");
    // and nothing of the lock shows in the folder
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
}

TEST_F(PlaylistTest, AFolderDeletedWhileItsLockIsHeldGivesItsIdentityToNoNewFolder) {
    // File systems hand a freed file number out again at once; were the
    // deleted folder's number given to a new folder, another copy starting
    // there would find it locked by this one
    std::filesystem::create_directory("a");
    ASSERT_TRUE(files::change_folder("a"));
    ASSERT_EQ(files::lock_current_folder(), files::Lock::Held);
    files::Info a;
    ASSERT_TRUE(files::info(".", a));
    ASSERT_TRUE(files::change_folder(dir));
    std::filesystem::remove("a");
    std::filesystem::create_directory("b");
    files::Info b;
    ASSERT_TRUE(files::info("b", b));
    EXPECT_FALSE(a.device == b.device && a.node == b.node);
    ASSERT_TRUE(files::change_folder("b"));
    EXPECT_EQ(files::lock_current_folder(), files::Lock::Held);  // and the lock of "a" goes
    ASSERT_TRUE(files::change_folder(dir));
}

TEST_F(PlaylistTest, PositionsAtTheEndsOfTheNumberRangeFallBackToTheFirst) {
    for (const char* position : {"-2147483648", "-2147483649", "-1e12", "0", "36", "2147483647", "1e12"}) {
        write_file("playlist.dat", position + default_list().substr(1));
        write_file("playname.dat", default_names());
        SONG = 7;
        playlist::read();
        EXPECT_EQ(SONG, 0) << position;
    }
}

TEST_F(PlaylistTest, ResetAndShuffle) {
    playlist::make();
    playlist::read();
    SONG = 9;
    PLAYED[4] = 1;
    SEL_B[9 + 4] = 1;
    playlist::reset();
    playlist::write();
    EXPECT_EQ(read_file("playlist.dat"), default_list());
    EXPECT_EQ(SEL_B[13], 0);

    PLAYED[3] = 1;
    core::rnd_seed(12345);
    playlist::shuffle();
    playlist::write();
    EXPECT_EQ(SONG, 0);
    std::set<int> songs(ORDER, ORDER + 35);
    EXPECT_EQ(songs.size(), 35u);
    int moved = 0;
    for (int p = 0; p < 35; ++p) moved += ORDER[p] != p + 1;
    EXPECT_GT(moved, 0);
    const std::string file = read_file("playlist.dat");
    EXPECT_EQ(file.substr(0, 3), "1\r\n");
    EXPECT_EQ(std::count(file.begin(), file.end(), ','), 35);
    EXPECT_EQ(file.find(",1"), std::string::npos);  // every mark cleared
    // the same seed gives the same order: the draws come from the program's
    // own generator, r from the whole range for every position
    std::vector<int> first(ORDER, ORDER + 35);
    playlist::reset();
    core::rnd_seed(12345);
    playlist::shuffle();
    EXPECT_EQ(std::vector<int>(ORDER, ORDER + 35), first);
}

TEST_F(PlaylistTest, DefaultNameUsesThePositionNotTheSong) {
    SONG = 0;
    ORDER[0] = 17;
    EXPECT_EQ(playlist::default_name(), "Song # 1");
    SONG = 34;
    EXPECT_EQ(playlist::default_name(), "Song # 35");
}

TEST_F(PlaylistTest, AFailedWriteKeepsTheOldFileWhole) {
    playlist::make();
    playlist::read();
    // the write cannot make its new file: a folder stands in its way
    ASSERT_TRUE(fs::create_directory("playlist.dat.new"));
    SONG = 5;
    const std::string text = fatal_text([] { playlist::write(); });
    EXPECT_EQ(text.substr(0, 3), "075");
    EXPECT_EQ(read_file("playlist.dat"), default_list());
    fs::remove("playlist.dat.new");
    playlist::write();
    EXPECT_EQ(read_file("playlist.dat").substr(0, 3), "6\r\n");
}

TEST_F(PlaylistTest, ALinkPlantedUnderTheNewFilesNameIsReplacedNotFollowed) {
    SKIP_ON_WINDOWS("symbolic links");
    playlist::make();
    playlist::read();
    SONG = 5;
    write_file("victim", "keep me");
    fs::create_symlink("victim", "playname.dat.new");
    playlist::write();
    EXPECT_EQ(read_file("victim"), "keep me");
    EXPECT_EQ(read_file("playlist.dat").substr(0, 3), "6\r\n");
}

}  // namespace
