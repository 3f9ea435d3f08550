// SPDX-License-Identifier: GPL-2.0-or-later
// A stand-in for the multimedia library (winmm.dll), for the Windows
// platform's test: its sequencer takes every command and never moves, as a
// sequencer with a broken synthesiser behind it does. It has one MIDI output
// device, so the song device trusts it until the position stands still.
// Every command text that reaches it is appended to the file named by
// DRAVELIN_STAND_IN_LOG, one a line, so that the test sees which commands the
// song device passed on.
//
// The win_probe run "sequencer" loads it in place of winmm.dll.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void log_command(const char* command) {
    const char* name = std::getenv("DRAVELIN_STAND_IN_LOG");
    if (!name) return;
    std::FILE* f = std::fopen(name, "ab");
    if (!f) return;
    std::fprintf(f, "%s\n", command);
    std::fclose(f);
}

void reply_with(char* reply, unsigned size, const char* text) {
    if (!reply || size == 0) return;
    std::strncpy(reply, text, size - 1);
    reply[size - 1] = 0;
}

bool starts_with(const char* s, const char* prefix) { return std::strncmp(s, prefix, std::strlen(prefix)) == 0; }

}  // namespace

// MCIERROR mciSendStringA(LPCSTR, LPSTR, UINT, HWND): 0 for success. A song
// opens as device 1 and stands at position 0 of its 2,000 milliseconds.
extern "C" __declspec(dllexport) unsigned long mciSendStringA(const char* command, char* reply, unsigned size,
                                                              void* /*callback*/) {
    log_command(command ? command : "");
    reply_with(reply, size, "");
    if (!command) return 1;
    if (starts_with(command, "open ")) reply_with(reply, size, "1");
    if (std::strcmp(command, "status mid position") == 0) reply_with(reply, size, "0");
    if (std::strcmp(command, "status mid length") == 0) reply_with(reply, size, "2000");
    return 0;
}

// BOOL sndPlaySoundA(LPCSTR, UINT)
extern "C" __declspec(dllexport) int sndPlaySoundA(const char* /*sound*/, unsigned /*flags*/) { return 1; }

// UINT midiOutGetNumDevs(void)
extern "C" __declspec(dllexport) unsigned midiOutGetNumDevs() { return 1; }
