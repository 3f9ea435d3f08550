// SPDX-License-Identifier: GPL-2.0-or-later
// The Windows platform. The window is a popup with a one-pixel border and a
// system menu but no caption, centred on the screen; the program's 32-bit
// surface reaches it unchanged as a top-down DIB, so every pixel is the one
// the program drew. Keys arrive with their own virtual-key and scan codes,
// which are the codes of the key queue.
#include "platform/platform.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/boxes/credits_box.h"
#include "platform/keyqueue.h"
#include "platform/process.h"
#include "platform/formats/psf.h"
#include "platform/scale.h"
#include "platform/boxes/terminal.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_song_device.h"

namespace {

constexpr wchar_t kWindowClass[] = L"DravelinJukebox";
constexpr wchar_t kBoxClass[] = L"DravelinJukeboxBox";
constexpr wchar_t kTitle[] = L"Dravelin Jukebox";
constexpr UINT_PTR kTimerId = 1;
// Where the pointer is said to be when it cannot be read: beyond the top
// left corner, so that no item is under it.
constexpr int32_t kOutside = -16;

HINSTANCE instance() { return GetModuleHandleW(nullptr); }

// A 32 by 32 icon of 0xAARRGGBB pixels.
HICON icon_of(const std::vector<uint32_t>& px) {
    if (px.size() != 32 * 32) return nullptr;
    BITMAPV5HEADER h{};
    h.bV5Size = sizeof h;
    h.bV5Width = 32;
    h.bV5Height = -32;
    h.bV5Planes = 1;
    h.bV5BitCount = 32;
    h.bV5Compression = BI_BITFIELDS;
    h.bV5RedMask = 0x00FF0000;
    h.bV5GreenMask = 0x0000FF00;
    h.bV5BlueMask = 0x000000FF;
    h.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP colour = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (!colour) return nullptr;
    std::memcpy(bits, px.data(), px.size() * 4);
    static const BYTE opaque[32 * 4] = {};  // the alpha channel decides; the mask shows it all
    HBITMAP mask = CreateBitmap(32, 32, 1, 1, opaque);
    ICONINFO ii{};
    ii.fIcon = TRUE;
    ii.hbmMask = mask;
    ii.hbmColor = colour;
    HICON icon = CreateIconIndirect(&ii);
    DeleteObject(colour);
    DeleteObject(mask);
    return icon;
}

// Shows a w by h block of 0x00RRGGBB pixels at (x, y) of a drawing context,
// each pixel as a k by k square. The pixels' layout is the DIB's own:
// 32 bits, blue in the lowest byte, rows from the top.
void show_pixels(HDC dc, const uint32_t* px, int32_t w, int32_t h, int32_t x, int32_t y, int32_t k) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    if (k == 1)
        SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(w), static_cast<DWORD>(h), 0, 0, 0, static_cast<UINT>(h), px,
                          &bi, DIB_RGB_COLORS);
    else
        StretchDIBits(dc, x, y, w * k, h * k, 0, 0, w, h, px, &bi, DIB_RGB_COLORS, SRCCOPY);
}

// Writes a Windows ANSI text to the console as it stands, or as UTF-8 where
// the output goes to a file or a pipe, its lines ended with CR LF as the C
// library ends those of standard error.
void write_out(const std::string& ansi) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE) return;
    DWORD mode = 0, done = 0;
    if (GetConsoleMode(out, &mode)) {
        const std::wstring w = win32::wide_of_ansi(ansi);
        WriteConsoleW(out, w.data(), static_cast<DWORD>(w.size()), &done, nullptr);
    } else {
        std::string u;
        for (const char c : psf::ansi_to_utf8(ansi)) {
            if (c == '\n') u += '\r';
            u += c;
        }
        WriteFile(out, u.data(), static_cast<DWORD>(u.size()), &done, nullptr);
    }
}

class Win32Platform;
Win32Platform* g_self = nullptr;

class Win32Platform : public Platform {
public:
    explicit Win32Platform(bool text_window) : text_window_(text_window) {}

