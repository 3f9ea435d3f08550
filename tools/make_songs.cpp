// SPDX-License-Identifier: GPL-2.0-or-later
// Makes the jukebox's 35 songs, 1.mid to 35.mid, as General MIDI Standard
// MIDI Files of format 1.
//
// Most of the set comes from the OpenMSX music set for OpenTTD (GPL-2,
// Debian package openttd-openmsx). Each of those files is read, checked and
// written out again: a format 0 file is split into one track per channel,
// notes left sounding at the end of a track are ended, the song's title is
// put into the first track.
//
// Every song's channel volumes are then changed by the song's gain in the
// table of song gains (tools/song_gains.txt, made by song_levels from
// renders of the songs measured by EBU R128), so that the set plays at one
// loudness. Nothing else of the music changes, but for the velocities of a
// channel that is already at full volume and must rise (see level below).
//
// The rest are the jukebox's own arrangements of public-domain melodies,
// written below as note text and arranged by the small arranger in this
// file: a conductor track, then melody, counter-melody, chords, pad, bass
// and drums on separate tracks.
//
// Usage: make_songs OPENMSX_DIR GAINS OUTPUT_DIR
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "midi_write.h"
#include "song_gains.h"

namespace {

constexpr int PPQ = 480;

// ---- note text -----------------------------------------------------------------
//
// Melodies are written as space-separated notes: pitch name, octave and,
// after a slash, a duration (w h q e s; "." dots it, "t" makes a triplet).
// A note without a duration keeps the previous one. "r" is a rest and "~"
// holds the previous note on. "|" marks a bar line; every bar is checked
// against the metre so that a slip in the note text stops the build.

struct Note {
    uint32_t tick = 0;
    uint32_t len = 0;
    int key = -1;  // -1 for a rest
};

int parse_pitch(const std::string& s, size_t& i) {
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (i >= s.size() || s[i] < 'A' || s[i] > 'G') throw std::runtime_error("bad pitch in '" + s + "'");
    int pc = steps[s[i++] - 'A'];
    while (i < s.size() && (s[i] == '#' || s[i] == 'b')) pc += s[i++] == '#' ? 1 : -1;
    if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
        throw std::runtime_error("pitch without octave in '" + s + "'");
    int octave = s[i++] - '0';
    return 12 * (octave + 1) + pc;
}

uint32_t parse_duration(const std::string& s, size_t& i) {
    double beats = 0;
    switch (i < s.size() ? s[i] : '?') {
        case 'w': beats = 4; break;
        case 'h': beats = 2; break;
        case 'q': beats = 1; break;
        case 'e': beats = 0.5; break;
        case 's': beats = 0.25; break;
        default: throw std::runtime_error("bad duration in '" + s + "'");
    }
    ++i;
    for (; i < s.size(); ++i) {
        if (s[i] == '.')
            beats *= 1.5;
        else if (s[i] == 't')
            beats *= 2.0 / 3.0;
        else
            throw std::runtime_error("bad duration in '" + s + "'");
    }
    return static_cast<uint32_t>(std::lround(beats * PPQ));
}

// Parses note text into notes starting at tick 0. `bar` is the bar length in
// ticks, which every bar must fill exactly; 0 for a pickup, which has no bars.
std::vector<Note> parse_notes(const std::string& text, uint32_t bar, int* bars_out) {
    std::vector<Note> notes;
    std::istringstream in(text);
    std::string tok;
    uint32_t now = 0, bar_start = 0, dur = PPQ;
    int bars = 0;
    while (in >> tok) {
        if (tok == "|") {
            if (!bar) throw std::runtime_error("bar line in a pickup: " + text);
            if (now - bar_start != bar)
                throw std::runtime_error("bar " + std::to_string(bars + 1) + " has " + std::to_string(now - bar_start) +
                                         " ticks in: " + text);
            bar_start = now;
            ++bars;
            continue;
        }
        size_t i = 0;
        int key = -1;
        bool hold = false;
        if (tok[0] == 'r')
            i = 1;
        else if (tok[0] == '~') {
            i = 1;
            hold = true;
        } else
            key = parse_pitch(tok, i);
        if (i < tok.size()) {
            if (tok[i] != '/') throw std::runtime_error("bad note '" + tok + "'");
            ++i;
            dur = parse_duration(tok, i);
        }
        if (hold) {
            if (notes.empty() || notes.back().key < 0) throw std::runtime_error("nothing to hold at '" + tok + "'");
            notes.back().len += dur;
        } else {
            notes.push_back({now, dur, key});
        }
        now += dur;
    }
    if (bar && now > bar_start) {
        if (now - bar_start != bar) throw std::runtime_error("last bar is incomplete in: " + text);
        ++bars;
    }
    if (bars_out) *bars_out = bars;
    return notes;
}

// Chords are written one bar after another, separated by "|": a bar holds
// one chord or several, which share it evenly unless one says how many beats
// it takes ("G:2 D7:1"). Names are a root, an optional quality (m 7 m7 maj7
// dim sus4 6) and an optional bass note after a slash.
struct Chord {
    uint32_t tick = 0;
    uint32_t len = 0;
    int root = 0;            // pitch class
    int bass = 0;            // pitch class
    std::vector<int> tones;  // pitch classes, root first
};

Chord parse_chord(const std::string& name) {
    size_t i = 0;
    static const int steps[] = {9, 11, 0, 2, 4, 5, 7};
    if (name.empty() || name[0] < 'A' || name[0] > 'G') throw std::runtime_error("bad chord '" + name + "'");
    int root = steps[name[i++] - 'A'];
    while (i < name.size() && (name[i] == '#' || name[i] == 'b')) root += name[i++] == '#' ? 1 : -1;
    std::string quality = name.substr(i);
    int bass = -1;
    if (size_t slash = quality.find('/'); slash != std::string::npos) {
        size_t j = 0;
        std::string b = quality.substr(slash + 1) + "0";
        bass = parse_pitch(b, j) % 12;
        quality = quality.substr(0, slash);
    }
    static const std::map<std::string, std::vector<int>> shapes = {
        {"", {0, 4, 7}},         {"m", {0, 3, 7}},   {"7", {0, 4, 7, 10}}, {"m7", {0, 3, 7, 10}},
        {"maj7", {0, 4, 7, 11}}, {"dim", {0, 3, 6}}, {"sus4", {0, 5, 7}},  {"6", {0, 4, 7, 9}}};
    auto it = shapes.find(quality);
    if (it == shapes.end()) throw std::runtime_error("unknown chord quality '" + name + "'");
    Chord c;
    c.root = ((root % 12) + 12) % 12;
    c.bass = bass < 0 ? c.root : bass;
    for (int t : it->second) c.tones.push_back((c.root + t) % 12);
    return c;
}

std::vector<Chord> parse_chords(const std::string& text, int beats, int* bars_out) {
    std::vector<Chord> out;
    std::vector<std::string> bars(1);
    for (char ch : text) {
        if (ch == '|')
            bars.emplace_back();
        else
            bars.back() += ch;
    }
    uint32_t bar_start = 0;
    for (const std::string& bar : bars) {
        std::istringstream in(bar);
        std::vector<std::pair<std::string, double>> names;
        std::string tok;
        double given = 0;
        int open = 0;
        while (in >> tok) {
            double b = 0;
            if (size_t colon = tok.find(':'); colon != std::string::npos) {
                b = std::stod(tok.substr(colon + 1));
                tok = tok.substr(0, colon);
                given += b;
            } else {
                ++open;
            }
            names.emplace_back(tok, b);
        }
        if (names.empty()) throw std::runtime_error("empty chord bar in: " + text);
        if (given > beats + 1e-9 || (open == 0 && std::fabs(given - beats) > 1e-9))
            throw std::runtime_error("chord beats do not fill the bar in: " + text);
        uint32_t t = bar_start;
        for (auto& [name, b] : names) {
            Chord c = parse_chord(name);
            double share = b > 0 ? b : (beats - given) / open;
            c.tick = t;
            c.len = static_cast<uint32_t>(std::lround(share * PPQ));
            t += c.len;
            out.push_back(c);
        }
        bar_start += static_cast<uint32_t>(beats * PPQ);
    }
    if (bars_out) *bars_out = static_cast<int>(bars.size());
    return out;
}

// ---- the arranger ----------------------------------------------------------------

struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed) {}
    int jitter(int span) {  // -span .. span
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) % static_cast<uint32_t>(2 * span + 1)) - span;
    }
};

