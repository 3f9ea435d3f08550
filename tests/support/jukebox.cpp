#include "support/jukebox.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "core/globals.h"
#include "media/media.h"
#include "platform/headless.h"
#include "platform/keyqueue.h"
#include "store/store.h"
#include "store/zipfile.h"
#include "text/text.h"

#ifndef DRAVELIN_BUILD_DIR
#define DRAVELIN_BUILD_DIR "build"
#endif

namespace {

void be32(std::string& s, uint32_t v) {
    for (int i = 3; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void vlq(std::string& s, uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = static_cast<char>(v & 0x7F);
    while (v >>= 7) buf[n++] = static_cast<char>(0x80 | (v & 0x7F));
    while (n) s += buf[--n];
}

std::string chunk(const char* id, const std::string& body) {
    std::string s(id, 4);
    be32(s, static_cast<uint32_t>(body.size()));
    return s + body;
}

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

std::string TINY_SONG(int32_t notes, int32_t ms) {
    // 480 ticks a quarter at 120 beats a minute: a tick is 1/960 s
    const uint32_t ticks = static_cast<uint32_t>(ms) * 960 / 1000;
    std::string header;
    header += std::string("\0\1\0\2", 4);  // format 1, two tracks
    header += std::string("\x01\xE0", 2);  // 480 ticks a quarter
    std::string tempo;
    vlq(tempo, 0);
    tempo += std::string("\xFF\x51\x03\x07\xA1\x20", 6);  // 500000 us a quarter
    vlq(tempo, 0);
    tempo += std::string("\xFF\x2F\x00", 3);
    std::string track;
    vlq(track, 0);
    track += std::string("\xC0\x00", 2);  // piano
    for (int32_t i = 0; i < notes; ++i) {
        vlq(track, 0);
        track += "\x90";
        track += static_cast<char>(60 + (i * 4) % 12);
        track += "\x64";
        vlq(track, ticks);
        track += "\x80";
        track += static_cast<char>(60 + (i * 4) % 12);
        track += std::string("\x00", 1);
    }
    vlq(track, 0);
    track += std::string("\xFF\x2F\x00", 3);
    return chunk("MThd", header) + chunk("MTrk", tempo) + chunk("MTrk", track);
}

bool MAKE_ZIP(const std::string& zipname, const std::string& member, const std::string& bytes) {
    std::string zip;
    if (!zipfile::make_archive(member, bytes, zip)) return false;
    std::ofstream f(zipname, std::ios::binary | std::ios::trunc);
    f.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    f.close();
    return static_cast<bool>(f);
}

std::string BUILD_ASSET(const std::string& name) { return std::string(DRAVELIN_BUILD_DIR) + "/assets/" + name; }

std::string MAKE_TEST_JUKEBOX(int32_t song_ms, int32_t first_song_ms) {
    // the program file itself: any bytes do for what stands before the container
    {
        std::ofstream f("jukebox.exe", std::ios::binary);
        f << "not really a program\n";
    }
    std::string list;
    const char* assets[][2] = {{"pelmora.bmp", "pelmora.bpz"},
                               {"shing.wav", "shing.wvz"},
                               {"click.wav", "click.wvz"},
                               {"system.bmp", "system.bpz"}};
    for (const auto& a : assets) {
        const std::string bytes = slurp(BUILD_ASSET(a[0]));
        if (bytes.empty() || !MAKE_ZIP(a[1], UCASE(a[0]), bytes)) return "";
        list += std::string(a[0]) + ",";
    }
    for (int32_t n = 1; n <= 35; ++n) {
        if (!MAKE_ZIP(STR(n) + ".mdz", STR(n) + ".MID", TINY_SONG(2 + n % 3, n == 1 && first_song_ms > 0 ? first_song_ms : song_ms))) return "";
        list += STR(n) + ".mid,";
    }
    const std::string old_name = PROGNAME, old_ext = PROGEXT;
    PROGNAME = "jukebox";
    PROGEXT = ".exe";
    SAVEINTERNAL(list);
    PROGNAME = old_name;
    PROGEXT = old_ext;
    // leave only the program file
    for (const auto& a : assets) ::unlink(a[1]);
    for (int32_t n = 1; n <= 35; ++n) ::unlink((STR(n) + ".mdz").c_str());
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return "";
    return std::string(buf) + "/jukebox.exe";
}

JukeboxScript::JukeboxScript(HeadlessPlatform& pf) : pf_(pf) {
    pf_.on_present = [this] { step(); };
}

JukeboxScript::~JukeboxScript() {
    pf_.on_present = nullptr;
    MCILOG = nullptr;
    WAVLOG = nullptr;
}

void JukeboxScript::then(std::string what, std::function<bool()> when, std::function<void()> act) {
    script_.push_back({std::move(when), std::move(act), std::move(what)});
}

void JukeboxScript::click(int32_t i) {
    pf_.mouse_x = 16 * SEL_X[i] + 4;
    pf_.mouse_y = 16 * SEL_Y[i] + 4;
    pf_.buttons = 1;
    release_ = true;
}

void JukeboxScript::key(uint8_t c) { KEYQ_CHAR(c); }

void JukeboxScript::leave() {
    then("main screen, Escape", main_screen, [] { key(27); });
    then("leave question, yes", question, [] { key('y'); });
}

bool JukeboxScript::main_screen() { return SELNO == 44; }
bool JukeboxScript::question() { return SELNO == 2 && SEL_NAME[0] == "Yes"; }

bool JukeboxScript::sent(const std::string& command) const {
    return std::find(log.begin(), log.end(), command) != log.end();
}

void JukeboxScript::step() {
    if (release_) {
        pf_.buttons = 0;
        release_ = false;
    }
    if (!script_.empty() && script_.front().when()) {
        auto s = std::move(script_.front());
        script_.pop_front();
        s.act();
    }
}

int32_t JukeboxScript::run() {
    MCILOG = &log;
    WAVLOG = &sounds;
    int32_t code = -1;
    try {
        ENTRY();
    } catch (const ProgramEnd& e) {
        code = e.code;
    } catch (const HeadlessTimeout&) {
    }
    for (const auto& s : script_) left.push_back(s.what);
    return code;
}
