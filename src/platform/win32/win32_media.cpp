// SPDX-License-Identifier: GPL-2.0-or-later
// The multimedia system, bound at run time.
#include "platform/win32/win32_media.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

namespace {

using MciSendString = MCIERROR(WINAPI*)(LPCSTR command, LPSTR reply, UINT reply_size, HWND callback);
using SndPlaySound = BOOL(WINAPI*)(LPCSTR sound, UINT flags);

std::string g_library = "winmm.dll";
bool g_looked_up = false;
MciSendString g_mci = nullptr;
SndPlaySound g_snd = nullptr;

void look_up() {
    if (g_looked_up) return;
    g_looked_up = true;
    HMODULE lib = LoadLibraryA(g_library.c_str());
    if (!lib) return;
    g_mci = reinterpret_cast<MciSendString>(reinterpret_cast<void*>(GetProcAddress(lib, "mciSendStringA")));
    g_snd = reinterpret_cast<SndPlaySound>(reinterpret_cast<void*>(GetProcAddress(lib, "sndPlaySoundA")));
}

}  // namespace

bool win32::mci_send_ok(const std::string& command, std::string& reply) {
    reply.clear();
    look_up();
    if (!g_mci) return false;
    char buf[256] = {0};
    if (g_mci(command.c_str(), buf, sizeof buf, nullptr) != 0) return false;
    buf[sizeof buf - 1] = 0;
    reply = buf;
    return true;
}

std::string win32::mci_send(const std::string& command) {
    std::string reply;
    return mci_send_ok(command, reply) ? reply : std::string();
}

void win32::play_sound(const std::string& file) {
    look_up();
    if (g_snd) g_snd(file.c_str(), SND_SYNC);
}

void win32::play_sound_memory(const std::vector<uint8_t>& wave) {
    look_up();
    if (!g_snd) return;
    if (wave.empty())
        g_snd("", SND_SYNC);  // nothing to play: the default sound
    else
        g_snd(reinterpret_cast<LPCSTR>(wave.data()), SND_SYNC | SND_MEMORY);
}

bool win32::multimedia_present() {
    look_up();
    return g_mci != nullptr && g_snd != nullptr;
}

void win32::set_multimedia_library(const std::string& name) {
    g_library = name;
    g_looked_up = false;
    g_mci = nullptr;
    g_snd = nullptr;
}