enum class Harm { None, Pad, Arp, Waltz, Comp };
enum class Bass { None, Root, RootFifth, Walk, Waltz };
enum class Drums { None, Soft, Rock, Full, Waltz, WaltzFull, Shaker };
enum class Second { None, Harmony, Double };

// How one pass of a tune sounds: the instruments (General MIDI programs,
// -1 for silent) and the way each part plays.
struct Look {
    int transpose = 0;
    int lead = -1, lead_octave = 0;
    int second = -1, second_octave = 0;
    Second second_mode = Second::None;
    int harm = -1;
    Harm harm_style = Harm::None;
    int pad = -1;
    int bass = -1;
    Bass bass_style = Bass::None;
    Drums drums = Drums::None;
    int level = 80;  // the melody's velocity; the other parts follow it
};

struct Tune {
    const char* pickup;  // notes before the first bar line, or ""
    const char* melody;
    const char* chords;
};

struct PNote {
    uint32_t tick, len;
    int key, vel;
};

struct Part {
    Part(const char* n, int ch, int vol, int pn, int rev, int cho)
        : name(n), channel(ch), volume(vol), pan(pn), reverb(rev), chorus(cho) {}
    const char* name;
    int channel;
    int volume, pan, reverb, chorus;
    std::vector<PNote> notes;
    std::vector<midi::Event> controls;
    int program = -1;

    void use(uint32_t tick, int prog) {
        if (prog < 0 || prog == program || channel == 9) return;
        controls.push_back(midi::program(tick, channel, prog));
        program = prog;
    }
    void add(uint32_t tick, uint32_t len, int key, int vel) {
        while (key < 24) key += 12;
        while (key > 108) key -= 12;
        notes.push_back({tick, std::max<uint32_t>(len, 20), key, std::clamp(vel, 1, 127)});
    }
    // Shortens notes that would still sound at `tick`.
    void cut_at(uint32_t tick) {
        for (PNote& n : notes)
            if (n.tick < tick && n.tick + n.len > tick) n.len = std::max<uint32_t>(tick - n.tick - 10, 20);
    }
};

// Picks the octave of each chord tone so that the voicing lies in the
// octave from `low` up; close voicings in a fixed window move smoothly from
// chord to chord.
std::vector<int> voicing(const Chord& c, int low) {
    std::vector<int> v;
    for (int pc : c.tones) {
        int k = low + ((pc - low) % 12 + 12) % 12;
        if (std::find(v.begin(), v.end(), k) == v.end()) v.push_back(k);
    }
    std::sort(v.begin(), v.end());
    return v;
}

int bass_key(int pc) { return 33 + ((pc - 33) % 12 + 12) % 12; }  // A1 .. G#2

class Song {
public:
    Song(std::string title, std::string credit, int beats, double bpm, int sharps, int minor, uint32_t seed)
        : title_(std::move(title)), credit_(std::move(credit)), beats_(beats), bpm_(bpm), rng_(seed) {
        conductor_.push_back(midi::text_meta(0, 0x03, title_));
        conductor_.push_back(midi::text_meta(0, 0x01, credit_));
        conductor_.push_back(midi::time_signature(0, beats, 4));
        conductor_.push_back(midi::key_signature(0, sharps, minor));
        conductor_.push_back(midi::tempo(0, bpm));
    }

    uint32_t bar() const { return static_cast<uint32_t>(beats_ * PPQ); }

    // Bars of accompaniment alone, before the first tune.
    void intro(const char* chords, const Look& look) {
        int bars = 0;
        std::vector<Chord> cs = parse_chords(chords, beats_, &bars);
        set_programs(pos_, pos_, look);
        accompany(cs, bars, look, false);
        pos_ += bars * bar();
    }

