// SPDX-License-Identifier: GPL-2.0-or-later
// Frame tick, keys and delays, sparkles and saved regions, dialogs.
#pragma once

#include <cstdint>
#include <string>

// The key-name table: 14 records of four characters.
namespace ui {
extern const std::string key_names;
}

namespace ui {
void key_decode();  // step 1 of a frame: one queue entry into K
}  // namespace ui
void GETKEY();
void GETUKEY();
void MYDELAY(int32_t n);
void MYDELAYNOW(int32_t n);

void NANO();

void ADDSPARK(int32_t x, int32_t y, int32_t s);
namespace ui {
void sprite_pass();
}  // namespace ui
void PUSHREGION(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void POPREGIONS();
void UPDATE();

void DIALOG(const std::string& message);
void QUESYN(const std::string& question);
void ASKNAME(const std::string& prompt, std::string& name);

void INQ(const std::string& text, const std::string& buttons, int32_t& answer);
