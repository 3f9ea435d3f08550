// The current position read from playlist.dat at the ends of the number
// range: a hand-edited first line may hold any number, down to the lowest
// one, which has no number below it.
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "playlist/playlist.h"
#include "support/fixture.h"

namespace {

using PlaylistPositionTest = HeadlessTest;

TEST_F(PlaylistPositionTest, ExtremeNumbersOnTheFirstLineFallBackToTheFirstPosition) {
    const struct {
        const char* first_line;
        int32_t song;
    } cases[] = {
        {"-2147483648", 0}, {"-7378888888", 0}, {"-1e300", 0},      {"0", 0},   {"1", 0},
        {"35", 34},         {"36", 0},          {"2147483647", 0}, {"1e300", 0},
    };
    std::string names;
    for (int k = 1; k <= 35; ++k) names += "Song # " + std::to_string(k) + "\r\n";
    for (const auto& c : cases) {
        std::string list = std::string(c.first_line) + "\r\n";
        for (int k = 1; k <= 35; ++k) list += std::to_string(k) + ",0\r\n";
        write_file("playlist.dat", list);
        write_file("playname.dat", names);
        SONG = -7;
        READPLAYLIST();
        EXPECT_EQ(SONG, c.song) << c.first_line;
    }
}

}  // namespace
