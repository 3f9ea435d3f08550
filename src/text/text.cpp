// SPDX-License-Identifier: GPL-2.0-or-later
// Word, field and character helpers.
#include "text/text.h"

#include "platform/files.h"

std::string O(const std::string& text) { return text.empty() ? std::string() : text.substr(0, 1); }

std::string C(const std::string& text, int32_t pos) {
    if (pos < 1) pos = 1;
    if (static_cast<size_t>(pos) > text.size()) return "";
    return text.substr(static_cast<size_t>(pos) - 1, 1);
}

std::string Z(const std::string& text) { return text.empty() ? std::string() : text.substr(text.size() - 1); }

std::string D(const std::string& text) { return text.empty() ? std::string() : text.substr(0, text.size() - 1); }

int32_t CV(const std::string& text, int32_t pos) {
    const std::string c = C(text, pos);
    if (c.empty() || c[0] < '0' || c[0] > '9') return 0;
    return c[0] - '0';
}

int32_t VLEN(const std::string& text) {
    int32_t count = 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const char ch = text[i];
        if (ch == '~' && i + 1 < n) {
            const char nx = text[i + 1];
            if (nx == '~') {
                ++count;
                i += 2;
                continue;
            }
            if ((nx >= '0' && nx <= '9') || nx == '-' || nx == '+') {
                i += 2;
                continue;
            }
            ++count;  // "~" followed by anything else counts as itself
            ++i;
            continue;
        }
        if (ch == '_') {
            if (i + 1 < n) {
                ++count;  // "__" or an item marker: one cell for the pair
                i += 2;
            } else {
                ++i;  // a lone "_" at the end adds nothing
            }
            continue;
        }
        ++count;
        ++i;
    }
    return count;
}

std::string PAD(const std::string& text, int32_t width) {
    const int32_t m = VLEN(text);
    if (width > m) return text + std::string(static_cast<size_t>(width - m), ' ');
    return text;
}

std::string YANK(std::string& list) {
    if (list.empty() || list.back() != ',') list += ',';
    const size_t comma = list.find(',');
    std::string field = list.substr(0, comma);
    list.erase(0, comma + 1);
    return field;
}

std::string YANKCH(std::string& text) {
    std::string first = O(text);
    if (!text.empty()) text.erase(0, 1);
    return first;
}

int32_t FF() {
    for (int32_t ch = 1; ch <= files::kChannels; ++ch)
        if (!files::is_open(ch)) return ch;
    return 0;  // every channel is taken; no caller holds that many files
}

std::string text::lcase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string text::ucase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string text::str(int32_t n) { return std::to_string(n); }
