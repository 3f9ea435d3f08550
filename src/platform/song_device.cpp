// SPDX-License-Identifier: GPL-2.0-or-later
// The command texts shared by the song devices.
#include "platform/song_device.h"

#include <cstdio>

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

bool read_whole_file(const std::string& name, std::vector<uint8_t>& out, size_t max_bytes) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (!f) return false;
    out.clear();
    uint8_t buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (out.size() + n > max_bytes) {
            ok = false;  // far larger than anything of ours
            break;
        }
        out.insert(out.end(), buf, buf + n);
    }
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

}  // namespace platform
