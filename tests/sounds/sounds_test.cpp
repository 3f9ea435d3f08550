// SPDX-License-Identifier: GPL-2.0-or-later
// The sound assets made by the build: the two effects and the 35 songs in
// <build>/assets, read back with readers of their own (independent of the
// writer in tools/midi_write.h), and the writer's repairs of awkward files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "../../tools/midi_write.h"

namespace {

std::vector<uint8_t> slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string asset(const std::string& name) { return std::string(DRAVELIN_BUILD_DIR) + "/assets/" + name; }

// ---- a strict Standard MIDI File reader --------------------------------------------

struct TrackInfo {
    int note_ons = 0;
    int unmatched_ons = 0;  // note-ons still sounding when the track ends
    bool ends_with_eot = false;
    std::string name;
};

struct Smf {
    std::string error;  // empty when the file is well-formed
    int format = -1;
    int division = 0;
    std::vector<TrackInfo> tracks;
    std::set<int> note_channels;
    std::set<int> channels_without_program;  // melodic channels whose first note comes before any program
    double seconds = 0;
};

uint32_t be(const std::vector<uint8_t>& d, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | d[at + i];
    return v;
}

Smf read_smf(const std::vector<uint8_t>& d) {
    Smf s;
    auto fail = [&](std::string why) {
        s.error = std::move(why);
        return s;
    };
    if (d.size() < 14 || std::string(d.begin(), d.begin() + 4) != "MThd") return fail("no MThd header");
    if (be(d, 4, 4) != 6) return fail("header length is not 6");
    s.format = static_cast<int>(be(d, 8, 2));
    const uint32_t count = be(d, 10, 2);
    s.division = static_cast<int>(be(d, 12, 2));
    if (s.division == 0 || (s.division & 0x8000)) return fail("bad time division");

    std::map<uint32_t, uint32_t> tempo_at;  // tick -> microseconds a quarter note
    std::map<int, uint32_t> first_program, first_note;
    uint32_t song_end = 0;
    size_t pos = 14;
    for (uint32_t t = 0; t < count; ++t) {
        if (d.size() - pos < 8 || std::string(d.begin() + pos, d.begin() + pos + 4) != "MTrk")
            return fail("track " + std::to_string(t) + ": no MTrk chunk");
        const uint32_t len = be(d, pos + 4, 4);
        pos += 8;
        if (d.size() - pos < len) return fail("track " + std::to_string(t) + ": chunk runs past the file");
        const size_t end = pos + len;
        TrackInfo info;
        std::map<std::pair<int, int>, int> sounding;
        uint32_t tick = 0;
        int running = -1;
        auto byte = [&](uint8_t& out) {
            if (pos >= end) return false;
            out = d[pos++];
            return true;
        };
        auto vlq = [&](uint32_t& out) {
            out = 0;
            for (int i = 0; i < 4; ++i) {
                uint8_t b;
                if (!byte(b)) return false;
                out = (out << 7) | (b & 0x7F);
                if (!(b & 0x80)) return true;
            }
            return false;
        };
        const std::string where = "track " + std::to_string(t) + ": ";
        while (pos < end) {
            if (info.ends_with_eot) return fail(where + "events after the end-of-track");
            uint32_t delta;
            uint8_t b;
            if (!vlq(delta) || !byte(b)) return fail(where + "event cut off by the chunk's end");
            tick += delta;
            if (b == 0xFF) {
                uint8_t type;
                uint32_t n;
                if (!byte(type) || !vlq(n) || end - pos < n) return fail(where + "meta event cut off");
                if (type == 0x2F) info.ends_with_eot = true;
                if (type == 0x51 && n == 3) tempo_at[tick] = be(d, pos, 3);
                if (type == 0x03 && info.name.empty()) info.name.assign(d.begin() + pos, d.begin() + pos + n);
                pos += n;
                running = -1;  // metas and system exclusive end any running status
            } else if (b == 0xF0 || b == 0xF7) {
                uint32_t n;
                if (!vlq(n) || end - pos < n) return fail(where + "system exclusive cut off");
                pos += n;
                running = -1;
            } else {
                if (b & 0x80) {
                    running = b;
                } else {
                    if (running < 0) return fail(where + "data byte without a status");
                    --pos;
                }
                const int kind = running & 0xF0, ch = running & 0x0F;
                const int n = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                uint8_t a[2] = {0, 0};
                for (int i = 0; i < n; ++i)
                    if (!byte(a[i]) || (a[i] & 0x80)) return fail(where + "bad channel message data");
                if (kind == 0xC0 && !first_program.count(ch)) first_program[ch] = tick;
                if (kind == 0x90 && a[1] > 0) {
                    ++info.note_ons;
                    ++sounding[{ch, a[0]}];
                    s.note_channels.insert(ch);
                    if (!first_note.count(ch)) first_note[ch] = tick;
                } else if (kind == 0x80 || kind == 0x90) {
                    auto it = sounding.find({ch, a[0]});
                    if (it != sounding.end() && it->second > 0) --it->second;
                }
            }
        }
        for (auto& [key, n] : sounding) info.unmatched_ons += n;
        song_end = std::max(song_end, tick);
        s.tracks.push_back(info);
    }
    if (pos != d.size()) return fail("bytes after the last track");
    for (auto& [ch, tick] : first_note)
        if (ch != 9 && (!first_program.count(ch) || first_program[ch] > tick)) s.channels_without_program.insert(ch);

    uint32_t last = 0, us = 500000;
    double micros = 0;
    for (auto& [tick, t] : tempo_at) {
        if (tick > song_end) break;
        micros += double(tick - last) * us / s.division;
        last = tick;
        us = t;
    }
    micros += double(song_end - last) * us / s.division;
    s.seconds = micros / 1e6;
    return s;
}

// ---- the songs ----------------------------------------------------------------------------

class Song : public ::testing::TestWithParam<int> {};

TEST_P(Song, IsAWellFormedMultiTrackFormat1File) {
    const std::string name = std::to_string(GetParam()) + ".mid";
    const std::vector<uint8_t> bytes = slurp(asset(name));
    ASSERT_FALSE(bytes.empty()) << name << " is missing: build the dravelin_sounds target";
    const Smf s = read_smf(bytes);
    ASSERT_EQ(s.error, "") << name;
    EXPECT_EQ(s.format, 1) << name;
    EXPECT_GE(s.tracks.size(), 2u) << name;
    EXPECT_GE(s.note_channels.size(), 3u) << name << " plays on too few channels";
    for (size_t t = 0; t < s.tracks.size(); ++t) {
        EXPECT_TRUE(s.tracks[t].ends_with_eot) << name << " track " << t << " has no end-of-track";
        EXPECT_EQ(s.tracks[t].unmatched_ons, 0) << name << " track " << t << " leaves notes sounding";
    }
    EXPECT_TRUE(s.channels_without_program.empty())
        << name << ": a channel plays before its program is chosen, e.g. " << *s.channels_without_program.begin();
    EXPECT_FALSE(s.tracks[0].name.empty()) << name << " has no title";
    EXPECT_GT(s.seconds, 45.0) << name;
    EXPECT_LT(s.seconds, 300.0) << name;
}

INSTANTIATE_TEST_SUITE_P(AllSongs, Song, ::testing::Range(1, 36));

TEST(Songs, AreThirtyFiveDifferentSongsWithTheirOwnTitles) {
    std::set<std::vector<uint8_t>> contents;
    std::set<std::string> titles;
    for (int n = 1; n <= 35; ++n) {
        const std::vector<uint8_t> bytes = slurp(asset(std::to_string(n) + ".mid"));
        ASSERT_FALSE(bytes.empty()) << n << ".mid is missing";
        contents.insert(bytes);
        const Smf s = read_smf(bytes);
        ASSERT_EQ(s.error, "") << n;
        titles.insert(s.tracks[0].name);
    }
    EXPECT_EQ(contents.size(), 35u) << "a song appears twice in the running order";
    EXPECT_EQ(titles.size(), 35u) << "two songs share a title";
    EXPECT_TRUE(slurp(asset("36.mid")).empty()) << "there are exactly 35 songs";
}

// ---- the sound effects -------------------------------------------------------------------

struct Wav {
    std::string error;
    uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
    uint32_t rate = 0, byte_rate = 0;
    std::vector<uint8_t> samples;
};

uint32_t le(const std::vector<uint8_t>& d, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | d[at + i];
    return v;
}

Wav read_wav(const std::vector<uint8_t>& d) {
    Wav w;
    if (d.size() < 12 || std::string(d.begin(), d.begin() + 4) != "RIFF" ||
        std::string(d.begin() + 8, d.begin() + 12) != "WAVE") {
        w.error = "not a RIFF WAVE file";
        return w;
    }
    if (le(d, 4, 4) != d.size() - 8) {
        w.error = "RIFF size does not match the file";
        return w;
    }
    bool fmt = false, data = false;
    for (size_t pos = 12; pos + 8 <= d.size();) {
        const std::string id(d.begin() + pos, d.begin() + pos + 4);
        const uint32_t len = le(d, pos + 4, 4);
        if (d.size() - pos - 8 < len) {
            w.error = "chunk " + id + " runs past the file";
            return w;
        }
        if (id == "fmt ") {
            if (len < 16) {
                w.error = "short fmt chunk";
                return w;
            }
            w.format = static_cast<uint16_t>(le(d, pos + 8, 2));
            w.channels = static_cast<uint16_t>(le(d, pos + 10, 2));
            w.rate = le(d, pos + 12, 4);
            w.byte_rate = le(d, pos + 16, 4);
            w.block_align = static_cast<uint16_t>(le(d, pos + 20, 2));
            w.bits = static_cast<uint16_t>(le(d, pos + 22, 2));
            fmt = true;
        } else if (id == "data") {
            if (!fmt) {
                w.error = "data before fmt";
                return w;
            }
            w.samples.assign(d.begin() + pos + 8, d.begin() + pos + 8 + len);
            data = true;
        }
        pos += 8 + len + (len & 1);
    }
    if (!fmt || !data) w.error = "fmt or data chunk missing";
    return w;
}

struct Effect {
    const char* file;
    uint32_t rate;
    double min_seconds, max_seconds;
};

class SoundEffect : public ::testing::TestWithParam<Effect> {};

TEST_P(SoundEffect, Is8BitMonoPcmOfTheRightRateAndLength) {
    const Effect e = GetParam();
    const Wav w = read_wav(slurp(asset(e.file)));
    ASSERT_EQ(w.error, "") << e.file;
    EXPECT_EQ(w.format, 1) << "uncompressed PCM";
    EXPECT_EQ(w.channels, 1);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.block_align, 1);
    EXPECT_EQ(w.rate, e.rate);
    EXPECT_EQ(w.byte_rate, e.rate);
    const double seconds = double(w.samples.size()) / e.rate;
    EXPECT_GE(seconds, e.min_seconds) << e.file;
    EXPECT_LE(seconds, e.max_seconds) << e.file;
}

