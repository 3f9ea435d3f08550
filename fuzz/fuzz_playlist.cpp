// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the playlist reader over hand-edited files. Input: the bytes
// of playlist.dat, a 0x00, the bytes of playname.dat (no 0x00: playname.dat
// is missing). A read either ends with one fatal report (exit code 1) or
// leaves a playlist the program can use: a position 0 .. 34, song numbers
// 1 .. 35, marks 0 or 1, names without line ends; written back and read
// again it stays the same. No other file appears and no channel stays open.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "state/globals.h"
#include "fuzz/support.h"
#include "playlist/playlist.h"

namespace {

struct State {
    int32_t song;
    int32_t order[35], played[35];
    std::string names[35];
    bool operator==(const State& o) const {
        if (song != o.song) return false;
        for (int i = 0; i < 35; ++i)
            if (order[i] != o.order[i] || played[i] != o.played[i] || names[i] != o.names[i]) return false;
        return true;
    }
};

State now() {
    State s;
    s.song = SONG;
    for (int i = 0; i < 35; ++i) {
        s.order[i] = ORDER[i];
        s.played[i] = PLAYED[i];
        s.names[i] = SEL_DESC[9 + i];
    }
    return s;
}

void check_usable(const State& s) {
    if (!(s.song >= 0 && s.song <= 34)) fuzz::fail("position " + std::to_string(s.song));
    for (int i = 0; i < 35; ++i) {
        if (!(s.order[i] >= 1 && s.order[i] <= 35)) fuzz::fail("song number " + std::to_string(s.order[i]));
        if (!(s.played[i] == 0 || s.played[i] == 1)) fuzz::fail("mark " + std::to_string(s.played[i]));
        fuzz::check(s.names[i].find('\n') == std::string::npos, "a name holds a line feed");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto* sep = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    box.clear_work();
    std::vector<std::string> files = {"playlist.dat"};
    fuzz::write_file("playlist.dat", data, sep ? static_cast<size_t>(sep - data) : size);
    if (sep) {
        fuzz::write_file("playname.dat", sep + 1, size - static_cast<size_t>(sep - data) - 1);
        files.push_back("playname.dat");
    }

    HeadlessPlatform& pf = fuzz::fresh_program();
    const int32_t end = fuzz::run_to_end(playlist::read);
    if (end == fuzz::kReturned) {
        fuzz::check(pf.boxes.empty(), "a successful read showed a box");
        const State read = now();
        check_usable(read);
        // what is written is read back as it was
        fuzz::check(fuzz::run_to_end(playlist::write) == fuzz::kReturned, "the playlist could not be written");
        fuzz::check(fuzz::listing(box.work()) == std::vector<std::string>{"playlist.dat", "playname.dat"},
                    "writing left other files");
        SONG = -7;
        for (int i = 0; i < 35; ++i) ORDER[i] = PLAYED[i] = -7, SEL_DESC[9 + i] = "?";
        fuzz::check(fuzz::run_to_end(playlist::read) == fuzz::kReturned, "the written playlist cannot be read");
        fuzz::check(now() == read, "the written playlist reads back differently");
    } else {
        if (end != 1) fuzz::fail("ended with exit code " + std::to_string(end));
        fuzz::check(pf.boxes.size() == 1 && pf.boxes[0].caption == "ERROR", "not one ERROR box");
        fuzz::check(fuzz::listing(box.work()) == files, "a failed read changed the folder");
    }
    box.end_run_and_check();
    fuzz::check_no_channel_open();
    return 0;
}
