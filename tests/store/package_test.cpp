// SPDX-License-Identifier: GPL-2.0-or-later
// The packaging run: the batch list, the batch file, the pkzip command and
// appending archives to the program file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include "state/globals.h"
#include "store/store.h"
#include "store/store_test.h"
#include "support/system.h"

using namespace storetest;
namespace fs = std::filesystem;

namespace {

// in the system's own form, for its command interpreter
const std::string kPkzip = fs::path(DRAVELIN_BUILD_DIR "/pkzip" DRAVELIN_EXE_SUFFIX).make_preferred().string();
const std::string kImage = std::string(
    "\x7f"
    "ELF\0\0 the executable",
    22);

class PackageTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        PROGNAME = "pelmora";
        prog = "pelmora.exe";
        const char* path = std::getenv("PATH");
        old_path_ = path ? path : "/usr/bin:/bin";
        testsys::set_env("PATH", std::string(DRAVELIN_BUILD_DIR) + testsys::kPathSeparator + old_path_);
    }
    void TearDown() override {
        testsys::set_env("PATH", old_path_);
        StoreTest::TearDown();
    }
    std::vector<Entry> entries() {
        std::vector<Entry> e;
        int64_t marker = 0;
        std::string why;
        EXPECT_TRUE(read_container(prog, e, marker, why)) << why;
        marker_at = marker;
        return e;
    }
    int64_t marker_at = -1;
    std::string old_path_;
};

TEST_F(PackageTest, BatchListGetsOneCommaAfterEachName) {
    struct Case {
        std::vector<std::string> calls;
        std::string list;
    };
    for (const auto& c : std::vector<Case>{{{"a", "b,"}, "a,b,"},
                                           {{"pelmora.bmp,shing.wav,click.wav,system.bmp", "1.mid"},
                                            "pelmora.bmp,shing.wav,click.wav,system.bmp,1.mid,"},
                                           {{"x,y"}, "x,y,"}}) {
        core::batchzip_list.clear();
        for (const auto& n : c.calls) BATCHZIP(n);
        EXPECT_EQ(core::batchzip_list, c.list);
    }
}

TEST_F(PackageTest, EmptyBatchListReturnsAtOnce) {
    EXPECT_EQ(run([] { BATCHSAVEINTERNAL(); }), kReturned);
    EXPECT_TRUE(listing().empty());
    EXPECT_TRUE(pf->text_lines.empty());
}

TEST_F(PackageTest, PackagingRunCompressesAppendsAndEnds) {
    ASSERT_TRUE(fs::exists(kPkzip)) << kPkzip << " is not built";
    write_file(prog, kImage);
    const std::string a = noise(40000, 1), b = std::string(70000, 'b'), keep_archive = zip_of("KEEP.MID", "old");
    write_file("a.mid", a);
    write_file("b.bmp", b);
    write_file("c.wav", "");
    write_file("keep.mid", "the source of an archive made before");
    write_file("keep.mdz", keep_archive);
    write_file("lib.dll", "DL");
    BATCHZIP("a.mid,B.BMP,c.wav");
    BATCHZIP("keep.mid,lib.dll");

    EXPECT_EQ(run([] { BATCHSAVEINTERNAL(); }), 0) << testing::PrintToString(box_texts());
    EXPECT_TRUE(pf->boxes.empty()) << testing::PrintToString(box_texts());
    EXPECT_EQ(read_file("_go.bat"), "pkzip -ex a.mdz a.mid\r\npkzip -ex b.bpz b.bmp\r\npkzip -ex c.wvz c.wav\r\n");
    EXPECT_EQ(pf->text_lines,
              (std::vector<std::string>{"pkzip -ex a.mdz a.mid", "pkzip -ex b.bpz b.bmp", "pkzip -ex c.wvz c.wav",
                                        "Ready for batch !", "Ready for inclusion !", "a.mdz", "b.bpz", "c.wvz",
                                        "keep.mdz", "lib.dll", "complete !"}));
    EXPECT_EQ(watch->waits_after, (std::vector<size_t>{4, 5, 11}));
    EXPECT_EQ(watch->cursor_in_command, std::vector<Cursor>{Cursor::Hourglass});
    EXPECT_EQ(pf->cursor, Cursor::Arrow);

    // the container follows the image directly, one entry per name, in order
    const auto e = entries();
    ASSERT_EQ(e.size(), 5u);
    EXPECT_EQ(marker_at, static_cast<int64_t>(kImage.size()));
    EXPECT_EQ(read_file(prog).substr(0, kImage.size()), kImage);
    const std::vector<std::string> names = {"a.mdz", "b.bpz", "c.wvz", "keep.mdz", "lib.dll"};
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(e[i].name, names[i]);
        EXPECT_EQ(e[i].archive, read_file(names[i])) << names[i];
    }
    EXPECT_EQ(e[3].archive, keep_archive);  // not compressed again
    EXPECT_EQ(e[4].archive, "DL");          // appended as it is

    // and the program's own reader gives the sources back
    fs::remove("a.mid");
    fs::remove("b.bmp");
    ASSERT_EQ(run([] { UNZIP("a.mdz"); }), kReturned);
    ASSERT_EQ(run([] { UNZIP("b.bpz"); }), kReturned);
    EXPECT_EQ(read_file(unpacked("a.mid")), a);
    EXPECT_EQ(read_file(unpacked("b.bmp")), b);
}

