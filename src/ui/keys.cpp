// SPDX-License-Identifier: GPL-2.0-or-later
// Key tokens and frame pacing (the wait for a key runs frames: frame.cpp).
#include "state/globals.h"
#include "platform/keyqueue.h"
#include "platform/platform.h"
#include "ui/ui.h"

// 14 records of four characters: two codes and a two-letter name.
const std::string ui::key_names =
    "08BS09TA13CR27ES"
    "&HUP(PDN%KLF'MRT$GHO!IPU#OEN"
    "\"QPD-RIN.SDE";

void ui::key_decode() {
    K = keyq::read();
    if (K == "_" || K == "~") K.clear();
    if (K.empty()) return;
    const unsigned char first = static_cast<unsigned char>(K[0]);
    if (first < 32) {
        std::string two;
        two += static_cast<char>('0' + first / 10);
        two += static_cast<char>('0' + first % 10);
        const size_t p = ui::key_names.find(two);
        if (p != std::string::npos)
            K = "*" + ui::key_names.substr(p + 2, 2);
        else
            K = std::string("^") + static_cast<char>(first + 64);
    } else if (K.size() == 2) {
        const size_t p = ui::key_names.find(K);
        if (p != std::string::npos) {
            K = "*" + ui::key_names.substr(p + 2, 2);
        } else {
            // keys without a name (the function keys): a token of their own
            // that nothing reacts to
            if (first >= 112 && first <= 127)
                K = "*F" + std::to_string(first - 111);
            else
                K = "*X" + std::to_string(first);
        }
    }
}

void MYDELAY(int32_t n) {
    for (;;) {
        const int32_t now = platform::current().clock_ms();
        int32_t passed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(TT));
        if (!(passed < n || TT > now)) break;
        if (TT > now) {
            TT = now;  // the clock wrapped: measure from now
            passed = 0;
        }
        platform::current().poll_event_for(n - passed);
    }
    TT = platform::current().clock_ms();
}

void MYDELAYNOW(int32_t n) {
    TT = platform::current().clock_ms();
    MYDELAY(n);
}