    void play(const Tune& tune, const Look& look, bool last = false) {
        int bars = 0, chord_bars = 0;
        std::vector<Note> pick = parse_notes(tune.pickup, 0, nullptr);
        std::vector<Note> mel = parse_notes(tune.melody, bar(), &bars);
        std::vector<Chord> cs = parse_chords(tune.chords, beats_, &chord_bars);
        if (bars != chord_bars)
            throw std::runtime_error(title_ + ": " + std::to_string(bars) + " bars of melody but " +
                                     std::to_string(chord_bars) + " of chords");
        uint32_t pick_len = pick.empty() ? 0 : pick.back().tick + pick.back().len;
        if (pick_len > pos_) throw std::runtime_error(title_ + ": no room for the pickup");
        uint32_t start = pos_ - pick_len;
        set_programs(look.lead >= 0 ? start : pos_, pos_, look);
        if (look.lead >= 0) {
            lead_.cut_at(start);
            second_.cut_at(start);
            for (Note n : pick) {
                n.tick += start;
                melody_note(n, look, cs, 0, bars);
            }
            for (Note n : mel) {
                int bar_no = static_cast<int>(n.tick / bar());
                n.tick += pos_;
                melody_note(n, look, cs, bar_no, bars);
            }
        }
        accompany(cs, bars, look, last);
        if (last) ritardando(pos_ + (bars - 2) * bar(), 2 * beats_);
        pos_ += bars * bar();
        last_look_ = look;
    }

    // One bar on the home chord (as written, before the last look's
    // transposition) to close the song: the melody's last note is held on,
    // everything slows and rings out.
    void finish(const char* chord) {
        const Look& look = last_look_;
        Chord c = parse_chord(chord);
        c.tick = 0;
        c.len = bar();
        for (Part* p : {&lead_, &second_})
            for (PNote& n : p->notes)
                if (n.tick + n.len + PPQ / 2 >= pos_) n.len = pos_ + bar() - PPQ / 4 - n.tick;
        int v = look.level;
        if (look.harm >= 0)
            for (int k : voicing(c, 55)) harm_.add(pos_, bar() - PPQ / 4, k + look.transpose, v - 14);
        if (look.pad >= 0)
            for (int k : voicing(c, 52)) pad_.add(pos_, bar() - PPQ / 4, k + look.transpose, v - 18);
        if (look.bass >= 0) bass_.add(pos_, bar() - PPQ / 4, bass_key(c.bass + look.transpose), v);
        if (look.drums != Drums::None) {
            drums_.add(pos_, PPQ, 49, v + 5);
            drums_.add(pos_, PPQ / 2, 36, v);
        }
        conductor_.push_back(midi::tempo(pos_, bpm_ * 0.62));
        pos_ += bar() + PPQ;  // and a beat of silence for the sound to die away
    }

    midi::File build() const {
        midi::File f;
        f.format = 1;
        f.division = PPQ;
        midi::Track conductor;
        conductor.events = conductor_;
        conductor.end = pos_;
        midi::sort_track(conductor);
        f.tracks.push_back(conductor);
        for (const Part* p : {&lead_, &second_, &harm_, &pad_, &bass_, &drums_}) {
            if (p->notes.empty()) continue;
            midi::Track t;
            t.events.push_back(midi::text_meta(0, 0x03, p->name));
            t.events.push_back(midi::control(0, p->channel, 121, 0));  // reset controllers
            t.events.push_back(midi::control(0, p->channel, 7, p->volume));
            t.events.push_back(midi::control(0, p->channel, 10, p->pan));
            t.events.push_back(midi::control(0, p->channel, 91, p->reverb));
            t.events.push_back(midi::control(0, p->channel, 93, p->chorus));
            t.events.insert(t.events.end(), p->controls.begin(), p->controls.end());
            for (const PNote& n : p->notes) {
                t.events.push_back(midi::note_on(n.tick, p->channel, n.key, n.vel));
                t.events.push_back(midi::note_off(n.tick + n.len, p->channel, n.key));
            }
            midi::sort_track(t);
            t.end = pos_;
            f.tracks.push_back(std::move(t));
        }
        return f;
    }

private:
    void set_programs(uint32_t melody_tick, uint32_t tick, const Look& look) {
        lead_.use(melody_tick, look.lead);
        second_.use(melody_tick, look.second);
        harm_.use(tick, look.harm);
        pad_.use(tick, look.pad);
        bass_.use(tick, look.bass);
    }

    // Louder into the third bar of every four-bar phrase, a little softer at
    // its end; the beat gives each note its weight.
    int shape(uint32_t tick, int bar_no) {
        static const int phrase[] = {0, 3, 6, -2};
        uint32_t in_bar = tick % bar();
        int accent = in_bar == 0 ? 6 : (in_bar % PPQ == 0 ? 0 : -5);
        return phrase[bar_no % 4] + accent + rng_.jitter(3);
    }

    const Chord& chord_at(const std::vector<Chord>& cs, uint32_t rel) {
        for (const Chord& c : cs)
            if (rel >= c.tick && rel < c.tick + c.len) return c;
        return rel < cs.front().tick ? cs.front() : cs.back();
    }

    void melody_note(const Note& n, const Look& look, const std::vector<Chord>& cs, int bar_no, int bars) {
        if (n.key < 0) return;
        int key = n.key + look.transpose + look.lead_octave;
        uint32_t gap = std::min<uint32_t>(n.len / 8, PPQ / 8);
        int vel = look.level + shape(n.tick, bar_no) + (n.len >= 2 * PPQ ? 4 : 0);
        if (bar_no == bars - 1) vel -= 4;
        lead_.add(n.tick, n.len - gap, key, vel);
        if (look.second < 0 || look.second_mode == Second::None) return;
        int k2 = key;
        if (look.second_mode == Second::Harmony) {
            // The highest chord tone at least a minor third under the melody.
            uint32_t rel = n.tick >= pos_ ? n.tick - pos_ : 0;
            const Chord& c = chord_at(cs, rel);
            k2 = key - 3;
            while (std::find(c.tones.begin(), c.tones.end(), ((k2 - look.transpose) % 12 + 12) % 12) == c.tones.end())
                --k2;
        }
        second_.add(n.tick, n.len - gap, k2 + look.second_octave, vel - 12);
    }

