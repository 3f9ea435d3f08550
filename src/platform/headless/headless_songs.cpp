// SPDX-License-Identifier: GPL-2.0-or-later
// The headless twin of the song device.
#include "platform/headless/headless_songs.h"

#include <algorithm>

#include "platform/formats/smf.h"

namespace platform {
namespace {

// No song of ours comes near this; a larger file is not read.
constexpr size_t kMaxSongBytes = 64u << 20;

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }

}  // namespace

HeadlessSongs::HeadlessSongs(std::function<int64_t()> now, std::function<void(int64_t)> pass)
    : now_(std::move(now)), pass_(std::move(pass)) {}

void HeadlessSongs::stop() {
    open_ = playing_ = false;
    started_ = false;
}

int64_t HeadlessSongs::end_time() const { return open_ && playing_ ? play_at_ + length_ : -1; }

void HeadlessSongs::clear_records() {
    commands.clear();
    command_times.clear();
    sounds.clear();
    expected.clear();
    expected_times.clear();
}

void HeadlessSongs::expect(const std::string& file) {
    std::vector<uint8_t> data;
    if (!read_whole_file(locate(file), data, kMaxSongBytes) || !smf::check(data.data(), data.size(), nullptr)) return;
    expected.push_back(file);
    expected_times.push_back(now_());
}

std::string HeadlessSongs::send(const std::string& command) {
    commands.push_back(command);
    command_times.push_back(now_());
    if (!started_) return "";
    if (command == "play mid") {
        if (open_ && !playing_) {
            playing_ = true;
            play_at_ = now_();
        }
    } else if (command == "close mid") {
        open_ = playing_ = false;
    } else if (command == "status mid position") {
        if (!open_) return "";
        if (!playing_) return "0";
        const int64_t t = now_() - play_at_;
        return std::to_string(t < length_ ? t : length_);
    } else if (command == "status mid length") {
        if (open_) return std::to_string(length_);
    } else if (const std::string file = song_to_open(command); !file.empty() && !open_) {
        std::vector<uint8_t> data;
        smf::Info info;
        if (read_whole_file(locate(file), data, kMaxSongBytes) && smf::check(data.data(), data.size(), &info)) {
            open_ = true;
            playing_ = false;
            length_ = (info.duration_us + 999) / 1000;
            if (length_ < 1) length_ = 1;
        }
    }
    return "";
}

void HeadlessSongs::play_sound(const std::string& name, const std::vector<uint8_t>& wave) {
    sounds.push_back(name);
    if (started_) pass_(sound_ms(wave));
}

int64_t HeadlessSongs::sound_ms(const std::vector<uint8_t>& wave) {
    const size_t n = wave.size();
    const uint8_t* w = wave.data();
    if (n < 12 || std::string(w, w + 4) != "RIFF" || std::string(w + 8, w + 12) != "WAVE") return kDefaultSoundMs;
    uint32_t byte_rate = 0;
    for (size_t at = 12; at + 8 <= n;) {
        const std::string id(w + at, w + at + 4);
        const uint32_t len = le32(w + at + 4);
        if (id == "fmt " && len >= 16 && at + 8 + 16 <= n) byte_rate = le32(w + at + 8 + 8);
        if (id == "data") {
            if (byte_rate == 0) return kDefaultSoundMs;
            const uint64_t bytes = std::min<uint64_t>(len, n - at - 8);
            if (bytes == 0) return kDefaultSoundMs;  // nothing to play: the default sound
            return static_cast<int64_t>((bytes * 1000 + byte_rate - 1) / byte_rate);
        }
        at += 8 + uint64_t(len) + (len & 1);
    }
    return kDefaultSoundMs;
}

}  // namespace platform