    // The program file as the system names it, with backslashes: the
    // messages that name it show it as Windows users know it.
    std::string module_file_name() override {
        const std::string& file = platform::program_file();
        return file.empty() ? std::string("dravelin.exe") : file;
    }

    char path_separator() const override { return '\\'; }

    void screen_size(int32_t& w, int32_t& h) override {
        w = GetSystemMetrics(SM_CXSCREEN);
        h = GetSystemMetrics(SM_CYSCREEN);
        if (w <= 0 || h <= 0) {
            w = 640;
            h = 480;
        }
    }

    bool open_window(int32_t x, int32_t y, int32_t w, int32_t h) override {
        if (window_) return true;
        if (!register_class()) return false;
        // On a large screen the picture is shown k times as large (the rule
        // of every platform), around the same centre; the border stays one
        // pixel wide.
        int32_t sw = 0, sh = 0;
        screen_size(sw, sh);
        scale_ = platform::window_scale(sw, sh, w, h);
        const int32_t ow = (w - 2) * scale_ + 2, oh = (h - 2) * scale_ + 2;
        const int32_t wx = x + w / 2 - ow / 2, wy = y + h / 2 - oh / 2;
        window_ = CreateWindowExW(0, kWindowClass, kTitle, WS_POPUP | WS_BORDER | WS_SYSMENU | WS_MINIMIZEBOX, wx, wy,
                                  ow, oh, nullptr, nullptr, instance(), nullptr);
        if (!window_) return false;
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
        UpdateWindow(window_);
        return true;
    }

    void close_window() override {
        if (!window_) return;
        KillTimer(window_, kTimerId);
        DestroyWindow(window_);
        window_ = nullptr;
    }

    void minimise() override {
        if (window_) ShowWindow(window_, SW_MINIMIZE);
    }

    bool minimised() override { return window_ && IsIconic(window_); }

    void start_timer(int32_t ms) override {
        if (window_) SetTimer(window_, kTimerId, static_cast<UINT>(ms), nullptr);
    }

    void wait_event() override {
        if (take_message()) return;
        // the timer brings a message at least every 50 ms; the time-out only
        // guards against a timer that could not be started
        MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        take_message();
    }

    bool poll_event() override { return take_message(); }

    bool poll_event_for(int32_t ms) override {
        if (take_message()) return true;
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(ms > 1 ? ms : 1), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        return take_message();
    }

    int32_t clock_ms() override { return static_cast<int32_t>(GetTickCount()); }

    bool escape_down() override { return (GetKeyState(VK_ESCAPE) & 0x8000) != 0; }

    void mouse(int32_t& x, int32_t& y, int32_t& buttons) override {
        POINT p{};
        if (GetCursorPos(&p) && (!window_ || ScreenToClient(window_, &p))) {
            x = platform::to_picture(p.x, scale_);
            y = platform::to_picture(p.y, scale_);
        } else {
            x = y = kOutside;
        }
        // the physical buttons, whichever window they were pressed in
        int left = VK_LBUTTON, right = VK_RBUTTON;
        if (GetSystemMetrics(SM_SWAPBUTTON)) std::swap(left, right);
        buttons = ((GetAsyncKeyState(left) & 0x8000) ? 1 : 0) | ((GetAsyncKeyState(right) & 0x8000) ? 2 : 0) |
                  ((GetAsyncKeyState(VK_MBUTTON) & 0x8000) ? 4 : 0);
        // a click that began and ended between two reads still counts
        buttons |= pressed_since_read_;
        pressed_since_read_ = 0;
    }

    void set_mouse(int32_t x, int32_t y) override {
        if (!window_) return;
        POINT p{x * scale_, y * scale_};
        if (ClientToScreen(window_, &p)) SetCursorPos(p.x, p.y);
    }

