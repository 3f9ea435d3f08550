// SPDX-License-Identifier: GPL-2.0-or-later
// A complete jukebox for end-to-end tests on the headless platform: a
// program file in the test's folder whose internal files are the real
// pictures and sounds the build made, and 35 short songs, appended by the
// product's own packaging code.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// A Standard MIDI File (format 1, two tracks) that plays `notes` notes of
// `ms` milliseconds each on a piano.
std::string tiny_song(int32_t notes, int32_t ms);

// Writes the archive `zipname` holding `member` (stored under the name
// given) with deflate; false on failure.
bool make_zip(const std::string& zipname, const std::string& member_name, const std::string& bytes);

// Makes "jukebox.exe" in the current directory and appends the 39 internal
// files; returns its full path ("" on failure). The folder is left clean.
// Every song plays notes of song_ms milliseconds; song 1's notes last
// first_song_ms instead when that is given.
std::string make_test_jukebox(int32_t song_ms = 300, int32_t first_song_ms = 0);

// The build folder's asset (pelmora.bmp, system.bmp, shing.wav, click.wav).
std::string build_asset(const std::string& name);

// A scripted run of the whole program on a headless platform: each step
// waits until its condition holds in a shown frame, then acts (a key, a
// click). The commands sent and the sounds played are the records of the
// platform's song twin.
class HeadlessPlatform;
class JukeboxScript {
public:
    explicit JukeboxScript(HeadlessPlatform& pf);
    ~JukeboxScript();

    void then(std::string what, std::function<bool()> when, std::function<void()> act);
    // Presses item i of the selectable-item table with the left button.
    void click(int32_t item);
    static void key(uint8_t c);
    // Leaves through the question, answered yes.
    void leave();

    static bool main_screen();
    static bool question();
    bool sent(const std::string& command) const;

    // Runs the program from its entry to its end and gives its exit code
    // (-1 when it waited for ever); unmet steps are in `left`.
    int32_t run();

    std::vector<std::string>& log;     // the song twin's commands
    std::vector<std::string>& sounds;  // and the sounds it played
    std::vector<std::string> left;

private:
    struct Step {
        std::function<bool()> when;
        std::function<void()> act;
        std::string what;
    };
    void step();
    HeadlessPlatform& pf_;
    std::deque<Step> script_;
    bool release_ = false;
};
