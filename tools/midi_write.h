// SPDX-License-Identifier: GPL-2.0-or-later
// Standard MIDI File reading and writing for the asset makers.
//
// A file is held as tracks of events at absolute ticks. The writer turns
// them back into delta times, uses running status for channel messages
// (never across a meta or system exclusive event) and ends every track
// with exactly one end-of-track meta event. The reader is lenient where
// real files are sloppy (running status carried over a meta event, a
// missing end-of-track) and strict where the data would be misread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace midi {

struct Event {
    uint32_t tick = 0;
    uint8_t status = 0;         // 0x80..0xEF channel message, 0xF0/0xF7 system exclusive, 0xFF meta
    uint8_t meta = 0;           // meta type, when status is 0xFF
    std::vector<uint8_t> data;  // channel message: its 1 or 2 data bytes; otherwise the payload

    bool is_channel() const { return status >= 0x80 && status < 0xF0; }
    int kind() const { return status & 0xF0; }
    int channel() const { return status & 0x0F; }
    bool is_note_on() const { return kind() == 0x90 && data.size() == 2 && data[1] > 0; }
    bool is_note_off() const {
        return (kind() == 0x80 || (kind() == 0x90 && data.size() == 2 && data[1] == 0)) && is_channel();
    }
};

struct Track {
    std::vector<Event> events;  // in tick order; no end-of-track event
    uint32_t end = 0;           // tick of the end-of-track event (at least the last event's tick)
};

struct File {
    uint16_t format = 1;
    uint16_t division = 480;  // ticks per quarter note
    std::vector<Track> tracks;
};

// ---- building events ------------------------------------------------------

inline Event channel_event(uint32_t tick, int status, int channel, int d1, int d2 = -1) {
    Event e;
    e.tick = tick;
    e.status = static_cast<uint8_t>((status & 0xF0) | (channel & 0x0F));
    e.data.push_back(static_cast<uint8_t>(d1 & 0x7F));
    if (d2 >= 0) e.data.push_back(static_cast<uint8_t>(d2 & 0x7F));
    return e;
}

inline Event note_on(uint32_t tick, int channel, int key, int velocity) {
    return channel_event(tick, 0x90, channel, key, std::clamp(velocity, 1, 127));
}

// Written as a note-on with velocity 0, which keeps runs of notes in one
// running status.
inline Event note_off(uint32_t tick, int channel, int key) { return channel_event(tick, 0x90, channel, key, 0); }

inline Event program(uint32_t tick, int channel, int prog) { return channel_event(tick, 0xC0, channel, prog); }

inline Event control(uint32_t tick, int channel, int controller, int value) {
    return channel_event(tick, 0xB0, channel, controller, std::clamp(value, 0, 127));
}

inline Event meta_event(uint32_t tick, uint8_t type, std::vector<uint8_t> payload) {
    Event e;
    e.tick = tick;
    e.status = 0xFF;
    e.meta = type;
    e.data = std::move(payload);
    return e;
}

inline Event text_meta(uint32_t tick, uint8_t type, const std::string& text) {
    return meta_event(tick, type, std::vector<uint8_t>(text.begin(), text.end()));
}

inline Event tempo(uint32_t tick, double bpm) {
    auto us = static_cast<uint32_t>(60000000.0 / bpm + 0.5);
    return meta_event(tick, 0x51,
                      {static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8), static_cast<uint8_t>(us)});
}

inline Event time_signature(uint32_t tick, int numerator, int denominator) {
    int power = 0;
    while ((1 << power) < denominator) ++power;
    return meta_event(tick, 0x58, {static_cast<uint8_t>(numerator), static_cast<uint8_t>(power), 24, 8});
}

// sharps: -7..7 (negative for flats); minor: 0 major, 1 minor.
inline Event key_signature(uint32_t tick, int sharps, int minor) {
    return meta_event(tick, 0x59, {static_cast<uint8_t>(static_cast<int8_t>(sharps)), static_cast<uint8_t>(minor)});
}

// Orders events of one tick so that nothing is cut short or played with the
// wrong sound: metas first, then controllers and program changes, then the
// note-offs, then the note-ons. Events of equal rank keep their order.
inline int event_rank(const Event& e) {
    if (e.status == 0xFF) return 0;
    if (e.is_note_off()) return 2;
    if (e.is_note_on()) return 3;
    return 1;
}

inline void sort_track(Track& t) {
    std::stable_sort(t.events.begin(), t.events.end(), [](const Event& a, const Event& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return event_rank(a) < event_rank(b);
    });
}

// ---- writing -----------------------------------------------------------------

inline void put_vlq(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t buf[5];
    int n = 0;
    buf[n++] = static_cast<uint8_t>(v & 0x7F);
    while (v >>= 7) buf[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n) out.push_back(buf[--n]);
}

