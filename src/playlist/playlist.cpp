// SPDX-License-Identifier: GPL-2.0-or-later
// The playlist and its two files.
//
// playlist.dat: line 1 the current position + 1; then 35 lines "song,mark"
// (the song at position p and the played mark of song p + 1).
// playname.dat: 35 lines, the name of song k + 1 on line k + 1.
// Lines end with carriage return and line feed.
#include "playlist/playlist.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/shutdown.h"
#include "state/globals.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/platform.h"
#include "text/text.h"

namespace {

const char* const kListFile = "playlist.dat";
const char* const kNameFile = "playname.dat";

// Error numbers of the fatal reports.
constexpr int32_t kErrNotFound = 53;   // a file cannot be opened
constexpr int32_t kErrPastEnd = 62;    // reading past the end of a file
constexpr int32_t kErrNotNumber = 47;  // a field that is not a number
constexpr int32_t kErrDiskFull = 61;
constexpr int32_t kErrWrite = 75;  // a file cannot be written

// No playlist file comes near this; a larger one is damaged.
constexpr int64_t kMaxFileBytes = 1 << 20;

// The file a name stands for: a symbolic link of the user's own is followed
// to the file it names (a link to a link as well), so that the link itself
// stays in place. A link of another user is never written through: in a
// folder others may write in, it could lead anywhere the user may write, so
// the save is refused before anything is written. A loop of links gives a
// name that opening fails on below.
std::string save_target(const std::string& name) {
    std::string target;
    if (!files::resolve_own_link(name, target)) core::fatal(kErrWrite);
    return target;
}

// Writes a file whole beside the old one and puts it in place in one step,
// so that a cut-short write leaves either the old or the new contents. A
// file the user may not write stays as it is: the write is refused as it
// would be without the replacement. The old file's mode is kept.
void write_whole(const std::string& target, const std::string& contents) {
    uint32_t mode = 0644;
    bool keep_mode = false;
    files::Info st;
    if (files::info(target, st)) {
        if (st.kind != files::Kind::File) core::fatal(kErrWrite);
        if (!files::can_write(target)) core::fatal(kErrWrite);
        mode = st.mode;
        keep_mode = true;
    } else if (errno != ENOENT) {
        core::fatal(kErrWrite);
    }
    const std::string temp = target + ".new";
    files::remove(temp);
    const files::Handle fd = files::create_new(temp);
    if (fd == files::kNoHandle) core::fatal(kErrWrite);
    auto fail = [&](int err) {
        files::close_handle(fd);
        files::remove(temp);
        core::fatal(err == ENOSPC || err == EDQUOT ? kErrDiskFull : kErrWrite);
    };
    if (keep_mode && !files::set_mode(fd, mode)) fail(errno);
    if (!files::write_all(fd, contents.data(), contents.size())) fail(errno);
    if (!files::sync(fd)) fail(errno);
    if (!files::close_handle(fd) || !files::rename(temp, target)) {
        files::remove(temp);
        core::fatal(kErrWrite);
    }
}

}  // namespace

// The lock on the playlist this copy plays: an advisory lock on the folder
// of each of the two files, where their links lead, so that no file of its
// own appears there and two folders whose files lead to one pair share one
// lock. Held to the end of the program; taking it again for the same
// folders keeps it. A folder that cannot be locked is refused: without the
// lock another copy could overwrite this one's changes. A second copy on the
// playlist brings the first one's window forward where the desktop lets it,
// and otherwise says so in its box; either way it ends with 1 and leaves the
// first copy and its playlist as they are.
void playlist::hold() {
    std::string folder;
    const files::Lock lock = files::lock_folders_of({kListFile, kNameFile}, folder);
    if (lock == files::Lock::Busy) {
        if (platform::current().bring_other_copy_forward()) platform::end_program(1);
        core::fatal_text(
            "Another jukebox is playing from this folder.\rIts playlist is left as it is: use that "
            "jukebox, or close it first.");
    }
    if (lock == files::Lock::Held) return;
    const int err = errno;
    if (folder == ".") folder = files::current_folder();
    std::string why;
    if (err == EACCES || err == EPERM)
        why =
            "you may write in it but not read it.\rGive yourself the right to read it (chmod u+r), or play "
            "elsewhere.";
    else if (err == ENOENT || err == ENOTDIR)
        why = "it does not exist.\rMend the link to the playlist file, or remove the link.";
    else
        why = "its file system keeps no locks.\rKeep the playlist on another disk.";
    core::fatal_text("The playlist folder\r" + folder + "\rcannot be locked against a second jukebox:\r" + why +
                     "\rIts playlist is left as it is.");
}

