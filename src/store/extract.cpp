// SPDX-License-Identifier: GPL-2.0-or-later
// Asset extraction: an internal file is copied out of the program file as a
// ZIP archive, its one member is decompressed into a file with the real
// extension, and the archive is deleted again.
#include <cerrno>

#include "core/shutdown.h"
#include "state/globals.h"
#include "platform/files.h"
#include "platform/files_system.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "store/zipfile.h"
#include "text/text.h"

namespace {

std::string real_ext(const std::string& packed) {
    if (packed == "mdz") return "mid";
    if (packed == "bpz") return "bmp";
    if (packed == "wvz") return "wav";
    if (packed == "ttz") return "txt";
    return "";
}

}  // namespace

UnzipResult store::unzip_file(const std::string& archive, const std::string& output, int* errno_out) {
    return zipfile::unzip(archive, output, errno_out);
}

void UNZIP(std::string name) {
    const size_t dot = name.find('.');
    const std::string packed = dot == std::string::npos ? "" : text::lcase(name.substr(dot + 1));
    LOADINTERNAL(name);

    // the archive is the file LOADINTERNAL wrote: the name as stored, in
    // lower case; the output keeps the base as given. Both are in the run's
    // private folder (in a development run, the current folder).
    const std::string archive = text::lcase(name);
    const std::string base = name.substr(0, dot);
    const std::string output = base + "." + real_ext(packed);
    const std::string archive_file = store::asset_file(archive), output_file = store::asset_file(output);

    if (files::exists(output_file) && !files::remove(output_file))
        core::fatal_text(output + "\rcannot be replaced:\r" + store::reason(errno));

    const std::string cwd = files::current_folder();
    if (cwd.empty()) core::fatal_text("The current folder cannot be found:\r" + store::reason(errno));

    int err = 0;
    if (store::unzip_file(archive_file, output_file, &err) == UnzipResult::WriteFailed) {
        WIPE(archive);
        core::fatal_text(store::cannot_write(output, err));
    }
    // any other failure leaves the output missing, which the caller meets

    if (!files::change_folder(cwd)) core::fatal_text(cwd + "\rcannot be entered again:\r" + store::reason(errno));
    WIPE(archive);
}

void WIPE(std::string list) {
    if (DEBUG) return;  // a development run deletes nothing
    while (!list.empty()) {
        const std::string item = YANK(list);
        if (item.empty()) continue;  // an empty item names no file
        const std::string name = store::asset_file(item);

        // A symbolic link, or a file with other names besides this one, is
        // only unlinked: emptying it would empty what it stands for.
        files::Info st;
        bool empty_first = true;
        if (files::info(name, st) && (st.kind == files::Kind::Link || (st.kind == files::Kind::File && st.links > 1)))
            empty_first = false;

        int write_err = 0;
        if (empty_first) {
            const int32_t ch = FF();
            if (files::open(ch, name, files::WRITE)) {
                std::FILE* f = files::handle(ch);
                if (std::fputs("\r\n", f) < 0 || std::fflush(f) != 0) write_err = errno;
                files::close(ch);
            } else if (errno != ELOOP) {  // ELOOP: a link put there meanwhile, unlinked below
                core::fatal_text(item + "\rcannot be deleted:\r" + store::reason(errno));
            }
        }
        if (!files::remove(name) && errno != ENOENT)
            core::fatal_text(item + "\rcannot be deleted:\r" + store::reason(errno));
        if (write_err) core::fatal_text(item + "\rcannot be emptied:\r" + store::reason(write_err));
    }
}