TEST_P(SoundEffect, IsAudibleUnclippedAndStartsAndEndsInSilence) {
    const Effect e = GetParam();
    const Wav w = read_wav(slurp(asset(e.file)));
    ASSERT_EQ(w.error, "") << e.file;
    ASSERT_GT(w.samples.size(), 100u);
    int peak = 0, clipped_run = 0, longest_clipped_run = 0;
    double sum = 0;
    for (uint8_t v : w.samples) {
        peak = std::max(peak, std::abs(int(v) - 128));
        clipped_run = (v == 0 || v == 255) ? clipped_run + 1 : 0;
        longest_clipped_run = std::max(longest_clipped_run, clipped_run);
        sum += v;
    }
    EXPECT_GE(peak, 64) << e.file << " is too quiet";
    EXPECT_LT(longest_clipped_run, 2) << e.file << " clips";
    EXPECT_NEAR(sum / double(w.samples.size()), 128.0, 1.5) << e.file << " has a DC offset";
    EXPECT_NEAR(w.samples.front(), 128, 2) << e.file << " starts with a click";
    EXPECT_NEAR(w.samples.back(), 128, 1) << e.file << " ends with a click";
}

INSTANTIATE_TEST_SUITE_P(BothEffects, SoundEffect,
                         ::testing::Values(Effect{"shing.wav", 11025, 0.4, 1.0},
                                           Effect{"click.wav", 22050, 0.010, 0.040}),
                         [](const auto& info) { return std::string(info.param.file).substr(0, 5); });

