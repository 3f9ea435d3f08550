// The credits box under SDL: a small window of the program's own, because
// the system message box cannot tell Escape apart from a button.
#include "platform/credits_sdl.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

#include "platform/credits_box.h"
#include "platform/psf.h"

namespace {

const char* const kFontPath = "/usr/share/consolefonts/Lat15-VGA16.psf.gz";


// Without the console font: the system message box, which at least reads
// well. Enter presses the first button; only the close request gives 0.
int32_t plain_box(const std::string& text, const std::string& buttons) {
    std::string body;
    const std::vector<std::string> lines = CREDITS_LINES(text);
    for (size_t i = 0; i < lines.size(); ++i) body += (i ? "\n" : "") + ANSI_TO_UTF8(lines[i]);
    std::vector<std::string> labels;
    for (const auto& label : CREDITS_SPLIT(buttons)) labels.push_back(ANSI_TO_UTF8(label));
    std::vector<SDL_MessageBoxButtonData> bd;
    for (size_t i = 0; i < labels.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        b.flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        b.buttonid = static_cast<int>(i + 1);
        b.text = labels[i].c_str();
        bd.push_back(b);
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION | SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    data.title = "Dravelin Jukebox";
    data.message = body.c_str();
    data.numbuttons = static_cast<int>(bd.size());
    data.buttons = bd.data();
    int id = -1;
    if (SDL_ShowMessageBox(&data, &id) != 0) {
        std::fprintf(stderr, "dravelin: the credits box cannot be shown: %s\n", SDL_GetError());
        return 0;
    }
    return id > 0 ? id : 0;
}

SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* at, void* data) {
    const auto* box = static_cast<const CreditsBox*>(data);
    return CREDITS_DRAG_AREA(*box, at->x, at->y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

bool present(SDL_Window* win, const CreditsBox& box, const PsfFont& font, std::vector<uint32_t>& px) {
    CREDITS_DRAW(box, font, px);
    SDL_Surface* dst = SDL_GetWindowSurface(win);
    if (!dst) return false;
    SDL_Surface* src =
        SDL_CreateRGBSurfaceWithFormatFrom(px.data(), box.w, box.h, 32, box.w * 4, SDL_PIXELFORMAT_RGB888);
    if (!src) return false;
    const bool ok = SDL_BlitSurface(src, nullptr, dst, nullptr) == 0;
    SDL_FreeSurface(src);
    return ok && SDL_UpdateWindowSurface(win) == 0;
}

CreditsKey key_of(const SDL_Keysym& k) {
    switch (k.sym) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return CreditsKey::Enter;
        case SDLK_ESCAPE: return CreditsKey::Escape;
        case SDLK_TAB: return (k.mod & KMOD_SHIFT) ? CreditsKey::BackTab : CreditsKey::Tab;
        case SDLK_LEFT: return CreditsKey::Left;
        case SDLK_RIGHT: return CreditsKey::Right;
        case SDLK_UP: return CreditsKey::Up;
        case SDLK_DOWN: return CreditsKey::Down;
        case SDLK_SPACE: return CreditsKey::Space;
        case SDLK_F4: return (k.mod & KMOD_ALT) ? CreditsKey::Close : CreditsKey::Other;
        default: return CreditsKey::Other;
    }
}

// Drops what the box's window left in the queue, so that none of it reaches
// the program after the box.
void flush_box_events() {
    SDL_PumpEvents();
    SDL_FlushEvent(SDL_QUIT);
    SDL_FlushEvents(SDL_WINDOWEVENT, SDL_SYSWMEVENT);
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

}  // namespace

int32_t SDL_CREDITS_BOX(const std::string& text, const std::string& buttons) {
    const PsfFont font = LOADPSF(kFontPath);
    if (!font.ok()) {
        std::fprintf(stderr, "dravelin: the font %s cannot be read; the credits come in a plain box\n", kFontPath);
        return plain_box(text, buttons);
    }
    CreditsBox box = CREDITS_LAYOUT(text, buttons, font.width, font.height);
    SDL_Window* win = SDL_CreateWindow(box.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, box.w, box.h,
                                       SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_HIDDEN);
    if (!win) {
        std::fprintf(stderr, "dravelin: the credits box cannot be shown: %s\n", SDL_GetError());
        return 0;
    }
    std::vector<uint32_t> icon = CREDITS_ICON(font, 32);
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), 32, 32, 32, 32 * 4, SDL_PIXELFORMAT_ARGB8888)) {
        SDL_SetWindowIcon(win, s);
        SDL_FreeSurface(s);
    }
    SDL_SetWindowHitTest(win, hit_test, &box);  // the caption drags the box
    SDL_ShowWindow(win);
    SDL_RaiseWindow(win);
    SDL_SetWindowInputFocus(win);
    const Uint32 id = SDL_GetWindowID(win);

    std::vector<uint32_t> px;
    if (!present(win, box, font, px)) {
        std::fprintf(stderr, "dravelin: the credits box cannot be drawn: %s\n", SDL_GetError());
        SDL_DestroyWindow(win);
        flush_box_events();
        return plain_box(text, buttons);
    }

    int32_t answer = kCreditsGoOn;
    while (answer == kCreditsGoOn) {
        SDL_Event e;
        if (!SDL_WaitEvent(&e)) {
            std::fprintf(stderr, "dravelin: the credits box lost its events: %s\n", SDL_GetError());
            answer = 0;
            break;
        }
        bool redraw = false;
        switch (e.type) {
            case SDL_QUIT: answer = 0; break;
            case SDL_WINDOWEVENT:
                if (e.window.windowID != id) break;
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_CLOSE: answer = 0; break;
                    case SDL_WINDOWEVENT_EXPOSED: redraw = true; break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        box.active = true;
                        redraw = true;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        box.active = false;
                        box.space = kCreditsNothing;
                        redraw = true;
                        break;
                    default: break;
                }
                break;
            case SDL_KEYDOWN:
                answer = CREDITS_KEY_DOWN(box, key_of(e.key.keysym));
                redraw = true;
                break;
            case SDL_KEYUP:
                answer = CREDITS_KEY_UP(box, key_of(e.key.keysym));
                redraw = true;
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
                    answer = CREDITS_MOUSE_DOWN(box, e.button.x, e.button.y);
                    redraw = true;
                }
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.windowID == id && e.button.button == SDL_BUTTON_LEFT) {
                    answer = CREDITS_MOUSE_UP(box, e.button.x, e.button.y);
                    redraw = true;
                }
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.windowID == id) redraw = CREDITS_MOUSE_MOVE(box, e.motion.x, e.motion.y);
                break;
            default: break;
        }
        if (redraw && answer == kCreditsGoOn) present(win, box, font, px);
    }
    SDL_DestroyWindow(win);
    flush_box_events();
    return answer;
}
