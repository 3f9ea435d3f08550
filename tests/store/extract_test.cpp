// SPDX-License-Identifier: GPL-2.0-or-later
// Turning internal files into usable files, and deleting them again.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "state/globals.h"
#include "store/store.h"
#include "platform/files_system.h"
#include "store/storefiles.h"
#include "support/system.h"
#include "store/store_test.h"

using namespace storetest;
namespace fs = std::filesystem;

namespace {

class ExtractTest : public StoreTest {
protected:
    void pack(const std::vector<Entry>& entries) { write_file(prog, container("image", entries)); }
    std::string cwd() const { return fs::current_path().string(); }
};

TEST_F(ExtractTest, ArchiveBecomesTheFileWithTheRealExtension) {
    const std::string song = noise(50000, 1), picture = std::string(300000, 'p'), sound = noise(7, 2);
    pack({{"pelmora.bpz", zip_of("PELMORA.BMP", picture)},
          {"1.mdz", zip_of("1.MID", song)},
          {"click.wvz", zip_of("CLICK.WAV", sound)},
          {"note.ttz", zip_of("NOTE.TXT", "")},
          {"odd.qqz", zip_of("ODD.QQQ", "odd")},
          {"x.mdz", zip_of("SOMETHING.ELSE", "named otherwise")}});
    struct Case {
        const char* name;
        const char* output;
        std::string data;
    };
    const std::vector<Case> cases = {{"1.mdz", "1.mid", song},
                                     {"pelmora.bpz", "pelmora.bmp", picture},
                                     {"click.wvz", "click.wav", sound},
                                     {"note.ttz", "note.txt", ""},
                                     // (Windows takes the dot at the end of a name away)
                                     {"odd.qqz", testsys::kWindows ? "odd" : "odd.", "odd"},
                                     {"x.mdz", "x.mid", "named otherwise"},
                                     {"1.MDZ", "1.mid", song}};
    const std::string before = cwd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run([&] { UNZIP(c.name); }), kReturned) << testing::PrintToString(box_texts());
        EXPECT_EQ(unpacked_listing(), std::vector<std::string>{c.output});
        EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
        EXPECT_EQ(read_file(unpacked(c.output)), c.data);
        EXPECT_EQ(cwd(), before);
        fs::remove(unpacked(c.output));
    }
    EXPECT_TRUE(pf->boxes.empty());
}

TEST_F(ExtractTest, StaleOutputIsReplacedAndALinkThereIsOnlyRemoved) {
    pack({{"1.mdz", zip_of("1.MID", "fresh song")}});
    write_file(unpacked("1.mid"), "a stale song that is longer than the new one");
    ASSERT_EQ(run([] { UNZIP("1.mdz"); }), kReturned);
    EXPECT_EQ(read_file(unpacked("1.mid")), "fresh song");

    SKIP_ON_WINDOWS("symbolic links");
    write_file("../victim-" + std::to_string(files::process_id()), "keep me");
    const std::string victim = fs::absolute("../victim-" + std::to_string(files::process_id())).string();
    fs::remove(unpacked("1.mid"));
    fs::create_symlink(victim, unpacked("1.mid"));
    fs::create_symlink(victim, unpacked("1.mdz"));
    ASSERT_EQ(run([] { UNZIP("1.mdz"); }), kReturned);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(unpacked("1.mid"))));
    EXPECT_EQ(read_file(unpacked("1.mid")), "fresh song");
    EXPECT_FALSE(exists(unpacked("1.mdz")));
    EXPECT_EQ(read_file(victim), "keep me");
    fs::remove(victim);
}

TEST_F(ExtractTest, BadArchivesFailQuietlyAndLeaveNoOutput) {
    std::string damaged = zip_of("2.MID", noise(20000, 3));
    damaged[damaged.size() / 2] ^= 0x55;  // the data no longer matches its checksum
    pack({{"1.mdz", "this is not a zip archive"},
          {"2.mdz", damaged},
          {"3.mdz", ""},
          {"big.mdz", zip_of("BIG.MID", std::string(kUnzipLimit + 1, '\0'))}});
    for (const char* name : {"1.mdz", "2.mdz", "3.mdz", "big.mdz"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run([&] { UNZIP(name); }), kReturned);
        EXPECT_TRUE(unpacked_listing().empty());  // no output, no archive
        EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
    }
    EXPECT_TRUE(pf->boxes.empty());

    // the limit itself is not refused
    pack({{"edge.mdz", zip_of("EDGE.MID", std::string(kUnzipLimit, '\0'))}});
    ASSERT_EQ(run([] { UNZIP("edge.mdz"); }), kReturned);
    EXPECT_EQ(fs::file_size(unpacked("edge.mid")), static_cast<uintmax_t>(kUnzipLimit));
}

