// SPDX-License-Identifier: GPL-2.0-or-later
// The window's key queue: first in, first out, at most 48 entries. An entry is
// a character (code 1 to 255) or an extended key (virtual-key code and scan
// code). A key that arrives at a full queue pushes out the oldest one.
#pragma once

#include <cstdint>
#include <string>

constexpr int kKeyQueueSize = 48;

namespace keyq {
void push_char(uint8_t code);
void push_ext(uint8_t vk, uint8_t scan);
// The oldest entry: "" when empty, one character, or two (vk, scan).
std::string read();
void clear();
int32_t count();
}  // namespace keyq

// Windows virtual-key and scan codes of the extended keys the queue accepts.
namespace vk {
constexpr uint8_t CANCEL = 3, PRIOR = 33, NEXT = 34, END = 35, HOME = 36, LEFT = 37, UP = 38, RIGHT = 39, DOWN = 40,
                  INSERT = 45, DELETE_ = 46, F1 = 112;
}
// Scan code of a virtual key (0 when unknown).
namespace keyq {
uint8_t scancode_of(uint8_t vkcode);
}  // namespace keyq
