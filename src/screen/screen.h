// SPDX-License-Identifier: GPL-2.0-or-later
// Colours, the drawing surface's state, the block-font renderer and panels.
#pragma once

#include <cstdint>
#include <string>

uint32_t RGBC(int32_t red, int32_t green, int32_t blue);
void COLR(int32_t red, int32_t green, int32_t blue);
void BLK();
void WHT();
void PST(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue);
void CLR();
void QUICK16CLR();
void SETTRCOLOR(const std::string& colours);

void TR16(int32_t column, int32_t row, const std::string& text);
// A plain text (a song name) as block-font text that draws it as it stands:
// its markup characters are doubled. `after_code` tells that the text will
// follow a colour code, after which a first "~" already stands for itself.
namespace screen {
std::string literal16(const std::string& plain, bool after_code);
}  // namespace screen
void WDW(int32_t column, int32_t row, int32_t width, int32_t height);
