// SPDX-License-Identifier: GPL-2.0-or-later
// The songs the build made, played as the jukebox plays them: rendered
// through FluidSynth with each of Debian's General MIDI soundfonts and
// measured by EBU R128 (tools/song_loudness.h). The set plays at one
// loudness and never reaches full scale; and levelling changed nothing of
// the music but its loudness.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../tools/midi_write.h"
#include "../../tools/song_gains.h"
#include "../../tools/song_loudness.h"

namespace {

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string song_file(const std::string& dir, int n) { return dir + "/" + std::to_string(n) + ".mid"; }

const std::string kAssets = std::string(DRAVELIN_BUILD_DIR) + "/assets";
const std::string kGains = std::string(DRAVELIN_SOURCE_DIR) + "/tools/song_gains.txt";

struct Soundfont {
    const char* file;
    double tolerance;  // LU either side of the set's loudness
    bool own_centre;   // levelled around a centre of its own rather than the target
};

void PrintTo(const Soundfont& sf, std::ostream* os) { *os << sf.file; }

class SetLoudness : public ::testing::TestWithParam<Soundfont> {};

// All 35 songs, four renders at a time, each from two starts half a sweep
// of the chorus apart: the jukebox plays a song from whatever point of the
// sweep the song before it left, and the true peak moves with it.
constexpr unsigned kStarts = 2;

std::vector<std::vector<loudness::Measure>> measure_songs(const std::string& soundfont) {
    std::vector<std::vector<uint8_t>> songs;
    for (int n = 1; n <= 35; ++n) {
        songs.push_back(slurp(song_file(kAssets, n)));
        if (songs.back().empty()) throw std::runtime_error("cannot read " + song_file(kAssets, n));
    }
    return loudness::measure_all(soundfont, songs, 4, kStarts);
}

TEST_P(SetLoudness, EverySongPlaysNearOneLoudnessBelowFullScale) {
    const Soundfont sf = GetParam();
    const std::string path = std::string("/usr/share/sounds/sf2/") + sf.file;
    ASSERT_EQ(::access(path.c_str(), R_OK), 0)
        << path << " is missing (Debian packages fluid-soundfont-gm, timgm6mb-soundfont)";
    const loudness::Gains gains = loudness::read_gains(kGains);
    const std::vector<std::vector<loudness::Measure>> m = measure_songs(path);

    double low = HUGE_VAL, high = -HUGE_VAL;
    for (const auto& song : m)
        for (const loudness::Measure& s : song) {
            low = std::min(low, s.lufs);
            high = std::max(high, s.lufs);
        }
    const double centre = sf.own_centre ? (low + high) / 2 : gains.target;
    for (int n = 1; n <= 35; ++n)
        for (unsigned k = 0; k < kStarts; ++k) {
            const loudness::Measure& s = m[size_t(n - 1)][k];
            SCOPED_TRACE("song " + std::to_string(n) + " with " + sf.file + ", start " + std::to_string(k + 1));
            EXPECT_GT(s.seconds, 20) << "the song did not play";
            EXPECT_NEAR(s.lufs, centre, sf.tolerance) << "integrated loudness in LUFS";
            EXPECT_LE(s.dbtp, -1.0) << "true peak in dBTP";
        }
}

INSTANTIATE_TEST_SUITE_P(BothSoundfonts, SetLoudness,
                         ::testing::Values(Soundfont{"FluidR3_GM.sf2", 2.0, false},
                                           Soundfont{"TimGM6mb.sf2", 3.0, true}),
                         [](const auto& info) { return std::string(info.param.file).substr(0, 6); });

// The events of a track without its volume controllers.
std::vector<midi::Event> without_volumes(const midi::Track& t) {
    std::vector<midi::Event> out;
    for (const midi::Event& e : t.events)
        if (!(e.is_channel() && e.kind() == 0xB0 && e.data[0] == 7)) out.push_back(e);
    return out;
}

// make_songs with no gains at all makes the songs as they were before
// levelling: the built songs hold the same events in the same order, the
// same notes at the same ticks, and differ only in their volume controllers
// and, where a channel was at full volume, in how hard their notes are struck.
TEST(Levelling, ChangesOnlyVolumesAndVelocities) {
    char dir[] = "/tmp/dravelin-levels-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string plain = std::string(dir) + "/gains.txt";
    std::ofstream(plain) << "target " << loudness::read_gains(kGains).target << "\n";
    const std::string cmd = std::string(DRAVELIN_BUILD_DIR) + "/make_songs /usr/share/games/openttd/baseset/openmsx " +
                            plain + " " + dir + " > /dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    int changed_volume = 0;
    for (int n = 1; n <= 35; ++n) {
        SCOPED_TRACE("song " + std::to_string(n));
        const midi::File before = midi::read(slurp(song_file(dir, n)));
        const midi::File after = midi::read(slurp(song_file(kAssets, n)));
        ASSERT_EQ(before.tracks.size(), after.tracks.size());
        bool volume_differs = false;
        for (size_t t = 0; t < before.tracks.size(); ++t) {
            const std::vector<midi::Event> a = without_volumes(before.tracks[t]), b = without_volumes(after.tracks[t]);
            ASSERT_EQ(a.size(), b.size()) << "track " << t;
            for (size_t i = 0; i < a.size(); ++i) {
                ASSERT_EQ(a[i].tick, b[i].tick) << "track " << t << " event " << i;
                ASSERT_EQ(a[i].status, b[i].status) << "track " << t << " event " << i;
                ASSERT_EQ(a[i].meta, b[i].meta) << "track " << t << " event " << i;
                if (a[i].is_note_on()) {
                    ASSERT_TRUE(b[i].is_note_on()) << "a note became a note-off";
                    ASSERT_EQ(a[i].data[0], b[i].data[0]) << "a note's key changed";
                } else if (a[i].status != 0xFF || a[i].meta != 0x01) {  // the text naming the changes may differ
                    ASSERT_EQ(a[i].data, b[i].data) << "track " << t << " event " << i;
                }
            }
            volume_differs |= before.tracks[t].events.size() != after.tracks[t].events.size() ||
                              !std::equal(before.tracks[t].events.begin(), before.tracks[t].events.end(),
                                          after.tracks[t].events.begin(),
                                          [](const midi::Event& x, const midi::Event& y) { return x.data == y.data; });
        }
        changed_volume += volume_differs;
    }
    EXPECT_GT(changed_volume, 30) << "the built songs look unlevelled";
    std::filesystem::remove_all(dir);
}

}  // namespace