inline void put_be(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> write(const File& f) {
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd'};
    put_be(out, 6, 4);
    put_be(out, f.format, 2);
    put_be(out, static_cast<uint32_t>(f.tracks.size()), 2);
    put_be(out, f.division, 2);
    for (const Track& t : f.tracks) {
        std::vector<uint8_t> body;
        uint32_t now = 0;
        int running = -1;
        for (const Event& e : t.events) {
            if (e.status == 0xFF && e.meta == 0x2F) continue;  // written once, below
            if (e.tick < now) throw std::logic_error("track events out of order");
            put_vlq(body, e.tick - now);
            now = e.tick;
            if (e.is_channel()) {
                if (e.status != running) body.push_back(e.status);
                running = e.status;
                body.insert(body.end(), e.data.begin(), e.data.end());
            } else if (e.status == 0xFF) {
                body.push_back(0xFF);
                body.push_back(e.meta);
                put_vlq(body, static_cast<uint32_t>(e.data.size()));
                body.insert(body.end(), e.data.begin(), e.data.end());
                running = -1;
            } else {
                body.push_back(e.status);
                put_vlq(body, static_cast<uint32_t>(e.data.size()));
                body.insert(body.end(), e.data.begin(), e.data.end());
                running = -1;
            }
        }
        put_vlq(body, std::max(t.end, now) - now);
        body.push_back(0xFF);
        body.push_back(0x2F);
        body.push_back(0x00);
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put_be(out, static_cast<uint32_t>(body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

// ---- reading -----------------------------------------------------------------

inline File read(const std::vector<uint8_t>& in) {
    size_t pos = 0;
    auto need = [&](size_t n) {
        if (in.size() - pos < n) throw std::runtime_error("file ends inside a chunk");
    };
    auto be = [&](int bytes) {
        need(bytes);
        uint32_t v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | in[pos++];
        return v;
    };
    auto tag = [&](const char* name) {
        need(4);
        bool ok = std::equal(name, name + 4, in.begin() + pos);
        pos += 4;
        return ok;
    };
    if (!tag("MThd")) throw std::runtime_error("not a Standard MIDI File");
    uint32_t header = be(4);
    if (header < 6) throw std::runtime_error("short header");
    File f;
    f.format = static_cast<uint16_t>(be(2));
    uint32_t count = be(2);
    f.division = static_cast<uint16_t>(be(2));
    if (f.format > 2) throw std::runtime_error("unknown format");
    if (f.division & 0x8000) throw std::runtime_error("SMPTE time division is not supported");
    need(header - 6);
    pos += header - 6;
    while (f.tracks.size() < count) {
        need(8);
        bool is_track = tag("MTrk");
        uint32_t len = be(4);
        need(len);
        size_t end = pos + len;
        if (!is_track) {  // alien chunk: skip it
            pos = end;
            continue;
        }
        Track t;
        uint32_t now = 0;
        int running = -1;
        bool ended = false;
        auto byte = [&]() {
            if (pos >= end) throw std::runtime_error("track ends inside an event");
            return in[pos++];
        };
        auto vlq = [&]() {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) {
                uint8_t b = byte();
                v = (v << 7) | (b & 0x7F);
                if (!(b & 0x80)) return v;
            }
            throw std::runtime_error("variable-length number too long");
        };
        while (pos < end && !ended) {
            now += vlq();
            Event e;
            e.tick = now;
            uint8_t b = byte();
            if (b == 0xFF) {
                e.status = 0xFF;
                e.meta = byte();
                uint32_t n = vlq();
                if (end - pos < n) throw std::runtime_error("meta event runs past its track");
                e.data.assign(in.begin() + pos, in.begin() + pos + n);
                pos += n;
                if (e.meta == 0x2F) {
                    ended = true;
                    t.end = now;
                    continue;
                }
            } else if (b == 0xF0 || b == 0xF7) {
                e.status = b;
                uint32_t n = vlq();
                if (end - pos < n) throw std::runtime_error("system exclusive runs past its track");
                e.data.assign(in.begin() + pos, in.begin() + pos + n);
                pos += n;
                running = -1;
            } else {
                if (b & 0x80) {
                    if (b >= 0xF0) throw std::runtime_error("system message inside a track");
                    running = b;
                } else {
                    if (running < 0) throw std::runtime_error("data byte without a status");
                    --pos;
                }
                e.status = static_cast<uint8_t>(running);
                int n = (e.kind() == 0xC0 || e.kind() == 0xD0) ? 1 : 2;
                for (int i = 0; i < n; ++i) {
                    uint8_t d = byte();
                    if (d & 0x80) throw std::runtime_error("status byte inside a message");
                    e.data.push_back(d);
                }
            }
            t.events.push_back(std::move(e));
        }
        if (!ended) t.end = now;
        pos = end;
        f.tracks.push_back(std::move(t));
    }
    return f;
}

// ---- repairs -----------------------------------------------------------------

// Format 0 to format 1: the metas and system exclusive messages go into a
// conductor track, each channel's messages into a track of their own, in
// channel order. The end of the song stays where it was.
inline File to_format1(const File& f) {
    if (f.format != 0) return f;
    File out;
    out.format = 1;
    out.division = f.division;
    Track conductor;
    std::map<int, Track> by_channel;
    for (const Track& t : f.tracks) {
        conductor.end = std::max(conductor.end, t.end);
        for (const Event& e : t.events) {
            if (e.is_channel())
                by_channel[e.channel()].events.push_back(e);
            else
                conductor.events.push_back(e);
        }
    }
    out.tracks.push_back(std::move(conductor));
    for (auto& [channel, t] : by_channel) {
        t.end = t.events.empty() ? 0 : t.events.back().tick;
        out.tracks.push_back(std::move(t));
    }
    return out;
}

// Ends every note that is still sounding when its track ends, at the track's
// end; returns how many note-offs were added.
inline int close_hanging_notes(Track& t) {
    std::map<std::pair<int, int>, int> sounding;
    uint32_t last = t.end;
    for (const Event& e : t.events) {
        last = std::max(last, e.tick);
        if (e.is_note_on())
            ++sounding[{e.channel(), e.data[0]}];
        else if (e.is_note_off()) {
            auto it = sounding.find({e.channel(), e.data[0]});
            if (it != sounding.end() && it->second > 0) --it->second;
        }
    }
    int added = 0;
    for (auto& [key, n] : sounding)
        for (; n > 0; --n, ++added) t.events.push_back(note_off(last, key.first, key.second));
    t.end = last;
    return added;
}

}  // namespace midi
