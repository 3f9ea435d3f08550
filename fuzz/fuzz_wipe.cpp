// Fuzz target: WIPE over any comma list of plain names, in the run's private
// folder (where the program unpacks its files) holding files, a folder, and links to the canaries outside it (a symbolic
// link to a file, one to a folder, a dangling one, and a second name of a
// canary file). Every name listed is gone afterwards unless the program
// ended with a report; names not listed are untouched; nothing outside the
// folder changes, whatever the links point at; no channel stays open.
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

// Puts back what the last input took away in the current directory (making
// the folder afresh for every input costs more than the wipe).
void restore_folder(const std::string& root) {
    for (const char* n : kFiles)
        if (!is_file(n, S_IFREG) || fuzz::read_file(n) != kPlain) fuzz::write_file(n, kPlain);
    if (!is_file("dir", S_IFDIR) && ::mkdir("dir", 0755) != 0) fuzz::fail("cannot make dir");
    if (!is_file("dir/inner", S_IFREG)) fuzz::write_file("dir/inner", kPlain);
    if ((!is_file("link", S_IFLNK) && ::symlink((root + "/canary").c_str(), "link") != 0) ||
        (!is_file("dirlink", S_IFLNK) && ::symlink((root + "/canary-dir").c_str(), "dirlink") != 0) ||
        (!is_file("dangling", S_IFLNK) && ::symlink("nowhere", "dangling") != 0) ||
        (!is_file("second", S_IFREG) && ::link((root + "/canary-dir/canary").c_str(), "second") != 0))
        fuzz::fail("cannot make the links");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string list;
    for (size_t i = 0; i < size; ++i)
        if (data[i] != '/' && data[i] != 0) list += static_cast<char>(data[i]);

    fuzz::Sandbox& box = fuzz::Sandbox::get();
    fuzz::fresh_program();
    const std::string folder = store::run_folder();
    if (::chdir(folder.c_str()) != 0) fuzz::fail("cannot enter the private folder");
    restore_folder(box.root());
    const std::vector<std::string> before = fuzz::listing(folder);
    if (before.size() != sizeof kFiles / sizeof kFiles[0] + 5) fuzz::fail("the folder holds other files");

    const int32_t end = fuzz::run_to_end([&] { WIPE(list); });
    if (end != fuzz::kReturned && end != 1) fuzz::fail("ended with exit code " + std::to_string(end));

    // which names the list holds
    std::set<std::string> named;
    for (std::string rest = list; !rest.empty();) named.insert(YANK(rest));
    const std::vector<std::string> after = fuzz::listing(folder);
    for (const auto& n : after) {
        const bool was_there = std::find(before.begin(), before.end(), n) != before.end();
        if (!was_there) fuzz::fail("WIPE left a new file: " + n);
        if (end == fuzz::kReturned && named.count(n) && n != "dir")
            fuzz::fail("WIPE returned, yet " + n + " is still there");
        if (!named.count(n) && n != "dir") {
            struct stat st;
            if (::lstat(n.c_str(), &st) != 0) fuzz::fail("cannot look at " + n);
            if (S_ISREG(st.st_mode) && n != "second" && fuzz::read_file(n) != kPlain)
                fuzz::fail("a file not listed changed: " + n);
        }
    }
    // "dir" cannot be wiped: its report ends the program, and it keeps its file
    if (named.count("dir")) fuzz::check(end == 1, "WIPE of a folder returned");
    fuzz::check(fuzz::listing(folder + "/dir") == std::vector<std::string>{"inner"} &&
                    fuzz::read_file(folder + "/dir/inner") == kPlain,
                "the folder's file changed");
    if (::chdir(box.work().c_str()) != 0) fuzz::fail("cannot enter the work folder");
    fuzz::check(fuzz::listing(box.work()).empty(), "a file appeared in the current folder");
    box.check_during_run();
    fuzz::check_no_channel_open();
    return 0;
}
