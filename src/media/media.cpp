// SPDX-License-Identifier: GPL-2.0-or-later
// Songs, sound effects and pictures: the four asset procedures, the wave
// sounds and the picture loader.
#include "media/media.h"

#include <cstdio>
#include <vector>

#include "media/bmp.h"
#include "platform/platform.h"
#include "platform/surface.h"
#include "store/store.h"
#include "store/storefiles.h"

namespace {

// No picture of ours comes near this; a larger file is not read.
constexpr size_t kMaxPictureBytes = 64u << 20;
// Nor does any sound of ours come near this.
constexpr size_t kMaxSoundBytes = 64u << 20;

}  // namespace

void PLAYMID(std::string number) {
    STOPMID();
    UNZIP(number + ".mdz");
    media::mci_send("open " + number + ".mid alias mid");
    media::mci_send("play mid");
    WIPE(number + ".mid");
}

void STOPMID() { media::mci_send("close mid"); }

void PLAYWAV(std::string name) {
    UNZIP(name + ".wvz");
    // the sound is taken into memory and its file deleted before it plays
    std::vector<uint8_t> wave;
    if (!media::read_media_file(store::asset_file(name + ".wav"), wave, kMaxSoundBytes)) wave.clear();
    WIPE(name + ".wav");
    media::snd_play_sound_memory(name + ".wav", wave);
}

void LOADBMP(std::string name) {
    UNZIP(name + ".bpz");
    media::load_picture(store::asset_file(name + ".bmp"));
    WIPE(name + ".bmp");
}

void media::init() {
    platform::SongDevice& songs = platform::current().songs();
    songs.set_file_locator(store::asset_file);
    songs.start();
}

void media::expect_song(const std::string& number) {
    platform::SongDevice& songs = platform::current().songs();
    if (!songs.reads_ahead()) return;
    UNZIP(number + ".mdz");
    songs.expect(number + ".mid");
    WIPE(number + ".mid");
}

void media::shutdown() { platform::current().songs().stop(); }

std::string media::mci_send(const std::string& command) { return platform::current().songs().send(command); }

void media::snd_play_sound(const std::string& file) {
    std::vector<uint8_t> wave;
    if (!media::read_media_file(file, wave, kMaxSoundBytes)) wave.clear();
    media::snd_play_sound_memory(file, wave);
}

void media::snd_play_sound_memory(const std::string& name, const std::vector<uint8_t>& wave) {
    platform::current().songs().play_sound(name, wave);
}

// Decoded straight onto the surface, with no picture of its own in between.
bool media::load_picture(const std::string& file) {
    SURFACE* s = gfx::current();
    if (!s) return false;
    std::vector<uint8_t> data;
    if (!media::read_media_file(file, data, kMaxPictureBytes)) return false;
    int32_t w = 0, h = 0;
    if (!bmp::decode_onto(data.data(), data.size(), {s->px.data(), s->w, s->h, s->w}, w, h)) return false;
    if (w > 0 && h > 0) gfx::note_written(s, 0, h - 1);
    return true;
}

bool media::read_media_file(const std::string& name, std::vector<uint8_t>& out, size_t max_bytes) {
    return platform::read_whole_file(name, out, max_bytes);
}
