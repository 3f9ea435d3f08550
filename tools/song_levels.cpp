// SPDX-License-Identifier: GPL-2.0-or-later
// Measures how loud the jukebox's songs play, and levels them.
//
//   song_levels [-j N] [-s STARTS] SOUNDFONT SONG.mid...
//       renders each song through FluidSynth as the jukebox plays it and
//       prints its integrated loudness (LUFS, EBU R128) and true peak (dBTP);
//       with STARTS, each song is played from that many starts spread over
//       a sweep of the chorus, and the lowest and highest of each are
//       printed (the true peak moves by a few decibels between starts);
//   song_levels --level GAINS FLUIDR3 TIMGM6MB SONG_DIR
//       measures 1.mid .. 35.mid of SONG_DIR, made by make_songs with the
//       gains table GAINS, with both soundfonts, and writes the gains that
//       bring each song to the table's target. Run make_songs again with the
//       new table and repeat until the changes are small (tools/level_songs.sh).
//
// The target is FluidR3's, the soundfont Debian installs by default.
// TimGM6mb plays the whole set a few LU softer; its songs are levelled
// around a centre of their own, the target moved by the middle of the
// differences between the two soundfonts (a listener hears one soundfont,
// so what counts is that its songs sound alike). One gain serves both
// soundfonts: a song whose difference lies D from the middle one is brought
// 0.4 D from FluidR3's target and 0.6 D from TimGM6mb's centre, which
// spends their tolerances of 2 and 3 LU alike. Where one instrument sounds
// so much louder with one soundfont that no gain does for both, a line
// "channel N CHANNEL DB" of the table (set by hand, kept here) changes that
// channel alone.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "song_gains.h"
#include "song_loudness.h"