    void accompany(const std::vector<Chord>& cs, int bars, const Look& look, bool last) {
        const int tr = look.transpose;
        const int v = look.level;
        const uint32_t beat = PPQ;
        for (size_t ci = 0; ci < cs.size(); ++ci) {
            const Chord& c = cs[ci];
            const Chord& next = ci + 1 < cs.size() ? cs[ci + 1] : cs.front();
            const uint32_t t0 = pos_ + c.tick;
            const int bar_no = static_cast<int>(c.tick / bar());
            std::vector<int> vo = voicing(c, 55);
            // Chords.
            if (look.harm >= 0) {
                switch (look.harm_style) {
                    case Harm::Pad:
                        for (int k : vo) harm_.add(t0, c.len - 20, k + tr, v - 18 + shape(t0, bar_no));
                        break;
                    case Harm::Arp: {
                        std::vector<int> arp = vo;
                        arp.push_back(vo.front() + 12);
                        if (vo.size() < 4) arp.push_back(vo[1] + 12);
                        static const int order[] = {0, 1, 2, 3, 2, 1, 0, 1};
                        int step = 0;
                        for (uint32_t t = 0; t < c.len; t += beat / 2, ++step) {
                            int k = arp[order[step % 8] % arp.size()];
                            harm_.add(t0 + t, std::min<uint32_t>(beat, c.len - t), k + tr,
                                      v - 20 + shape(t0 + t, bar_no));
                        }
                        break;
                    }
                    case Harm::Waltz:
                    case Harm::Comp:
                        for (uint32_t t = 0; t < c.len; t += beat) {
                            uint32_t in_bar = (c.tick + t) % bar();
                            if (look.harm_style == Harm::Waltz && in_bar == 0) continue;
                            bool strong = beats_ == 4 && (in_bar == beat || in_bar == 3 * beat);
                            for (int k : vo)
                                harm_.add(t0 + t, beat / 2, k + tr, v - 22 + (strong ? 6 : 0) + shape(t0 + t, bar_no));
                        }
                        break;
                    case Harm::None: break;
                }
            }
            // A sustained layer under everything.
            if (look.pad >= 0)
                for (int k : voicing(c, 52)) pad_.add(t0, c.len - 20, k + tr, v - 24);
            // Bass.
            if (look.bass >= 0) {
                const int root = bass_key(c.bass + tr);
                const int fifth = root + 7 > 47 ? root - 5 : root + 7;
                const int bv = v - 4;
                switch (look.bass_style) {
                    case Bass::Root: bass_.add(t0, c.len - 30, root, bv + shape(t0, bar_no)); break;
                    case Bass::RootFifth:
                        if (c.len >= 2 * beat) {
                            uint32_t first = c.len >= 3 * beat && beats_ == 3 ? 2 * beat : c.len / 2;
                            bass_.add(t0, first - 30, root, bv + shape(t0, bar_no));
                            bass_.add(t0 + first, c.len - first - 30, fifth, bv - 6 + shape(t0 + first, bar_no));
                        } else {
                            bass_.add(t0, c.len - 30, root, bv + shape(t0, bar_no));
                        }
                        break;
                    case Bass::Walk: {
                        const int third = root + ((c.tones.size() > 1 ? (c.tones[1] - c.root + 12) % 12 : 4));
                        const int next_root = bass_key(next.bass + tr);
                        const int n = static_cast<int>(c.len / beat);
                        for (int i = 0; i < n; ++i) {
                            int k = i == 0                  ? root
                                    : (i == n - 1 && n > 1) ? next_root + (next_root > root ? -1 : 1)
                                                            : (i % 2 ? third : fifth);
                            bass_.add(t0 + i * beat, beat - 30, k, bv - (i ? 6 : 0) + shape(t0 + i * beat, bar_no));
                        }
                        break;
                    }
                    case Bass::Waltz:
                        for (uint32_t t = 0; t < c.len; t += beat)
                            if ((c.tick + t) % bar() == 0)
                                bass_.add(t0 + t, beat * 2 - 40, (bar_no % 2) ? fifth : root,
                                          bv + shape(t0 + t, bar_no));
                        break;
                    case Bass::None: break;
                }
            }
        }
        for (int b = 0; b < bars; ++b) drum_bar(pos_ + b * bar(), b, look, b == bars - 1 && !last);
    }

    void drum_bar(uint32_t t0, int bar_no, const Look& look, bool fill) {
        if (look.drums == Drums::None) return;
        const int v = look.level - 8;
        const uint32_t e = PPQ / 2;
        const int eighths = beats_ * 2;
        auto hit = [&](int eighth, int key, int vel) { drums_.add(t0 + eighth * e, e / 2, key, vel + rng_.jitter(4)); };
        const bool crash =
            bar_no == 0 && (look.drums == Drums::Rock || look.drums == Drums::Full || look.drums == Drums::WaltzFull);
        if (crash) hit(0, 49, v + 6);
        int fill_from = fill ? eighths - 4 : eighths;
        for (int i = 0; i < std::min(eighths, fill_from); ++i) {
            const bool down = i % 2 == 0;
            switch (look.drums) {
                case Drums::Soft:
                    if (i == 0 || i == 4) hit(i, 36, v - 10);
                    if (i == 2 || i == 6) hit(i, 37, v - 14);
                    hit(i, 42, (down ? v - 22 : v - 32));
                    break;
                case Drums::Rock:
                    if (i == 0 || i == 4 || (i == 5 && bar_no % 2)) hit(i, 36, v);
                    if (i == 2 || i == 6) hit(i, 38, v - 4);
                    hit(i, 42, down ? v - 14 : v - 26);
                    break;
                case Drums::Full:
                    if (i == 0 || i == 3 || i == 4) hit(i, 36, v + 2);
                    if (i == 2 || i == 6) hit(i, 38, v);
                    if (!(i == 0 && crash)) hit(i, i == 7 && bar_no % 2 ? 46 : 51, down ? v - 10 : v - 20);
                    break;
                case Drums::Waltz:
                    if (i == 0) hit(i, 36, v - 8);
                    if (i == 2 || i == 4) hit(i, 44, v - 20);
                    break;
                case Drums::WaltzFull:
                    if (i == 0) hit(i, 36, v);
                    if (i == 2 || i == 4) hit(i, 38, v - 18);
                    if (!(i == 0 && crash)) hit(i, 51, down ? v - 12 : v - 24);
                    break;
                case Drums::Shaker:
                    hit(i, 70, i == 0 ? v - 18 : v - 28);
                    if (i == 0) hit(i, 36, v - 16);
                    if (i == 0 && bar_no % 4 == 0) hit(i, 81, v - 24);
                    break;
                case Drums::None: break;
            }
        }
        if (fill) {
            // Sixteenths down the toms into the next section.
            static const int toms[] = {50, 50, 48, 48, 47, 47, 45, 45};
            const bool light = look.drums == Drums::Soft || look.drums == Drums::Waltz || look.drums == Drums::Shaker;
            for (int i = 0; i < 8; ++i) {
                int key = light ? (i % 2 ? 37 : 38) : toms[i];
                if (light && i % 2) continue;
                drums_.add(t0 + (fill_from * e) + i * (e / 2), e / 2, key,
                           (light ? v - 16 : v - 6) + i + rng_.jitter(3));
            }
        }
    }

