// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/media_fixtures.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fx {

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string be16(uint16_t v) { return {char(v >> 8), char(v)}; }

std::string vlq(uint32_t v) {
    std::string out(1, char(v & 0x7F));
    while (v >>= 7) out.insert(out.begin(), char(0x80 | (v & 0x7F)));
    return out;
}

std::string chunk(const std::string& id, const std::string& body) {
    return id + be32(static_cast<uint32_t>(body.size())) + body;
}

std::string mthd(int format, int tracks, int division) {
    return chunk("MThd", be16(uint16_t(format)) + be16(uint16_t(tracks)) + be16(uint16_t(division)));
}

std::string one_note_song(uint32_t len, int program) {
    std::string t;
    t += vlq(0) + "\xFF\x51\x03\x07\xA1\x20";  // 500,000 us per quarter note
    t += vlq(0) + std::string("\xC0", 1) + char(program);
    t += vlq(0) + "\x90\x3C\x7F";
    t += vlq(len) + std::string("\x80\x3C\x00", 3);
    t += vlq(0) + std::string("\xFF\x2F\x00", 3);
    return mthd(0, 1, 96) + chunk("MTrk", t);
}

namespace {
std::string le32(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
std::string le16(uint16_t v) { return {char(v), char(v >> 8)}; }
}  // namespace

std::string bmp(int32_t w, int32_t h, uint32_t compression, const std::vector<uint32_t>& colours,
                const std::string& pixels, uint32_t used_override) {
    std::string table;
    for (uint32_t c : colours) table += {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), 0};
    const uint32_t off = 14 + 40 + static_cast<uint32_t>(table.size());
    std::string info = le32(40) + le32(uint32_t(w)) + le32(uint32_t(h)) + le16(1) + le16(8) + le32(compression) +
                       le32(uint32_t(pixels.size())) + le32(2835) + le32(2835) +
                       le32(used_override == 0xFFFFFFFF ? uint32_t(colours.size()) : used_override) + le32(0);
    std::string file = "BM" + le32(off + uint32_t(pixels.size())) + le32(0) + le32(off);
    return file + info + table + pixels;
}

std::string wav8(int rate, int frames) {
    std::string data;
    for (int i = 0; i < frames; ++i) data += char((i / 20) % 2 ? 0xE0 : 0x20);
    std::string fmt = le16(1) + le16(1) + le32(uint32_t(rate)) + le32(uint32_t(rate)) + le16(1) + le16(8);
    std::string body = "WAVE" + std::string("fmt ") + le32(16) + fmt + "data" + le32(uint32_t(data.size())) + data;
    return "RIFF" + le32(uint32_t(body.size())) + body;
}

std::vector<int16_t> samples(const std::string& file) {
    std::ifstream f(file, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    const std::string b = ss.str();
    std::vector<int16_t> s(b.size() / 2);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(uint8_t(b[2 * i]) | (uint8_t(b[2 * i + 1]) << 8));
    return s;
}

int peak(const std::vector<int16_t>& s, int64_t from, int64_t to) {
    int p = 0;
    const int64_t a = std::max<int64_t>(0, from * 2), e = std::min<int64_t>(int64_t(s.size()), to * 2);
    for (int64_t i = a; i < e; ++i) p = std::max(p, std::abs(int(s[size_t(i)])));
    return p;
}

int64_t sounding(const std::vector<int16_t>& s, int64_t from, int64_t to) {
    int64_t n = 0;
    for (int64_t f = std::max<int64_t>(0, from); f < to && 2 * f + 1 < int64_t(s.size()); ++f)
        if (s[size_t(2 * f)] != 0 || s[size_t(2 * f + 1)] != 0) ++n;
    return n;
}

}  // namespace fx
