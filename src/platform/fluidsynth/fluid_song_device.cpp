// SPDX-License-Identifier: GPL-2.0-or-later
// The FluidSynth song device: the song "mid" behind the command texts the
// program sends, played by FluidSynth through the audio output.
//
// Song position and length are counted in MIDI ticks. The song counts as
// ended once the player has passed the tick of its last event and the last
// notes have died away (at most kTailLimit after the last event): the music
// is over then, while FluidSynth itself reports the end only two seconds
// later, with a tick beyond the length. From the end on, the position reply
// is the length reply; before it, the position stays below the length, so
// "position equals length" means exactly "the song has ended".
//
// The synthesiser renders ahead of the output in long blocks, on a renderer
// thread of the device's own (render_ahead.h), while the output's period
// stays short; every command that changes the sound drops what was rendered
// ahead, so that it is heard at the output's next period, and the position
// and the end are those of what has been handed to the output.
//
// The soundfont is loaded with its samples on demand: only the instruments a
// song selects are read into memory. They are loaded ("pinned") by the loader
// thread when the song is opened, before it plays, and released when it is
// closed, so that the audio callback never reads a sample from disk. A
// program change to an instrument that was not loaded is left out.
//
// The program may tell the device which song it opens next while the song
// before still plays (expect). The loader then pins that song's instruments
// in the playing synthesiser too, one at a time, while the song plays on:
// FluidSynth's own lock keeps the synthesiser whole meanwhile, and what is
// rendered ahead covers the moments in which the renderer waits for it. The
// open that follows finds the samples in memory. (A second synthesiser to
// read them in would hold a second copy of the soundfont's instrument
// tables, 9 MB of FluidR3_GM's, for as long as the jukebox plays.)
//
// The loader thread first loads FluidSynth itself (fluid_library.h) and the
// soundfont, then carries out the open song's instrument list. "open" never
// waits for the soundfont: a song opened before it is ready answers its
// length at once, stands at position 0, and starts when the synthesiser is
// ready. Once the soundfont is there, "open" waits a little for the song's
// instruments (kOpenWait), so that a song starts with "play"; a song that
// needs longer starts when they are in.
#include "platform/fluidsynth/fluid_song_device.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/sdl/audio_sdl.h"
#include "platform/fluidsynth/fluid_library.h"
#include "platform/fluidsynth/render_ahead.h"
#include "platform/formats/smf.h"

namespace {

using fluid::fl;

constexpr const char* kSoundfontDir = "/usr/share/sounds/sf2/";
// No song or sound of ours comes near this; a larger file is not read.
constexpr size_t kMaxSongBytes = 64u << 20;
// After the last event, how long the end waits at most for sounding notes
// (a held sustain pedal would keep them forever).
constexpr int64_t kTailLimit = 3 * audio::kRate;
// How long the synthesiser keeps rendering once nothing plays, so that the
// reverb rings out; after that the output is plain silence and costs nothing.
constexpr int64_t kRingOut = audio::kRate / 2;
// How long "open" waits for the song's instruments to be read in.
constexpr auto kOpenWait = std::chrono::milliseconds(150);
// The most instruments one song gets loaded: General MIDI songs use a
// dozen or two; a song selecting more would fill the memory with the
// whole soundfont.
constexpr size_t kMaxInstruments = 32;
// After a song is closed its instruments are kept this long, for the song
// that is usually opened right after and may share them.
constexpr auto kReleaseDelay = std::chrono::milliseconds(100);
// The banks a program change can reach: 0 to 127, and the drum bank.
constexpr int kBanks = smf::kDrumBank + 1;

struct Instrument {
    int bank = 0, program = 0;
    bool operator==(const Instrument&) const = default;
};
using Instruments = std::vector<Instrument>;

bool holds(const Instruments& set, Instrument i) { return std::find(set.begin(), set.end(), i) != set.end(); }

// What every channel holds after a reset: loaded at the start, for good.
bool standard(Instrument i) { return i == Instrument{0, 0} || i == Instrument{smf::kDrumBank, 0}; }

// What the main thread and the loader thread share; kept alive by both, so
// a loader still at work when the program ends needs nobody to wait for it.
struct Loader {
    std::mutex m;
    std::condition_variable cv;
    enum State { Loading, Ready, Failed } state = Loading;
    bool hold = false;                  // the loader waits before reporting (tests)
    bool go = false;                    // the loading may begin (begin_loading, or a song)
    bool quit = false;                  // the media layer shut down
    bool exited = false;                // the loader thread is done
    uint64_t wanted = 0;                // number of the latest instrument list
    uint64_t done = 0;                  // number of the last list carried out
    std::vector<smf::Selection> want;   // the open song's instruments
    size_t pinned = 0;                  // instruments loaded for the open song
    size_t read_ahead = 0;              // of those, how many were in memory before it opened
    uint64_t ahead_wanted = 0;          // number of the latest expected song
    uint64_t ahead_done = 0;            // number of the last one read in
    std::vector<smf::Selection> ahead;  // the expected song's instruments

