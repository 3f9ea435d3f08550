// The command texts shared by the song devices.
#include "platform/song_device.h"

namespace platform {

std::string song_to_open(const std::string& command) {
    static const std::string open = "open ", alias = " alias mid";
    if (command.size() <= open.size() + alias.size() || command.compare(0, open.size(), open) != 0 ||
        command.compare(command.size() - alias.size(), alias.size(), alias) != 0)
        return "";
    const std::string file = command.substr(open.size(), command.size() - open.size() - alias.size());
    if (file.size() <= 4 || file.find(' ') != std::string::npos) return "";
    std::string ext = file.substr(file.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext == ".mid" ? file : "";
}

}  // namespace platform
