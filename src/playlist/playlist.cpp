// The playlist and its two files.
//
// playlist.dat: line 1 the current position + 1; then 35 lines "song,mark"
// (the song at position p and the played mark of song p + 1).
// playname.dat: 35 lines, the name of song k + 1 on line k + 1.
// Lines end with carriage return and line feed.
#include "playlist/playlist.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/core.h"
#include "core/globals.h"
#include "platform/files.h"
#include "text/text.h"

namespace {

const char* const kListFile = "playlist.dat";
const char* const kNameFile = "playname.dat";

// Error numbers of the fatal reports.
constexpr int32_t kErrNotFound = 53;   // a file cannot be opened
constexpr int32_t kErrPastEnd = 62;    // reading past the end of a file
constexpr int32_t kErrNotNumber = 47;  // a field that is not a number
constexpr int32_t kErrDiskFull = 61;
constexpr int32_t kErrWrite = 75;      // a file cannot be written

// Writes a file whole beside the old one and puts it in place in one step,
// so that a cut-short write leaves either the old or the new contents.
void write_whole(const std::string& name, const std::string& contents) {
    const std::string temp = name + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) FATAL(kErrWrite);
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            FATAL(err == ENOSPC ? kErrDiskFull : kErrWrite);
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        FATAL(err == ENOSPC ? kErrDiskFull : kErrWrite);
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), name.c_str()) != 0) {
        ::unlink(temp.c_str());
        FATAL(kErrWrite);
    }
}

std::string line(const std::string& s) { return s + "\r\n"; }

// The lines of a text file, without their line ends.
struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
    std::string take() {
        if (next >= lines.size()) FATAL(kErrPastEnd);
        return lines[next++];
    }
};

Lines read_lines(const char* name) {
    const int32_t ch = FF();
    if (!files::open(ch, name, files::READ)) FATAL(kErrNotFound);
    std::FILE* f = files::handle(ch);
    Lines out;
    std::string cur;
    bool any = false;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        any = true;
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            out.lines.push_back(cur);
            cur.clear();
            any = false;
        } else {
            cur += static_cast<char>(c);
        }
    }
    const bool failed = std::ferror(f) != 0;
    files::close(ch);
    if (failed) FATAL(kErrNotFound);
    if (any) {
        if (!cur.empty() && cur.back() == '\r') cur.pop_back();
        out.lines.push_back(cur);
    }
    return out;
}

// One number field: leading blanks skipped, a decimal number truncated to
// an integer; anything else in the field is not a number.
int32_t number_field(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    const std::string rest = field.substr(i);
    if (rest.empty()) FATAL(kErrNotNumber);
    const char* s = rest.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v)) FATAL(kErrNotNumber);
    for (const char* p = end; *p; ++p)
        if (*p != ' ') FATAL(kErrNotNumber);
    if (rest.find_first_of("xXpPnNiI") != std::string::npos) FATAL(kErrNotNumber);  // no hex, nan, inf
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

// Makes a hand-edited order a permutation of 1 .. 35 again: each valid song
// number keeps its first position; the other positions get the missing songs
// in ascending order.
void repair_order() {
    bool seen[36] = {};
    bool keep[35] = {};
    for (int32_t p = 0; p < 35; ++p) {
        const int32_t s = ORDER[p];
        if (s >= 1 && s <= 35 && !seen[s]) {
            seen[s] = true;
            keep[p] = true;
        }
    }
    int32_t missing = 1;
    for (int32_t p = 0; p < 35; ++p) {
        if (keep[p]) continue;
        while (missing <= 35 && seen[missing]) ++missing;
        ORDER[p] = missing;
        seen[missing] = true;
    }
}

std::string list_contents() {
    std::string out = line(STR(SONG + 1));
    for (int32_t p = 0; p < 35; ++p) out += line(STR(ORDER[p]) + "," + STR(PLAYED[p]));
    return out;
}

std::string name_contents() {
    std::string out;
    for (int32_t k = 1; k <= 35; ++k) out += line(SEL_DESC[8 + k]);
    return out;
}

}  // namespace

void DEFAULTPLAYLIST() {
    std::string names, list = line("1");
    for (int32_t k = 1; k <= 35; ++k) {
        names += line("Song # " + STR(k));
        list += line(STR(k) + ",0");
    }
    write_whole(kNameFile, names);
    write_whole(kListFile, list);
}

void MAKEPLAYLIST() {
    if (!FILEEXISTS(kListFile) || !FILEEXISTS(kNameFile)) DEFAULTPLAYLIST();
}

void READPLAYLIST() {
    Lines list = read_lines(kListFile);
    Lines names = read_lines(kNameFile);
    const int32_t position = number_field(list.take());  // counted from 1
    SONG = position > 0 ? position - 1 : -1;  // the lowest number has no predecessor
    for (int32_t p = 0; p < 35; ++p) {
        const std::string l = list.take();
        const size_t comma = l.find(',');
        ORDER[p] = number_field(l.substr(0, comma));
        if (comma == std::string::npos) FATAL(kErrNotNumber);  // the mark is missing
        std::string second = l.substr(comma + 1);
        const size_t comma2 = second.find(',');
        if (comma2 != std::string::npos) second.erase(comma2);
        PLAYED[p] = number_field(second);
        SEL_DESC[9 + p] = names.take();
    }
    // what a hand-edited file holds out of range falls back to the defaults
    if (SONG < 0 || SONG > 34) SONG = 0;
    for (int32_t p = 0; p < 35; ++p)
        if (PLAYED[p] != 0 && PLAYED[p] != 1) PLAYED[p] = 0;
    repair_order();
}

void WRITEPLAYLIST() {
    write_whole(kListFile, list_contents());
    write_whole(kNameFile, name_contents());
}

void RESETPLAYLIST() {
    SONG = 0;
    for (int32_t p = 0; p < 35; ++p) {
        SEL_B[9 + p] = 0;
        PLAYED[p] = 0;
        ORDER[p] = p + 1;
    }
}

void SHUFFLEPLAYLIST() {
    SONG = 0;
    for (int32_t p = 0; p < 35; ++p) {
        const int32_t r = RND(35);
        const int32_t t = ORDER[p];
        ORDER[p] = ORDER[r];
        ORDER[r] = t;
        SEL_B[9 + p] = 0;
        PLAYED[p] = 0;
    }
}

std::string DEFAULTNAME() { return "Song # " + STR(SONG + 1); }