    // Made by the loader thread before it reports Ready, freed by it when it
    // ends; used by the others only in between.
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int sfont = -1;
    // Held by the loader while it loads or releases the open song's samples,
    // before the song plays; the renderer renders silence meanwhile rather
    // than wait for it.
    std::mutex samples;
};

// Program changes the player passes on to the synthesiser: only those to
// instruments that were loaded. Used by whichever thread renders, under the
// synthesiser's lock.
struct Filter {
    std::vector<bool> allowed = std::vector<bool>(kBanks * 128, false);
    int bank[16] = {};
};

// The open song. Its filter is changed only while it has no player.
struct Song {
    bool open = false;
    bool play = false;  // "play mid" was sent
    uint64_t list = 0;  // number of its instrument list
    std::vector<uint8_t> data;
    Filter filter;
};
// The short tone played for a sound that cannot be played.
std::vector<int16_t> default_sound() {
    const int frames = audio::kRate / 8;
    std::vector<int16_t> s(static_cast<size_t>(frames) * audio::kChannels);
    for (int i = 0; i < frames; ++i) {
        const double t = double(i) / audio::kRate;
        const double fade = 1.0 - double(i) / frames;
        const auto v = static_cast<int16_t>(3000.0 * fade * std::sin(2 * M_PI * 880.0 * t));
        s[2 * size_t(i)] = s[2 * size_t(i) + 1] = v;
    }
    return s;
}

std::string default_soundfont() {
    for (const char* name : {"default-GM.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2"}) {
        const std::string path = std::string(kSoundfontDir) + name;
        if (::access(path.c_str(), R_OK) == 0) return path;
    }
    return "";
}

// The instrument the synthesiser plays for a program change that selects
// `want`: the soundfont's own, or the one it falls back to when the
// soundfont lacks it (drums: the standard kit; others: the same program of
// bank 0, then the piano). False when there is none at all.
bool resolve(fluid_sfont_t* sf, int channel, Instrument want, Instrument& got, bool report) {
    got = want;
    if (fl.sfont_get_preset(sf, want.bank, want.program)) return true;
    const Instrument tries[2] = {
        channel == smf::kDrumChannel ? Instrument{smf::kDrumBank, 0} : Instrument{0, want.program}, Instrument{0, 0}};
    for (const Instrument& t : tries) {
        got = t;
        if (fl.sfont_get_preset(sf, t.bank, t.program)) break;
        got = {-1, -1};
        if (channel == smf::kDrumChannel) break;
    }
    if (!report) return got.bank >= 0;
    if (got.bank < 0) {
        std::fprintf(stderr,
                     "dravelin: the soundfont has no instrument for bank %d program %d (channel %d), nor one to stand "
                     "in; that part stays silent\n",
                     want.bank, want.program, channel + 1);
        return false;
    }
    std::fprintf(stderr,
                 "dravelin: the soundfont has no instrument for bank %d program %d (channel %d); that part plays "
                 "on bank %d program %d\n",
                 want.bank, want.program, channel + 1, got.bank, got.program);
    return true;
}

void pin(Loader& l, Instrument i, const char* what) {
    if (fl.synth_pin_preset(l.synth, l.sfont, i.bank, i.program) != FLUID_OK)
        std::fprintf(stderr,
                     "dravelin: the samples of bank %d program %d (%s) cannot be read; that part stays silent\n",
                     i.bank, i.program, what);
}

// The distinct instruments a song's selections play on (stand-ins where the
// soundfont lacks one; `report`: saying so).
Instruments resolve_all(fluid_sfont_t* sf, const std::vector<smf::Selection>& sel, bool report) {
    Instruments out;
    for (const smf::Selection& s : sel) {
        Instrument i;
        if (resolve(sf, s.channel, {s.bank, s.program}, i, report) && !holds(out, i)) out.push_back(i);
    }
    return out;
}

void free_synth(fluid_settings_t*& settings, fluid_synth_t*& synth) {
    if (synth) fl.delete_synth(synth);
    if (settings) fl.delete_settings(settings);
    synth = nullptr;
    settings = nullptr;
}

// The synthesiser on the soundfont, its samples loaded on demand, rendering
// at the output's rate with one rendering thread and no worker threads that
// spin after loading. False, with nothing left made, when the soundfont
// cannot be loaded.
bool make_synth(const std::string& soundfont, fluid_settings_t*& settings, fluid_synth_t*& synth, int& sfont) {
    settings = fl.new_settings();
    synth = nullptr;
    sfont = FLUID_FAILED;
    if (!settings) return false;
    fl.settings_setint(settings, "synth.dynamic-sample-loading", 1);
    fl.settings_setint(settings, "synth.cpu-cores", 1);
    fl.settings_setnum(settings, "synth.sample-rate", audio::kRate);
    synth = fl.new_synth(settings);
    if (synth) sfont = fl.synth_sfload(synth, soundfont.c_str(), 1);
    if (sfont != FLUID_FAILED) return true;
    free_synth(settings, synth);
    return false;
}

// The loader thread: loads the soundfont, then keeps the samples in memory
// that the open song needs.
void run_loader(std::shared_ptr<Loader> l, std::string soundfont) {
    auto report = [&](Loader::State s) {
        std::unique_lock<std::mutex> lk(l->m);
        l->cv.wait(lk, [&] { return !l->hold || l->quit; });
        l->state = s;
        l->cv.notify_all();
    };
    auto give_up = [&] {
        report(Loader::Failed);
        std::lock_guard<std::mutex> lk(l->m);
        l->exited = true;
        l->cv.notify_all();
    };
    {
        // Loading FluidSynth holds the dynamic linker's lock for about 10 ms,
        // which the windows' start would wait for: it waits for them.
        std::unique_lock<std::mutex> lk(l->m);
        l->cv.wait(lk, [&] { return l->go || l->quit; });
    }
    std::string why;
    if (!fluid::load_once(why)) {
        std::fprintf(stderr, "dravelin: the synthesiser FluidSynth cannot be loaded: %s; songs stay silent\n",
                     why.c_str());
        give_up();
        return;
    }
    if (!make_synth(soundfont, l->settings, l->synth, l->sfont)) {
        std::fprintf(stderr, "dravelin: the soundfont %s cannot be loaded; songs stay silent\n", soundfont.c_str());
        give_up();
        return;
    }
    // What every channel holds after a reset stays in memory for good.
    pin(*l, {0, 0}, "the default instrument");
    pin(*l, {smf::kDrumBank, 0}, "the standard drum kit");
    report(Loader::Ready);

    fluid_sfont_t* const sf = fl.synth_get_sfont_by_id(l->synth, l->sfont);
    Instruments pinned;  // the open song's, in the playing synthesiser
    Instruments ahead;   // the expected song's besides those, pinned too
    std::unique_lock<std::mutex> lk(l->m);
    for (;;) {
        l->cv.wait(lk, [&] { return l->quit || l->wanted != l->done || l->ahead_wanted != l->ahead_done; });
        if (l->quit) break;
        if (l->wanted != l->done) {
            const uint64_t serial = l->wanted;
            if (l->want.empty() && l->cv.wait_for(lk, kReleaseDelay, [&] { return l->quit || l->wanted != serial; }))
                continue;  // another song came: its list replaces this one
            const std::vector<smf::Selection> sel = l->want;
            l->ahead_done = l->ahead_wanted;  // a song told of before this list is here or gone
            lk.unlock();
            const Instruments want = resolve_all(sf, sel, true);
            size_t in_memory = 0;
            for (const Instrument& i : want) in_memory += standard(i) || holds(pinned, i) || holds(ahead, i);
            {
                // Before the song plays: the renderer renders silence
                // meanwhile rather than wait for samples read from disk.
                std::lock_guard<std::mutex> use(l->samples);
                for (const Instrument& i : want)
                    if (!standard(i) && !holds(pinned, i) && !holds(ahead, i)) pin(*l, i, "used by the song");
                for (const Instruments* had : {&pinned, &ahead})
                    for (const Instrument& i : *had)
                        if (!holds(want, i)) fl.synth_unpin_preset(l->synth, l->sfont, i.bank, i.program);
                pinned.clear();
                ahead.clear();
                for (const Instrument& i : want)
                    if (!standard(i)) pinned.push_back(i);
            }
            lk.lock();
            l->pinned = want.size();
            l->read_ahead = in_memory;
            l->done = serial;
            l->cv.notify_all();
        } else {
            const uint64_t serial = l->ahead_wanted;
            const std::vector<smf::Selection> sel = l->ahead;
            lk.unlock();
            Instruments next;
            for (const Instrument& i : resolve_all(sf, sel, false))
                if (!standard(i) && !holds(pinned, i)) next.push_back(i);
            // While the song plays on: one instrument at a time, each under
            // FluidSynth's own lock alone.
            for (const Instrument& i : next)
                if (!holds(ahead, i) && fl.synth_pin_preset(l->synth, l->sfont, i.bank, i.program) == FLUID_OK)
                    ahead.push_back(i);
            Instruments still;
            for (const Instrument& i : ahead) {
                if (holds(next, i))
                    still.push_back(i);
                else
                    fl.synth_unpin_preset(l->synth, l->sfont, i.bank, i.program);  // told of before, and not now
            }
            ahead = std::move(still);
            lk.lock();
            l->ahead_done = serial;
            l->cv.notify_all();
        }
    }
    lk.unlock();
    fl.delete_synth(l->synth);
    fl.delete_settings(l->settings);
    lk.lock();
    l->synth = nullptr;
    l->settings = nullptr;
    l->exited = true;
    l->cv.notify_all();
}

// The song's selections of distinct instruments, at most kMaxInstruments;
// the program changes to them are let through.
std::vector<smf::Selection> instruments(const std::string& file, const std::vector<smf::Selection>& sel, Filter& f,
                                        bool report = true) {
    std::vector<smf::Selection> out;
    std::vector<bool> seen(f.allowed.size(), false);
    size_t left_out = 0;
    for (const smf::Selection& s : sel) {
        const size_t k = size_t(s.bank) * 128 + s.program;
        if (seen[k]) continue;
        seen[k] = true;
        if (out.size() == kMaxInstruments) {
            ++left_out;
            continue;
        }
        out.push_back(s);
        f.allowed[k] = true;
    }
    if (left_out && report)
        std::fprintf(stderr,
                     "dravelin: %s selects %zu instruments; the first %zu are loaded, and its program changes to the "
                     "other %zu are left out (those parts keep the instrument they had)\n",
                     file.substr(file.find_last_of('/') + 1).c_str(), out.size() + left_out, out.size(), left_out);
    return out;
}

// Reads a song file whole and checks it; false for no song.
bool read_song(const std::string& file, std::vector<uint8_t>& data, smf::Info& info) {
    return platform::read_whole_file(file, data, kMaxSongBytes) && smf::check(data.data(), data.size(), &info);
}

// One device's state. The main thread changes it; the synthesiser, the
// player and the song's filter are rendered from under the synthesiser's
// lock, which the main thread holds while it changes them.
//
// The renderer thread renders ahead in blocks (render_ahead.h) while a song
// sounds; the audio callback hands its periods out of them, and renders a
// period itself only when nothing is ahead (right after a change, or when
// the output runs faster than real time, as SDL's disk driver may). Every
// change to the sound made here (a player made, played or deleted, the
// synthesiser come or gone) takes the next sound number, so that what was
// rendered ahead for the sound before is dropped. The song's position and
// end that the main thread reads are those of what has been handed to the
// output.
struct Device {
    std::shared_ptr<Loader> loader;
    // The synthesiser as the renderers see it: set once the loader is ready,
    // cleared once the output is closed.
    fluid_synth_t* synth = nullptr;
    std::mutex* samples = nullptr;
    Song song;
    fluid_player_t* player = nullptr;
    bool playing = false;
    int64_t length = 0;  // ticks, at least 1
    smf::Info timing;    // the open song's division and tempo map
    // The volume the desktop's media controls set for the run, 0 to 1 of
    // the synthesiser's own level. It scales the music as the output takes
    // it, so that a change is heard at once, not after what was rendered
    // ahead (at 1 the music is FluidSynth's, sample for sample).
    std::atomic<float> volume{1.0f};

