// SPDX-License-Identifier: GPL-2.0-or-later
// Looking up and listing the internal files of a program file.
#include <filesystem>

#include "state/globals.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "store/store_test.h"
#include "support/system.h"

using namespace storetest;
namespace fs = std::filesystem;

namespace {

// A stand-in for the executable image, holding bytes the walk must not
// mistake for its own: a 0xFF, a 0x00 and an end magic.
const std::string kImage = std::string(
    "\x7f"
    "ELF\xFF\x00ZokI-image-",
    16);

class ContainerTest : public StoreTest {};

TEST_F(ContainerTest, FindsEveryEntryByNameWhateverItsCaseOrSize) {
    // sizes around the 32,760-byte copy block, an empty archive, 12-character names
    const std::vector<Entry> entries = {
        {"pelmora.bpz", noise(70000, 1)}, {"a.mdz", noise(32760, 2)}, {"b.mdz", noise(65520, 3)},
        {"c.mdz", noise(32761, 4)},       {"empty.mdz", ""},          {"abcdefgh.mdz", noise(1, 5)},
        {"35.mdz", noise(100, 6)},
    };
    write_file(prog, container(kImage, entries));
    for (const auto& e : entries) {
        SCOPED_TRACE(e.name);
        ASSERT_EQ(run([&] { LOADINTERNAL(e.name); }), kReturned) << testing::PrintToString(box_texts());
        ASSERT_TRUE(exists(unpacked(e.name)));
        EXPECT_EQ(read_file(unpacked(e.name)), e.archive);
        fs::remove(unpacked(e.name));
    }
    // a wanted name in any case finds the entry; the file has the stored name
    ASSERT_EQ(run([] { LOADINTERNAL("PelMora.BPZ"); }), kReturned);
    EXPECT_EQ(read_file(unpacked("pelmora.bpz")), entries[0].archive);
    EXPECT_EQ(unpacked_listing(), std::vector<std::string>{"pelmora.bpz"});
    // nothing is written into the current folder
    EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
    EXPECT_TRUE(pf->boxes.empty());
}

TEST_F(ContainerTest, ReplacesAnOldFileAndNeverWritesThroughALink) {
    SKIP_ON_WINDOWS("symbolic links");
    write_file(prog, container(kImage, {{"1.mdz", "new archive"}}));
    write_file("victim", "keep me");
    fs::create_symlink(dir + "/victim", unpacked("1.mdz"));
    ASSERT_EQ(run([] { LOADINTERNAL("1.mdz"); }), kReturned);
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(unpacked("1.mdz"))));
    EXPECT_EQ(read_file(unpacked("1.mdz")), "new archive");
    EXPECT_EQ(read_file("victim"), "keep me");
}

TEST_F(ContainerTest, LaterCopyOfANameWins) {
    write_file(prog, container(kImage, {{"1.mdz", "first"}, {"2.mdz", "other"}, {"1.mdz", "second"}}));
    ASSERT_EQ(run([] { LOADINTERNAL("1.mdz"); }), kReturned);
    EXPECT_EQ(read_file(unpacked("1.mdz")), "second");
}

TEST_F(ContainerTest, ReportsOfAMissingFileOrContainerEndTheProgramAtOnce) {
    struct Case {
        const char* what;
        bool make;
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no program file", false, "", "prog.exe\r has not been compiled yet!"},
        {"no end magic", true, kImage + "\xFF" + entry_bytes("x", "1.mdz") + "Zoki",
         "prog.exe\rContains No Internal Files!"},
        {"shorter than the magic", true, "Zok", "prog.exe\rContains No Internal Files!"},
        {"empty", true, "", "prog.exe\rContains No Internal Files!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(prog);
        if (c.make) write_file(prog, c.bytes);
        pf->boxes.clear();
        const int32_t code = run([] { LOADINTERNAL("1.mdz"); });
        EXPECT_NE(code, 0);  // a failure, not success, and without SHUTDOWN
        EXPECT_NE(code, kReturned);
        ASSERT_EQ(pf->boxes.size(), 1u);
        EXPECT_EQ(pf->boxes[0].caption, "ERROR");
        EXPECT_EQ(pf->boxes[0].text, c.text);
        EXPECT_FALSE(exists("1.mdz"));
        EXPECT_FALSE(exists(unpacked("1.mdz")));
    }
}

TEST_F(ContainerTest, ProgramFileWithoutExtensionIsFoundByItsFullPath) {
    PROGNAME = dir + "/jukebox";
    core::prog_ext = "";
    write_file("jukebox", container(kImage, {{"1.mdz", "abc"}}));
    ASSERT_EQ(run([] { LOADINTERNAL("1.mdz"); }), kReturned);
    EXPECT_EQ(read_file(unpacked("1.mdz")), "abc");
    fs::remove("jukebox");
    EXPECT_NE(run([] { LOADINTERNAL("1.mdz"); }), kReturned);
    EXPECT_EQ(pf->boxes.back().text, dir + "/jukebox\r has not been compiled yet!");
}

TEST_F(ContainerTest, AbsentNameIsReportedThenShutsDown) {
    write_file(prog, container(kImage, {{"1.mdz", "a"}, {"2.mdz", "b"}}));
    EXPECT_EQ(run([] { LOADINTERNAL("Nope.MDZ"); }), 1);  // SHUTDOWN, ending as a failure
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].caption, "ERROR");
    EXPECT_EQ(pf->boxes[0].text, "Inside>prog.exe\rnope.mdz\rFile Not Found!\r(Check Directory)");
    EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
}