    void ritardando(uint32_t from, int beats) {
        for (int i = 1; i <= beats; ++i)
            conductor_.push_back(midi::tempo(from + (i - 1) * PPQ, bpm_ * (1.0 - 0.045 * i)));
    }

    std::string title_, credit_;
    int beats_;
    double bpm_;
    Rng rng_;
    uint32_t pos_ = 0;
    Look last_look_;
    std::vector<midi::Event> conductor_;
    Part lead_{"Melody", 0, 118, 64, 48, 10};
    Part second_{"Counter-melody", 1, 100, 40, 52, 16};
    Part harm_{"Chords", 2, 98, 88, 44, 20};
    Part pad_{"Pad", 4, 88, 56, 60, 40};
    Part bass_{"Bass", 3, 112, 64, 30, 0};
    Part drums_{"Drums", 9, 100, 64, 36, 0};
};

// General MIDI programs used below.
enum Program {
    PIANO = 0,
    HARPSICHORD = 6,
    ORGAN = 19,
    NYLON_GUITAR = 24,
    ACOUSTIC_BASS = 32,
    FINGER_BASS = 33,
    FRETLESS_BASS = 35,
    VIOLIN = 40,
    PIZZICATO = 45,
    STRINGS = 48,
    SLOW_STRINGS = 49,
    CHOIR = 52,
    TRUMPET = 56,
    HORN = 60,
    BRASS = 61,
    OBOE = 68,
    CLARINET = 71,
    FLUTE = 73,
    RECORDER = 74,
    PAN_FLUTE = 75,
    BAGPIPE = 109
};

// ---- the jukebox's own arrangements -----------------------------------------------

// Beethoven, Symphony No. 9, finale (1824). Written in C, played in D, the
// last two verses a step higher.
midi::File ode_to_joy() {
    const Tune tune = {"",
                       "E4/q E4 F4 G4 | G4 F4 E4 D4 | C4 C4 D4 E4 | E4/q. D4/e D4/h | "
                       "E4/q E4 F4 G4 | G4 F4 E4 D4 | C4 C4 D4 E4 | D4/q. C4/e C4/h | "
                       "D4/q D4 E4 C4 | D4 E4/e F4 E4/q C4 | D4 E4/e F4 E4/q D4 | C4 D4 G3/h | "
                       "E4/q E4 F4 G4 | G4 F4 E4 D4 | C4 C4 D4 E4 | D4/q. C4/e C4/h",
                       "C | G7 | C | C G | C | G7 | C | G C | G C | G7 C | G7 C | D7 G | C | G7 | C | G C"};
    Song s("Ode to Joy", "Ludwig van Beethoven (1824), public domain; arranged for the Dravelin Jukebox", 4, 132, 2, 0,
           9);
    Look intro{.transpose = 2,
               .harm = PIANO,
               .harm_style = Harm::Arp,
               .pad = STRINGS,
               .bass = FINGER_BASS,
               .bass_style = Bass::Root,
               .drums = Drums::Soft,
               .level = 70};
    s.intro("C | F | C | G7", intro);
    Look v1{.transpose = 2,
            .lead = FLUTE,
            .lead_octave = 12,
            .harm = PIANO,
            .harm_style = Harm::Arp,
            .pad = STRINGS,
            .bass = FINGER_BASS,
            .bass_style = Bass::RootFifth,
            .drums = Drums::Soft,
            .level = 80};
    s.play(tune, v1);
    Look v2{.transpose = 2,
            .lead = CLARINET,
            .lead_octave = 12,
            .second = FLUTE,
            .second_octave = 12,
            .second_mode = Second::Harmony,
            .harm = PIANO,
            .harm_style = Harm::Comp,
            .pad = STRINGS,
            .bass = FINGER_BASS,
            .bass_style = Bass::RootFifth,
            .drums = Drums::Rock,
            .level = 88};
    s.play(tune, v2);
    Look v3{.transpose = 4,
            .lead = TRUMPET,
            .lead_octave = 12,
            .second = HORN,
            .second_octave = 0,
            .second_mode = Second::Harmony,
            .harm = PIANO,
            .harm_style = Harm::Comp,
            .pad = STRINGS,
            .bass = FINGER_BASS,
            .bass_style = Bass::Walk,
            .drums = Drums::Full,
            .level = 96};
    s.play(tune, v3);
    Look v4 = v3;
    v4.lead = BRASS;
    v4.second = FLUTE;
    v4.second_mode = Second::Double;
    v4.second_octave = 12;
    v4.level = 104;
    s.play(tune, v4, true);
    s.finish("C");
    return s.build();
}