    // Held by whoever renders and by the main thread while it changes what
    // is rendered: never for longer than one block's rendering.
    std::mutex synth_lock;
    // Rendered under synth_lock: where the player stands in what was
    // rendered.
    bool finished = false;     // the player has rendered the song to its end
    int64_t after_last = 0;    // frames rendered since the last event played
    int64_t quiet = kRingOut;  // frames rendered with nothing sounding
    double tick_rate = 0;      // ticks per frame in the last block of the song
    fluid::BlockSizes sizes;   // the renderer's own

    fluid::AheadQueue queue;
    std::atomic<uint64_t> sound{1};  // the sound rendered now; changed under synth_lock
    std::thread renderer;
    std::counting_semaphore<> wake{0};  // the renderer may find work
    std::atomic<bool> quit{false};
    fluid::Heard heard;  // the output's own: the song as handed out
    // The song as heard, for the main thread, in one word: the sound's
    // number (its low bits), whether a song was heard for it, its end, its
    // tick.
    std::atomic<uint64_t> heard_word{0};
    static constexpr int kSoundShift = 41;
    static constexpr uint64_t kEnded = uint64_t(1) << 40, kSong = uint64_t(1) << 39, kTicks = kSong - 1;

    enum class Rendered { Block, Nothing, SamplesHeld };