TEST_F(ExtractTest, OnlyAOneMemberArchiveIsUnpacked) {
    SKIP_ON_WINDOWS("Info-ZIP's zip");
    fs::create_directory("two");
    write_file("two/A.MID", "ab");
    write_file("two/B.MID", "ab");
    ASSERT_EQ(std::system("zip -qj two.mdz two/A.MID two/B.MID"), 0);  // Info-ZIP's zip
    fs::remove_all("two");
    EXPECT_EQ(store::unzip_file("two.mdz", "two.mid"), UnzipResult::BadArchive);
    EXPECT_EQ(store::unzip_file("missing.mdz", "m.mid"), UnzipResult::NoArchive);
    write_file("one.mdz", zip_of("ONE.MID", "one"));
    EXPECT_EQ(store::unzip_file("one.mdz", "one.mid"), UnzipResult::Ok);
    EXPECT_EQ(listing(), (std::vector<std::string>{"one.mdz", "one.mid", "two.mdz"}));
}

TEST_F(ExtractTest, FullDiskWhileInflatingIsFatalAndLeavesNothing) {
    SKIP_ON_WINDOWS("a limit on the size of files");
    // the archive is small, its member is not
    pack({{"1.mdz", zip_of("1.MID", std::string(400000, 'x'))}});
    const int32_t code = run_with_file_limit(200000, [] { UNZIP("1.mdz"); });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].caption, "ERROR");
    EXPECT_EQ(
        pf->boxes[0].text.rfind("1.mid\rcannot be written in the jukebox's private folder\r" + store::run_folder(), 0),
        0u)
        << pf->boxes[0].text;
    EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
    EXPECT_TRUE(unpacked_listing().empty());
}

TEST_F(ExtractTest, DevelopmentRunUsesTheArchivesInTheFolderAndKeepsThem) {
    DEBUG = 1;
    write_file("1.mdz", zip_of("1.MID", "dev song"));
    ASSERT_EQ(run([] { UNZIP("1.mdz"); }), kReturned);  // no program file is needed
    EXPECT_EQ(read_file("1.mid"), "dev song");
    EXPECT_TRUE(exists("1.mdz"));
    WIPE("1.mid,1.mdz");
    EXPECT_TRUE(exists("1.mid"));
    EXPECT_TRUE(exists("1.mdz"));
    EXPECT_TRUE(fs::is_empty(run_base));  // no private folder is made
}

TEST_F(ExtractTest, WipeDeletesEveryNamedFile) {
    write_file(unpacked("a.mid"), "aaa");
    write_file(unpacked("b.bmp"), "bbb");
    write_file("a.mid", "the user's own, in the current folder");
    ASSERT_EQ(run([] { WIPE("a.mid,b.bmp"); }), kReturned);
    ASSERT_EQ(run([] { WIPE("never-there.wav"); }), kReturned);
    ASSERT_EQ(run([] { WIPE(""); }), kReturned);
    ASSERT_EQ(run([] { WIPE("a,,b"); }), kReturned);
    EXPECT_TRUE(pf->boxes.empty());
    EXPECT_TRUE(unpacked_listing().empty());
    EXPECT_EQ(read_file("a.mid"), "the user's own, in the current folder");
}

TEST_F(ExtractTest, WipeRemovesLinksWithoutEmptyingWhatTheyNameOrShare) {
    SKIP_ON_WINDOWS("symbolic links");
    write_file("target", "keep me");
    fs::create_symlink(dir + "/target", unpacked("soft.mid"));
    fs::create_hard_link("target", unpacked("hard.mid"));
    ASSERT_EQ(run([] { WIPE("soft.mid,hard.mid"); }), kReturned);
    EXPECT_TRUE(unpacked_listing().empty());
    EXPECT_EQ(listing(), std::vector<std::string>{"target"});
    EXPECT_EQ(read_file("target"), "keep me");
}

TEST_F(ExtractTest, WipeOfAFolderIsAFatalReport) {
    fs::create_directory(unpacked("1.mid"));
    EXPECT_EQ(run([] { WIPE("1.mid"); }), 1);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].text, "1.mid\rcannot be deleted:\rit is a folder, not a file.");
}

}  // namespace
