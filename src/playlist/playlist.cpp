// The playlist and its two files.
//
// playlist.dat: line 1 the current position + 1; then 35 lines "song,mark"
// (the song at position p and the played mark of song p + 1).
// playname.dat: 35 lines, the name of song k + 1 on line k + 1.
// Lines end with carriage return and line feed.
#include "playlist/playlist.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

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

// No playlist file comes near this; a larger one is damaged.
constexpr off_t kMaxFileBytes = 1 << 20;

// The file a name stands for: a symbolic link is followed to the file it
// names (a link to a link as well), so that the link itself stays in place.
std::string link_target(const std::string& name) {
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) return path;
        std::string to(buf.data(), static_cast<size_t>(n));
        const size_t slash = path.rfind('/');
        if (to.empty() || to[0] != '/') to = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + to;
        path = to;
    }
    return path;  // a loop of links: opening it fails below
}

// Writes a file whole beside the old one and puts it in place in one step,
// so that a cut-short write leaves either the old or the new contents. A
// file the user may not write stays as it is: the write is refused as it
// would be without the replacement. The old file's mode is kept.
void write_whole(const std::string& name, const std::string& contents) {
    const std::string target = link_target(name);
    mode_t mode = 0644;
    bool keep_mode = false;
    struct stat st;
    if (::lstat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) core::fatal(kErrWrite);
        const int probe = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) core::fatal(kErrWrite);
        ::close(probe);
        mode = st.st_mode & 07777;
        keep_mode = true;
    } else if (errno != ENOENT) {
        core::fatal(kErrWrite);
    }
    const std::string temp = target + ".new";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) core::fatal(kErrWrite);
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        core::fatal(err == ENOSPC || err == EDQUOT ? kErrDiskFull : kErrWrite);
    };
    if (keep_mode && ::fchmod(fd, mode) != 0) fail(errno);
    size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 && errno != EINVAL) fail(errno);
    if (::close(fd) != 0 || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        core::fatal(kErrWrite);
    }
}

// The lock on the folder whose playlist this copy plays: an advisory lock
// on the folder itself, so that no file of its own appears there. Held to
// the end of the program.
int g_folder_lock = -1;

void hold_folder() {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;  // a folder that cannot be opened cannot be locked either
    struct stat held, here;
    if (g_folder_lock >= 0 && ::fstat(g_folder_lock, &held) == 0 && ::fstat(fd, &here) == 0 && held.st_nlink > 0 &&
        held.st_dev == here.st_dev && held.st_ino == here.st_ino) {
        ::close(fd);  // this copy holds it already
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            core::fatal_text("Another jukebox is playing from this folder.\rIts playlist is left as it is: use that "
                      "jukebox, or close it first.");
        return;  // a file system without locks: play unguarded
    }
    if (g_folder_lock >= 0) ::close(g_folder_lock);
    g_folder_lock = fd;
}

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
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) core::fatal(kErrNotFound);
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileBytes) {
        ::close(fd);
        core::fatal(kErrPastEnd);
    }
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            core::fatal(kErrNotFound);
        }
        if (n == 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        if (bytes.size() > static_cast<size_t>(kMaxFileBytes)) {  // grew while being read
            ::close(fd);
            core::fatal(kErrPastEnd);
        }
    }
    ::close(fd);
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
    write_whole(kNameFile, names);
    write_whole(kListFile, list);
}

void playlist::make() {
    hold_folder();
    if (!files::exists(kListFile) || !files::exists(kNameFile)) playlist::write_default();
}

void playlist::read() {
    Lines list = read_lines(kListFile);
    Lines names = read_lines(kNameFile);
    const int32_t position = number_field(list.take());  // counted from 1
    SONG = position > 0 ? position - 1 : -1;  // the lowest number has no predecessor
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
    write_whole(kListFile, list_contents());
    write_whole(kNameFile, name_contents());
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
