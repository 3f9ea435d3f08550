// SPDX-License-Identifier: GPL-2.0-or-later
// The song device over the multimedia system.
#include "platform/win32/win32_song_device.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_media.h"

namespace win32 {

namespace {

bool equal_nocase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The folder of a located song; for a bare name (a development run, whose
// songs are in the current folder) the temporary folder.
std::string folder_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    if (slash != std::string::npos) return path.substr(0, slash == 0 ? 1 : slash);
    return files::temp_folder();
}

std::string base_of(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void SongDevice::start() {
    if (started_) return;
    started_ = true;
    multimedia_present();  // the library is looked up once, now
}

void SongDevice::stop() {
    if (!started_) return;
    mci_send("close mid");
    drop_copy();
    if (!folder_.empty()) files::remove_folder(folder_);
    folder_.clear();
    started_ = false;
}

std::string SongDevice::send(const std::string& command) {
    if (!started_) return "";
    const std::string file = platform::song_to_open(command);
    if (!file.empty()) return open_song(command, file);
    std::string reply;
    const bool ok = mci_send_ok(command, reply);
    if (ok && equal_nocase(command, "close mid")) drop_copy();
    return ok ? reply : std::string();
}

void SongDevice::play_sound(const std::string&, const std::vector<uint8_t>& wave) {
    if (!started_) return;
    play_sound_memory(wave);
}

std::string SongDevice::open_song(const std::string& command, const std::string& file) {
    if (!multimedia_present() || !copy_.empty()) return "";  // one song at a time
    const std::string located = locate(file);
    if (!files::exists(located)) return "";
    if (folder_.empty()) {
        folder_ = files::make_private_folder(folder_of(located) + "/dravelin-songs-XXXXXX");
        if (folder_.empty()) return "";
    }
    // the copy has the name the command gives, in the device's folder, which
    // is current while the sequencer opens it
    const std::string name = base_of(file);
    const std::string copy = folder_ + "/" + name;
    files::remove(copy);
    {
        const files::Handle in = files::open_read(located);
        if (in == files::kNoHandle) return "";
        const files::Handle out = files::create_new(copy);
        bool ok = out != files::kNoHandle;
        char buf[65536];
        int64_t n = 0;
        while (ok && (n = files::read_some(in, buf, sizeof buf)) > 0) ok = files::write_all(out, buf, static_cast<size_t>(n));
        ok = ok && n == 0;
        files::close_handle(in);
        if (out != files::kNoHandle && !files::close_handle(out)) ok = false;
        if (!ok) {
            files::remove(copy);
            return "";
        }
    }
    const std::string back = files::current_folder();
    std::string reply;
    bool ok = false;
    if (!back.empty() && files::change_folder(folder_)) {
        const std::string sent = file == name ? command : "open " + name + " alias mid";
        ok = mci_send_ok(sent, reply);
        files::change_folder(back);
    }
    if (!ok) {
        files::remove(copy);
        return "";
    }
    copy_ = copy;
    return reply;
}

void SongDevice::drop_copy() {
    if (copy_.empty()) return;
    files::remove(copy_);
    copy_.clear();
}

}  // namespace win32
