// SPDX-License-Identifier: GPL-2.0-or-later
// Standard MIDI File structure check.
#include "platform/formats/smf.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace smf {
namespace {

// A tempo change: from this tick on, a quarter note lasts `us` microseconds.
struct Tempo {
    int64_t tick;
    int64_t us;
};

// The microseconds from tick 0 to `end` under the tempo changes (in any
// order; at one tick the one met last wins, as the player does).
int64_t duration(std::vector<Tempo>& tempos, int64_t end, int32_t division) {
    std::stable_sort(tempos.begin(), tempos.end(), [](const Tempo& x, const Tempo& y) { return x.tick < y.tick; });
    // ticks times microseconds a quarter, summed, then divided once
    int64_t sum = 0, at = 0, tempo = 500000;
    for (const Tempo& t : tempos) {
        if (t.tick >= end) break;
        sum += (t.tick - at) * tempo;
        at = t.tick;
        tempo = t.us;
    }
    return (sum + (end - at) * tempo) / division;
}

// A note-on, bank select or program change, as the walk of the tracks meets
// it; merged over the tracks in the order the player plays them.
struct Event {
    int64_t tick;
    int32_t track;
    uint8_t status;  // with the channel
    uint8_t a;       // controller, program or key
    uint8_t b;       // value or velocity
};

void keep(std::vector<Event>* events, int64_t tick, int32_t track, uint8_t status, const uint8_t* d) {
    if (!events) return;
    const uint8_t kind = status & 0xF0;
    const bool wanted = kind == 0xC0 || (kind == 0xB0 && d[0] == 0) || (kind == 0x90 && d[1] != 0);
    if (wanted) events->push_back({tick, track, status, d[0], kind == 0xC0 ? uint8_t(0) : d[1]});
}

std::vector<Selection> selections(std::vector<Event>& events) {
    // Tracks were walked one after the other; the player goes by tick, and
    // within one tick by track.
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.tick < y.tick; });
    int32_t bank[16];
    bool chosen[16] = {};
    for (int c = 0; c < 16; ++c) bank[c] = c == kDrumChannel ? kDrumBank : 0;
    std::vector<Selection> out;
    auto add = [&](const Selection& s) {
        if (std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    };
    for (const Event& e : events) {
        const int32_t c = e.status & 0x0F;
        switch (e.status & 0xF0) {
            case 0xB0:
                if (c != kDrumChannel) bank[c] = e.b;
                break;
            case 0xC0:
                chosen[c] = true;
                add({c, bank[c], e.a});
                break;
            default:  // a sounding note
                if (!chosen[c]) {
                    chosen[c] = true;
                    add({c, c == kDrumChannel ? kDrumBank : 0, 0});
                }
        }
    }
    return out;
}

uint32_t be32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Reads a variable-length quantity of at most four bytes from [p, end).
bool varlen(const uint8_t*& p, const uint8_t* end, uint32_t& v) {
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end) return false;
        const uint8_t c = *p++;
        v = (v << 7) | (c & 0x7F);
        if (!(c & 0x80)) return true;
    }
    return false;
}

// Data bytes following each channel status (high nibble 8 to E).
int data_bytes(uint8_t status) {
    switch (status & 0xF0) {
        case 0xC0:
        case 0xD0: return 1;
        default: return 2;
    }
}

// The meta events whose length the player insists on (it refuses the whole
// file otherwise); -1 for any length.
int meta_length(uint8_t type) {
    switch (type) {
        case 0x2F: return 0;  // End of Track
        case 0x51: return 3;  // Set Tempo
        case 0x54: return 5;  // SMPTE Offset
        case 0x58: return 4;  // Time Signature
        case 0x59: return 2;  // Key Signature
        default: return -1;
    }
}

// Walks one track chunk's events; gives the tick of its end and keeps the
// events that select instruments.
bool track(const uint8_t* p, const uint8_t* end, int32_t number, int64_t& ticks, std::vector<Event>* events,
           std::vector<Tempo>* tempos) {
    uint8_t running = 0;  // 0: no running status in force
    ticks = 0;
    while (p < end) {
        uint32_t delta;
        if (!varlen(p, end, delta)) return false;
        ticks += delta;
        if (p >= end) return false;
        uint8_t status = *p;
        if (status & 0x80) {
            ++p;
        } else {
            if (!running) return false;
            status = running;
        }
        if (status == 0xFF) {
            running = 0;
            if (p >= end) return false;
            const uint8_t type = *p++;
            uint32_t len;
            if (!varlen(p, end, len)) return false;
            if (len > static_cast<size_t>(end - p)) return false;
            const int want = meta_length(type);
            if (want >= 0 && len != static_cast<uint32_t>(want)) return false;
            if (type == 0x51 && tempos) tempos->push_back({ticks, (int64_t(p[0]) << 16) | (p[1] << 8) | p[2]});
            p += len;
            if (type == 0x2F) return true;  // bytes after the end are ignored
        } else if (status == 0xF0) {
            running = 0;
            uint32_t len;
            if (!varlen(p, end, len)) return false;
            if (len > static_cast<size_t>(end - p)) return false;
            p += len;
        } else if (status >= 0xF1) {
            // Escaped sysex (0xF7) and system messages cannot be played.
            return false;
        } else {
            running = status;
            const int n = data_bytes(status);
            if (end - p < n) return false;
            for (int i = 0; i < n; ++i)
                if (p[i] & 0x80) return false;
            keep(events, ticks, number, status, p);
            p += n;
        }
    }
    return true;  // the chunk ended on an event boundary
}

}  // namespace

bool check(const uint8_t* data, size_t size, Info* info) {
    if (!data || size < 14) return false;
    if (data[0] != 'M' || data[1] != 'T' || data[2] != 'h' || data[3] != 'd') return false;
    if (be32(data + 4) != 6) return false;
    Info in;
    in.format = (data[8] << 8) | data[9];
    const int32_t ntracks = (data[10] << 8) | data[11];
    in.division = (data[12] << 8) | data[13];
    if (in.format > 2) return false;
    if (ntracks < 1 || ntracks > kMaxTracks) return false;
    if (in.division & 0x8000) return false;  // SMPTE time code
    if (in.division == 0) return false;      // time would never advance

    // The standard lets other chunks stand between the tracks, but the
    // player loses its way after one (it reads the next chunk's id as a
    // length), so a song with one before its last track cannot be played.
    std::vector<Event> events;
    std::vector<Tempo> tempos;
    size_t pos = 14;
    while (in.tracks < ntracks) {
        if (size - pos < 8) return false;
        const uint8_t* id = data + pos;
        if (id[0] != 'M' || id[1] != 'T' || id[2] != 'r' || id[3] != 'k') return false;
        const uint32_t len = be32(data + pos + 4);
        pos += 8;
        if (len > size - pos) return false;
        int64_t t;
        if (!track(data + pos, data + pos + len, in.tracks, t, info ? &events : nullptr, info ? &tempos : nullptr))
            return false;
        if (t > in.ticks) in.ticks = t;
        ++in.tracks;
        pos += len;
    }
    // The player counts ticks in a signed 32-bit number.
    if (in.ticks > INT32_MAX) return false;
    if (info) {
        in.selections = selections(events);
        in.duration_us = duration(tempos, in.ticks, in.division);
        *info = std::move(in);
    }
    return true;
}

}  // namespace smf