TEST_F(PackageTest, PackagingTwiceStoresEveryNameTwiceAndLookupsFindTheLaterCopy) {
    write_file(prog, kImage);
    const std::string first = zip_of("1.MID", "first"), second = zip_of("1.MID", "second");
    write_file("1.mdz", first);
    write_file("t.dll", "T");  // shorter than the magic it overwrites
    ASSERT_EQ(run([] { SAVEINTERNAL("1.mid,t.dll"); }), kReturned);
    write_file("1.mdz", second);
    ASSERT_EQ(run([] { SAVEINTERNAL("1.mid,t.dll"); }), kReturned);

    const auto e = entries();
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(marker_at, static_cast<int64_t>(kImage.size()));  // still one start marker
    EXPECT_EQ(e[0].archive, first);
    EXPECT_EQ(e[2].archive, second);
    EXPECT_EQ(e[3].archive, "T");
    fs::remove("1.mdz");
    ASSERT_EQ(run([] { UNZIP("1.mdz"); }), kReturned);
    EXPECT_EQ(read_file(unpacked("1.mid")), "second");
}

TEST_F(PackageTest, FailuresLeaveTheProgramFileAsItWas) {
    const std::string packed = container(kImage, {{"1.mdz", zip_of("1.MID", "one")}});
    struct Case {
        const char* what;
        std::string program;  // "" for none
        std::string list;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no program file", "", "1.mid", "pelmora.exe\rcannot be opened for writing:\rthe file does not exist."},
        {"no archive, no container yet", kImage, "there.mid",
         "there.mdz\rcannot be read:\rthe file does not exist.\r(Did pkzip run? It must be beside the program.)"},
        {"no archive after a container", packed, "there.mid",
         "there.mdz\rcannot be read:\rthe file does not exist.\r(Did pkzip run? It must be beside the program.)"},
        {"no source, so no archive", packed, "gone.mid",
         "gone.mid\rcannot be packed:\rthe file does not exist.\r(Every file to pack must lie in this folder, its "
         "name in lower case.)"},
        {"name too long for the container", packed, "verylongname.mid",
         "verylongname.mdz\rcannot be stored: an internal file name has 1 to 12 characters and no path."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(prog);
        if (!c.program.empty()) write_file(prog, c.program);
        write_file("verylongname.mdz", "x");
        write_file("there.mid", "a source whose archive pkzip did not make");
        pf->boxes.clear();
        EXPECT_EQ(run([&] { SAVEINTERNAL(c.list); }), 1);
        ASSERT_EQ(pf->boxes.size(), 1u);
        EXPECT_EQ(pf->boxes[0].caption, "ERROR");
        EXPECT_EQ(pf->boxes[0].text, c.text);
        EXPECT_EQ(exists(prog), !c.program.empty());
        if (!c.program.empty()) {
            EXPECT_EQ(read_file(prog), c.program);
        }
        // no copy of the program file is left
        std::vector<std::string> expected = {"there.mid", "verylongname.mdz"};
        if (!c.program.empty()) expected.insert(expected.begin(), prog);
        EXPECT_EQ(listing(), expected);
    }
}

TEST_F(PackageTest, APackagingRunWithASongMissingLeavesTheProgramFileAsItWas) {
    ASSERT_TRUE(fs::exists(kPkzip)) << kPkzip << " is not built";
    const std::string before = container(kImage, {{"old.mdz", zip_of("OLD.MID", "an entry made before")}});
    write_file(prog, before);
    fs::permissions(prog, fs::perms(0751));
    std::vector<std::string> sources = {"pelmora.bmp", "shing.wav", "click.wav", "system.bmp"};
    for (int n = 1; n <= 34; ++n) sources.push_back(std::to_string(n) + ".mid");  // 35.mid is missing
    for (const auto& name : sources) write_file(name, "the source " + name);
    BATCHZIP("pelmora.bmp,shing.wav,click.wav,system.bmp");
    for (int n = 1; n <= 35; ++n) BATCHZIP(std::to_string(n) + ".mid");

    EXPECT_EQ(run([] { BATCHSAVEINTERNAL(); }), 1);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].text.rfind("35.mid\rcannot be packed:\rthe file does not exist.", 0), 0u)
        << pf->boxes[0].text;
    EXPECT_EQ(read_file(prog), before);
    // (Windows keeps no mode, only a read-only flag)
    if (!testsys::kWindows) {
        EXPECT_EQ(fs::status(prog).permissions() & fs::perms::mask, fs::perms(0751));
    }
    // beside the sources only their archives, the batch file and the
    // program file: no copy of it
    for (const auto& name : listing()) {
        const bool known = name == prog || name == "_go.bat" ||
                           std::find(sources.begin(), sources.end(), name) != sources.end() || name.back() == 'z';
        EXPECT_TRUE(known) << name;
    }
    EXPECT_EQ(listing().size(), 2 * sources.size() + 2);

    // with the song there the same run replaces the program file whole,
    // keeping its mode
    write_file("35.mid", "the last song");
    pf->boxes.clear();
    EXPECT_EQ(run([] { BATCHSAVEINTERNAL(); }), 0) << testing::PrintToString(box_texts());
    const auto e = entries();
    ASSERT_EQ(e.size(), 40u);
    EXPECT_EQ(e[0].name, "old.mdz");
    EXPECT_EQ(e[39].name, "35.mdz");
    if (!testsys::kWindows) {
        EXPECT_EQ(fs::status(prog).permissions() & fs::perms::mask, fs::perms(0751));
    }
    EXPECT_EQ(listing().size(), 2 * sources.size() + 4);
}

