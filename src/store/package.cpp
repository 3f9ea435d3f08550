// The packaging run: every asset is compressed into a one-member ZIP archive
// by the pkzip command, through a batch file, and the archives are appended
// to the program file as entries of its internal file container.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "core/core.h"
#include "core/globals.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "text/text.h"

namespace {

bool ENDS(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The archive name of the batch: the extension's middle letter dropped, "z"
// added (pelmora.bmp gives pelmora.bpz).
std::string BATCHNAME(const std::string& source) { return D(D(source)) + Z(source) + "z"; }

// The archive name of the append step: the four known extensions map to
// their packed ones; any other file is appended under its own name.
std::string APPENDNAME(const std::string& source) {
    static const char* const kMap[][2] = {{".mid", ".mdz"}, {".bmp", ".bpz"}, {".wav", ".wvz"}, {".txt", ".ttz"}};
    for (const auto& m : kMap)
        if (ENDS(source, m[0])) return source.substr(0, source.size() - 4) + m[1];
    return source;
}

// A name that stands for itself on a command line: letters, digits and
// ". _ -", not starting with "-" (which would read as an option).
bool PLAINWORD(const std::string& s) {
    if (s.empty() || s[0] == '-') return false;
    for (unsigned char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

std::string SHELLQUOTE(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

[[noreturn]] void BATCHFAILED(int err) {
    files::close(1);
    FATALTEXT("_go.bat\rcannot be written in this folder:\r" + store::reason(err));
}

}  // namespace

void BATCHZIP(std::string names) {
    BATCHZIP_LIST += names;
    if (Z(BATCHZIP_LIST) != ",") BATCHZIP_LIST += ",";
}

void BATCHSAVEINTERNAL() {
    if (BATCHZIP_LIST.empty()) return;
    std::string work = BATCHZIP_LIST;

    // the batch file is made fresh; a link of that name is removed, never
    // written through
    if (::unlink("_go.bat") != 0 && errno != ENOENT) BATCHFAILED(errno);
    if (!files::open(1, "_go.bat", files::WRITE)) BATCHFAILED(errno);
    while (!work.empty()) {
        const std::string name = LCASE(YANK(work));
        if (name.empty() || ENDS(name, ".dll")) continue;
        const std::string archive = BATCHNAME(name);
        // only the program's own plain names go on a command line
        if (!PLAINWORD(name) || !PLAINWORD(archive)) continue;
        if (FILEEXISTS(name) && !FILEEXISTS(archive)) {
            const std::string line = "pkzip -ex " + archive + " " + name + "\r\n";
            if (std::fputs(line.c_str(), files::handle(1)) < 0) BATCHFAILED(errno);
        }
    }
    if (std::fflush(files::handle(1)) != 0) BATCHFAILED(errno);
    files::close(1);

    if (!files::open(1, "_go.bat", files::READ)) FATALTEXT("_go.bat\rcannot be read:\r" + store::reason(errno));
    {
        std::string line;
        int c;
        std::FILE* f = files::handle(1);
        while ((c = std::fgetc(f)) != EOF) {
            if (c == '\n') {
                PF().text_line(line);
                line.clear();
            } else if (c != '\r') {
                line += static_cast<char>(c);
            }
        }
        if (!line.empty()) PF().text_line(line);
    }
    files::close(1);

    PF().text_line("Ready for batch !");
    PF().text_wait_key();
    MYSHELL("_go.bat");
    PF().text_line("Ready for inclusion !");
    PF().text_wait_key();
    SAVEINTERNAL(BATCHZIP_LIST);
    PF().text_line("complete !");
    PF().text_wait_key();
    ENDPROGRAM(0);
}

void MYSHELL(std::string command) {
    // A batch file is text for the interpreter, not a program: it is not
    // executable and its lines end in CR LF, and /bin/sh would take each CR
    // as part of the line's last word. So its text, with the CRs taken out,
    // is run by the interpreter itself (eval keeps the commands' own input
    // on the terminal, where a script piped into sh would take it over).
    std::string line = command;
    if (command.find(' ') == std::string::npos && ENDS(LCASE(command), ".bat"))
        line = "eval \"$(tr -d '\\r' < " + SHELLQUOTE("./" + command) + ")\"";
    PF().set_cursor(Cursor::Hourglass);
    PF().run_command(line);  // returns when the command itself has ended
    PF().set_cursor(Cursor::Arrow);
}

void SAVEINTERNAL(std::string list) {
    list = LCASE(list);
    const std::string p = PROGFILE();
    std::vector<char> buffer(kCopyBlock);

    while (!list.empty()) {
        const int32_t pch = FF();
        if (!files::open(pch, p, files::READWRITE))
            FATALTEXT(p + "\rcannot be opened for writing:\r" + store::reason(errno));
        const int pfd = ::fileno(files::handle(pch));
        struct stat st;
        if (::fstat(pfd, &st) != 0) {
            const int err = errno;
            files::close(pch);
            FATALTEXT(p + "\rcannot be read:\r" + store::reason(err));
        }
        const int64_t size = st.st_size;
        char magic[4] = {};
        if (size >= 4 && !store::pread_all(pfd, magic, 4, size - 4)) {
            const int err = errno;
            files::close(pch);
            FATALTEXT(p + "\rcannot be read:\r" + store::reason(err));
        }
        const bool container = size >= 4 && magic[0] == 'Z' && magic[1] == 'o' && magic[2] == 'k' && magic[3] == 'I';

        const std::string name = YANK(list);
        if (name.empty()) {
            files::close(pch);
            continue;
        }
        const std::string archive = APPENDNAME(name);
        PF().text_line(archive);
        // a name the reader could not walk past would spoil the container
        if (!store::entry_name_ok(archive)) {
            files::close(pch);
            FATALTEXT(archive + "\rcannot be stored: an internal file name has 1 to 12 characters and no path.");
        }

        // The archive is opened before the program file is touched, so a
        // missing archive leaves the program file as it was.
        const int32_t ach = FF();
        if (!files::open(ach, archive, files::READ)) {
            const int err = errno;
            files::close(pch);
            FATALTEXT(archive + "\rcannot be read:\r" + store::reason(err) +
                      (err == ENOENT ? "\r(Did pkzip run? It must be beside the program.)" : ""));
        }
        const int afd = ::fileno(files::handle(ach));
        struct stat ast;
        if (::fstat(afd, &ast) != 0 || !S_ISREG(ast.st_mode) || ast.st_size > 0xFFFFFFFFll) {
            const int err = errno;
            files::close(ach);
            files::close(pch);
            FATALTEXT(archive + "\rcannot be stored:\r" +
                      (ast.st_size > 0xFFFFFFFFll ? std::string("it is larger than 4 GiB.") : store::reason(err)));
        }
        const int64_t len = ast.st_size;

        // With a container the new entry starts over the old end magic;
        // without one, the start marker goes directly after the last byte.
        int64_t pos = container ? size - 4 : size;
        int fail = 0;
        bool read_fail = false;
        auto put = [&](const void* data, size_t n) {
            if (fail) return;
            const char* q = static_cast<const char*>(data);
            size_t done = 0;
            while (done < n) {
                const ssize_t w = ::pwrite(pfd, q + done, n - done, static_cast<off_t>(pos));
                if (w < 0 && errno == EINTR) continue;
                if (w <= 0) {
                    fail = w < 0 ? errno : ENOSPC;
                    return;
                }
                done += static_cast<size_t>(w);
                pos += w;
            }
        };
        if (!container) {
            const unsigned char marker = 0xFF;
            put(&marker, 1);
        }
        for (int64_t at = 0; at < len && !fail;) {
            const int64_t block = len - at < kCopyBlock ? len - at : kCopyBlock;
            if (!store::pread_all(afd, buffer.data(), static_cast<size_t>(block), at)) {
                fail = errno;
                read_fail = true;
                break;
            }
            put(buffer.data(), static_cast<size_t>(block));
            at += block;
        }
        const unsigned char trailer[5] = {static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                                          static_cast<unsigned char>(len >> 16),
                                          static_cast<unsigned char>(len >> 24), 0x00};
        put(trailer, 5);
        put(archive.data(), archive.size());
        put("ZokI", 4);

        if (fail) {
            // put the program file back as it was before this entry: the
            // entries appended earlier stay whole, followed by the magic
            if (::ftruncate(pfd, static_cast<off_t>(size)) == 0 && container) {
                pos = size - 4;
                const int keep = fail;
                fail = 0;
                put("ZokI", 4);
                fail = keep;
            }
            files::close(ach);
            files::close(pch);
            if (read_fail) FATALTEXT(archive + "\rcannot be read:\r" + store::reason(fail));
            FATALTEXT(p + "\rcannot be written:\r" + store::reason(fail));
        }
        files::close(ach);
        files::close(pch);
    }
}