namespace {

constexpr double kFluidWeight = 0.6;

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::vector<loudness::Measure>> measure_all(const std::string& soundfont,
                                                        const std::vector<std::string>& files, unsigned jobs,
                                                        unsigned starts) {
    std::vector<std::vector<uint8_t>> songs;
    for (const std::string& f : files) songs.push_back(read_file(f));
    return loudness::measure_all(soundfont, songs, jobs, starts);
}

// The songs' measures at their first start.
std::vector<loudness::Measure> measure_once(const std::string& soundfont, const std::vector<std::string>& files,
                                            unsigned jobs) {
    std::vector<loudness::Measure> out;
    for (const auto& m : measure_all(soundfont, files, jobs, 1)) out.push_back(m.front());
    return out;
}

std::string base_name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

int measure_command(const std::string& soundfont, const std::vector<std::string>& files, unsigned jobs,
                    unsigned starts) {
    const std::vector<std::vector<loudness::Measure>> m = measure_all(soundfont, files, jobs, starts);
    if (starts == 1) {
        std::printf("%-12s %8s %8s %8s\n", "song", "LUFS", "dBTP", "seconds");
        for (size_t i = 0; i < files.size(); ++i)
            std::printf("%-12s %8.2f %8.2f %8.1f\n", base_name(files[i]).c_str(), m[i][0].lufs, m[i][0].dbtp,
                        m[i][0].seconds);
        return 0;
    }
    std::printf("%-12s %8s %8s %8s %8s   (%u starts)\n", "song", "LUFS min", "LUFS max", "dBTP min", "dBTP max",
                starts);
    for (size_t i = 0; i < files.size(); ++i) {
        double lo = HUGE_VAL, hi = -HUGE_VAL, plo = HUGE_VAL, phi = -HUGE_VAL;
        for (const loudness::Measure& s : m[i]) {
            lo = std::min(lo, s.lufs);
            hi = std::max(hi, s.lufs);
            plo = std::min(plo, s.dbtp);
            phi = std::max(phi, s.dbtp);
        }
        std::printf("%-12s %8.2f %8.2f %8.2f %8.2f\n", base_name(files[i]).c_str(), lo, hi, plo, phi);
    }
    return 0;
}

int level_command(const std::string& gains_path, const std::string& fluid, const std::string& tim,
                  const std::string& dir, unsigned jobs) {
    loudness::Gains g = loudness::read_gains(gains_path);
    std::vector<std::string> files;
    for (int n = 1; n <= 35; ++n) files.push_back(dir + "/" + std::to_string(n) + ".mid");
    const std::vector<loudness::Measure> f = measure_once(fluid, files, jobs);
    const std::vector<loudness::Measure> t = measure_once(tim, files, jobs);
    double low = HUGE_VAL, high = -HUGE_VAL;
    for (size_t i = 0; i < files.size(); ++i) {
        low = std::min(low, t[i].lufs - f[i].lufs);
        high = std::max(high, t[i].lufs - f[i].lufs);
    }
    const double offset = (low + high) / 2;  // TimGM6mb's centre against FluidR3's target

    std::string table =
        "# The gains that level the songs: each song's channel volumes are changed by\n"
        "# its gain in decibels (tools/make_songs.cpp), so that the set plays at the\n"
        "# target loudness (EBU R128 integrated loudness, LUFS) with FluidR3_GM at the\n"
        "# jukebox's own gain, and at one loudness with TimGM6mb. Written by\n"
        "# song_levels --level (tools/level_songs.sh), which keeps the \"channel\" lines;\n"
        "# the figures after each gain are the loudness and true peak measured\n"
        "# before the gain was last changed.\n";
    char line[160];
    std::snprintf(line, sizeof line, "target %.1f\n", g.target);
    table += line;
    std::printf("%4s %8s | %8s %8s | %8s %8s | %8s\n", "song", "gain", "FluidR3", "dBTP", "TimGM6mb", "dBTP",
                "new gain");
    for (int n = 1; n <= 35; ++n) {
        const size_t i = size_t(n - 1);
        const double old_gain = g.db.count(n) ? g.db[n] : 0.0;
        const double mean = kFluidWeight * f[i].lufs + (1 - kFluidWeight) * (t[i].lufs - offset);
        const double gain = std::clamp(old_gain + g.target - mean, -40.0, 40.0);
        std::snprintf(line, sizeof line,
                      "song %2d %+6.2f   # FluidR3 %6.2f LUFS %6.2f dBTP, TimGM6mb %6.2f LUFS %6.2f dBTP\n", n, gain,
                      f[i].lufs, f[i].dbtp, t[i].lufs, t[i].dbtp);
        table += line;
        if (g.channel_db.count(n))
            for (auto [ch, db] : g.channel_db[n]) {
                std::snprintf(line, sizeof line, "channel %2d %2d %+6.2f\n", n, ch, db);
                table += line;
            }
        std::printf("%4d %+8.2f | %8.2f %8.2f | %8.2f %8.2f | %+8.2f\n", n, old_gain, f[i].lufs, f[i].dbtp, t[i].lufs,
                    t[i].dbtp, gain);
    }
    std::printf("TimGM6mb's centre: %+.2f LU from the target\n", offset);
    const std::string tmp = gains_path + ".new";
    {
        std::ofstream o(tmp);
        o << table;
        if (!o.flush()) throw std::runtime_error("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), gains_path.c_str()) != 0) throw std::runtime_error("cannot replace " + gains_path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency()), starts = 1;
    while (args.size() >= 2 && (args[0] == "-j" || args[0] == "-s")) {
        (args[0] == "-j" ? jobs : starts) = unsigned(std::max(1, std::atoi(args[1].c_str())));
        args.erase(args.begin(), args.begin() + 2);
    }
    try {
        if (args.size() == 5 && args[0] == "--level") return level_command(args[1], args[2], args[3], args[4], jobs);
        if (args.size() >= 2 && args[0][0] != '-')
            return measure_command(args[0], std::vector<std::string>(args.begin() + 1, args.end()), jobs, starts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "song_levels: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: song_levels [-j N] [-s STARTS] SOUNDFONT SONG.mid...\n"
                 "       song_levels [-j N] --level GAINS FLUIDR3_SOUNDFONT TIMGM6MB_SOUNDFONT SONG_DIR\n");
    return 2;
}