TEST_F(ContainerTest, DamagedContainersAreCorruptNeverWrittenOutside) {
    auto raw = [](const std::string& archive, uint32_t len, const std::string& name) {
        std::string e = archive;
        for (int i = 0; i < 4; ++i) e += static_cast<char>((len >> (8 * i)) & 0xFF);
        return e + '\0' + name;
    };
    const std::string good = entry_bytes("good", "1.mdz");
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"13-character name", kImage + "\xFF" + good + entry_bytes("x", "abcdefghi.mdz") + "ZokI"},
        {"slash in name", kImage + "\xFF" + good + entry_bytes("x", "../1.mdz") + "ZokI"},
        {"backslash in name", kImage + "\xFF" + good + entry_bytes("x", "a\\1.mdz") + "ZokI"},
        {"dot dot", kImage + "\xFF" + good + entry_bytes("x", "..") + "ZokI"},
        {"control byte", kImage + "\xFF" + good + entry_bytes("x", "1\x01.mdz") + "ZokI"},
        {"empty name", kImage + "\xFF" + good + entry_bytes("x", "") + "ZokI"},
        {"length before the file", kImage + "\xFF" + good + raw("x", 100000, "2.mdz") + "ZokI"},
        {"length 0xFFFFFFFF", kImage + "\xFF" + good + raw("x", 0xFFFFFFFFu, "2.mdz") + "ZokI"},
        {"length cut off", std::string("\0\0", 2) + "1.mdz" + "ZokI"},
        {"no separator", "1.mdzZokI"},
        {"no start marker", "PK" + raw("", 0, "2.mdz") + "ZokI"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(prog, c.bytes);
        pf->boxes.clear();
        EXPECT_EQ(run([] { LOADINTERNAL("1.mdz"); }), 1);  // SHUTDOWN, ending as a failure
        ASSERT_EQ(pf->boxes.size(), 1u);
        EXPECT_EQ(pf->boxes[0].caption, "ERROR");
        EXPECT_EQ(pf->boxes[0].text, "prog.exe\rFile Corrupt!");
        EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
        EXPECT_TRUE(unpacked_listing().empty());
        EXPECT_FALSE(exists("../1.mdz"));
    }
    // a 12-character name is whole
    write_file(prog, kImage + "\xFF" + entry_bytes("x", "abcdefgh.mdz") + "ZokI");
    EXPECT_EQ(run([] { LOADINTERNAL("abcdefgh.mdz"); }), kReturned);
}

TEST_F(ContainerTest, DevelopmentRunTouchesNothing) {
    DEBUG = 1;
    EXPECT_EQ(run([] { LOADINTERNAL("1.mdz"); }), kReturned);  // no program file at all
    write_file(prog, container(kImage, {{"1.mdz", "a"}}));
    EXPECT_EQ(run([] { LOADINTERNAL("1.mdz"); }), kReturned);
    EXPECT_TRUE(pf->boxes.empty());
    EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
    EXPECT_TRUE(fs::is_empty(run_base));  // and no private folder is made
}

std::vector<Entry> numbered(int n) {
    std::vector<Entry> e;
    for (int i = 1; i <= n; ++i) e.push_back({std::to_string(i) + ".mdz", noise(static_cast<size_t>(i), i)});
    return e;
}