    // Renders `frames` frames of the synthesiser under synth_lock: Nothing
    // when there is nothing to render (no synthesiser, or the reverb has
    // rung out) and SamplesHeld while the loader holds the samples; the
    // output is then left as it is.
    Rendered render_frames(int16_t* out, int frames, fluid::BlockProgress& p) {
        const bool busy = player && playing && !finished;
        if (!synth || (!busy && quiet >= kRingOut)) return Rendered::Nothing;
        std::unique_lock<std::mutex> use;
        if (samples) use = std::unique_lock<std::mutex>(*samples, std::try_to_lock);
        if (!use.owns_lock()) return Rendered::SamplesHeld;
        if (busy) p.from_tick = fl.player_get_current_tick(player);
        fl.synth_write_s16(synth, frames, out, 0, 2, out, 1, 2);
        const int voices = fl.synth_get_active_voice_count(synth);
        if (busy) {
            const int now = fl.player_get_current_tick(player);
            if (fl.player_get_status(player) == FLUID_PLAYER_DONE) {
                finished = true;
            } else if (now >= length) {
                after_last += frames;
                if (voices == 0 || after_last >= kTailLimit) finished = true;
            }
            p.song = true;
            p.to_tick = now;
            p.ended = finished;
            if (now > p.from_tick) tick_rate = double(now - p.from_tick) / frames;
        }
        quiet = (busy || voices > 0) ? 0 : quiet + frames;
        return Rendered::Block;
    }