// Christian Petzold, Minuet in G (BWV Anh. 114, about 1725).
midi::File minuet_in_g() {
    const Tune a = {"",
                    "D5/q G4/e A4 B4 C5 | D5/q G4 G4 | E5/q C5/e D5 E5 F#5 | G5/q G4 G4 | "
                    "C5/q D5/e C5 B4 A4 | B4/q C5/e B4 A4 G4 | F#4/q G4/e A4 B4 G4 | A4/h. | "
                    "D5/q G4/e A4 B4 C5 | D5/q G4 G4 | E5/q C5/e D5 E5 F#5 | G5/q G4 G4 | "
                    "C5/q D5/e C5 B4 A4 | B4/q C5/e B4 A4 G4 | A4/q B4/e A4 G4 F#4 | G4/h.",
                    "G | G | C | G | Am | G | D | D | G | G | C | G | Am | G | D7 | G"};
    const Tune b = {"",
                    "B5/q G5/e A5 B5 G5 | A5/q D5/e E5 F#5 D5 | G5/q E5/e F#5 G5 D5 | C#5/q B4/e C#5 A4/q | "
                    "A4/e B4 C#5 D5 E5 F#5 | G5/q F#5 E5 | F#5/q A4 C#5 | D5/h. | "
                    "D5/q G4/e F#4 G4/q | E5/q G4/e F#4 G4/q | D5/q C5 B4 | A4/e G4 F#4 G4 A4/q | "
                    "D4/e E4 F#4 G4 A4 B4 | C5/q B4 A4 | B4/e D5 G4/q F#4 | G4/h.",
                    "G | D | G | A | A | A7 | D:2 A7:1 | D | G | C | G | D7 | G | Am | G:2 D7:1 | G"};
    Song s("Minuet in G", "Christian Petzold (about 1725), public domain; arranged for the Dravelin Jukebox", 3, 116, 1,
           0, 114);
    Look intro{.harm = HARPSICHORD,
               .harm_style = Harm::Arp,
               .pad = SLOW_STRINGS,
               .bass = ACOUSTIC_BASS,
               .bass_style = Bass::Waltz,
               .drums = Drums::Shaker,
               .level = 90};
    s.intro("G | C | D | D7", intro);
    Look a1{.lead = PIANO,
            .harm = HARPSICHORD,
            .harm_style = Harm::Arp,
            .pad = SLOW_STRINGS,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::Waltz,
            .drums = Drums::Shaker,
            .level = 94};
    s.play(a, a1);
    Look a2{.lead = FLUTE,
            .second = CLARINET,
            .second_mode = Second::Harmony,
            .harm = PIZZICATO,
            .harm_style = Harm::Waltz,
            .pad = SLOW_STRINGS,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::Waltz,
            .drums = Drums::Waltz,
            .level = 90};
    s.play(a, a2);
    Look b1{.lead = VIOLIN,
            .harm = HARPSICHORD,
            .harm_style = Harm::Arp,
            .pad = SLOW_STRINGS,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::Waltz,
            .drums = Drums::Waltz,
            .level = 90};
    s.play(b, b1);
    Look b2{.lead = OBOE,
            .second = FLUTE,
            .second_octave = 12,
            .second_mode = Second::Harmony,
            .harm = HARPSICHORD,
            .harm_style = Harm::Arp,
            .pad = STRINGS,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::RootFifth,
            .drums = Drums::WaltzFull,
            .level = 92};
    s.play(b, b2);
    Look a3{.lead = STRINGS,
            .second = HARPSICHORD,
            .second_mode = Second::Double,
            .harm = PIZZICATO,
            .harm_style = Harm::Waltz,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::Waltz,
            .drums = Drums::WaltzFull,
            .level = 98};
    s.play(a, a3, true);
    s.finish("G");
    return s.build();
}

// "Greensleeves", English traditional (16th century).
midi::File greensleeves() {
    const Tune verse = {"A4/q",
                        "C5/h D5/q | E5/q. F5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | "
                        "C5/h A4/q | A4/q. G#4/e A4/q | B4/h G#4/q | E4/h A4/q | "
                        "C5/h D5/q | E5/q. F5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | "
                        "C5/q. B4/e A4/q | G#4/q. F#4/e G#4/q | A4/h. | ~/h.",
                        "Am | C | G | Em | Am | Am | E | E | Am | C | G | Em | Am | E | Am | Am"};
    const Tune chorus = {"",
                         "G5/h. | G5/q. F#5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | "
                         "C5/h A4/q | A4/q. G#4/e A4/q | B4/h G#4/q | E4/h. | "
                         "G5/h. | G5/q. F#5/e E5/q | D5/h B4/q | G4/q. A4/e B4/q | "
                         "C5/q. B4/e A4/q | G#4/q. F#4/e G#4/q | A4/h. | ~/h.",
                         "C | Em | G | Em | Am | Am | E | E | C | Em | G | Em | Am | E | Am | Am"};
    Song s("Greensleeves", "English traditional, public domain; arranged for the Dravelin Jukebox", 3, 104, 0, 1, 1580);
    Look intro{.harm = NYLON_GUITAR,
               .harm_style = Harm::Arp,
               .bass = FRETLESS_BASS,
               .bass_style = Bass::Root,
               .drums = Drums::Shaker,
               .level = 78};
    s.intro("Am | Em | F | E", intro);
    Look p1{.lead = RECORDER,
            .harm = NYLON_GUITAR,
            .harm_style = Harm::Arp,
            .bass = FRETLESS_BASS,
            .bass_style = Bass::Root,
            .drums = Drums::Shaker,
            .level = 84};
    s.play(verse, p1);
    s.play(chorus, p1);
    Look p2{.lead = OBOE,
            .second = CLARINET,
            .second_mode = Second::Harmony,
            .harm = NYLON_GUITAR,
            .harm_style = Harm::Arp,
            .pad = SLOW_STRINGS,
            .bass = FRETLESS_BASS,
            .bass_style = Bass::RootFifth,
            .drums = Drums::Waltz,
            .level = 86};
    s.play(verse, p2);
    s.play(chorus, p2);
    Look p3{.lead = VIOLIN,
            .second = FLUTE,
            .second_octave = 12,
            .second_mode = Second::Double,
            .harm = NYLON_GUITAR,
            .harm_style = Harm::Arp,
            .pad = STRINGS,
            .bass = FRETLESS_BASS,
            .bass_style = Bass::RootFifth,
            .drums = Drums::Waltz,
            .level = 94};
    s.play(chorus, p3, true);
    s.finish("Am");
    return s.build();
}

