// SPDX-License-Identifier: GPL-2.0-or-later
// A hand-edited playlist on the main screen: the whole program, headless.
#include <gtest/gtest.h>

#include "state/globals.h"
#include "media/media.h"
#include "support/fixture.h"
#include "support/jukebox.h"

namespace {

class HandEditedPlaylistTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        pf->module_path = make_test_jukebox(20000);
        ASSERT_FALSE(pf->module_path.empty()) << "the build's assets are missing";
    }
    void TearDown() override {
        media::shutdown();
        HeadlessTest::TearDown();
    }
};

TEST_F(HandEditedPlaylistTest, TheTileOfASongNoPositionHoldsMakesPositionZeroCurrent) {
    // song 2 at positions 0 and 1, song 1 nowhere; position 5 current
    std::string list = "5\r\n2,0\r\n2,0\r\n";
    for (int k = 3; k <= 35; ++k) list += std::to_string(k) + ",0\r\n";
    std::string names;
    for (int k = 1; k <= 35; ++k) names += "Song # " + std::to_string(k) + "\r\n";
    write_file("playlist.dat", list);
    write_file("playname.dat", names);

    JukeboxScript s(*pf);
    int tile1 = -1, tile2 = -1, position = -1;
    s.then("main screen, tile of song 1", JukeboxScript::main_screen, [&s] { s.click(9); });
    s.then(
        "a tile became current", [] { return SEL_B[13] != 2; },
        [&] {
            tile1 = SEL_B[9];
            tile2 = SEL_B[10];
            position = SONG;
            s.click(0);  // Play
        });
    s.then(
        "playing", [&s] { return s.sent("play mid"); }, [] {});
    s.leave();
    EXPECT_EQ(s.run(), 0);
    EXPECT_TRUE(s.left.empty()) << s.left.front();
    EXPECT_EQ(position, 0);
    EXPECT_EQ(tile2, 2);  // the current song's tile shows it
    EXPECT_EQ(tile1, 0);
    EXPECT_TRUE(s.sent("open 2.mid alias mid"));
    EXPECT_FALSE(s.sent("open 1.mid alias mid"));
    // the repeated song stays as it was written
    const std::string after = read_file("playlist.dat");
    EXPECT_EQ(after.substr(0, 15), "1\r\n2,0\r\n2,0\r\n3,");
}

}  // namespace
