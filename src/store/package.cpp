// SPDX-License-Identifier: GPL-2.0-or-later
// The packaging run: every asset is compressed into a one-member ZIP archive
// by the pkzip command, through a batch file, and the archives are appended
// to the program file as entries of its internal file container.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/shutdown.h"
#include "state/globals.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "platform/platform.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "text/text.h"

namespace {

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The archive name of the batch: the extension's middle letter dropped, "z"
// added (pelmora.bmp gives pelmora.bpz).
std::string batch_name(const std::string& source) { return D(D(source)) + Z(source) + "z"; }

// The archive name of the append step: the four known extensions map to
// their packed ones; any other file is appended under its own name.
std::string append_name(const std::string& source) {
    static const char* const kMap[][2] = {{".mid", ".mdz"}, {".bmp", ".bpz"}, {".wav", ".wvz"}, {".txt", ".ttz"}};
    for (const auto& m : kMap)
        if (ends_with(source, m[0])) return source.substr(0, source.size() - 4) + m[1];
    return source;
}

// A name that stands for itself on a command line: letters, digits and
// ". _ -", not starting with "-" (which would read as an option).
bool plain_word(const std::string& s) {
    if (s.empty() || s[0] == '-') return false;
    for (unsigned char c : s)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// A name made of the prefix and six letters or digits: a name that
// create_unique made from the prefix and "XXXXXX".
bool unique_name(const std::string& name, const std::string& prefix) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Removes what a packaging run killed on the way leaves in the folder: the
// unfinished copy of the program file (its name, ".part-" and six
// characters) and pkzip's unfinished archives (an archive's name, "." and
// six characters). Only plain files of the user's own of those names go: a
// link or a folder of such a name stays, and a link is never followed.
void remove_leftovers(const std::vector<std::string>& archives) {
    std::vector<std::string> names;
    if (!files::list_folder(".", names)) return;
    const std::string copy = core::prog_file() + ".part-";
    for (const std::string& name : names) {
        bool left = unique_name(name, copy);
        for (const std::string& archive : archives) left = left || unique_name(name, archive + ".");
        files::Info st;
        if (left && files::info(name, st) && st.kind == files::Kind::File && st.ours) files::remove(name);
    }
}

[[noreturn]] void batch_failed(int err) {
    files::close(1);
    core::fatal_text("_go.bat\rcannot be written in this folder:\r" + store::reason(err));
}

}  // namespace

void BATCHZIP(std::string names) {
    core::batchzip_list += names;
    if (Z(core::batchzip_list) != ",") core::batchzip_list += ",";
}

void BATCHSAVEINTERNAL() {
    if (core::batchzip_list.empty()) return;
    std::string work = core::batchzip_list;

    // the batch file is made fresh; a link of that name is removed, never
    // written through
    if (!files::remove("_go.bat") && errno != ENOENT) batch_failed(errno);
    if (!files::open(1, "_go.bat", files::WRITE)) batch_failed(errno);
    std::vector<std::string> archives;
    while (!work.empty()) {
        const std::string name = text::lcase(YANK(work));
        if (name.empty() || ends_with(name, ".dll")) continue;
        const std::string archive = batch_name(name);
        // only the program's own plain names go on a command line
        if (!plain_word(name) || !plain_word(archive)) continue;
        archives.push_back(archive);
        if (files::exists(name) && !files::exists(archive)) {
            const std::string line = "pkzip -ex " + archive + " " + name + "\r\n";
            if (std::fputs(line.c_str(), files::handle(1)) < 0) batch_failed(errno);
        }
    }
    if (std::fflush(files::handle(1)) != 0) batch_failed(errno);
    files::close(1);
    remove_leftovers(archives);

    if (!files::open(1, "_go.bat", files::READ)) core::fatal_text("_go.bat\rcannot be read:\r" + store::reason(errno));
    {
        std::string line;
        int c;
        std::FILE* f = files::handle(1);
        while ((c = std::fgetc(f)) != EOF) {
            if (c == '\n') {
                platform::current().text_line(line);
                line.clear();
            } else if (c != '\r') {
                line += static_cast<char>(c);
            }
        }
        if (!line.empty()) platform::current().text_line(line);
    }
    files::close(1);

    platform::current().text_line("Ready for batch !");
    platform::current().text_wait_key();
    MYSHELL("_go.bat");
    platform::current().text_line("Ready for inclusion !");
    platform::current().text_wait_key();
    SAVEINTERNAL(core::batchzip_list);
    platform::current().text_line("complete !");
    platform::current().text_wait_key();
    platform::end_program(0);
}

void MYSHELL(std::string command) {
    // The command line goes to the system's command interpreter as it stands;
    // a batch file named alone is run as the interpreter runs batch files.
    platform::current().set_cursor(Cursor::Hourglass);
    platform::current().run_command(command);  // returns when the command itself has ended
    platform::current().set_cursor(Cursor::Arrow);
}

namespace {

// The program file's new contents are made in a copy beside it, which
// replaces it in one step once every archive is in; until then the program
// file is untouched, and on a failure the copy is removed again.
class ProgramCopy {
public:
    explicit ProgramCopy(const std::string& program) : program_(program) {}
    ~ProgramCopy() { discard(); }

