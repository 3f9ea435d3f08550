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

// Loads a picture file into a bitmap cut to the current drawing surface.
bool load_picture(const std::string& file, bmp::Picture& pic) {
    const SURFACE* s = gfx::current();
    if (!s) return false;
    std::vector<uint8_t> data;
    return media::read_media_file(file, data, kMaxPictureBytes) &&
           bmp::decode(data.data(), data.size(), s->w, s->h, pic);
}

void draw_picture(const bmp::Picture& pic) {
    if (pic.w > 0 && pic.h > 0) gfx::blit(pic.px.data(), pic.w, pic.h, 0, 0);
}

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
    bmp::Picture pic;
    const bool ok = load_picture(store::asset_file(name + ".bmp"), pic);
    WIPE(name + ".bmp");
    if (ok) draw_picture(pic);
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

bool media::load_picture(const std::string& file) {
    bmp::Picture pic;
    if (!::load_picture(file, pic)) return false;
    draw_picture(pic);
    return true;
}

bool media::read_media_file(const std::string& name, std::vector<uint8_t>& out, size_t max_bytes) {
    return platform::read_whole_file(name, out, max_bytes);
}