    // The renderer thread: a block whenever the queue has room and there is
    // something to render; otherwise it sleeps until the output or a change
    // wakes it (or, while the loader holds the samples, a moment).
    void run_renderer() {
        while (!quit.load()) {
            Rendered r = Rendered::Nothing;
            {
                std::lock_guard<std::mutex> lk(synth_lock);
                if (fluid::AheadQueue::Block* b = queue.slot()) {
                    const uint64_t now = sound.load(std::memory_order_relaxed);
                    const bool song = player && playing && !finished;
                    b->frames =
                        sizes.next(now, song, song ? length - fl.player_get_current_tick(player) : 0, tick_rate);
                    b->progress = fluid::BlockProgress();
                    r = render_frames(b->pcm.data(), b->frames, b->progress);
                    if (r == Rendered::Block) {
                        b->sound = now;
                        queue.push();
                    }
                }
            }
            if (r == Rendered::Block) continue;
            if (r == Rendered::SamplesHeld)
                (void)wake.try_acquire_for(std::chrono::milliseconds(2));
            else
                wake.acquire();
        }
    }

    void start_renderer() {
        if (renderer.joinable()) return;
        quit = false;
        renderer = std::thread([this] {
            // the callback waits for it now and then
            audio::take_callback_priority();
            run_renderer();
        });
    }

    void stop_renderer() {
        if (!renderer.joinable()) return;
        quit = true;
        wake.release();
        renderer.join();
    }