    // Makes the copy: the program file's bytes and mode. The program file
    // must be one the user may write, and not a link.
    void make() {
        const files::Handle in = files::open_update(program_);
        if (in == files::kNoHandle)
            core::fatal_text(program_ + "\rcannot be opened for writing:\r" + store::reason(errno));
        files::Info st;
        const bool known = files::info_of(in, st);
        if (!known || st.kind != files::Kind::File) {
            const int err = known ? EISDIR : errno;
            files::close_handle(in);
            core::fatal_text(program_ + "\rcannot be read:\r" + store::reason(err));
        }
        std::string name = program_ + ".part-XXXXXX";
        fd_ = files::create_unique(name);
        if (fd_ == files::kNoHandle) {
            const int err = errno;
            files::close_handle(in);
            core::fatal_text(program_ + "\rcannot be copied in its folder:\r" + store::reason(err));
        }
        temp_ = name;
        if (!files::set_mode(fd_, st.mode)) fail(in, errno, false);
        std::vector<char> buffer(kCopyBlock);
        for (int64_t at = 0; at < st.size;) {
            const int64_t block = st.size - at < kCopyBlock ? st.size - at : kCopyBlock;
            if (!store::pread_all(in, buffer.data(), static_cast<size_t>(block), at)) fail(in, errno, true);
            put(buffer.data(), static_cast<size_t>(block));
            if (err_) fail(in, err_, false);
            at += block;
        }
        files::close_handle(in);
        size_ = st.size;
    }

    files::Handle fd() const { return fd_; }
    int64_t size() const { return size_; }

    // Writes at the position; the first failure is kept in error().
    void put_at(int64_t pos, const void* data, size_t n) {
        pos_ = pos;
        put(data, n);
    }
    void put(const void* data, size_t n) {
        if (err_) return;
        if (!files::pwrite_all(fd_, data, n, pos_)) {
            err_ = errno;
            return;
        }
        pos_ += static_cast<int64_t>(n);
        if (pos_ > size_) size_ = pos_;
    }
    int error() const { return err_; }

    // Puts the copy in the program file's place.
    void commit() {
        if (!files::sync(fd_)) fail(files::kNoHandle, errno, false);
        const files::Handle fd = fd_;
        fd_ = files::kNoHandle;
        if (!files::close_handle(fd)) fail(files::kNoHandle, errno, false);
        if (!files::rename(temp_, program_)) fail(files::kNoHandle, errno, false);
        temp_.clear();
    }

