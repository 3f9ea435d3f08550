// SPDX-License-Identifier: GPL-2.0-or-later
// Word, field and character helpers. Texts are byte strings in the Windows
// ANSI character set; positions are 1-based.
#pragma once

#include <cstdint>
#include <string>

std::string O(const std::string& text);               // first character
std::string C(const std::string& text, int32_t pos);  // character at pos
std::string Z(const std::string& text);               // last character
std::string D(const std::string& text);               // without the last character
int32_t CV(const std::string& text, int32_t pos);     // digit value at pos, else 0
int32_t VLEN(const std::string& text);                // visible width of block-font text
std::string PAD(const std::string& text, int32_t width);
std::string YANK(std::string& list);    // first field of a comma list
std::string YANKCH(std::string& text);  // first character
int32_t FF();                           // lowest free file channel

// ASCII letters to lower or upper case; other bytes unchanged.
namespace text {
std::string lcase(std::string s);
std::string ucase(std::string s);
// Decimal text of a number, no blanks.
std::string str(int32_t n);
}  // namespace text