// "Amazing Grace", the tune "New Britain" (American, 1829).
midi::File amazing_grace() {
    const Tune verse = {
        "D4/q",
        "G4/h B4/e G4 | B4/h A4/q | G4/h E4/q | D4/h D4/q | "
        "G4/h B4/e G4 | B4/h A4/q | D5/h. | ~/h B4/q | "
        "D5/h B4/e G4 | B4/h A4/q | G4/h E4/q | D4/h D4/q | "
        "G4/h B4/e G4 | B4/h A4/q | G4/h. | ~/h.",
        "G | G:2 D:1 | C | G | G | G:2 D:1 | D | D:2 G:1 | G | G:2 D7:1 | C | G | Em | G:2 D:1 | G | G"};
    Song s("Amazing Grace", "Tune \"New Britain\" (1829), public domain; arranged for the Dravelin Jukebox", 3, 80, 1,
           0, 1779);
    Look intro{.harm = PIANO,
               .harm_style = Harm::Arp,
               .pad = SLOW_STRINGS,
               .bass = ACOUSTIC_BASS,
               .bass_style = Bass::Root,
               .drums = Drums::Shaker,
               .level = 76};
    s.intro("G | C | G | D", intro);
    Look v1{.lead = PAN_FLUTE,
            .lead_octave = 12,
            .harm = PIANO,
            .harm_style = Harm::Arp,
            .pad = SLOW_STRINGS,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::Root,
            .drums = Drums::Shaker,
            .level = 84};
    s.play(verse, v1);
    Look v2{.lead = BAGPIPE,
            .harm = PIANO,
            .harm_style = Harm::Pad,
            .pad = SLOW_STRINGS,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::Root,
            .drums = Drums::Waltz,
            .level = 88};
    s.play(verse, v2);
    Look v3{.transpose = 2,
            .lead = TRUMPET,
            .second = HORN,
            .second_mode = Second::Harmony,
            .harm = PIANO,
            .harm_style = Harm::Arp,
            .pad = CHOIR,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::RootFifth,
            .drums = Drums::WaltzFull,
            .level = 92};
    s.play(verse, v3);
    Look v4{.transpose = 2,
            .lead = TRUMPET,
            .second = STRINGS,
            .second_octave = -12,
            .second_mode = Second::Double,
            .harm = ORGAN,
            .harm_style = Harm::Pad,
            .pad = CHOIR,
            .bass = ACOUSTIC_BASS,
            .bass_style = Bass::RootFifth,
            .drums = Drums::WaltzFull,
            .level = 100};
    s.play(verse, v4, true);
    s.finish("G");
    return s.build();
}

// ---- the OpenMSX songs -----------------------------------------------------------------

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Changes a song's channel volumes by `gain_db` decibels, and a channel's by
// `channel_db` more (General MIDI volume, like velocity, follows 40 log10 of
// the controller value). A channel whose first note comes before any volume
// of its own plays at the default volume, 100, which is then set at its
// start. A channel already at full volume would be held there while the
// others rose, and the song's balance would change: the rest of its rise is
// given to its notes' velocities, which FluidSynth turns into loudness by
// the same law. A channel that cannot rise as far as asked is named.
void level(midi::File& f, const std::string& what, double gain_db, const std::map<int, double>& channel_db) {
    struct First {
        uint32_t note = UINT32_MAX, volume = UINT32_MAX;
        size_t track = 0;
        int loudest = 0;  // the channel's highest volume
    };
    First first[16];
    for (size_t t = 0; t < f.tracks.size(); ++t)
        for (const midi::Event& e : f.tracks[t].events) {
            if (!e.is_channel()) continue;
            First& c = first[e.channel()];
            if (e.is_note_on() && e.tick < c.note) {
                c.note = e.tick;
                c.track = t;
            }
            if (e.kind() == 0xB0 && e.data[0] == 7) {
                c.volume = std::min(c.volume, e.tick);
                c.loudest = std::max<int>(c.loudest, e.data[1]);
            }
        }
    for (int ch = 0; ch < 16; ++ch) {
        First& c = first[ch];
        auto extra = channel_db.find(ch + 1);
        const double db = gain_db + (extra == channel_db.end() ? 0.0 : extra->second);
        if (db == 0 || c.note == UINT32_MAX) continue;
        const bool default_volume = c.volume > c.note;
        if (default_volume) c.loudest = std::max(c.loudest, 100);
        const double factor = std::pow(10.0, db / 40.0);
        const double by_volume = c.loudest > 0 ? std::min(factor, 127.0 / c.loudest) : factor;
        const double by_velocity = factor / by_volume;
        int highest_velocity = 0;
        for (midi::Track& t : f.tracks)
            for (midi::Event& e : t.events) {
                if (!e.is_channel() || e.channel() != ch) continue;
                if (e.kind() == 0xB0 && e.data[0] == 7)
                    e.data[1] = static_cast<uint8_t>(std::min(127L, std::lround(e.data[1] * by_volume)));
                if (e.is_note_on() && by_velocity > 1.0005) {
                    const long v = std::lround(e.data[1] * by_velocity);
                    highest_velocity = std::max<int>(highest_velocity, static_cast<int>(v));
                    e.data[1] = static_cast<uint8_t>(std::min(127L, v));
                }
            }
        if (default_volume) {
            midi::Track& t = f.tracks[c.track];
            t.events.insert(t.events.begin(), midi::control(0, ch, 7, static_cast<int>(std::lround(100 * by_volume))));
        }
        if (highest_velocity > 127)
            std::printf("make_songs: %s: channel %d at full volume and velocity, %.1f dB short of its level\n",
                        what.c_str(), ch + 1, 40 * std::log10(highest_velocity / 127.0));
    }
}

// Gives the song its title: the first track's name, added if it has none.
void set_title(midi::File& f, const std::string& title) {
    midi::Track& t = f.tracks.front();
    for (midi::Event& e : t.events)
        if (e.status == 0xFF && e.meta == 0x03) {
            e.data.assign(title.begin(), title.end());
            return;
        }
    t.events.insert(t.events.begin(), midi::text_meta(0, 0x03, title));
}