    // The audio callback's share: the period from what is ahead; when that
    // runs out, a block the renderer has begun is waited for, and with none
    // the rest of the period is rendered here.
    void render(int16_t* out, int frames) {
        int done = queue.take(out, frames, sound.load(std::memory_order_acquire), heard);
        bool work = done > 0;
        if (done < frames) {
            std::lock_guard<std::mutex> lk(synth_lock);
            done += queue.take(out + size_t(done) * audio::kChannels, frames - done,
                               sound.load(std::memory_order_relaxed), heard);
            work = work || done > 0;
            if (done < frames) {
                int16_t* const rest = out + size_t(done) * audio::kChannels;
                const int n = frames - done;
                fluid::BlockProgress p;
                const Rendered r = render_frames(rest, n, p);
                if (r == Rendered::Block)
                    heard.follow(p, n, n);
                else
                    std::fill(rest, rest + size_t(n) * audio::kChannels, int16_t(0));
                work = work || r != Rendered::Nothing;
            }
        }
        if (const float v = volume.load(std::memory_order_relaxed); v != 1.0f && work)
            for (int16_t* x = out; x != out + size_t(frames) * audio::kChannels; ++x)
                *x = static_cast<int16_t>(std::lround(*x * v));
        if (heard.song)
            heard_word.store(heard.sound << kSoundShift | (heard.ended ? kEnded : 0) | kSong |
                                 (uint64_t(std::max<int64_t>(heard.tick, 0)) & kTicks),
                             std::memory_order_release);
        // the renderer goes on ahead from here
        if (work && queue.queued() < fluid::AheadQueue::kSlots) wake.release();
    }

    // The song as heard, as the main thread reads it.
    bool heard_now(int64_t& tick) const {
        const uint64_t w = heard_word.load(std::memory_order_acquire);
        tick = 0;
        if ((w >> kSoundShift) != (sound.load() & (~uint64_t(0) >> kSoundShift)) || !(w & kSong)) return false;
        tick = int64_t(w & kTicks);
        return (w & kEnded) != 0;
    }

    // A change to what is rendered: made under synth_lock; it takes the next
    // sound number, which drops what was rendered ahead, and the renderer
    // renders from the change on.
    class Change {
    public:
        explicit Change(Device& d) : d_(d), lk_(d.synth_lock) {}
        ~Change() {
            d_.sound.fetch_add(1, std::memory_order_release);
            d_.wake.release();
        }
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;

    private:
        Device& d_;
        std::lock_guard<std::mutex> lk_;
    };

    // The player's events on their way to the synthesiser (on the thread
    // that renders).
    static int pass_event(void* data, fluid_midi_event_t* ev) {
        Device* const d = static_cast<Device*>(data);
        Filter* const f = &d->song.filter;
        const int ch = fl.midi_event_get_channel(ev) & 0x0F;
        switch (fl.midi_event_get_type(ev)) {
            case 0xB0:
                if (fl.midi_event_get_control(ev) == 0 && ch != smf::kDrumChannel)
                    f->bank[ch] = fl.midi_event_get_value(ev) & 0x7F;
                break;
            case 0xC0:
                if (!f->allowed[size_t(f->bank[ch]) * 128 + (fl.midi_event_get_program(ev) & 0x7F)]) return FLUID_OK;
                break;
        }
        return fl.synth_handle_midi_event(d->synth, ev);
    }

    // Gives the loader a new instrument list (empty: the song closed); returns
    // its number.
    uint64_t ask_loader(std::vector<smf::Selection> want) {
        std::lock_guard<std::mutex> lk(loader->m);
        loader->want = std::move(want);
        loader->cv.notify_all();
        return ++loader->wanted;
    }

    // Brings the song device up to what the loader has done: the synthesiser
    // in place once loaded, the open song's player once its instruments are in.
    void catch_up() {
        if (!loader) return;
        Loader::State state;
        uint64_t done;
        {
            std::lock_guard<std::mutex> lk(loader->m);
            state = loader->state;
            done = loader->done;
        }
        if (state == Loader::Ready && !synth) {
            Change c(*this);
            synth = loader->synth;
            samples = &loader->samples;
        }
        if (!song.open || player) return;
        if (state == Loader::Failed) {
            song = Song();  // the soundfont failed while the song waited
            return;
        }
        if (state != Loader::Ready || done < song.list) return;
        song.filter.bank[smf::kDrumChannel] = smf::kDrumBank;
        Change c(*this);
        fluid_player_t* made = fl.new_player(synth);
        if (!made) return;
        fl.player_set_playback_callback(made, pass_event, this);
        // The player keeps its own copy of the song.
        if (fl.player_add_mem(made, song.data.data(), song.data.size()) != FLUID_OK) {
            fl.delete_player(made);
            song = Song();
            return;
        }
        song.data = {};
        player = made;
        playing = false;
        finished = false;
        after_last = 0;
        tick_rate = 0;
        if (song.play) play_now();
    }

