// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: WIPE over any comma list of plain names. The run's private
// folder, where the program unpacks its files, holds files, a folder, and
// links to the canaries outside it (a symbolic link to a file, one to a
// folder, a dangling one, and a second name of a canary file); the current
// folder holds files of the same names. Every name listed is gone from the
// private folder afterwards unless the program ended with a report; names
// not listed are untouched; the current folder and everything outside stay
// as they were, whatever the links point at; no channel stays open.
//
// The program builds these lists from names it makes itself, never from a
// path: '/' and the byte 0 (which no file name holds) are taken out of the
// input.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz/support.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "text/text.h"

namespace {

const char kPlain[] = "contents of a plain file\n";

const char* const kFiles[] = {"a", "b", "1.mid", "1.mdz", "pelmora.bmp", " ", "-", "\xE9t\xE9.wav"};

bool is_file(const std::string& name, mode_t type) {
    struct stat st;
    return ::lstat(name.c_str(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// Puts back in the folder what the last input took away (making the folder
// afresh for every input costs more than the wipe); with links, when asked.
void restore_folder(const std::string& dir, const std::string& root, bool links) {
    for (const char* n : kFiles) {
        const std::string p = dir + "/" + n;
        if (!is_file(p, S_IFREG) || fuzz::read_file(p) != kPlain) fuzz::write_file(p, kPlain);
    }
    const std::string sub = dir + "/dir";
    if (!is_file(sub, S_IFDIR) && ::mkdir(sub.c_str(), 0755) != 0) fuzz::fail("cannot make dir");
    if (!is_file(sub + "/inner", S_IFREG)) fuzz::write_file(sub + "/inner", kPlain);
    if (!links) return;
    const std::string link = dir + "/link", dirlink = dir + "/dirlink", dangling = dir + "/dangling",
                      second = dir + "/second";
    if ((!is_file(link, S_IFLNK) && ::symlink((root + "/canary").c_str(), link.c_str()) != 0) ||
        (!is_file(dirlink, S_IFLNK) && ::symlink((root + "/canary-dir").c_str(), dirlink.c_str()) != 0) ||
        (!is_file(dangling, S_IFLNK) && ::symlink("nowhere", dangling.c_str()) != 0) ||
        (!is_file(second, S_IFREG) && ::link((root + "/canary-dir/canary").c_str(), second.c_str()) != 0))
        fuzz::fail("cannot make the links");
}

// The files of the folder other than "dir" and the links: what WIPE may
// empty and delete.
bool untouched(const std::string& dir, const std::string& name) { return fuzz::read_file(dir + "/" + name) == kPlain; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list;
    for (size_t i = 0; i < size; ++i)
        if (data[i] != '/' && data[i] != 0) list += static_cast<char>(data[i]);

    fuzz::Sandbox& box = fuzz::Sandbox::get();
    fuzz::fresh_program();
    const std::string folder = store::run_folder();
    restore_folder(folder, box.root(), true);
    // the current folder holds files of the same names, which WIPE must
    // never touch: it deletes the program's own unpacked files only
    if (::chdir(box.work().c_str()) != 0) fuzz::fail("cannot enter the work folder");
    restore_folder(box.work(), box.root(), false);
    const std::vector<std::string> before = fuzz::listing(folder), here = fuzz::listing(box.work());
    if (before.size() != sizeof kFiles / sizeof kFiles[0] + 5) fuzz::fail("the folder holds other files");

    const int32_t end = fuzz::run_to_end([&] { WIPE(list); });
    if (end != fuzz::kReturned && end != 1) fuzz::fail("ended with exit code " + std::to_string(end));

    // which names the list holds
    std::set<std::string> named;
    for (std::string rest = list; !rest.empty();) named.insert(YANK(rest));
    for (const auto& n : fuzz::listing(folder)) {
        if (std::find(before.begin(), before.end(), n) == before.end()) fuzz::fail("WIPE left a new file: " + n);
        if (n == "dir") continue;
        if (end == fuzz::kReturned && named.count(n)) fuzz::fail("WIPE returned, yet " + n + " is still there");
        if (!named.count(n) && is_file(folder + "/" + n, S_IFREG) && n != "second" && !untouched(folder, n))
            fuzz::fail("a file not listed changed: " + n);
    }
    // "dir" cannot be wiped: its report ends the program, and it keeps its file
    if (named.count("dir")) fuzz::check(end == 1, "WIPE of a folder returned");
    fuzz::check(fuzz::listing(folder + "/dir") == std::vector<std::string>{"inner"} && untouched(folder, "dir/inner"),
                "the folder's file changed");
    fuzz::check(fuzz::listing(box.work()) == here, "WIPE changed the current folder");
    for (const auto& n : here)
        if (n != "dir" && !untouched(box.work(), n)) fuzz::fail("WIPE changed " + n + " in the current folder");
    box.check_during_run();
    fuzz::check_no_channel_open();
    return 0;
}
