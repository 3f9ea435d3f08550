#include "support/fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/globals.h"
#include "platform/files.h"
#include "platform/keyqueue.h"
#include "platform/surface.h"
#include "store/storefiles.h"

namespace fs = std::filesystem;

void HeadlessTest::SetUp() {
    core::reset_globals();
    keyq::clear();
    files::close_all();
    pf = std::make_unique<HeadlessPlatform>();
    platform::set_current(pf.get());
    NEWDC[0] = gfx::create_surface(640, 480);
    gfx::select_surface(NEWDC[0]);
    char buf[4096];
    old_cwd = ::getcwd(buf, sizeof buf) ? buf : "/";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    dir = (fs::temp_directory_path() / ("dravelin-test-" + std::to_string(::getpid()) + "-" + name)).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    // the run's private folder is made in a folder of the test's own
    run_base = dir + "-run";
    fs::remove_all(run_base);
    ASSERT_EQ(::mkdir(run_base.c_str(), 0700), 0);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    had_runtime_ = runtime != nullptr;
    old_runtime_ = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", run_base.c_str(), 1);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
}

void HeadlessTest::TearDown() {
    files::close_all();
    store::remove_run_folder();
    {
        std::error_code ec;
        fs::remove_all(run_base, ec);
    }
    if (had_runtime_)
        ::setenv("XDG_RUNTIME_DIR", old_runtime_.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    if (::chdir(old_cwd.c_str()) != 0) return;
    if (!HasFailure()) {
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
    }
    gfx::release_surface(NEWDC[0]);
    platform::set_current(nullptr);
}

std::string HeadlessTest::dump_surface(const std::string& name) const {
    SURFACE* s = gfx::current();
    const std::string path = dir + "/" + name + ".ppm";
    if (!s) return path;
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << s->w << " " << s->h << "\n255\n";
    for (uint32_t p : s->px) {
        const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
        f.write(rgb, 3);
    }
    return path;
}

void HeadlessTest::write_file(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string HeadlessTest::read_file(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool HeadlessTest::exists(const std::string& name) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(name, ec));
}

RGB pixel_at(int32_t x, int32_t y) {
    const uint32_t c = gfx::get_pixel(x, y);
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

std::ostream& operator<<(std::ostream& os, const RGB& c) {
    return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}

ChildEnd run_in_child(const std::function<void()>& step, bool as_nobody) {
    ChildEnd r;
    int fds[2];
    if (::pipe(fds) != 0) {
        r.code = -1;
        return r;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (as_nobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        int32_t code = kStepReturned;
        try {
            step();
        } catch (const ProgramEnd& e) {
            code = e.code;
        }
        std::string out = std::to_string(code) + "\n";
        for (const auto& b : static_cast<HeadlessPlatform&>(platform::current()).boxes) out += b.text + '\0';
        if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(98);
        ::close(fds[1]);
        std::exit(code == kStepReturned ? 0 : code);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const size_t nl = got.find('\n');
    if (!WIFEXITED(status) || nl == std::string::npos) {
        r.code = -1;
        return r;
    }
    r.code = std::stoi(got.substr(0, nl));
    std::string rest = got.substr(nl + 1);
    size_t at;
    while ((at = rest.find('\0')) != std::string::npos) {
        r.boxes.push_back(rest.substr(0, at));
        rest.erase(0, at + 1);
    }
    return r;
}
