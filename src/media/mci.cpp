// The multimedia command layer: the song device "mid" behind the command
// texts the program sends, played by FluidSynth through the audio output.
//
// Song position and length are counted in MIDI ticks. The song counts as
// ended once the player has passed the tick of its last event and the last
// notes have died away (at most kTailLimit after the last event): the music
// is over then, while FluidSynth itself reports the end only two seconds
// later, with a tick beyond the length. From the end on, the position reply
// is the length reply; before it, the position stays below the length, so
// "position equals length" means exactly "the song has ended".
#include <fluidsynth.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "media/media.h"
#include "media/smf.h"
#include "platform/audio_sdl.h"
#include "store/storefiles.h"
#include "text/text.h"

std::vector<std::string>* MCILOG = nullptr;

namespace {

constexpr const char* kSoundfontDir = "/usr/share/sounds/sf2/";
constexpr size_t kMaxSongBytes = 64u << 20;
// After the last event, how long the end waits at most for sounding notes
// (a held sustain pedal would keep them forever).
constexpr int64_t kTailLimit = 3 * audio::kRate;
// How long the synthesiser keeps rendering once nothing plays, so that the
// reverb rings out; after that the output is plain silence and costs nothing.
constexpr int64_t kRingOut = audio::kRate / 2;

std::string g_soundfont_choice;
bool g_started = false;
std::thread g_loader;

// Made by the loader thread; read by the others once it has been joined or
// once the renderer has been installed (under the device lock).
fluid_settings_t* g_settings = nullptr;
fluid_synth_t* g_synth = nullptr;

// The open song. The pointer and the flags are changed only under the
// device lock; the callback publishes the progress in the atomics.
fluid_player_t* g_player = nullptr;
bool g_playing = false;
int64_t g_length = 0;  // ticks, at least 1
int64_t g_after_last = 0;  // frames rendered since the last event played
int64_t g_quiet = kRingOut;  // frames rendered with nothing sounding
std::atomic<int64_t> g_tick{0};
std::atomic<bool> g_ended{false};

void render(int16_t* out, int frames) {
    const bool busy = g_player && g_playing && !g_ended.load(std::memory_order_relaxed);
    if (!g_synth || (!busy && g_quiet >= kRingOut)) {
        std::fill(out, out + frames * audio::kChannels, int16_t(0));
        return;
    }
    fluid_synth_write_s16(g_synth, frames, out, 0, 2, out, 1, 2);
    const int voices = fluid_synth_get_active_voice_count(g_synth);
    if (busy) {
        const int tick = fluid_player_get_current_tick(g_player);
        g_tick.store(tick, std::memory_order_relaxed);
        if (fluid_player_get_status(g_player) == FLUID_PLAYER_DONE) {
            g_ended = true;
        } else if (tick >= g_length) {
            g_after_last += frames;
            if (voices == 0 || g_after_last >= kTailLimit) g_ended = true;
        }
    }
    g_quiet = (busy || voices > 0) ? 0 : g_quiet + frames;
}

std::string default_soundfont() {
    for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"}) {
        const std::string path = std::string(kSoundfontDir) + name;
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

// Runs on the loader thread: the synthesiser with its soundfont, installed
// as the output's renderer when complete.
void load_synth(std::string soundfont) {
    if (soundfont.empty()) {
        std::fprintf(stderr, "dravelin: no General MIDI soundfont in %s; songs stay silent\n", kSoundfontDir);
        return;
    }
    fluid_settings_t* settings = new_fluid_settings();
    if (!settings) return;
    fluid_settings_setnum(settings, "synth.sample-rate", audio::kRate);
    // One rendering thread, and no worker threads that spin after loading.
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_synth_t* synth = new_fluid_synth(settings);
    if (!synth || fluid_synth_sfload(synth, soundfont.c_str(), 1) == FLUID_FAILED) {
        std::fprintf(stderr, "dravelin: the soundfont %s cannot be loaded; songs stay silent\n", soundfont.c_str());
        if (synth) delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        return;
    }
    audio::Locked l;
    g_settings = settings;
    g_synth = synth;
}

void wait_for_synth() {
    if (g_loader.joinable()) g_loader.join();
}


void close_song() {
    if (!g_player) return;
    audio::Locked l;
    fluid_player_stop(g_player);
    delete_fluid_player(g_player);
    g_player = nullptr;
    g_playing = false;
    // A stopped player leaves its notes sounding and its controllers set.
    fluid_synth_all_sounds_off(g_synth, -1);
    fluid_synth_system_reset(g_synth);
}

bool open_song(const std::string& file) {
    if (g_player || !audio::is_open()) return false;
    wait_for_synth();
    if (!g_synth) return false;
    std::vector<uint8_t> data;
    smf::Info info;
    if (!READMEDIAFILE(file, data, kMaxSongBytes) || !smf::check(data.data(), data.size(), &info)) return false;
    audio::Locked l;
    fluid_player_t* player = new_fluid_player(g_synth);
    if (!player) return false;
    // The player keeps its own copy of the song.
    if (fluid_player_add_mem(player, data.data(), data.size()) != FLUID_OK) {
        delete_fluid_player(player);
        return false;
    }
    g_player = player;
    g_playing = false;
    g_length = info.ticks > 0 ? info.ticks : 1;
    g_after_last = 0;
    g_tick = 0;
    g_ended = false;
    return true;
}

bool play_song() {
    if (!g_player) return false;
    if (g_playing) return true;
    audio::Locked l;
    if (fluid_player_play(g_player) != FLUID_OK) return false;
    g_playing = true;
    return true;
}

std::string position() {
    if (!g_player) return "";
    if (g_ended) return std::to_string(g_length);
    return std::to_string(std::min<int64_t>(g_tick.load(), g_length - 1));
}

const std::string kOpen = "open ", kAlias = " alias mid";

}  // namespace

std::string MCISEND(const std::string& command) {
    if (MCILOG) MCILOG->push_back(command);
    std::string reply;
    if (command == "play mid") {
        play_song();
    } else if (command == "close mid") {
        close_song();
    } else if (command == "status mid position") {
        reply = position();
    } else if (command == "status mid length") {
        if (g_player) reply = std::to_string(g_length);
    } else if (command.size() > kOpen.size() + kAlias.size() && command.compare(0, kOpen.size(), kOpen) == 0 &&
               command.compare(command.size() - kAlias.size(), kAlias.size(), kAlias) == 0) {
        // "open FILE.mid alias mid": the player is chosen by the extension.
        const std::string file = command.substr(kOpen.size(), command.size() - kOpen.size() - kAlias.size());
        const bool midi = file.size() > 4 && file.find(' ') == std::string::npos &&
                          LCASE(file.substr(file.size() - 4)) == ".mid";
        if (midi) open_song(store::asset_file(file));  // a bare name: in the private folder
    }
    // "close wav" and every other text fail: nothing is ever open under
    // another alias.
    if (reply.size() > 255) reply.resize(255);
    return reply;
}

void MEDIA_SETSOUNDFONT(const std::string& file) { g_soundfont_choice = file; }

void MEDIA_INIT() {
    if (g_started) return;
    g_started = true;
    if (!audio::open()) {
        std::fprintf(stderr, "dravelin: no audio output at all; running silently\n");
        return;
    }
    audio::set_render(render);
    g_loader = std::thread(load_synth, g_soundfont_choice.empty() ? default_soundfont() : g_soundfont_choice);
}

void MEDIA_SHUTDOWN() {
    if (!g_started) return;
    wait_for_synth();
    close_song();
    audio::close();
    if (g_synth) delete_fluid_synth(g_synth);
    if (g_settings) delete_fluid_settings(g_settings);
    g_synth = nullptr;
    g_settings = nullptr;
    g_quiet = kRingOut;
    g_started = false;
}
