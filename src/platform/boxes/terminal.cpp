// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal as text window.
#include "platform/boxes/terminal.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/boxes/credits_box.h"
#include "platform/formats/psf.h"

// Through the C library's streams: the C++ ones would set up the standard
// streams and their locale in every run of the program, window or not.
namespace {

// One line of standard input, without its end; false at the end of the
// input with nothing read.
bool read_line(std::string& line) {
    line.clear();
    char buf[256];
    while (std::fgets(buf, sizeof buf, stdin)) {
        line += buf;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            return true;
        }
    }
    return !line.empty();
}

}  // namespace

void terminal::line(const std::string& line) {
    std::string l = line;
    for (char& c : l)
        if (c == '\r') c = '\n';
    std::fputs(psf::ansi_to_utf8(l).c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void terminal::wait_key() {
    if (!::isatty(STDIN_FILENO)) {
        // scripted: take one line if there is one, never wait for more
        std::string line;
        read_line(line);
        return;
    }
    std::fputs("(press Enter)", stdout);
    std::fflush(stdout);
    std::string line;
    read_line(line);
}

int32_t terminal::credits(const std::string& text, const std::string& buttons) {
    // a text ending in "|" ends with an empty line
    for (const auto& line : credits::split(text)) terminal::line(line);
    const auto labels = credits::split(buttons);
    std::string prompt;
    for (size_t i = 0; i < labels.size(); ++i) {
        prompt += "[" + std::to_string(i + 1) + "] " + labels[i] + (i == 0 ? " (Enter)" : "") + "   ";
    }
    prompt += "[q] leave";
    terminal::line(prompt);
    std::string line;
    if (!read_line(line)) return 1;  // no input: the default button
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return 1;
    if (line[0] == 27 || line == "q" || line == "Q") return 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        if (line == std::to_string(i + 1)) return static_cast<int32_t>(i + 1);
        if (!labels[i].empty() && (line[0] | 0x20) == (labels[i][0] | 0x20) && line.size() == 1)
            return static_cast<int32_t>(i + 1);
    }
    return 0;
}
