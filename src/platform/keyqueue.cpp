// SPDX-License-Identifier: GPL-2.0-or-later
// The key queue of the window.
#include "platform/keyqueue.h"

#include <deque>

namespace {
std::deque<std::string> g_queue;

void push(std::string e) {
    if (g_queue.size() >= static_cast<size_t>(kKeyQueueSize)) g_queue.pop_front();
    g_queue.push_back(std::move(e));
}
}  // namespace

void keyq::push_char(uint8_t code) {
    if (code == 0) return;
    push(std::string(1, static_cast<char>(code)));
}

void keyq::push_ext(uint8_t vkcode, uint8_t scan) {
    std::string e;
    e += static_cast<char>(vkcode);
    e += static_cast<char>(scan);
    push(e);
}

std::string keyq::read() {
    if (g_queue.empty()) return "";
    std::string e = g_queue.front();
    g_queue.pop_front();
    return e;
}

void keyq::clear() { g_queue.clear(); }
int32_t keyq::count() { return static_cast<int32_t>(g_queue.size()); }

uint8_t keyq::scancode_of(uint8_t v) {
    switch (v) {
        case vk::CANCEL: return 70;  // Ctrl+Break
        case vk::PRIOR: return 73;
        case vk::NEXT: return 81;
        case vk::END: return 79;
        case vk::HOME: return 71;
        case vk::LEFT: return 75;
        case vk::UP: return 72;
        case vk::RIGHT: return 77;
        case vk::DOWN: return 80;
        case vk::INSERT: return 82;
        case vk::DELETE_: return 83;
        default: break;
    }
    if (v >= 112 && v <= 121) return static_cast<uint8_t>(59 + (v - 112));   // F1..F10
    if (v == 122) return 87;                                                 // F11
    if (v == 123) return 88;                                                 // F12
    if (v >= 124 && v <= 127) return static_cast<uint8_t>(100 + (v - 124));  // F13..F16
    return 0;
}
