// SPDX-License-Identifier: GPL-2.0-or-later
// The table of song gains that levels the jukebox's songs (tools/song_gains.txt):
// a line "target LUFS", the loudness the songs are levelled to; a line
// "song N DB" for each song, the change of its channel volumes in decibels;
// and lines "channel N CHANNEL DB" for a song's channel (1 to 16) that is
// changed by DB more than the rest of the song, where one instrument sounds
// much louder with one soundfont than with the other. "#" starts a comment. Written by song_levels, read by make_songs
// and by the loudness test.
#pragma once

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

namespace loudness {

struct Gains {
    double target = -23;
    std::map<int, double> db;                         // song number -> gain; a song not named keeps its volumes
    std::map<int, std::map<int, double>> channel_db;  // song number -> channel (1 to 16) -> more gain
};

inline Gains read_gains(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read " + path);
    Gains g;
    bool has_target = false;
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        bool ok = false;
        if (key == "target") {
            ok = bool(words >> g.target);
            has_target = ok;
        } else if (key == "song") {
            int n = 0;
            double db = 0;
            ok = (words >> n >> db) && n >= 1 && n <= 35 && std::fabs(db) <= 40;
            if (ok) g.db[n] = db;
        } else if (key == "channel") {
            int n = 0, ch = 0;
            double db = 0;
            ok = (words >> n >> ch >> db) && n >= 1 && n <= 35 && ch >= 1 && ch <= 16 && std::fabs(db) <= 40;
            if (ok) g.channel_db[n][ch] = db;
        }
        std::string rest;
        if (!ok || (words >> rest))
            throw std::runtime_error(path + ":" + std::to_string(line_no) +
                                     ": not \"target LUFS\", \"song N DB\" or \"channel N CHANNEL DB\"");
    }
    if (!has_target) throw std::runtime_error(path + ": no target line");
    return g;
}

}  // namespace loudness
