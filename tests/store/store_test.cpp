// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the internal file store tests.
#include "store/store_test.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "state/globals.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "store/storefiles.h"
#include "store/zipfile.h"

namespace fs = std::filesystem;

namespace storetest {

std::string entry_bytes(const std::string& archive, const std::string& name) {
    std::string e = archive;
    const uint32_t n = static_cast<uint32_t>(archive.size());
    for (int i = 0; i < 4; ++i) e += static_cast<char>((n >> (8 * i)) & 0xFF);
    e += '\0';
    return e + name;
}

std::string container(const std::string& prefix, const std::vector<Entry>& entries) {
    std::string c = prefix + '\xFF';
    for (const auto& e : entries) c += entry_bytes(e.archive, e.name);
    return c + "ZokI";
}

bool read_container(const std::string& file, std::vector<Entry>& entries, int64_t& marker_at, std::string& why) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string b = ss.str();
    entries.clear();
    if (b.size() < 5 || b.compare(b.size() - 4, 4, "ZokI") != 0) {
        why = "no end magic";
        return false;
    }
    int64_t pos = static_cast<int64_t>(b.size()) - 5;  // last byte of the last name
    for (;;) {
        if (pos < 0) {
            why = "ran off the start";
            return false;
        }
        if (static_cast<unsigned char>(b[pos]) == 0xFF) {
            marker_at = pos;
            std::reverse(entries.begin(), entries.end());
            return true;
        }
        const int64_t name_end = pos;
        while (pos >= 0 && b[pos] != '\0') --pos;
        if (pos < 4) {
            why = "no separator or length";
            return false;
        }
        Entry e;
        e.name = b.substr(pos + 1, name_end - pos);
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i) len |= static_cast<uint32_t>(static_cast<unsigned char>(b[pos - 4 + i])) << (8 * i);
        const int64_t start = pos - 4 - static_cast<int64_t>(len);
        if (start < 1) {
            why = "length points before the start";
            return false;
        }
        e.archive = b.substr(start, len);
        entries.push_back(e);
        pos = start - 1;
    }
}

std::string zip_of(const std::string& member, const std::string& data) {
    std::string zip;
    return zipfile::make_archive(member, data, zip) ? zip : "";
}

int32_t run(const std::function<void()>& step) {
    try {
        step();
    } catch (const ProgramEnd& e) {
        files::close_all();
        return e.code;
    }
    return kReturned;
}

std::string noise(size_t n, uint32_t seed) {
    std::string s(n, '\0');
    uint32_t x = seed;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 16);
    }
    return s;
}

void StoreTest::SetUp() {
    HeadlessTest::SetUp();
    auto w = std::make_unique<WatchPlatform>();
    watch = w.get();
    pf = std::move(w);
    platform::set_current(pf.get());
    PROGNAME = "prog";
    core::prog_ext = ".exe";
    prog = "prog.exe";
}

std::vector<std::string> StoreTest::box_texts() const {
    std::vector<std::string> t;
    for (const auto& b : pf->boxes) t.push_back(b.caption + ": " + b.text);
    return t;
}

std::vector<std::string> StoreTest::listing() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(fs::current_path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string StoreTest::unpacked(const std::string& name) { return store::run_folder() + "/" + name; }

std::vector<std::string> StoreTest::unpacked_listing() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(store::run_folder())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace storetest