TEST_F(PackageTest, APackagingRunRemovesWhatAKilledOneLeftAndNothingElse) {
    ASSERT_TRUE(fs::exists(kPkzip)) << kPkzip << " is not built";
    write_file(prog, kImage);
    write_file("a.mid", "the song");
    write_file("victim", "keep me");
    // a killed run's copy of the program file and pkzip's unfinished archive
    const std::vector<std::string> leftovers = {"pelmora.exe.part-Ab12Cd", "pelmora.exe.part-x9y8z7", "a.mdz.Qw3rTy"};
    for (const auto& name : leftovers) write_file(name, "half");
    // names that only look like them, or are no file of the user's
    std::vector<std::string> kept = {"pelmora.exe.part-abcde", "pelmora.exe.part-abcdefg", "pelmora.exe.part-ab.cde",
                                     "b.mdz.Qw3rTy",           "a.mdz.Qw3rTy.old",         "pelmora.exe.Ab12Cd"};
    for (const auto& name : kept) write_file(name, "keep me");
    ASSERT_TRUE(fs::create_directory("a.mdz.folder"));
    kept.push_back("a.mdz.folder");
    if (!testsys::kWindows) {
        fs::create_symlink("victim", "pelmora.exe.part-link00");
        write_file("a.mdz.theirs", "another user's");
        ASSERT_TRUE(testsys::give_to_nobody("a.mdz.theirs"));
        kept.insert(kept.end(), {"pelmora.exe.part-link00", "a.mdz.theirs"});
    }
    BATCHZIP("a.mid");

    EXPECT_EQ(run([] { BATCHSAVEINTERNAL(); }), 0) << testing::PrintToString(box_texts());
    std::vector<std::string> expected = {prog, "_go.bat", "a.mdz", "a.mid", "victim"};
    expected.insert(expected.end(), kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
    EXPECT_EQ(read_file("victim"), "keep me");
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(PackageTest, FullDiskWhileAppendingLeavesTheProgramFileAsItWas) {
    SKIP_ON_WINDOWS("a limit on the size of files");
    const std::string packed = container(kImage, {{"1.mdz", zip_of("1.MID", "one")}});
    write_file(prog, packed);
    write_file("2.mdz", noise(100000, 7));
    EXPECT_EQ(run_with_file_limit(static_cast<int64_t>(packed.size()) + 50000, [] { SAVEINTERNAL("2.mid"); }), 1);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].text.rfind("pelmora.exe\rcannot be written:\r", 0), 0u) << pf->boxes[0].text;
    EXPECT_EQ(read_file(prog), packed);
    EXPECT_EQ(listing(), (std::vector<std::string>{"2.mdz", prog}));
}

TEST_F(PackageTest, ProgramFileThatIsALinkIsNeverWrittenThrough) {
    SKIP_ON_WINDOWS("symbolic links");
    write_file("real.exe", kImage);
    fs::create_symlink(dir + "/real.exe", prog);
    write_file("1.mdz", zip_of("1.MID", "one"));
    EXPECT_EQ(run([] { SAVEINTERNAL("1.mid"); }), 1);
    EXPECT_EQ(read_file("real.exe"), kImage);
}

