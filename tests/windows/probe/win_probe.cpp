// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows test program: drives the Windows platform under Wine (or on
// Windows) and writes what it sees to a log, one fact a line, for
// tests/windows/wine_platform.sh to check.
//   win_probe frame LOG      the window with the test frame; keys and the
//                            pointer are logged until Ctrl+Q
//   win_probe credits LOG    the credits box; its answer is logged
//   win_probe message LOG    a message box, until it is closed
//   win_probe mci LOG SONG   the song device's replies for a song file
//   win_probe nommsystem LOG the same commands without a multimedia system
//   win_probe command LOG    commands through the command interpreter
//   win_probe sequencer LOG SONG LIBRARY
//                            the song device over LIBRARY, a multimedia
//                            library whose sequencer never moves: its replies
//                            with no song open, then with SONG open and played
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pattern.h"
#include "platform/keyqueue.h"
#include "platform/platform.h"
#include "platform/song_device.h"
#include "platform/surface.h"
#include "platform/win32/win32_media.h"

namespace {

std::FILE* g_log = nullptr;

void log_line(const std::string& s) {
    std::fprintf(g_log, "%s\n", s.c_str());
    std::fflush(g_log);
}

std::string hex_of(const std::string& entry) {
    std::string out;
    char buf[8];
    for (const char c : entry) {
        std::snprintf(buf, sizeof buf, "%s%02X", out.empty() ? "" : " ", static_cast<unsigned char>(c));
        out += buf;
    }
    return out;
}

// The program file's icon resource 1: its size and colour depth.
std::string icon_resource() {
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
    if (!icon) return "none";
    ICONINFO ii{};
    std::string out = "unreadable";
    if (GetIconInfo(icon, &ii)) {
        BITMAP bm{};
        if (ii.hbmColor && GetObjectW(ii.hbmColor, sizeof bm, &bm))
            out = std::to_string(bm.bmWidth) + "x" + std::to_string(bm.bmHeight);
        if (ii.hbmColor) DeleteObject(ii.hbmColor);
        if (ii.hbmMask) DeleteObject(ii.hbmMask);
    }
    return out;
}

int frame() {
    Platform& pf = platform::current();
    int32_t sw = 0, sh = 0;
    pf.screen_size(sw, sh);
    log_line("screen " + std::to_string(sw) + " " + std::to_string(sh));
    log_line("module " + pf.module_file_name());
    log_line("icon " + icon_resource());
    if (!pf.open_window(sw / 2 - 320, sh / 2 - 240, 640, 480)) {
        log_line("no window");
        return 1;
    }
    pf.start_timer(50);
    pf.set_cursor(Cursor::Invisible);
    const int32_t s = gfx::create_surface(kFrameW, kFrameH);
    gfx::select_surface(s);
    draw_test_frame();
    SURFACE* surf = gfx::current();
    int32_t top = 0, bottom = 0;
    gfx::take_changed_rows(surf, top, bottom);
    pf.present(surf->px.data(), surf->w, surf->h, top, bottom);
    pf.set_mouse(200, 100);
    // the window shows the frame once its first events are handled
    for (int i = 0; i < 20; ++i) pf.poll_event_for(10);
    int32_t mx = 0, my = 0, mb = 0;
    pf.mouse(mx, my, mb);
    log_line("placed " + std::to_string(mx) + " " + std::to_string(my));
    log_line("ready");
    int32_t lx = mx, ly = my, lb = mb;
    const int32_t start = pf.clock_ms();
    for (;;) {
        pf.wait_event();
        for (std::string e = keyq::read(); !e.empty(); e = keyq::read()) {
            log_line("key " + hex_of(e));
            if (e == "\x11") {  // Ctrl+Q
                log_line("escape " + std::to_string(pf.escape_down() ? 1 : 0));
                log_line("minimised " + std::to_string(pf.minimised() ? 1 : 0));
                pf.minimise();
                log_line("minimised " + std::to_string(pf.minimised() ? 1 : 0));
                log_line("end");
                pf.end_program(0);
            }
            if (e == "\x1B") log_line("escape " + std::to_string(pf.escape_down() ? 1 : 0));
        }
        pf.mouse(mx, my, mb);
        if (mx != lx || my != ly || mb != lb) {
            log_line("mouse " + std::to_string(mx) + " " + std::to_string(my) + " " + std::to_string(mb));
            lx = mx;
            ly = my;
            lb = mb;
        }
        if (pf.clock_ms() - start > 60000) {
            log_line("timeout");
            pf.end_program(3);
        }
    }
}

int message() {
    log_line("ready");
    platform::current().message_box("The playlist cannot be read.\rError 062", "ERROR");
    log_line("closed");
    return 0;
}

int credits() {
    log_line("ready");
    const int32_t a = platform::current().credits_box(kProbeCreditsText, kProbeCreditsButtons);
    log_line("answer " + std::to_string(a));
    return 0;
}

void commands(const std::string& song) {
    for (const std::string& c :
         {"open " + song + " alias mid", std::string("status mid length"), std::string("play mid"),
          std::string("status mid position"), std::string("status mid length"), std::string("close mid"),
          std::string("status mid position"), std::string("close wav"), std::string("open nosuch.mid alias mid")})
        log_line("mci " + c + " => [" + win32::mci_send(c) + "]");
    win32::play_sound("nosuch.wav");
    log_line("sound done");
}

int sequencer(const std::string& song, const std::string& library) {
    win32::set_multimedia_library(library);
    platform::SongDevice& songs = platform::current().songs();
    songs.start();
    const auto send = [&songs](const std::string& c) { log_line("song " + c + " => [" + songs.send(c) + "]"); };
    // idle frames: each asks where the song stands, its length, and again
    for (int frame = 0; frame < 3; ++frame) {
        send("status mid position");
        send("status mid length");
        send("status mid position");
    }
    log_line("idle done");
    send("open " + song + " alias mid");
    send("play mid");
    send("status mid position");
    // past the second a sequencer may take to move
    Sleep(1500);
    send("status mid position");
    send("status mid position");
    send("status mid length");
    send("close mid");
    send("status mid position");
    songs.stop();
    return 0;
}

int command() {
    Platform& pf = platform::current();
    log_line("exit " + std::to_string(pf.run_command("exit 7")));
    log_line("exit " + std::to_string(pf.run_command("echo made> made.txt")));
    std::FILE* f = std::fopen("made.txt", "rb");
    char buf[32] = {0};
    if (f) {
        std::fgets(buf, sizeof buf, f);
        std::fclose(f);
    }
    std::string got = buf;
    while (!got.empty() && (got.back() == '\n' || got.back() == '\r' || got.back() == ' ')) got.pop_back();
    log_line("file [" + got + "]");
    return 0;
}

}  // namespace

// The program's forced end, which this test program has none of: the
// platform ends at once.
void platform::forced_end(int32_t sig) {
    platform::current().end_by_signal(sig);
    std::abort();  // not reached: end_by_signal never returns
}

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: win_probe frame|credits|message|mci|nommsystem|command|sequencer LOG [SONG [LIBRARY]]\n");
        return 2;
    }
    g_log = std::fopen(argv[2], "wb");  // lines end in a line feed alone
    if (!g_log) return 2;
    platform::set_current(make_platform(false));
    const std::string what = argv[1];
    if (what == "frame") return frame();
    if (what == "credits") return credits();
    if (what == "message") return message();
    if (what == "mci" && argc == 4) {
        log_line(std::string("multimedia ") + (win32::multimedia_present() ? "1" : "0"));
        commands(argv[3]);
        return 0;
    }
    if (what == "nommsystem") {
        win32::set_multimedia_library("nosuch-winmm.dll");
        log_line(std::string("multimedia ") + (win32::multimedia_present() ? "1" : "0"));
        commands("song.mid");
        return 0;
    }
    if (what == "command") return command();
    if (what == "sequencer" && argc == 5) return sequencer(argv[3], argv[4]);
    return 2;
}