// Reads an OpenMSX song and makes it fit the jukebox. The GPL asks that a
// changed file says so: a text event in the first track names the author,
// the licence and what was changed.
midi::File import(const std::string& path, const char* title, const char* author) {
    const midi::File original = midi::read(read_bytes(path));
    midi::File f = midi::to_format1(original);
    if (f.format != 1) throw std::runtime_error(path + ": format " + std::to_string(f.format));
    if (f.tracks.empty()) throw std::runtime_error(path + ": no tracks");
    std::string changes = "title set";
    if (original.format == 0) changes += ", split into one track per channel";
    int ended = 0;
    for (midi::Track& t : f.tracks) ended += midi::close_hanging_notes(t);
    if (ended) {
        std::printf("make_songs: %s: ended %d note(s) left sounding\n", path.c_str(), ended);
        changes += ", " + std::to_string(ended) + " note(s) left sounding ended";
    }
    set_title(f, title);
    changes += ", channel volumes levelled";
    const std::string file = path.substr(path.find_last_of('/') + 1);
    midi::Track& first = f.tracks.front();
    first.events.insert(
        first.events.begin(),
        midi::text_meta(0, 0x01,
                        std::string("\"") + title + "\" by " + author + ", from the OpenMSX music set (" + file +
                            "), GPL-2. Changed for the Dravelin Jukebox: " + changes + "."));
    return f;
}

// ---- the running order ---------------------------------------------------------------------

struct Entry {
    const char* file;  // in the OpenMSX set, or nullptr for an own arrangement
    const char* title;
    const char* author;  // of the OpenMSX song
    midi::File (*own)();
};

const Entry kSongs[35] = {
    {"keep_on_rolling.mid", "Keep on Rolling", "Trolley Trev", nullptr},
    {"boogi_marabi_redfarn.mid", "Boogie Marabi", "Jim Redfarn", nullptr},
    {nullptr, "Ode to Joy", nullptr, ode_to_joy},
    {"ultimate_run.mid", "Ultimate run", "Tistou Blomberg", nullptr},
    {"chuggachugga.mid", "Chugga Chugga Cha-ching", "imuh3", nullptr},
    {"say_what_redfarn.mid", "Say What", "Jim Redfarn", nullptr},
    {"the_fast_route.mid", "The Fast Route", "mimm", nullptr},
    {"harp_harmony.mid", "Harp harmony 'n humor", "Tistou Blomberg", nullptr},
    {nullptr, "Minuet in G", nullptr, minuet_in_g},
    {"be_sharp_bw_redfarn.mid", "Be Sharp Boogie", "Jim Redfarn", nullptr},
    {"ttsong_iv_imuh3.mid", "Downtown cab ride", "imuh3", nullptr},
    {"midnight_snow_run.mid", "Midnight snow run", "Tistou Blomberg", nullptr},
    {"moo_redfarn.mid", "Moo Moo Boogie", "Jim Redfarn", nullptr},
    {"modern_motion.mid", "Modern Motion", "Kyle Timmerman (Mr.Ksoft)", nullptr},
    {nullptr, "Greensleeves", nullptr, greensleeves},
    {"ttsong_iii_imuh3.mid", "Skydive", "imuh3", nullptr},
    {"coconut_run2.mid", "Coconut run 2", "Tistou Blomberg", nullptr},
    {"the_hobo_redfarn.mid", "The Hobo", "Jim Redfarn", nullptr},
    {"busy_schedule.mid", "Busy Schedule", "mimm", nullptr},
    {"linns_basket.mid", "Linn's basket of treats", "Tistou Blomberg", nullptr},
    {"city_blues_redfarn.mid", "City Blues", "Jim Redfarn", nullptr},
    {"flying_scotsman.mid", "Unidentified Flying Scotsman", "imuh3", nullptr},
    {"wood_whistles.mid", "Wood whistles", "Tistou Blomberg", nullptr},
    {"mosey_along_redfarn.mid", "Mosey Along", "Jim Redfarn", nullptr},
    {nullptr, "Amazing Grace", nullptr, amazing_grace},
    {"mighty_giant_run.mid", "Mighty giant run", "Tistou Blomberg", nullptr},
    {"5432gone_redfarn.mid", "5 4 3 2 .. Gone", "Jim Redfarn", nullptr},
    {"train_filled_with_cash.mid", "Train filled with cash", "imuh3", nullptr},
    {"chemistry_lab.mid", "Deep down chemistry lab", "Tistou Blomberg", nullptr},
    {"careless_perc_redfarn.mid", "Careless Love", "Jim Redfarn", nullptr},
    {"run_for_your_life.mid", "Excitement! Run for your life", "Tistou Blomberg", nullptr},
    {"no_work_song_redfarn.mid", "No Work Song", "Jim Redfarn", nullptr},
    {"relax_song.mid", "Plain simple relax song", "Tistou Blomberg", nullptr},
    {"slow_neasy_redfarn.mid", "Slow and Easy", "Jim Redfarn", nullptr},
    {"tttheme2.mid", "OpenTTD journey", "-lucas-", nullptr},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s OPENMSX_DIR GAINS OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string src = argv[1], dir = argv[3];
    try {
        const loudness::Gains gains = loudness::read_gains(argv[2]);
        for (int i = 0; i < 35; ++i) {
            const Entry& e = kSongs[i];
            midi::File f = e.own ? e.own() : import(src + "/" + e.file, e.title, e.author);
            const int n = i + 1;
            const auto song_db = gains.db.find(n);
            const auto channel_db = gains.channel_db.find(n);
            level(f, "song " + std::to_string(n), song_db == gains.db.end() ? 0.0 : song_db->second,
                  channel_db == gains.channel_db.end() ? std::map<int, double>() : channel_db->second);
            std::vector<uint8_t> bytes = midi::write(f);
            const std::string out = dir + "/" + std::to_string(i + 1) + ".mid";
            std::ofstream o(out, std::ios::binary);
            o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!o.flush()) throw std::runtime_error("cannot write " + out);
        }
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "make_songs: %s\n", ex.what());
        return 1;
    }
    return 0;
}