TEST_F(PackageTest, ShellRunsABatchFileWithItsCrLfLinesAndWaitsForIt) {
    SKIP_ON_WINDOWS("the batch file holds POSIX commands");
    write_file("x.bat", "echo one > one.txt\r\nsleep 0.2\r\necho two> two.txt\r\n");
    MYSHELL("x.bat");
    EXPECT_EQ(read_file("one.txt"), "one\n");
    EXPECT_EQ(read_file("two.txt"), "two\n");  // written after the pause: the wait was for the whole batch
    MYSHELL("echo plain > plain.txt");
    EXPECT_EQ(read_file("plain.txt"), "plain\n");
    EXPECT_EQ(pf->cursor, Cursor::Arrow);
}

#ifndef _WIN32
// The batch runs hidden: what its commands print (pkzip's "Deflating: ..."
// lines) never reaches the text window, the program's standard output,
// while what they say on standard error still reaches the program's.
TEST_F(PackageTest, ShellRunsTheBatchHiddenButKeepsItsErrors) {
    write_file("x.bat", "echo deflating one\r\necho cannot read two >&2\r\nprintf three\r\n");
    std::fflush(stdout);
    std::fflush(stderr);
    const int out = ::dup(1), err = ::dup(2);
    const int to_out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int to_err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_TRUE(out >= 0 && err >= 0 && to_out >= 0 && to_err >= 0);
    ::dup2(to_out, 1);
    ::dup2(to_err, 2);
    MYSHELL("x.bat");
    ::dup2(out, 1);
    ::dup2(err, 2);
    for (int fd : {out, err, to_out, to_err}) ::close(fd);
    EXPECT_EQ(read_file("out.txt"), "");
    EXPECT_EQ(read_file("err.txt"), "cannot read two\n");
}
#endif

// ---- the pkzip command

int shell(const std::string& cmd) { return testsys::exit_code(std::system(cmd.c_str())); }

TEST_F(PackageTest, PkzipWritesOneDeflatedUpperCaseMember) {
    SKIP_ON_WINDOWS("Info-ZIP's unzip");
    ASSERT_TRUE(fs::exists(kPkzip)) << kPkzip << " is not built";
    const std::string data = noise(5000, 3) + std::string(20000, 'z');
    write_file("song1.mid", data);
    ASSERT_EQ(shell(kPkzip + " -ex song1.mdz song1.mid > /dev/null"), 0);
    const std::string z = read_file("song1.mdz");
    ASSERT_GT(z.size(), 30u);
    EXPECT_EQ(z.substr(0, 4), std::string("PK\3\4"));
    const auto u16 = [&](size_t at) {
        return static_cast<unsigned char>(z[at]) | static_cast<unsigned char>(z[at + 1]) << 8;
    };
    EXPECT_EQ(u16(8), 8);          // deflate
    EXPECT_EQ(u16(6) & 0x7, 0x2);  // maximum compression, not encrypted
    EXPECT_EQ(z.substr(30, u16(26)), "SONG1.MID");
    EXPECT_EQ(u16(z.size() - 22 + 10), 1);  // one member in the end record
    EXPECT_LT(z.size(), data.size());
    EXPECT_EQ(shell("unzip -tqq song1.mdz"), 0);
    ASSERT_EQ(store::unzip_file("song1.mdz", "back.mid"), UnzipResult::Ok);
    EXPECT_EQ(read_file("back.mid"), data);
}

TEST_F(PackageTest, PkzipRefusesBadInputAndLeavesNoHalfArchive) {
    ASSERT_TRUE(fs::exists(kPkzip)) << kPkzip << " is not built";
    write_file("old.mdz", "an older archive");
    fs::create_directory("folder");
    struct Case {
        const char* args;
        int code;
    };
    for (const auto& c : std::vector<Case>{{"", 2},
                                           {"-ex old.mdz", 2},
                                           {"-x old.mdz a.mid", 2},
                                           {"-ex old.mdz missing.mid", 1},
                                           {"-ex old.mdz folder", 1},
                                           {"-ex nofolder/new.mdz old.mdz", 1}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(shell(kPkzip + " " + c.args + " 2> err.txt"), c.code);
        EXPECT_NE(read_file("err.txt"), "");
        fs::remove("err.txt");
        EXPECT_EQ(read_file("old.mdz"), "an older archive");
        EXPECT_EQ(listing(), (std::vector<std::string>{"folder", "old.mdz"}));
    }
}

}  // namespace