// ---- the writer's repairs of awkward files -----------------------------------------------

// A format 0 file with running status across three channels and a tempo
// change: 0 C4 on ch1, 0 E4 on ch2 (running), 480 C4 off (vel-0 note-on),
// drum on ch10, tempo 100 bpm, 960 everything off.
std::vector<uint8_t> format0_song() {
    std::vector<uint8_t> track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20,  // 120 bpm
                                  0x00, 0xC0, 0x00, 0x00, 0xC1, 0x30,        // programs
                                  0x00, 0x90, 60,   100,                     // C4 on, channel 1
                                  0x00, 0x91, 64,   90,                      // E4 on, channel 2
                                  0x00, 66,   80,                            // F#4 on, channel 2, running status
                                  0x83, 0x60, 0x90, 60,   0,                 // 480: C4 off
                                  0x00, 0x99, 36,   110,                     // kick, channel 10
                                  0x00, 0xFF, 0x51, 0x03, 0x09, 0x27, 0xC0,  // 100 bpm
                                  0x83, 0x60, 0x81, 64,   0,                 // 960: E4 off
                                  0x00, 66,   0,                             // F#4 off, running status
                                  0x00, 0x89, 36,   0,                       // kick off
                                  0x00, 0xFF, 0x2F, 0x00};
    std::vector<uint8_t> f = {'M', 'T',  'h',  'd', 0,   0,   0,   6, 0, 0, 0,
                              1,   0x01, 0xE0, 'M', 'T', 'r', 'k', 0, 0, 0, static_cast<uint8_t>(track.size())};
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

