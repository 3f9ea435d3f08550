// The credits box under SDL: for now the system message box.
#include "platform/credits_sdl.h"

#include <SDL.h>

#include <vector>

int32_t SDL_CREDITS_BOX(const std::string& text, const std::string& buttons) {
    std::string body;
    for (char c : text) body += (c == '|') ? '\n' : c;
    std::vector<std::string> labels(1);
    for (char c : buttons) {
        if (c == '|')
            labels.emplace_back();
        else
            labels.back() += c;
    }
    std::vector<SDL_MessageBoxButtonData> bd;
    for (size_t i = 0; i < labels.size(); ++i) {
        SDL_MessageBoxButtonData b{};
        b.flags = i == 0 ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0;
        b.buttonid = static_cast<int>(i + 1);
        b.text = labels[i].c_str();
        bd.push_back(b);
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = "Dravelin Jukebox";
    data.message = body.c_str();
    data.numbuttons = static_cast<int>(bd.size());
    data.buttons = bd.data();
    int id = -1;
    if (SDL_ShowMessageBox(&data, &id) != 0) return 0;
    return id > 0 ? id : 0;
}
