// SPDX-License-Identifier: GPL-2.0-or-later
// PLAYMID, STOPMID, PLAYWAV and LOADBMP on a program file with its own
// internal files: each asset is extracted, used and gone again.
#include <algorithm>
#include <filesystem>

#include "support/audio_fixture.h"
#include "state/globals.h"
#include "store/storefiles.h"
#include "support/jukebox.h"
#include "text/text.h"

namespace {

namespace fs = std::filesystem;

std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A 3 by 2 picture: a red row over a blue one, stored bottom-up in RLE8.
std::string small_picture() {
    return fx::bmp(3, 2, 1, {0x000000, 0xC80000, 0x0000C8}, std::string("\x03\x02\x00\x00\x03\x01\x00\x01", 8));
}

class ProcedureTest : public SongTest {
protected:
    // Writes "jukebox.exe" with the internal files given as (name, member
    // bytes) and makes it the program file.
    void make_program(const std::vector<std::pair<std::string, std::string>>& assets) {
        std::string prog = "MZ not really a program" + std::string(1, '\xFF');
        for (const auto& [name, bytes] : assets) {
            const std::string member = text::ucase(name.substr(0, name.find('.'))) + "." + real_ext(name);
            ASSERT_TRUE(make_zip("tmp.zip", member, bytes));
            const std::string zip = read_file("tmp.zip");
            prog += zip + le32(uint32_t(zip.size())) + std::string(1, '\0') + name;
        }
        fs::remove("tmp.zip");
        write_file("jukebox.exe", prog + "ZokI");
        PROGNAME = "jukebox";
        core::prog_ext = ".exe";
        DEBUG = 0;
    }
    static std::string real_ext(const std::string& name) {
        const std::string e = name.substr(name.find('.') + 1);
        return e == "mdz" ? "MID" : e == "wvz" ? "WAV" : "BMP";
    }
    // The files in the current directory other than the program file and
    // the rendered output, and those in the run's private folder.
    std::vector<std::string> left_over() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir)) {
            const std::string n = e.path().filename().string();
            if (n != "jukebox.exe" && n != "out.raw") v.push_back(n);
        }
        for (const auto& e : fs::directory_iterator(store::run_folder()))
            v.push_back("private/" + e.path().filename().string());
        std::sort(v.begin(), v.end());
        return v;
    }
};

TEST_F(ProcedureTest, SongsPlayFromTheProgramFileAndLeaveNoFileBehind) {
    make_program({{"1.mdz", fx::one_note_song(96)}, {"2.mdz", fx::one_note_song(96 * 60, 19)}});
    start();
    PLAYMID("2");
    EXPECT_EQ(log, (std::vector<std::string>{"close mid", "open 2.mid alias mid", "play mid"}));
    EXPECT_EQ(left_over(), std::vector<std::string>{});
    const int64_t play2 = audio::frames_played();
    ASSERT_TRUE(wait_frames(play2 + kSecond));

    // A new song stops the old one before it is opened.
    log.clear();
    PLAYMID("1");
    EXPECT_EQ(log, (std::vector<std::string>{"close mid", "open 1.mid alias mid", "play mid"}));
    EXPECT_EQ(left_over(), std::vector<std::string>{});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (media::mci_send("status mid position") != media::mci_send("status mid length"))
        ASSERT_LT(std::chrono::steady_clock::now(), until) << "the song never ended";
    EXPECT_EQ(media::mci_send("status mid position"), "96");

    STOPMID();
    STOPMID();  // with no song open: nothing happens
    EXPECT_EQ(media::mci_send("status mid position"), "");
    const int64_t stop = audio::frames_played();
    ASSERT_TRUE(wait_frames(stop + 3 * kSecond));
    EXPECT_EQ(left_over(), std::vector<std::string>{});
    const std::vector<int16_t> s = rendered();
    EXPECT_GT(fx::peak(s, play2 + kSecond / 4, play2 + kSecond), 1000);
    EXPECT_EQ(fx::peak(s, stop + 2 * kSecond, stop + 3 * kSecond), 0);
}

TEST_F(ProcedureTest, SoundsPlayToTheirEndAndPicturesDrawFromTheProgramFile) {
    make_program({{"shing.wvz", fx::wav8(11025, 11025 / 4)}, {"system.bpz", small_picture()}});
    start();
    const int64_t before = audio::frames_played();
    PLAYWAV("shing");
    const int64_t after = audio::frames_played();
    EXPECT_EQ(left_over(), std::vector<std::string>{});

    gfx::set_colour(0x4D4D4D);
    gfx::rectangle(0, 0, 639, 479);
    LOADBMP("system");
    EXPECT_EQ(pixel_at(0, 0), (RGB{200, 0, 0}));
    EXPECT_EQ(pixel_at(2, 1), (RGB{0, 0, 200}));
    EXPECT_EQ(pixel_at(3, 0), (RGB{77, 77, 77}));
    EXPECT_EQ(pixel_at(0, 2), (RGB{77, 77, 77}));
    EXPECT_EQ(left_over(), std::vector<std::string>{});
    // The whole quarter second of the sound was out before PLAYWAV returned.
    EXPECT_GE(fx::sounding(rendered(), before, after), kSecond / 4 - kSecond / 100);
}

TEST_F(ProcedureTest, DevelopmentRunKeepsTheExtractedFiles) {
    ASSERT_TRUE(make_zip("4.mdz", "4.MID", fx::one_note_song()));
    ASSERT_TRUE(make_zip("pelmora.bpz", "PELMORA.BMP", small_picture()));
    PROGNAME = "tvq_demo";
    core::prog_ext = ".exe";
    DEBUG = 1;
    start();
    PLAYMID("4");
    EXPECT_EQ(media::mci_send("status mid length"), "96");
    LOADBMP("pelmora");
    EXPECT_EQ(pixel_at(0, 0), (RGB{200, 0, 0}));
    for (const char* f : {"4.mdz", "4.mid", "pelmora.bpz", "pelmora.bmp"}) EXPECT_TRUE(exists(f)) << f;
    EXPECT_TRUE(fs::is_empty(run_base));  // no private folder is made
}

TEST_F(ProcedureTest, TheUsersOwnFilesOfTheAssetsNamesAreNeverTouched) {
    make_program({{"5.mdz", fx::one_note_song(96 * 60)},
                  {"click.wvz", fx::wav8(22050, 22050 / 10)},
                  {"pelmora.bpz", small_picture()}});
    const std::vector<std::string> own = {"5.mdz", "5.mid", "click.wav", "click.wvz", "pelmora.bmp", "pelmora.bpz"};
    for (const auto& f : own) write_file(f, "the user's own " + f);
    start();
    PLAYMID("5");
    EXPECT_EQ(media::mci_send("status mid length"), std::to_string(96 * 60));  // the song from the program file
    const int64_t before = audio::frames_played();
    PLAYWAV("click");
    const int64_t after = audio::frames_played();
    LOADBMP("pelmora");
    EXPECT_EQ(pixel_at(0, 0), (RGB{200, 0, 0}));
    STOPMID();
    for (const auto& f : own) EXPECT_EQ(read_file(f), "the user's own " + f) << f;
    EXPECT_EQ(left_over(), own);
    // the sound played was the program's, a tenth of a second long
    EXPECT_GE(fx::sounding(rendered(), before, after), kSecond / 10 - kSecond / 100);
}

}  // namespace
