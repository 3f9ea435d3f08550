// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzz target: the walk of the internal file container over a damaged
// program file, by LOADINTERNAL (with the copy of the entry found) and by
// LISTINTERNAL. Every outcome is checked against a plain reading of the
// container's layout: the same entry copied byte for byte, the same names
// listed, the same report; and nothing but the copied entry is written (into
// the run's private folder), nothing else inside or outside the sandbox
// changes, no file channel stays open.
//
// Input: one mode byte, then (for a lookup) a wanted name of (mode >> 1) % 16
// bytes, then the program file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "state/globals.h"
#include "fuzz/support.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "text/text.h"

namespace {

enum class Outcome { Found, ListedAll, NotFound, Corrupt, NoContainer };

struct Reading {
    Outcome outcome;
    std::vector<std::string> names;  // in the order the walk meets them
    std::string archive;             // the entry found
};

// The container read straight from its layout: from the end, each entry is
// its name, a 0x00, its length (4 bytes, little-endian) and its archive; a
// 0xFF opens the chain.
Reading read_container(const std::string& f, const std::string& wanted, bool listing) {
    const int64_t size = static_cast<int64_t>(f.size());
    auto at = [&](int64_t k) { return static_cast<unsigned char>(f[static_cast<size_t>(size - k)]); };
    Reading r{Outcome::NoContainer, {}, {}};
    if (size < 4 || f.compare(f.size() - 4, 4, "ZokI") != 0) return r;
    int64_t k = 5;
    for (;;) {
        std::string name;
        for (;;) {
            if (k > size) return r.outcome = Outcome::Corrupt, r;
            const unsigned char b = at(k);
            if (b == 0xFF) return r.outcome = listing ? Outcome::ListedAll : Outcome::NotFound, r;
            ++k;
            if (b == 0) break;
            name.insert(name.begin(), text::lcase(std::string(1, static_cast<char>(b)))[0]);
            if (name.size() > 12) return r.outcome = Outcome::Corrupt, r;
        }
        if (!store::entry_name_ok(name) || k + 3 > size) return r.outcome = Outcome::Corrupt, r;
        const uint32_t len =
            uint32_t(at(k + 3)) | uint32_t(at(k + 2)) << 8 | uint32_t(at(k + 1)) << 16 | uint32_t(at(k)) << 24;
        k += int64_t(len) + 4;
        if (k > size) return r.outcome = Outcome::Corrupt, r;
        r.names.push_back(name);
        if (name == wanted) {
            r.outcome = Outcome::Found;
            r.archive = f.substr(static_cast<size_t>(size - (k - 1)), len);
            return r;
        }
    }
}

const char* name_of(Outcome o) {
    switch (o) {
        case Outcome::Found: return "found";
        case Outcome::ListedAll: return "listed all";
        case Outcome::NotFound: return "not found";
        case Outcome::Corrupt: return "corrupt";
        case Outcome::NoContainer: return "no container";
    }
    return "?";
}

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool listing = (data[0] & 1) != 0;
    size_t at = 1;
    std::string wanted;
    if (!listing) {
        const size_t n = (data[0] >> 1) % 16;
        if (size < at + n) return 0;
        wanted.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
    }
    const std::string program(reinterpret_cast<const char*>(data + at), size - at);

    // The program file lies beside the work folder under a name no entry
    // can have (longer than 12 characters).
    fuzz::Sandbox& box = fuzz::Sandbox::get();
    box.clear_work();
    const std::string progfile = box.root() + "/program-file.exe";
    fuzz::write_file(progfile, program);

    HeadlessPlatform& pf = fuzz::fresh_program();
    PROGNAME = box.root() + "/program-file";
    core::prog_ext = ".exe";
    const int32_t end = fuzz::run_to_end([&] {
        if (listing)
            LISTINTERNAL();
        else
            LOADINTERNAL(wanted);
    });

    const std::string wanted_lc = text::lcase(wanted);
    const Reading ref = read_container(program, wanted_lc, listing);
    Outcome got;
    std::string why = std::to_string(end);
    if (end == fuzz::kReturned) {
        got = Outcome::Found;
        fuzz::check(!listing, "LISTINTERNAL returned");
    } else if (end == 0 && listing) {
        got = Outcome::ListedAll;
        fuzz::check(pf.boxes.empty(), "a complete listing showed a box");
    } else {
        if (end != 1) fuzz::fail("ended with exit code " + why);
        fuzz::check(pf.boxes.size() == 1 && pf.boxes[0].caption == "ERROR", "not one ERROR box");
        const std::string& t = pf.boxes[0].text;
        why = t;
        if (contains(t, "Contains No Internal Files!"))
            got = Outcome::NoContainer;
        else if (contains(t, "File Not Found!"))
            got = Outcome::NotFound;
        else if (contains(t, "File Corrupt!"))
            got = Outcome::Corrupt;
        else
            fuzz::fail("unexpected report: " + t);
    }
    if (got != ref.outcome)
        fuzz::fail(std::string("the walk came to \"") + name_of(got) + "\" (" + why + "), the layout says \"" +
                   name_of(ref.outcome) + "\"");

    if (listing) {
        fuzz::check(pf.text_lines == ref.names, "the listing differs from the entries met");
        const int32_t waits = (ref.names.size() >= 10 ? 1 : 0) + (got == Outcome::ListedAll ? 1 : 0);
        if (pf.key_waits != waits) fuzz::fail("key waits: " + std::to_string(pf.key_waits));
    } else {
        fuzz::check(pf.text_lines.empty() && pf.key_waits == 0, "a lookup listed names");
    }

    // the entry found is the one file written, in the run's private folder
    fuzz::check(fuzz::listing(box.work()).empty(), "a file was written into the current folder");
    std::vector<std::string> expect;
    if (got == Outcome::Found) expect.push_back(store::run_folder() + "/" + wanted_lc);
    if (box.private_files() != expect) fuzz::fail("the private folder holds other files than the entry found");
    if (got == Outcome::Found)
        fuzz::check(fuzz::read_file(expect[0]) == ref.archive, "the copy differs from the entry");
    box.end_run_and_check({"program-file.exe"});
    fuzz::check(fuzz::read_file(progfile) == program, "the program file changed");
    fuzz::check_no_channel_open();
    return 0;
}