TEST(MidiWriter, SplitsAFormat0FileIntoAConductorAndOneTrackPerChannel) {
    const midi::File in = midi::read(format0_song());
    ASSERT_EQ(in.format, 0);
    const midi::File out = midi::to_format1(in);
    ASSERT_EQ(out.tracks.size(), 4u);  // conductor, channels 1, 2 and 10
    EXPECT_EQ(out.tracks[0].end, 960u) << "the song keeps its length";
    const int expected_channel[] = {-1, 0, 1, 9};
    const int expected_notes[] = {0, 1, 2, 1};
    for (size_t t = 0; t < out.tracks.size(); ++t) {
        int notes = 0;
        for (const midi::Event& e : out.tracks[t].events) {
            if (t == 0) {
                EXPECT_FALSE(e.is_channel()) << "channel message in the conductor track";
            } else {
                EXPECT_EQ(e.channel(), expected_channel[t]) << "track " << t;
            }
            notes += e.is_note_on();
        }
        EXPECT_EQ(notes, expected_notes[t]) << "track " << t;
    }

    const Smf s = read_smf(midi::write(out));
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.format, 1);
    ASSERT_EQ(s.tracks.size(), 4u);
    for (const TrackInfo& t : s.tracks) {
        EXPECT_TRUE(t.ends_with_eot);
        EXPECT_EQ(t.unmatched_ons, 0);
    }
    // 480 ticks at 120 bpm, then 480 at 100 bpm.
    EXPECT_NEAR(s.seconds, 0.5 + 0.6, 1e-6);
}

TEST(MidiWriter, EndsNotesLeftSoundingAtTheEndOfTheirTrack) {
    midi::Track t;
    t.events = {midi::note_on(0, 2, 60, 100), midi::note_on(0, 2, 64, 100), midi::note_off(240, 2, 60),
                midi::note_on(480, 2, 60, 90)};
    t.end = 960;
    EXPECT_EQ(midi::close_hanging_notes(t), 2);
    midi::File f;
    f.tracks = {t};
    const Smf s = read_smf(midi::write(f));
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(s.tracks[0].unmatched_ons, 0);
    EXPECT_NEAR(s.seconds, 1.0, 1e-6) << "the note-offs land on the track's end";
}

TEST(MidiWriter, PutsNoteOffsBeforeNoteOnsOfTheSameTick) {
    // A repeated note: the end of the first must not cut off the second.
    midi::Track t;
    t.events = {midi::note_on(480, 0, 60, 90), midi::note_off(480, 0, 60), midi::program(480, 0, 5),
                midi::tempo(480, 90)};
    midi::sort_track(t);
    ASSERT_EQ(t.events.size(), 4u);
    EXPECT_EQ(t.events[0].status, 0xFF);
    EXPECT_EQ(t.events[1].kind(), 0xC0);
    EXPECT_TRUE(t.events[2].is_note_off());
    EXPECT_TRUE(t.events[3].is_note_on());
}

TEST(MidiReader, RejectsDamagedFiles) {
    const std::vector<uint8_t> good = format0_song();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"not a MIDI file", {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}});
    cases.push_back({"cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)});
    std::vector<uint8_t> no_status = good;
    no_status[22 + 8] = 0x10;  // the first program change's status becomes a data byte
    cases.push_back({"data byte without a status", no_status});
    std::vector<uint8_t> smpte = good;
    smpte[12] = 0xE7;
    cases.push_back({"SMPTE division", smpte});
    for (const Case& c : cases) EXPECT_THROW(midi::read(c.bytes), std::runtime_error) << c.what;
}

}  // namespace