namespace {

std::string line(const std::string& s) { return s + "\r\n"; }

// The lines of a text file, without their line ends.
struct Lines {
    std::vector<std::string> lines;
    size_t next = 0;
    std::string take() {
        if (next >= lines.size()) core::fatal(kErrPastEnd);
        return lines[next++];
    }
};

// Opens only a plain file (a link to one is fine), and never waits: a
// FIFO, a device or a folder in place of a playlist file is a damaged
// playlist, and so is a file larger than any playlist.
Lines read_lines(const char* name) {
    const files::Handle fd = files::open_read(name);
    if (fd == files::kNoHandle) core::fatal(kErrNotFound);
    files::Info st;
    if (!files::info_of(fd, st) || st.kind != files::Kind::File || st.size > kMaxFileBytes) {
        files::close_handle(fd);
        core::fatal(kErrPastEnd);
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const int64_t n = files::read_some(fd, buf, sizeof buf);
        if (n < 0) {
            files::close_handle(fd);
            core::fatal(kErrNotFound);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) {  // grew while being read
            files::close_handle(fd);
            core::fatal(kErrPastEnd);
        }
    }
    files::close_handle(fd);
    Lines out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\n', at);
        const bool last = end == std::string::npos;
        if (last) end = bytes.size();
        std::string cur = bytes.substr(at, end - at);
        if (!cur.empty() && cur.back() == '\r') cur.pop_back();
        out.lines.push_back(cur);
        at = last ? end : end + 1;
    }
    return out;
}

// One number field: leading blanks skipped, a decimal number truncated to
// an integer; anything else in the field is not a number.
int32_t number_field(const std::string& field) {
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    const std::string rest = field.substr(i);
    if (rest.empty()) core::fatal(kErrNotNumber);
    const char* s = rest.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v)) core::fatal(kErrNotNumber);
    for (const char* p = end; *p; ++p)
        if (*p != ' ') core::fatal(kErrNotNumber);
    if (rest.find_first_of("xXpPnNiI") != std::string::npos) core::fatal(kErrNotNumber);  // no hex, nan, inf
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

std::string list_contents() {
    std::string out = line(text::str(SONG + 1));
    for (int32_t p = 0; p < 35; ++p) out += line(text::str(ORDER[p]) + "," + text::str(PLAYED[p]));
    return out;
}

std::string name_contents() {
    std::string out;
    for (int32_t k = 1; k <= 35; ++k) out += line(SEL_DESC[8 + k]);
    return out;
}

}  // namespace

void playlist::write_default() {
    std::string names, list = line("1");
    for (int32_t k = 1; k <= 35; ++k) {
        names += line("Song # " + text::str(k));
        list += line(text::str(k) + ",0");
    }
    const std::string name_target = save_target(kNameFile), list_target = save_target(kListFile);
    write_whole(name_target, names);
    write_whole(list_target, list);
}

void playlist::make() {
    playlist::hold();
    if (!files::exists(kListFile) || !files::exists(kNameFile)) playlist::write_default();
}

void playlist::read() {
    Lines list = read_lines(kListFile);
    Lines names = read_lines(kNameFile);
    const int32_t position = number_field(list.take());  // counted from 1
    SONG = position > 0 ? position - 1 : -1;             // the lowest number has no predecessor
    for (int32_t p = 0; p < 35; ++p) {
        const std::string l = list.take();
        const size_t comma = l.find(',');
        ORDER[p] = number_field(l.substr(0, comma));
        if (comma == std::string::npos) core::fatal(kErrNotNumber);  // the mark is missing
        std::string second = l.substr(comma + 1);
        const size_t comma2 = second.find(',');
        if (comma2 != std::string::npos) second.erase(comma2);
        PLAYED[p] = number_field(second);
        SEL_DESC[9 + p] = names.take();
    }
    // What a hand-edited file holds out of range falls back to the default;
    // a song number repeated in range is kept as read (the songs no position
    // holds are then only reached through their tiles).
    if (SONG < 0 || SONG > 34) SONG = 0;
    for (int32_t p = 0; p < 35; ++p) {
        if (ORDER[p] < 1 || ORDER[p] > 35) ORDER[p] = p + 1;
        if (PLAYED[p] != 0 && PLAYED[p] != 1) PLAYED[p] = 0;
    }
}

void playlist::write() {
    const std::string list_target = save_target(kListFile), name_target = save_target(kNameFile);
    write_whole(list_target, list_contents());
    write_whole(name_target, name_contents());
}

void playlist::reset() {
    SONG = 0;
    for (int32_t p = 0; p < 35; ++p) {
        SEL_B[9 + p] = 0;
        PLAYED[p] = 0;
        ORDER[p] = p + 1;
    }
}

void playlist::shuffle() {
    SONG = 0;
    for (int32_t p = 0; p < 35; ++p) {
        const int32_t r = core::rnd(35);
        const int32_t t = ORDER[p];
        ORDER[p] = ORDER[r];
        ORDER[r] = t;
        SEL_B[9 + p] = 0;
        PLAYED[p] = 0;
    }
}

std::string playlist::default_name() { return "Song # " + text::str(SONG + 1); }