    void set_cursor(Cursor c) override {
        HCURSOR next = nullptr;
        switch (c) {
            case Cursor::Invisible: {
                // 32 by 32, hot spot (0, 0): the AND mask keeps the screen,
                // the XOR mask changes nothing
                if (!invisible_) {
                    BYTE and_mask[128], xor_mask[128];
                    std::memset(and_mask, 0xFF, sizeof and_mask);
                    std::memset(xor_mask, 0x00, sizeof xor_mask);
                    invisible_ = CreateCursor(instance(), 0, 0, 32, 32, and_mask, xor_mask);
                }
                next = invisible_;
                break;
            }
            case Cursor::Arrow: next = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)); break;
            case Cursor::Hourglass: next = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_WAIT)); break;
        }
        if (!next) return;
        cursor_ = next;
        SetCursor(cursor_);
        if (c != Cursor::Invisible && invisible_ && cursor_ != invisible_) {
            DestroyCursor(invisible_);
            invisible_ = nullptr;
        }
    }

    void present(const uint32_t* px, int32_t w, int32_t h, int32_t top, int32_t bottom) override {
        if (!window_) return;
        // A frame identical to the one the window shows changes nothing on
        // the screen; only the rows written since the last frame can differ.
        const size_t n = static_cast<size_t>(w) * h;
        if (shown_.size() == n && shown_w_ == w) {
            if (top > bottom) return;
            const int32_t from_row = std::max(top, 0), to_row = std::min(bottom, h - 1);
            if (from_row > to_row) return;
            const size_t from = static_cast<size_t>(from_row) * w, to = static_cast<size_t>(to_row + 1) * w;
            if (std::equal(px + from, px + to, shown_.begin() + static_cast<long>(from))) return;
            std::copy(px + from, px + to, shown_.begin() + static_cast<long>(from));
        } else {
            shown_.assign(px, px + n);
            shown_w_ = w;
            shown_h_ = h;
        }
        HDC dc = GetDC(window_);
        if (!dc) return;
        show_pixels(dc, shown_.data(), shown_w_, shown_h_, 0, 0, scale_);
        ReleaseDC(window_, dc);
        GdiFlush();
    }

    void message_box(const std::string& text, const std::string& caption) override {
        // also on the console, where there is one
        std::string t = text;
        for (char& c : t)
            if (c == '\r') c = '\n';
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), t.c_str());
        std::fflush(stderr);
        if (text_window_ && !window_) return;  // the console is the text window
        // the system's own box: always there on a Windows desktop, in the
        // desktop's language and colours, read out by its screen readers
        std::string crlf;
        for (size_t i = 0; i < text.size(); ++i) {
            crlf += text[i];
            if (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n')) crlf += '\n';
        }
        MessageBoxW(window_, win32::wide_of_ansi(crlf).c_str(), win32::wide_of_ansi(caption).c_str(),
                    MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_SETFOREGROUND);
        flush_input();
        repaint();
    }

    int32_t credits_box(const std::string& text, const std::string& buttons) override {
        if (text_window_) return terminal::credits(text, buttons);
        const PsfFont& font = psf::builtin_font();
        box_ = credits::layout(text, buttons, font.width, font.height);
        const int32_t a = run_box();
        flush_input();
        repaint();
        return a;
    }

    void text_line(const std::string& line) override {
        std::string l = line;
        for (char& c : l)
            if (c == '\r') c = '\n';
        write_out(l + "\n");
    }

    void text_wait_key() override {
        HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
        if (!in || in == INVALID_HANDLE_VALUE) return;
        DWORD mode = 0;
        const bool console = GetConsoleMode(in, &mode) != 0;
        if (console) write_out("(press Enter)");
        // one line; the end of the input (or none at all) ends the wait
        char c = 0;
        DWORD got = 0;
        while (ReadFile(in, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
        }
    }

    void shell_open(const std::string& address) override {
        const auto r = reinterpret_cast<INT_PTR>(
            ShellExecuteW(nullptr, L"open", win32::wide_of_ansi(address).c_str(), nullptr, nullptr, SW_SHOW));
        if (r <= 32) {
            const std::string msg = "The web page " + address + " cannot be opened.";
            std::fprintf(stderr, "dravelin: %s\n", msg.c_str());
            MessageBoxW(nullptr, win32::wide_of_ansi(msg).c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
        }
    }

    int32_t run_command(const std::string& command) override {
        // The command interpreter runs hidden (process_win32.cpp); the
        // window goes on handling its events while the command runs.
        return process::run_shell(command, platform::program_folder(), [this] {
            while (take_message()) {
            }
        });
    }

    platform::SongDevice& songs() override { return songs_; }

    [[noreturn]] void end_program(int32_t code) override {
        // A console program started by a double click has a console of its
        // own, which closes with it: after a failure it stays until a key,
        // so that the report can be read.
        if (text_window_ && code != 0 && owns_console()) {
            std::fflush(stderr);
            text_wait_key();
        }
        songs_.stop();
        release();
        std::fflush(stdout);
        std::fflush(stderr);
        std::exit(code);  // the handlers the program left run first (its private folder goes)
    }

    // Windows sends no termination signals; the end of the session comes as
    // a message, met as a termination (SIGTERM) is elsewhere.
    int32_t pending_signal() override { return 0; }

    [[noreturn]] void end_by_signal(int32_t sig) override { Win32Platform::end_program(sig == 0 ? 1 : 128 + sig); }

    LRESULT window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        switch (msg) {
            case WM_CLOSE: return 0;  // answered, never closed
            case WM_QUERYENDSESSION: return TRUE;
            case WM_ENDSESSION:
                if (wp) {
                    platform::forced_end(kSessionEnd);
                }
                return 0;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                if (!shown_.empty()) show_pixels(dc, shown_.data(), shown_w_, shown_h_, 0, 0, scale_);
                EndPaint(hwnd, &ps);
                return 0;
            }
            case WM_ERASEBKGND: return 1;  // the frame covers all of it
            case WM_SETCURSOR:
                if (LOWORD(lp) == HTCLIENT && cursor_) {
                    SetCursor(cursor_);
                    return TRUE;
                }
                break;
            case WM_TIMER: return 0;
            case WM_CHAR: {
                const auto unit = static_cast<wchar_t>(wp);
                // a pair of UTF-16 units is outside the ANSI code page
                if (unit >= 0xD800 && unit <= 0xDFFF) return 0;
                if (unit == 3 && break_down_) return 0;  // Ctrl+Break is queued as its key
                const uint8_t c = psf::unicode_to_ansi(unit);
                if (c != 0) keyq::push_char(c);
                return 0;
            }
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: {
                const auto v = static_cast<uint32_t>(wp);
                break_down_ = v == VK_CANCEL;
                // keys with Alt are the system's (Alt+F4 asks to close, Alt+Space
                // opens the system menu); F10 alone comes this way too
                const bool alt = (lp & (1 << 29)) != 0;
                if (extended_key(v) && !alt) {
                    uint8_t scan = static_cast<uint8_t>((lp >> 16) & 0xFF);
                    if (scan == 0) scan = keyq::scancode_of(static_cast<uint8_t>(v));  // made up by a program
                    keyq::push_ext(static_cast<uint8_t>(v), scan);
                    // F10 would otherwise open the system menu
                    if (msg == WM_SYSKEYDOWN && v == VK_F10) return 0;
                }
                break;
            }
            case WM_LBUTTONDOWN: pressed_since_read_ |= 1; break;
            case WM_RBUTTONDOWN: pressed_since_read_ |= 2; break;
            case WM_MBUTTONDOWN: pressed_since_read_ |= 4; break;
            default: break;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

    LRESULT box_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        const auto x = static_cast<int32_t>(static_cast<short>(LOWORD(lp)));
        const auto y = static_cast<int32_t>(static_cast<short>(HIWORD(lp)));
        switch (msg) {
            case WM_CLOSE: box_answer_ = 0; return 0;
            case WM_PAINT: {
                PAINTSTRUCT ps;
                HDC dc = BeginPaint(hwnd, &ps);
                show_pixels(dc, box_px_.data(), box_.w, box_.h, 0, 0, 1);
                EndPaint(hwnd, &ps);
                return 0;
            }
            case WM_ERASEBKGND: return 1;
            case WM_NCHITTEST: {
                POINT p{x, y};
                ScreenToClient(hwnd, &p);
                if (credits::drag_area(box_, p.x, p.y)) return HTCAPTION;  // the caption drags the box
                return HTCLIENT;
            }
            case WM_ACTIVATE:
                box_.active = LOWORD(wp) != WA_INACTIVE;
                if (!box_.active) box_.space = kCreditsNothing;
                box_redraw(hwnd);
                return 0;
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN: {
                const CreditsKey k = box_key(static_cast<uint32_t>(wp), msg == WM_SYSKEYDOWN);
                if (k == CreditsKey::Other && msg == WM_SYSKEYDOWN) break;
                box_answer_ = credits::key_down(box_, k);
                box_redraw(hwnd);
                return 0;
            }
            case WM_KEYUP:
            case WM_SYSKEYUP:
                box_answer_ = credits::key_up(box_, box_key(static_cast<uint32_t>(wp), msg == WM_SYSKEYUP));
                box_redraw(hwnd);
                return 0;
            case WM_LBUTTONDOWN:
                box_answer_ = credits::mouse_down(box_, x, y);
                box_redraw(hwnd);
                return 0;
            case WM_LBUTTONUP:
                box_answer_ = credits::mouse_up(box_, x, y);
                box_redraw(hwnd);
                return 0;
            case WM_MOUSEMOVE:
                if (credits::mouse_move(box_, x, y)) box_redraw(hwnd);
                return 0;
            case WM_SETCURSOR: SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW))); return TRUE;
            default: break;
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }

