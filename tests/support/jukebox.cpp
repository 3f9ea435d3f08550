// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/jukebox.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/core.h"
#include "state/globals.h"
#include "platform/headless/headless.h"
#include "platform/files_system.h"
#include "platform/keyqueue.h"
#include "store/store.h"
#include "store/zipfile.h"
#include "text/text.h"
#include "../../tools/midi_write.h"

#ifndef DRAVELIN_BUILD_DIR
#define DRAVELIN_BUILD_DIR "build"
#endif

namespace {

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

}  // namespace

std::string tiny_song(int32_t notes, int32_t ms) {
    // 480 ticks a quarter at 120 beats a minute: a tick is 1/960 s
    const uint32_t ticks = static_cast<uint32_t>(ms) * 960 / 1000;
    midi::File f;
    f.format = 1;
    f.division = 480;
    f.tracks.resize(2);
    f.tracks[0].events.push_back(midi::tempo(0, 120));
    midi::Track& t = f.tracks[1];
    t.events.push_back(midi::program(0, 0, 0));  // piano
    for (int32_t i = 0; i < notes; ++i) {
        const int key = 60 + (i * 4) % 12;
        t.events.push_back(midi::note_on(ticks * i, 0, key, 100));
        t.events.push_back(midi::note_off(ticks * (i + 1), 0, key));
    }
    midi::sort_track(t);
    const std::vector<uint8_t> bytes = midi::write(f);
    return std::string(bytes.begin(), bytes.end());
}

bool make_zip(const std::string& zipname, const std::string& member, const std::string& bytes) {
    std::string zip;
    if (!zipfile::make_archive(member, bytes, zip)) return false;
    std::ofstream f(zipname, std::ios::binary | std::ios::trunc);
    f.write(zip.data(), static_cast<std::streamsize>(zip.size()));
    f.close();
    return static_cast<bool>(f);
}

std::string build_asset(const std::string& name) { return std::string(DRAVELIN_BUILD_DIR) + "/assets/" + name; }

std::string make_test_jukebox(int32_t song_ms, int32_t first_song_ms) {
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
        const std::string bytes = slurp(build_asset(a[0]));
        if (bytes.empty() || !make_zip(a[1], text::ucase(a[0]), bytes)) return "";
        list += std::string(a[0]) + ",";
    }
    for (int32_t n = 1; n <= 35; ++n) {
        if (!make_zip(text::str(n) + ".mdz", text::str(n) + ".MID",
                      tiny_song(2 + n % 3, n == 1 && first_song_ms > 0 ? first_song_ms : song_ms)))
            return "";
        list += text::str(n) + ".mid,";
    }
    const std::string old_name = PROGNAME, old_ext = core::prog_ext;
    PROGNAME = "jukebox";
    core::prog_ext = ".exe";
    SAVEINTERNAL(list);
    PROGNAME = old_name;
    core::prog_ext = old_ext;
    // leave only the program file
    std::error_code ec;
    for (const auto& a : assets) std::filesystem::remove(a[1], ec);
    for (int32_t n = 1; n <= 35; ++n) std::filesystem::remove(text::str(n) + ".mdz", ec);
    const std::string here = files::current_folder();
    return here.empty() ? "" : here + "/jukebox.exe";
}

JukeboxScript::JukeboxScript(HeadlessPlatform& pf) : log(pf.song_twin.commands), sounds(pf.song_twin.sounds), pf_(pf) {
    pf_.on_present = [this] { step(); };
}

JukeboxScript::~JukeboxScript() { pf_.on_present = nullptr; }

void JukeboxScript::then(std::string what, std::function<bool()> when, std::function<void()> act) {
    script_.push_back({std::move(when), std::move(act), std::move(what)});
}

void JukeboxScript::click(int32_t i) {
    pf_.mouse_x = 16 * SEL_X[i] + 4;
    pf_.mouse_y = 16 * SEL_Y[i] + 4;
    pf_.buttons = 1;
    release_ = true;
}

void JukeboxScript::key(uint8_t c) { keyq::push_char(c); }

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
    int32_t code = -1;
    try {
        core::entry();
    } catch (const ProgramEnd& e) {
        code = e.code;
    } catch (const HeadlessTimeout&) {
    }
    for (const auto& s : script_) left.push_back(s.what);
    return code;
}