    void discard() {
        if (fd_ != files::kNoHandle) files::close_handle(fd_);
        fd_ = files::kNoHandle;
        if (!temp_.empty()) files::remove(temp_);
        temp_.clear();
    }

private:
    [[noreturn]] void fail(files::Handle in, int err, bool reading) {
        if (in != files::kNoHandle) files::close_handle(in);
        discard();
        core::fatal_text(program_ + (reading ? "\rcannot be read:\r" : "\rcannot be written:\r") + store::reason(err));
    }
    std::string program_, temp_;
    files::Handle fd_ = files::kNoHandle;
    int64_t size_ = 0, pos_ = 0;
    int err_ = 0;
};

}  // namespace

void SAVEINTERNAL(std::string list) {
    list = text::lcase(list);
    const std::string p = core::prog_file();
    std::vector<char> buffer(kCopyBlock);
    ProgramCopy copy(p);
    copy.make();
    // Every failure below is reported after the copy has been removed.
    auto fatal = [&copy](const std::string& text) {
        copy.discard();
        core::fatal_text(text);
    };

    while (!list.empty()) {
        const int64_t size = copy.size();
        char magic[4] = {};
        if (size >= 4 && !store::pread_all(copy.fd(), magic, 4, size - 4))
            fatal(p + "\rcannot be read:\r" + store::reason(errno));
        const bool container = size >= 4 && magic[0] == 'Z' && magic[1] == 'o' && magic[2] == 'k' && magic[3] == 'I';

        const std::string name = YANK(list);
        if (name.empty()) continue;
        const std::string archive = append_name(name);
        platform::current().text_line(archive);
        // a name the reader could not walk past would spoil the container
        if (!store::entry_name_ok(archive))
            fatal(archive + "\rcannot be stored: an internal file name has 1 to 12 characters and no path.");

        const int32_t ach = FF();
        if (!files::open(ach, archive, files::READ)) {
            const int err = errno;
            // without its source an archive was never to be made: the
            // user's own file is the one missing
            if (err == ENOENT && archive != name && !files::exists(name))
                fatal(name +
                      "\rcannot be packed:\rthe file does not exist.\r(Every file to pack must lie in this "
                      "folder, its name in lower case.)");
            fatal(archive + "\rcannot be read:\r" + store::reason(err) +
                  (err == ENOENT ? "\r(Did pkzip run? It must be beside the program.)" : ""));
        }
        const files::Handle afd = files::handle_of(ach);
        files::Info ast;
        const bool known = files::info_of(afd, ast);
        if (!known || ast.kind != files::Kind::File || ast.size > 0xFFFFFFFFll) {
            const int err = known ? EISDIR : errno;
            files::close(ach);
            fatal(archive + "\rcannot be stored:\r" +
                  (known && ast.size > 0xFFFFFFFFll ? std::string("it is larger than 4 GiB.") : store::reason(err)));
        }
        const int64_t len = ast.size;

        // With a container the new entry starts over the old end magic;
        // without one, the start marker goes directly after the last byte.
        copy.put_at(container ? size - 4 : size, "", 0);
        if (!container) {
            const unsigned char marker = 0xFF;
            copy.put(&marker, 1);
        }
        for (int64_t at = 0; at < len && !copy.error();) {
            const int64_t block = len - at < kCopyBlock ? len - at : kCopyBlock;
            if (!store::pread_all(afd, buffer.data(), static_cast<size_t>(block), at)) {
                const int err = errno;
                files::close(ach);
                fatal(archive + "\rcannot be read:\r" + store::reason(err));
            }
            copy.put(buffer.data(), static_cast<size_t>(block));
            at += block;
        }
        files::close(ach);
        const unsigned char trailer[5] = {static_cast<unsigned char>(len), static_cast<unsigned char>(len >> 8),
                                          static_cast<unsigned char>(len >> 16), static_cast<unsigned char>(len >> 24),
                                          0x00};
        copy.put(trailer, 5);
        copy.put(archive.data(), archive.size());
        copy.put("ZokI", 4);
        if (copy.error()) fatal(p + "\rcannot be written:\r" + store::reason(copy.error()));
    }
    copy.commit();
}