TEST_F(ContainerTest, ListingShowsEveryNameLastFirstAndPausesOnceAfterTheTenth) {
    struct Case {
        int entries;
        std::vector<size_t> waits;  // text lines shown at each key wait
    };
    for (const auto& c : std::vector<Case>{{39, {10, 39}}, {20, {10, 20}}, {10, {10, 10}}, {9, {9}}}) {
        SCOPED_TRACE(c.entries);
        for (int debug : {0, 1}) {  // a development run lists all the same
            DEBUG = debug;
            write_file(prog, container(kImage, numbered(c.entries)));
            pf->text_lines.clear();
            watch->waits_after.clear();
            EXPECT_EQ(run([] { LISTINTERNAL(); }), 0);
            std::vector<std::string> expected;
            for (int i = c.entries; i >= 1; --i) expected.push_back(std::to_string(i) + ".mdz");
            EXPECT_EQ(pf->text_lines, expected);
            EXPECT_EQ(watch->waits_after, c.waits);
            EXPECT_EQ(core::listing_internal, 0);
            EXPECT_TRUE(pf->boxes.empty());
            EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
        }
    }
}

TEST_F(ContainerTest, ListingMeetsTheSameReports) {
    write_file(prog, kImage + "\xFF" + entry_bytes("x", "1.mdz") + entry_bytes("y", "abcdefghi.mdz") + "ZokI");
    EXPECT_EQ(run([] { LISTINTERNAL(); }), 1);  // SHUTDOWN, ending as a failure
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].text, "prog.exe\rFile Corrupt!");
    EXPECT_TRUE(pf->text_lines.empty());

    fs::remove(prog);
    pf->boxes.clear();
    EXPECT_EQ(run([] { LISTINTERNAL(); }), 1);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].text, "prog.exe\r has not been compiled yet!");
}

TEST_F(ContainerTest, APrivateFolderThatCannotBeMadeAnywhereIsAFatalReport) {
    SKIP_ON_WINDOWS("a child process in a mount namespace of its own");
    write_file(prog, container(kImage, {{"1.mdz", "abc"}}));
    // where the user may not write in $TMPDIR, the folder goes to /tmp
    const std::string tmp = dir + "/tmp";
    ASSERT_TRUE(fs::create_directory(tmp));
    fs::permissions(tmp, fs::perms(0755));
    testsys::set_env("TMPDIR", tmp);
    testsys::unset_env("XDG_RUNTIME_DIR");
    const ChildResult r = run_unprivileged([] {
        LOADINTERNAL("1.mdz");
        if (fs::path(store::run_folder()).parent_path() != "/tmp") platform::end_program(91);
    });
    EXPECT_EQ(r.code, kReturned) << testing::PrintToString(r.boxes);
    EXPECT_TRUE(fs::is_empty(tmp));

    // where no base takes it (here /tmp is read-only, in a mount namespace
    // of the child's own), the first base is named
    const ChildEnd end = run_in_child([&] {
        if (!testsys::read_only_tmp()) platform::end_program(77);
        testsys::unset_env("TMPDIR");
        LOADINTERNAL("1.mdz");
    });
    testsys::unset_env("TMPDIR");
    testsys::set_env("XDG_RUNTIME_DIR", run_base);
    if (end.code == 77) GTEST_SKIP() << "no mount namespace for the test here";
    EXPECT_EQ(end.code, 1);
    ASSERT_EQ(end.boxes.size(), 1u);
    EXPECT_EQ(end.boxes[0], "The jukebox cannot make its private folder in\r/tmp:\rthe disk is read-only.");
    EXPECT_EQ(listing(), (std::vector<std::string>{"prog.exe", "tmp"}));
}

TEST_F(ContainerTest, FullDiskIsAFatalReportAndLeavesNoHalfFile) {
    SKIP_ON_WINDOWS("a limit on the size of files");
    write_file(prog, container(kImage, {{"1.mdz", noise(100000, 9)}}));
    const int32_t code = run_with_file_limit(50000, [] { LOADINTERNAL("1.mdz"); });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].text.rfind(
                  "1.mdz\rcannot be written in the jukebox's private folder\r" + store::run_folder() + ":\r", 0),
              0u)
        << pf->boxes[0].text;
    EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
    EXPECT_TRUE(unpacked_listing().empty());
}

}  // namespace
