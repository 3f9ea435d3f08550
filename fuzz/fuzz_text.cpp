// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the text helpers over any byte string. Each is held to its
// rules: VLEN to a plain reading of the block-font markup, PAD to the width
// asked for, YANK and YANKCH to giving back the text piece by piece, the
// character helpers to their bounds; and the Windows ANSI conversions to a
// valid UTF-8 text that converts back byte for byte.
//
// Input: one byte for the width and position, then the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/support.h"
#include "platform/formats/psf.h"
#include "text/text.h"

namespace {

// The visible width, read the other way round: every cell the renderer
// fills is one character, and markup pairs are taken off first.
int32_t cells(const std::string& t) {
    int32_t n = 0;
    for (size_t i = 0; i < t.size();) {
        const bool pair = i + 1 < t.size();
        const char a = t[i], b = pair ? t[i + 1] : '\0';
        if (a == '~' && pair && std::string("0123456789-+").find(b) != std::string::npos) {
            i += 2;  // a colour code
        } else if (a == '~' && pair && b == '~') {
            i += 2, ++n;
        } else if (a == '_' && pair) {
            i += 2, ++n;  // "__" or an item marker
        } else if (a == '_') {
            i += 1;  // a lone "_" at the end
        } else {
            i += 1, ++n;
        }
    }
    return n;
}

void check_vlen_pad(const std::string& t, int32_t width) {
    const int32_t v = VLEN(t);
    if (v != cells(t)) fuzz::fail("VLEN " + std::to_string(v) + ", cells " + std::to_string(cells(t)));
    fuzz::check(v >= 0 && static_cast<size_t>(v) <= t.size(), "VLEN beyond the length");
    const std::string p = PAD(t, width);
    fuzz::check(p.compare(0, t.size(), t) == 0, "PAD changed the text");
    fuzz::check(p.find_first_not_of(' ', t.size()) == std::string::npos, "PAD appended other than spaces");
    fuzz::check(VLEN(p) == (width > v ? width : v), "PAD missed the width");
    if (width <= v) fuzz::check(p == t, "PAD of a wide text changed it");
}

void check_yank(const std::string& t) {
    // the fields between commas; one trailing comma closes the last field
    std::string list = t, joined;
    size_t fields = 0;
    while (!list.empty()) {
        const std::string f = YANK(list);
        fuzz::check(f.find(',') == std::string::npos, "a field holds a comma");
        fuzz::check(fields <= t.size(), "YANK gave more fields than the list has commas");
        joined += (fields++ ? "," : "") + f;
    }
    std::string expect = t;
    if (!expect.empty() && expect.back() == ',') expect.pop_back();
    fuzz::check(joined == expect, "the fields do not make the list");
    std::string empty;
    fuzz::check(YANK(empty).empty() && empty.empty(), "YANK of an empty list");

    std::string rest = t, again;
    while (!rest.empty()) {
        const std::string c = YANKCH(rest);
        fuzz::check(c.size() == 1, "YANKCH gave other than one character");
        again += c;
    }
    fuzz::check(again == t && YANKCH(rest).empty(), "YANKCH lost characters");
}

void check_characters(const std::string& t, int32_t pos) {
    const std::string c = C(t, pos);
    const size_t p = pos < 1 ? 1 : static_cast<size_t>(pos);
    fuzz::check(c == (p <= t.size() ? t.substr(p - 1, 1) : ""), "C");
    const int32_t cv = CV(t, pos);
    fuzz::check(cv == (c.size() == 1 && c[0] >= '0' && c[0] <= '9' ? c[0] - '0' : 0), "CV");
    fuzz::check(O(t) == t.substr(0, 1), "O");
    fuzz::check(Z(t) == (t.empty() ? "" : t.substr(t.size() - 1)), "Z");
    fuzz::check(D(t) == (t.empty() ? "" : t.substr(0, t.size() - 1)), "D");
    const std::string lc = text::lcase(t), uc = text::ucase(t);
    fuzz::check(lc.size() == t.size() && uc.size() == t.size(), "case changed the length");
    for (size_t i = 0; i < t.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(t[i]);
        const bool upper = a >= 'A' && a <= 'Z', lower = a >= 'a' && a <= 'z';
        fuzz::check(static_cast<unsigned char>(lc[i]) == (upper ? a + 32 : a), "LCASE");
        fuzz::check(static_cast<unsigned char>(uc[i]) == (lower ? a - 32 : a), "UCASE");
    }
}

// One code point of a UTF-8 text; false when the sequence is not well formed.
bool next_utf8(const std::string& s, size_t& i, uint32_t& cp) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0) return false;
    cp = more == 0 ? c : c & (0x3F >> more);
    ++i;
    for (int k = 0; k < more; ++k, ++i) {
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return false;
        cp = cp << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    return cp >= least[more] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

void check_ansi(const std::string& t) {
    const std::string u = psf::ansi_to_utf8(t);
    size_t i = 0, k = 0;
    while (i < u.size()) {
        uint32_t cp = 0;
        fuzz::check(next_utf8(u, i, cp), "ANSI_TO_UTF8 made malformed UTF-8");
        fuzz::check(k < t.size(), "ANSI_TO_UTF8 made more characters than bytes");
        const uint8_t b = static_cast<uint8_t>(t[k++]);
        if (cp == 0xFFFD)
            fuzz::check(psf::ansi_to_unicode(b) == 0, "U+FFFD for a defined byte");
        else
            fuzz::check(psf::unicode_to_ansi(cp) == b || (b == 0 && cp == 0), "a character does not convert back");
    }
    fuzz::check(k == t.size(), "ANSI_TO_UTF8 lost characters");
    // any code point: a byte it converts to stands for that code point
    for (size_t j = 0; j + 3 < t.size() && j < 64; j += 4) {
        const uint32_t cp = uint32_t(uint8_t(t[j])) | uint32_t(uint8_t(t[j + 1])) << 8 |
                            uint32_t(uint8_t(t[j + 2])) << 16 | uint32_t(uint8_t(t[j + 3])) << 24;
        for (uint32_t c : {cp, cp & 0xFFFF, cp & 0x1FF}) {
            const uint8_t b = psf::unicode_to_ansi(c);
            if (b) fuzz::check(psf::ansi_to_unicode(b) == c, "UNICODE_TO_ANSI gave a byte of another character");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t n = static_cast<int8_t>(data[0]);  // widths and positions -128 .. 127
    const std::string t(reinterpret_cast<const char*>(data + 1), size - 1);
    check_vlen_pad(t, n);
    check_vlen_pad(t, n + 128);
    check_yank(t);
    check_characters(t, n);
    check_ansi(t);
    return 0;
}