    void close_song() {
        if (!song.open) return;
        if (player) {
            Change c(*this);
            fl.player_stop(player);
            fl.delete_player(player);
            player = nullptr;
            playing = false;
            // A stopped player leaves its notes sounding and its controllers set.
            fl.synth_all_sounds_off(synth, -1);
            fl.synth_system_reset(synth);
        }
        song = Song();
        ask_loader({});
    }

    // Lets the loader begin, if it has not: the windows are up, or a song
    // needs the synthesiser.
    void begin_loading() {
        if (!loader) return;
        std::lock_guard<std::mutex> lk(loader->m);
        loader->go = true;
        loader->cv.notify_all();
    }

    bool open_song(const std::string& file) {
        if (song.open || !loader || !audio::wake()) return false;
        begin_loading();
        catch_up();
        {
            std::lock_guard<std::mutex> lk(loader->m);
            if (loader->state == Loader::Failed) return false;
        }
        std::vector<uint8_t> data;
        smf::Info info;
        if (!read_song(file, data, info)) return false;
        song = Song();
        song.open = true;
        song.data = std::move(data);
        length = info.ticks > 0 ? info.ticks : 1;
        song.list = ask_loader(instruments(file, info.selections, song.filter));
        timing = std::move(info);
        // With the soundfont in place, the song's instruments are usually read
        // in a few milliseconds: wait for them, a little.
        {
            std::unique_lock<std::mutex> lk(loader->m);
            if (loader->state == Loader::Ready)
                loader->cv.wait_for(lk, kOpenWait, [&] { return loader->done >= song.list; });
        }
        catch_up();
        return true;
    }

    // Has the loader read in the instruments of a song opened next.
    void expect_song(const std::string& file) {
        if (!loader) return;
        std::vector<uint8_t> data;
        smf::Info info;
        if (!read_song(file, data, info)) return;
        Filter unused;
        std::vector<smf::Selection> sel = instruments(file, info.selections, unused, false);
        std::lock_guard<std::mutex> lk(loader->m);
        loader->go = true;
        loader->ahead = std::move(sel);
        ++loader->ahead_wanted;
        loader->cv.notify_all();
    }

    // Starts the player, under synth_lock.
    bool play_now() {
        if (fl.player_play(player) != FLUID_OK) return false;
        playing = true;
        return true;
    }

    bool play_song() {
        if (!song.open) return false;
        song.play = true;
        if (!player || playing) return true;
        Change c(*this);
        return play_now();
    }

    std::string position() {
        catch_up();
        int64_t tick = 0;
        const bool ended = player && heard_now(tick);
        // Asked every frame: with nothing due to sound, the output may rest.
        if (!song.open || ended) audio::rest_when_silent();
        if (!song.open) return "";
        if (!player) return "0";
        if (ended) return std::to_string(length);
        return std::to_string(std::min<int64_t>(tick, length - 1));
    }

    // Takes the synthesiser from the renderer and has the loader free it and
    // end; a soundfont load that does not end in time is left to finish on its
    // own.
    void stop_loader() {
        {
            Change c(*this);
            synth = nullptr;
            samples = nullptr;
        }
        if (!loader) return;
        {
            std::unique_lock<std::mutex> lk(loader->m);
            loader->quit = true;
            loader->cv.notify_all();
            loader->cv.wait_for(lk, std::chrono::seconds(2), [this] { return loader->exited; });
        }
        loader.reset();
    }
};

// The device the audio output renders: the one started, set and cleared
// under the output's lock. There is one output, so one device at a time.
Device* g_rendered = nullptr;

void render(int16_t* out, int frames) {
    if (g_rendered)
        g_rendered->render(out, frames);
    else
        std::fill(out, out + frames * audio::kChannels, int16_t(0));
}

// At the program's end, the started device's loader ends before the
// libraries do.
void stop_at_exit() {
    if (!g_rendered) return;
    g_rendered->stop_loader();
    g_rendered->stop_renderer();
}

}  // namespace

struct platform::FluidSongDevice::State : Device {};

