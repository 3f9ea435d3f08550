// SPDX-License-Identifier: GPL-2.0-or-later
// The jukebox run in a folder full of the user's own files that bear the
// names of its assets: it plays, shows its pictures and leaves, and every
// one of those files is as it was; nothing of the run is left anywhere.
#include <filesystem>
#include <algorithm>
#include <map>

#include "state/globals.h"
#include "media/bmp.h"
#include "media/media.h"
#include "platform/platform.h"
#include "store/storefiles.h"
#include "store/store_test.h"
#include "support/jukebox.h"
#include "support/system.h"

using namespace storetest;
namespace fs = std::filesystem;

namespace {

class UserFilesTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        program = make_test_jukebox(20000);
        ASSERT_FALSE(program.empty()) << "the build's assets are missing";
        pf->module_path = program;
        // the user's own files, under every name the jukebox unpacks
        std::vector<std::string> names = {"pelmora.bmp", "system.bmp", "shing.wav", "click.wav",
                                          "pelmora.bpz", "system.bpz", "shing.wvz", "click.wvz"};
        for (int n = 1; n <= 35; ++n) {
            names.push_back(std::to_string(n) + ".mid");
            names.push_back(std::to_string(n) + ".mdz");
        }
        for (const auto& n : names) {
            own[n] = "the user's own " + n + "\n" + noise(100 + own.size(), static_cast<uint32_t>(own.size()));
            write_file(n, own[n]);
        }
    }
    void TearDown() override {
        media::shutdown();
        StoreTest::TearDown();
    }
    std::string program;
    std::map<std::string, std::string> own;
};

// The shown frame at (x, y) is the background picture's pixel there.
bool shows_background(const HeadlessPlatform& pf) {
    const std::string file = HeadlessTest::read_file(build_asset("pelmora.bmp"));
    bmp::Picture pic;
    if (!bmp::decode(reinterpret_cast<const uint8_t*>(file.data()), file.size(), 640, 480, pic)) return false;
    if (pf.frame_w != 640 || pf.frame.size() != 640u * 480u) return false;
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{620, 10}, {10, 300}, {630, 470}, {200, 100}})
        if ((pf.frame[size_t(y) * 640 + size_t(x)] & 0xFFFFFF) != (pic.px[size_t(y) * 640 + size_t(x)] & 0xFFFFFF))
            return false;
    return true;
}

TEST_F(UserFilesTest, AJukeboxRunLeavesTheUsersFilesAsTheyWereAndNothingOfItsOwn) {
    SKIP_ON_WINDOWS("the run ends in a child process");
    // The run ends as the program does, through the normal exit path, in a
    // child process; what went wrong inside comes back as its exit code.
    const ChildEnd end = run_in_child([this] {
        bool background = false, clean_while_playing = false;
        JukeboxScript s(*pf);
        s.then("main screen, Play", JukeboxScript::main_screen, [&] {
            background = shows_background(*pf);
            s.click(0);
        });
        s.then(
            "playing, Next", [&s] { return s.sent("play mid"); },
            [&] {
                // the song plays from memory: its files are gone already
                clean_while_playing = fs::is_empty(store::run_folder());
                s.click(3);
            });
        s.then(
            "song 2", [&s] { return s.sent("open 2.mid alias mid"); }, [] {});
        s.leave();
        const int32_t code = s.run();
        if (!s.left.empty()) platform::end_program(100);
        if (!background) platform::end_program(101);
        if (!clean_while_playing) platform::end_program(102);
        if (std::count(s.sounds.begin(), s.sounds.end(), "click.wav") == 0) platform::end_program(103);
        platform::end_program(code);
    });
    EXPECT_EQ(end.code, 0) << testing::PrintToString(end.boxes);
    for (const auto& [name, bytes] : own) EXPECT_EQ(read_file(name), bytes) << name;
    std::vector<std::string> expected = {"jukebox.exe", "playlist.dat", "playname.dat"};
    for (const auto& [name, bytes] : own) expected.push_back(name);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
    EXPECT_TRUE(fs::is_empty(run_base));  // the private folder is gone
}

TEST_F(UserFilesTest, ADevelopmentRunUsesTheFilesInTheFolderAsTheyAre) {
    DEBUG = 1;
    ASSERT_TRUE(make_zip("shing.wvz", "SHING.WAV", HeadlessTest::read_file(build_asset("shing.wav"))));
    const std::string archive = read_file("shing.wvz");
    ASSERT_EQ(run([] { PLAYWAV("shing"); }), kReturned);
    EXPECT_EQ(read_file("shing.wvz"), archive);
    EXPECT_EQ(read_file("shing.wav"), HeadlessTest::read_file(build_asset("shing.wav")));  // unpacked over, kept
    EXPECT_TRUE(fs::is_empty(run_base));
}

TEST_F(UserFilesTest, ASecondJukeboxInAFolderAnotherOnePlaysFromEndsWithoutWriting) {
    SKIP_ON_WINDOWS("the folder's lock held through another open of it");
    // the first copy holds the folder
    const int first = testsys::open_folder(dir);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(testsys::lock_folder(first));
    JukeboxScript s(*pf);
    EXPECT_EQ(s.run(), 1);
    testsys::close_folder(first);
    ASSERT_EQ(pf->boxes.size(), 1u);
    EXPECT_EQ(pf->boxes[0].caption, "ERROR");
    EXPECT_EQ(pf->boxes[0].text.rfind("Another jukebox is playing from this folder.", 0), 0u) << pf->boxes[0].text;
    // said before a window of its own opens over the first copy's
    EXPECT_EQ(pf->win_w, 0);
    EXPECT_EQ(pf->frames, 0);
    EXPECT_FALSE(exists("playlist.dat"));
    EXPECT_FALSE(exists("playname.dat"));
    for (const auto& [name, bytes] : own) EXPECT_EQ(read_file(name), bytes) << name;
}

}  // namespace
