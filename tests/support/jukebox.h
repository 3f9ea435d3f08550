// A complete jukebox for end-to-end tests on the headless platform: a
// program file in the test's folder whose internal files are the real
// pictures and sounds the build made, and 35 short songs, appended by the
// product's own packaging code.
#pragma once

#include <cstdint>
#include <string>

// A Standard MIDI File (format 1, two tracks) that plays `notes` notes of
// `ms` milliseconds each on a piano.
std::string TINY_SONG(int32_t notes, int32_t ms);

// Writes the archive `zipname` holding `member` (stored under the name
// given) with deflate; false on failure.
bool MAKE_ZIP(const std::string& zipname, const std::string& member_name, const std::string& bytes);

// Makes "jukebox.exe" in the current directory and appends the 39 internal
// files; returns its full path ("" on failure). The folder is left clean.
// Every song plays notes of song_ms milliseconds; song 1's notes last
// first_song_ms instead when that is given.
std::string MAKE_TEST_JUKEBOX(int32_t song_ms = 300, int32_t first_song_ms = 0);

// The build folder's asset (pelmora.bmp, system.bmp, shing.wav, click.wav).
std::string BUILD_ASSET(const std::string& name);
