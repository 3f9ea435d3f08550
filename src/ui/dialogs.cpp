// SPDX-License-Identifier: GPL-2.0-or-later
// The modal panels: message, yes-or-no question and name entry; and the
// start-up credits box.
#include "state/globals.h"
#include "platform/platform.h"
#include "screen/screen.h"
#include "text/text.h"
#include "ui/ui.h"

namespace {

// Shows the chosen button pressed for one frame, keeping the answer in K.
void closing_frame(int32_t item) {
    const std::string saved = K;
    SEL_B[item] = 1;
    NANO();
    K = saved;
}

}  // namespace

void DIALOG(const std::string& message) {
    QUICK16CLR();
    WDW(-1, -1, static_cast<int32_t>(message.size()) + 2, 7);
    TR16(-1, 14, "~2" + message);
    TR16(-1, 17, "_1Okay");
    GETUKEY();
    closing_frame(0);
}

void QUESYN(const std::string& question) {
    QUICK16CLR();
    WDW(-1, -1, static_cast<int32_t>(question.size()) + 3, 7);
    TR16(-1, 14, "~2" + question + "?");
    TR16(-1, 17, "_1Yes   _1No");
    GETUKEY();
    if (K == "Y" || K == std::string("[") + '\0')
        K = "Y";
    else
        K = "N";
    closing_frame(K == "Y" ? 0 : 1);
}

void ASKNAME(const std::string& prompt, std::string& name) {
    ASKFLAG = 1;
    const std::string kept = name;
    QUICK16CLR();
    WDW(-1, -1, static_cast<int32_t>(prompt.size()) + 2, 7);
    TR16(-1, 14, "~2" + prompt);
    do {
        TR16(-1, 17, "~1 " + PAD(screen::literal16(name, false) + "~2" + std::string(1, '\x7f'), 15));
        GETKEY();
        if (K.size() == 1 && name.size() < 14) name += K;
        if (K == "*BS" && !name.empty()) name = D(name);
        if (K == "^X") name.clear();
    } while (K != ".1" && K != "*ES");
    if (K == "*ES") {
        name = kept;
        const size_t pad = name.size() < 15 ? 15 - name.size() : 0;
        TR16(-1, 17, "~1" + screen::literal16(name, true) + std::string(pad, ' '));
        NANO();
    }
    ASKFLAG = 0;
}

void INQ(const std::string& text, const std::string& buttons, int32_t& answer) {
    std::string copy = text;
    for (int32_t p = 1; p <= static_cast<int32_t>(copy.size()); ++p)
        if (C(copy, p) == "^") copy[static_cast<size_t>(p) - 1] = '\r';
    int32_t a = platform::current().credits_box(copy, buttons);
    if (platform::current().escape_down()) a = 0;
    answer = a;
}