namespace platform {

// The state is made with the device. One destroyed while it is started
// (the program's, at the end, or one a test left running) leaves its state
// to the output, which may still render it.
FluidSongDevice::FluidSongDevice() : state_(new State) {}

FluidSongDevice::~FluidSongDevice() {
    if (g_rendered == state_) return;
    delete state_;
}

std::string FluidSongDevice::send(const std::string& command) {
    Device& d = *state_;
    std::string reply;
    if (command == "play mid") {
        d.play_song();
    } else if (command == "close mid") {
        d.close_song();
    } else if (command == "status mid position") {
        reply = d.position();
    } else if (command == "status mid length") {
        d.catch_up();
        if (d.song.open) reply = std::to_string(d.length);
    } else if (const std::string file = song_to_open(command); !file.empty()) {
        d.open_song(locate(file));
    }
    // "close wav" and every other text fail: nothing is ever open under
    // another alias.
    if (reply.size() > 255) reply.resize(255);
    return reply;
}

void FluidSongDevice::start() {
    if (started_) return;
    started_ = true;
    if (!audio::open()) {
        std::fprintf(stderr, "dravelin: no audio output at all; running silently\n");
        return;
    }
    {
        // the device started last is the one the output renders
        audio::Locked l;
        g_rendered = state_;
    }
    state_->start_renderer();
    audio::set_render(render);
    const std::string soundfont = soundfont_.empty() ? default_soundfont() : soundfont_;
    if (soundfont.empty()) {
        std::fprintf(stderr, "dravelin: no General MIDI soundfont in %s; songs stay silent\n", kSoundfontDir);
        return;
    }
    Device& d = *state_;
    d.loader = std::make_shared<Loader>();
    d.loader->hold = hold_next_;
    // The thread shares nothing with the program but the Loader, and is
    // never joinable: an exit that does not come through stop (one made
    // inside a library, say) still lets it end first.
    std::thread(run_loader, d.loader, soundfont).detach();
    static const bool stopped_at_exit = std::atexit(stop_at_exit) == 0;
    (void)stopped_at_exit;
}

void FluidSongDevice::stop() {
    if (!started_) return;
    Device& d = *state_;
    d.close_song();
    d.stop_loader();
    d.stop_renderer();
    {
        audio::Locked l;
        if (g_rendered == state_) g_rendered = nullptr;
    }
    audio::close();
    d.quiet = kRingOut;
    started_ = false;
}

void FluidSongDevice::play_sound(const std::string&, const std::vector<uint8_t>& wave) {
    if (!audio::is_open()) return;
    std::vector<int16_t> samples;
    if (!audio::load_wave(wave, samples) || samples.empty()) samples = default_sound();
    audio::play_sound(std::move(samples));
}

void FluidSongDevice::expect(const std::string& file) { state_->expect_song(locate(file)); }

void FluidSongDevice::begin_loading() { state_->begin_loading(); }

bool FluidSongDevice::song_times(int64_t& position_us, int64_t& length_us) {
    Device& d = *state_;
    const std::string at = d.position();
    if (at.empty()) return false;
    length_us = smf::time_at(d.timing, d.length);
    position_us = smf::time_at(d.timing, std::atoll(at.c_str()));
    return true;
}

void FluidSongDevice::set_volume(double volume) { state_->volume = static_cast<float>(std::clamp(volume, 0.0, 1.0)); }

bool FluidSongDevice::at_rest() const {
    return !state_->song.open && (audio::resting() || !audio::is_open() || audio::driver() == "disk");
}

void FluidSongDevice::hold_loader(bool hold) {
    hold_next_ = hold;
    Loader* const l = state_->loader.get();
    if (!l) return;
    std::lock_guard<std::mutex> lk(l->m);
    l->hold = hold;
    l->cv.notify_all();
}

bool FluidSongDevice::settle() {
    Loader* const l = state_->loader.get();
    if (!l) return true;
    state_->begin_loading();
    bool ok;
    {
        std::unique_lock<std::mutex> lk(l->m);
        ok = l->cv.wait_for(lk, std::chrono::seconds(20), [l] {
            return l->state == Loader::Failed ||
                   (l->state == Loader::Ready && l->done == l->wanted && l->ahead_done == l->ahead_wanted);
        });
    }
    state_->catch_up();
    return ok;
}

size_t FluidSongDevice::song_instruments() const {
    Loader* const l = state_->loader.get();
    if (!l) return 0;
    std::lock_guard<std::mutex> lk(l->m);
    return l->pinned;
}

size_t FluidSongDevice::song_instruments_read_ahead() const {
    Loader* const l = state_->loader.get();
    if (!l) return 0;
    std::lock_guard<std::mutex> lk(l->m);
    return l->read_ahead;
}

}  // namespace platform