private:
    static LRESULT CALLBACK main_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        return g_self ? g_self->window_proc(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
    }
    static LRESULT CALLBACK modal_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
        return g_self ? g_self->box_proc(hwnd, msg, wp, lp) : DefWindowProcW(hwnd, msg, wp, lp);
    }

    bool register_class() {
        if (main_class_) return true;
        WNDCLASSW wc{};
        wc.lpfnWndProc = main_proc;
        wc.hInstance = instance();
        // the program file's icon, resource 1 (the system's own without it)
        wc.hIcon = LoadIconW(instance(), MAKEINTRESOURCEW(1));
        wc.lpszClassName = kWindowClass;
        // no class pointer: the window sets the shape the program chose
        main_class_ = RegisterClassW(&wc) != 0;
        return main_class_;
    }

    bool register_box_class() {
        if (box_class_) return true;
        WNDCLASSW wc{};
        wc.lpfnWndProc = modal_proc;
        wc.hInstance = instance();
        wc.lpszClassName = kBoxClass;
        box_class_ = RegisterClassW(&wc) != 0;
        return box_class_;
    }

    static bool extended_key(uint32_t v) {
        return v == VK_CANCEL || (v >= VK_PRIOR && v <= VK_DOWN) || v == VK_INSERT || v == VK_DELETE ||
               (v >= VK_F1 && v <= VK_F16);
    }

    static CreditsKey box_key(uint32_t v, bool alt) {
        switch (v) {
            case VK_RETURN: return CreditsKey::Enter;
            case VK_ESCAPE: return CreditsKey::Escape;
            case VK_TAB: return (GetKeyState(VK_SHIFT) & 0x8000) ? CreditsKey::BackTab : CreditsKey::Tab;
            case VK_LEFT: return CreditsKey::Left;
            case VK_RIGHT: return CreditsKey::Right;
            case VK_UP: return CreditsKey::Up;
            case VK_DOWN: return CreditsKey::Down;
            case VK_SPACE: return CreditsKey::Space;
            case VK_F4: return alt ? CreditsKey::Close : CreditsKey::Other;
            default: return CreditsKey::Other;
        }
    }

    void box_redraw(HWND hwnd) {
        if (box_answer_ != kCreditsGoOn) return;
        credits::draw(box_, psf::builtin_font(), box_px_);
        HDC dc = GetDC(hwnd);
        if (!dc) return;
        show_pixels(dc, box_px_.data(), box_.w, box_.h, 0, 0, 1);
        ReleaseDC(hwnd, dc);
    }

    // The box: a window of its own, centred and on top, drawn by the
    // program; its messages are handled here until it is answered. Keys
    // reach the box alone, so Escape answers 0 by itself.
    int32_t run_box() {
        if (!register_box_class()) return 0;
        int32_t sw = 0, sh = 0;
        screen_size(sw, sh);
        HWND box = CreateWindowExW(WS_EX_TOPMOST | WS_EX_APPWINDOW, kBoxClass, win32::wide_of_ansi(box_.title).c_str(),
                                   WS_POPUP, (sw - box_.w) / 2, (sh - box_.h) / 2, box_.w, box_.h, window_, nullptr,
                                   instance(), nullptr);
        if (!box) {
            std::fprintf(stderr, "dravelin: the box cannot be shown\n");
            return 0;
        }
        // the frame is drawn by the program; the icon shows in the task bar
        if (HICON icon = make_question_icon()) {
            SendMessageW(box, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
            SendMessageW(box, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
        }
        box_answer_ = kCreditsGoOn;
        credits::draw(box_, psf::builtin_font(), box_px_);
        const bool owner_enabled = window_ && IsWindowEnabled(window_);
        if (owner_enabled) EnableWindow(window_, FALSE);  // modal
        ShowWindow(box, SW_SHOW);
        SetForegroundWindow(box);
        SetFocus(box);
        UpdateWindow(box);
        MSG m;
        while (box_answer_ == kCreditsGoOn) {
            const BOOL r = GetMessageW(&m, nullptr, 0, 0);
            if (r <= 0) {
                if (r == 0) PostQuitMessage(static_cast<int>(m.wParam));
                box_answer_ = 0;
                break;
            }
            // keys typed anywhere in the program go to the box
            if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) m.hwnd = box;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        if (owner_enabled) EnableWindow(window_, TRUE);
        DestroyWindow(box);
        if (window_) SetForegroundWindow(window_);
        return box_answer_ > 0 ? box_answer_ : 0;
    }

    HICON make_question_icon() {
        if (!box_icon_) box_icon_ = icon_of(credits::icon(psf::builtin_font(), 32));
        return box_icon_;
    }

    // Is the console this program's alone (made for it when it started, not
    // the one of the command interpreter that started it)?
    static bool owns_console() {
        DWORD ids[2];
        return GetConsoleProcessList(ids, 2) == 1;
    }

    // One waiting message, translated and dispatched; false when none.
    bool take_message() {
        MSG m;
        if (!PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) return false;
        if (m.message == WM_QUIT) return true;  // nothing posts one; it ends nothing
        TranslateMessage(&m);
        DispatchMessageW(&m);
        return true;
    }

    // Drops the keys and presses that a box left behind, so none of them
    // reaches the program after it.
    void flush_input() {
        MSG m;
        while (PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        while (PeekMessageW(&m, nullptr, WM_LBUTTONDOWN, WM_MBUTTONDBLCLK, PM_REMOVE)) {
        }
        pressed_since_read_ = 0;
    }

    void repaint() {
        if (window_) InvalidateRect(window_, nullptr, FALSE);
    }

    void release() {
        close_window();
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
        if (invisible_) DestroyCursor(invisible_);
        invisible_ = nullptr;
        cursor_ = nullptr;
        if (box_icon_) DestroyIcon(box_icon_);
        box_icon_ = nullptr;
    }

    static constexpr int32_t kSessionEnd = 15;  // the number of SIGTERM

    const bool text_window_;  // the console is the text window
    win32::SongDevice songs_;
    HWND window_ = nullptr;
    bool main_class_ = false, box_class_ = false;
    HICON box_icon_ = nullptr;
    HCURSOR cursor_ = nullptr, invisible_ = nullptr;
    int32_t scale_ = 1;
    std::vector<uint32_t> shown_;  // the frame the window shows
    int32_t shown_w_ = 0, shown_h_ = 0;
    int32_t pressed_since_read_ = 0;
    bool break_down_ = false;  // the last key down was Ctrl+Break
    CreditsBox box_;
    std::vector<uint32_t> box_px_;
    int32_t box_answer_ = kCreditsGoOn;
};

}  // namespace

Platform* make_platform(bool text_window) {
    static Win32Platform platform(text_window);
    g_self = &platform;
    return &platform;
}
