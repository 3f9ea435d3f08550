// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the keyboard's way into the program. A script of steps puts
// keys into the key queue (directly, or as SDL key and text events handled
// by the SDL platform), decodes them into key tokens, and reads them with
// GETUKEY through the frame tick on the headless platform. The queue is
// held to a model (first in, first out, the newest 48 kept), every token to
// the decoding table and the token vocabulary, the SDL layer to delivering
// only what the queue may hold, and typed text to arriving as the Windows
// ANSI characters it was made from.
#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "state/globals.h"
#include "fuzz/support.h"
#include "platform/keyqueue.h"
#include "platform/platform.h"
#include "platform/formats/psf.h"
#include "ui/ui.h"

namespace {

// The extended keys the queue takes: Ctrl+Break, the navigation keys and
// the function keys.
const uint8_t kExtended[] = {3,   33,  34,  35,  36,  37,  38,  39,  40,  45,  46,  112, 113, 114,
                             115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

struct Reader {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
};

std::deque<std::string> model;

void model_push(const std::string& e) {
    if (model.size() >= static_cast<size_t>(kKeyQueueSize)) model.pop_front();
    model.push_back(e);
}

// Every entry the queue holds, in order; the queue is empty afterwards.
std::vector<std::string> drain() {
    std::vector<std::string> out;
    for (std::string e = keyq::read(); !e.empty(); e = keyq::read()) out.push_back(e);
    return out;
}

void refill(const std::vector<std::string>& entries) {
    for (const auto& e : entries) {
        if (e.size() == 1)
            keyq::push_char(static_cast<uint8_t>(e[0]));
        else
            keyq::push_ext(static_cast<uint8_t>(e[0]), static_cast<uint8_t>(e[1]));
    }
}

bool is_listed_token(const std::string& t) {
    static const char* const listed[] = {"",    "*BS", "*TA", "*CR", "*ES", "*UP", "*DN", "*LF", "*RT",
                                         "*HO", "*PU", "*EN", "*PD", "*IN", "*DE", "MD",  ".1"};
    for (const char* l : listed)
        if (t == l) return true;
    return (t.size() == 2 && (t[0] == '^' || t[0] == '[')) || t.size() == 1;
}

// Stands for "any token that is none of the listed ones" (the token of an
// extended key without a record); no key gives this text.
const std::string kUnlisted("\0unlisted", 9);

// The token of one queue entry, by the decoding table.
std::string token_of(const std::string& e) {
    static const struct {
        const char* codes;
        const char* token;
    } table[] = {{"08", "*BS"}, {"09", "*TA"},  {"13", "*CR"}, {"27", "*ES"}, {"&H", "*UP"},
                 {"(P", "*DN"}, {"%K", "*LF"},  {"'M", "*RT"}, {"$G", "*HO"}, {"!I", "*PU"},
                 {"#O", "*EN"}, {"\"Q", "*PD"}, {"-R", "*IN"}, {".S", "*DE"}};
    if (e == "_" || e == "~") return "";
    const uint8_t first = static_cast<uint8_t>(e[0]);
    if (first < 32) {
        const char two[3] = {static_cast<char>('0' + first / 10), static_cast<char>('0' + first % 10), 0};
        for (const auto& r : table)
            if (std::strcmp(r.codes, two) == 0) return r.token;
        return std::string("^") + static_cast<char>(first + 64);
    }
    if (e.size() == 2) {
        for (const auto& r : table)
            if (e == r.codes) return r.token;
        return kUnlisted;
    }
    return e;
}

void check_token(const std::string& got, const std::string& want) {
    if (want == kUnlisted) {
        if (got.empty() || is_listed_token(got)) fuzz::fail("an unnamed key gave the listed token " + got);
    } else if (got != want) {
        fuzz::fail("token " + got + ", the table says " + want);
    }
}

Platform* sdl() {
    static Platform* p = [] {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        Platform* s = make_platform(false);
        int32_t w = 0, h = 0;
        s->screen_size(w, h);  // starts SDL's video and events
        return s;
    }();
    return p;
}

// Hands one SDL event to the SDL platform and returns the entries it queued.
std::vector<std::string> through_sdl(SDL_Event& e) {
    const std::vector<std::string> before = drain();
    if (SDL_PushEvent(&e) != 1) fuzz::fail(std::string("SDL refused the event: ") + SDL_GetError());
    while (sdl()->poll_event()) {
    }
    std::vector<std::string> got = drain();
    refill(before);
    refill(got);  // the newest 48 stay, as they would have
    for (const auto& g : got) model_push(g);
    return got;
}

void key_down(Reader& r) {
    const uint8_t b = r.byte(), m = r.byte();
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // characters, or keys without a character (their scan code with SDL's mask)
    e.key.keysym.sym = (b & 0x80) ? static_cast<SDL_Keycode>((b & 0x7F) | SDLK_SCANCODE_MASK) : b;
    e.key.keysym.mod = static_cast<Uint16>(((m & 1) ? KMOD_LCTRL : 0) | ((m & 2) ? KMOD_NUM : 0) |
                                           ((m & 4) ? KMOD_LALT : 0) | ((m & 8) ? KMOD_LSHIFT : 0));
    const std::vector<std::string> got = through_sdl(e);
    fuzz::check(got.size() <= 1, "one key press queued several keys");
    for (const auto& g : got) {
        const uint8_t c = static_cast<uint8_t>(g[0]);
        if (g.size() == 1) {
            fuzz::check(c >= 1 && c < 32, "a key press queued a printable character");
        } else {
            bool known = false;
            for (uint8_t v : kExtended) known = known || v == c;
            fuzz::check(known && g.size() == 2, "a key press queued an unknown extended key");
            fuzz::check(static_cast<uint8_t>(g[1]) == keyq::scancode_of(c), "an extended key with a wrong scan code");
        }
    }
    if (e.key.keysym.sym == SDLK_ESCAPE) fuzz::check(sdl()->escape_down(), "Escape pressed is not down");
}

void text_event(const std::string& utf8, std::vector<std::string>& got) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::memcpy(e.text.text, utf8.data(), utf8.size());
    e.text.text[utf8.size()] = '\0';
    for (const auto& g : through_sdl(e)) got.push_back(g);
}

// Typed text in any bytes (what an input method might send).
void raw_text(Reader& r) {
    const size_t n = r.byte() % SDL_TEXTINPUTEVENT_TEXT_SIZE;
    std::string t;
    for (size_t i = 0; i < n && !r.empty(); ++i) {
        const char c = static_cast<char>(r.byte());
        if (c) t += c;
    }
    std::vector<std::string> got;
    text_event(t, got);
    fuzz::check(got.size() <= t.size(), "more characters than bytes typed");
    for (const auto& g : got)
        fuzz::check(g.size() == 1 && static_cast<uint8_t>(g[0]) >= 32, "typed text queued a control key");
}

// Windows ANSI text typed as UTF-8, in events of whole characters.
void ansi_text(Reader& r) {
    const size_t n = r.byte() % 64;
    std::string ansi, want;
    for (size_t i = 0; i < n && !r.empty(); ++i) ansi += static_cast<char>(r.byte());
    for (char c : ansi)
        if (static_cast<uint8_t>(c) >= 32 && psf::ansi_to_unicode(static_cast<uint8_t>(c)) != 0) want += c;
    std::vector<std::string> got;
    std::string chunk;
    for (char c : ansi) {
        const std::string u = psf::ansi_to_utf8(std::string(1, c));
        if (c == 0) continue;  // a text event holds no byte 0
        if (chunk.size() + u.size() >= SDL_TEXTINPUTEVENT_TEXT_SIZE) {
            text_event(chunk, got);
            chunk.clear();
        }
        chunk += u;
    }
    if (!chunk.empty()) text_event(chunk, got);
    std::string typed;
    for (const auto& g : got) typed += g;
    fuzz::check(typed == want, "typed text arrived as other characters");
}

void decode() {
    const std::string want = model.empty() ? "" : token_of(model.front());
    if (!model.empty()) model.pop_front();
    ui::key_decode();
    check_token(K, want);
}

// GETUKEY through the frame tick, when a key that gives a token waits.
void read_key() {
    size_t skip = 0;
    while (skip < model.size() && token_of(model[skip]).empty()) ++skip;
    if (skip == model.size()) return;  // GETUKEY would wait for ever
    std::string want = token_of(model[skip]);
    model.erase(model.begin(), model.begin() + static_cast<long>(skip) + 1);
    if (want == "*") want = "MD";
    if (want == " " || want == "*CR") want = ".1";
    const int32_t end = fuzz::run_to_end(GETUKEY);
    if (want == "^Q") {
        fuzz::check(end == 0, "Ctrl+Q did not end the program");
        return;
    }
    fuzz::check(end == fuzz::kReturned, "GETUKEY ended the program");
    if (want != kUnlisted)
        for (char& c : want)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    check_token(K, want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sdl();
    fuzz::fresh_program();
    model.clear();
    Reader r{data, size};
    while (!r.empty()) {
        switch (r.byte() % 7) {
            case 0: {
                const uint8_t c = r.byte();
                keyq::push_char(c);
                if (c) model_push(std::string(1, static_cast<char>(c)));
                break;
            }
            case 1: {
                const uint8_t v = kExtended[r.byte() % sizeof kExtended];
                keyq::push_ext(v, keyq::scancode_of(v));
                model_push(std::string{static_cast<char>(v), static_cast<char>(keyq::scancode_of(v))});
                break;
            }
            case 2: decode(); break;
            case 3: key_down(r); break;
            case 4: raw_text(r); break;
            case 5: ansi_text(r); break;
            case 6: read_key(); break;
        }
        fuzz::check(keyq::count() == static_cast<int32_t>(model.size()), "the queue holds other keys than sent");
    }
    while (!model.empty()) decode();
    ui::key_decode();
    fuzz::check(K.empty(), "an empty queue gave a token");
    return 0;
}
