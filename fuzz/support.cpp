// SPDX-License-Identifier: GPL-2.0-or-later
#include "fuzz/support.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "state/globals.h"
#include "platform/files.h"
#include "platform/keyqueue.h"
#include "store/storefiles.h"

// Build settings of the fuzz targets: a normal run.
const int32_t MAKETYPE = 0;
const char* const core::author_name = "Fuzz";
const char* const core::author_contact = "fuzz@example.org";
const char* const core::author_closing = "Fuzz";
const char* const core::author_web = "https://example.org/fuzz";

namespace fuzz {
namespace {

const char kCanaryText[] = "canary: no input may change or remove this file\n";

// What cannot be removed is left; the walk goes on with the rest.
int remove_one(const char* path, const struct stat*, int, struct FTW*) {
    ::remove(path);
    return 0;
}

}  // namespace

// The targets run with a current directory of their own, so libFuzzer's
// relative paths (corpus folders, files to run, where findings go) are made
// absolute before it uses them.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> kept;
    static std::vector<char*> args;
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) return 0;
    kept.reserve(static_cast<size_t>(*argc));
    for (int i = 0; i < *argc; ++i) {
        std::string a = (*argv)[i];
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path=", "-dict="})
            if (a.rfind(flag, 0) == 0 && a.size() > std::strlen(flag) && a[std::strlen(flag)] != '/')
                a.insert(std::strlen(flag), std::string(cwd) + "/");
        if (i > 0 && !a.empty() && a[0] != '-' && a[0] != '/') a = std::string(cwd) + "/" + a;
        kept.push_back(a);
    }
    for (auto& k : kept) args.push_back(k.data());
    args.push_back(nullptr);
    *argv = args.data();
    return 0;
}

void fail(const std::string& what) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %s\n", what.c_str());
    std::fflush(stderr);
    __builtin_trap();
}

std::vector<std::string> listing(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") out.push_back(n);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

void write_file(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot create " + path);
    if (!(size == 0 || std::fwrite(data, 1, size, f) == size)) fail("cannot write " + path);
    if (std::fclose(f) != 0) fail("cannot close " + path);
}

void write_file(const std::string& path, const std::string& data) { write_file(path, data.data(), data.size()); }

std::string read_file(const std::string& path) {
    std::string out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return out;
}

void remove_tree(const std::string& path) { ::nftw(path.c_str(), remove_one, 16, FTW_DEPTH | FTW_PHYS); }

Sandbox& Sandbox::get() {
    static Sandbox s;
    return s;
}

Sandbox::Sandbox() {
    const char* base =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    std::string tmpl = std::string(base) + "/dravelin-fuzz-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    check(::mkdtemp(buf.data()) != nullptr, "cannot make the private folder");
    root_ = buf.data();
    work_ = root_ + "/work";
    check(::mkdir(work_.c_str(), 0755) == 0, "cannot make the work folder");
    check(::mkdir((root_ + "/tmp").c_str(), 0755) == 0, "cannot make the temporary folder");
    check(::mkdir((root_ + "/canary-dir").c_str(), 0755) == 0, "cannot make the canary folder");
    write_file(root_ + "/canary", kCanaryText, sizeof kCanaryText - 1);
    write_file(root_ + "/canary-dir/canary", kCanaryText, sizeof kCanaryText - 1);
    ::setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    check(::chdir(work_.c_str()) == 0, "cannot enter the work folder");
}

// At the program's end (libFuzzer ends with exit), after the program's own
// handlers, registered later, have run.
Sandbox::~Sandbox() { remove_tree(root_); }

void Sandbox::clear_work() {
    check(::chdir(work_.c_str()) == 0, "cannot enter the work folder");
    for (const auto& n : listing(work_)) remove_tree(work_ + "/" + n);
    for (const auto& n : listing(root_ + "/tmp")) remove_tree(root_ + "/tmp/" + n);
}

std::vector<std::string> Sandbox::private_files() const {
    std::vector<std::string> out;
    const std::string tmp = root_ + "/tmp";
    for (const auto& n : listing(tmp)) {
        const std::string p = tmp + "/" + n;
        struct stat st;
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            for (const auto& m : listing(p)) out.push_back(p + "/" + m);
        } else {
            out.push_back(p);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void Sandbox::end_run_and_check(const std::vector<std::string>& extra_in_root) const {
    store::remove_run_folder();
    check_outside(extra_in_root, {});
}

void Sandbox::check_during_run() const {
    const std::string& run = store::run_folder();
    check(run.compare(0, root_.size() + 5, root_ + "/tmp/") == 0, "the private folder is outside the sandbox");
    check_outside({}, {run.substr(root_.size() + 5)});
}

void Sandbox::check_outside(const std::vector<std::string>& extra_in_root,
                            const std::vector<std::string>& in_tmp) const {
    char cwd[4096];
    if (!(::getcwd(cwd, sizeof cwd) != nullptr && work_ == cwd))
        fail(std::string("the current directory changed to ") + cwd);
    std::vector<std::string> want = {"canary", "canary-dir", "tmp", "work"};
    want.insert(want.end(), extra_in_root.begin(), extra_in_root.end());
    std::sort(want.begin(), want.end());
    check(listing(root_) == want, "a file appeared or vanished beside the work folder");
    check(listing(root_ + "/canary-dir") == std::vector<std::string>{"canary"}, "the canary folder changed");
    for (const char* c : {"/canary", "/canary-dir/canary"}) {
        struct stat st;
        if (!(::lstat((root_ + c).c_str(), &st) == 0 && S_ISREG(st.st_mode))) fail(std::string("canary gone: ") + c);
        if (read_file(root_ + c) != kCanaryText) fail(std::string("canary changed: ") + c);
    }
    check(listing(root_ + "/tmp") == in_tmp, "the private folder or a temporary file was left behind");
}

HeadlessPlatform& fresh_program() {
    static std::unique_ptr<HeadlessPlatform> pf;
    core::reset_globals();
    keyq::clear();
    files::close_all();
    platform::set_current(nullptr);
    pf = std::make_unique<HeadlessPlatform>();
    platform::set_current(pf.get());
    return *pf;
}

void check_no_channel_open() {
    for (int32_t ch = 1; ch <= files::kChannels; ++ch)
        if (files::is_open(ch)) fail("file channel " + std::to_string(ch) + " left open");
}

int32_t run_to_end(const std::function<void()>& f) {
    try {
        f();
    } catch (const ProgramEnd& e) {
        return e.code;
    }
    return kReturned;
}

}  // namespace fuzz
