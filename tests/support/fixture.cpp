// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "state/globals.h"
#include "platform/files.h"
#include "platform/keyqueue.h"
#include "platform/surface.h"
#include "store/storefiles.h"
#include "support/system.h"

namespace fs = std::filesystem;

void HeadlessTest::SetUp() {
    core::reset_globals();
    keyq::clear();
    files::close_all();
    pf = std::make_unique<HeadlessPlatform>();
    platform::set_current(pf.get());
    NEWDC[0] = gfx::create_surface(640, 480);
    gfx::select_surface(NEWDC[0]);
    {
        std::error_code ec;
        old_cwd = fs::current_path(ec).string();
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    dir = (fs::temp_directory_path() / ("dravelin-test-" + std::to_string(files::process_id()) + "-" + name)).string();
    fs::remove_all(dir);
    fs::create_directories(dir);
    // the run's private folder is made in a folder of the test's own
    run_base = dir + "-run";
    fs::remove_all(run_base);
    ASSERT_TRUE(fs::create_directory(run_base));
    fs::permissions(run_base, fs::perms::owner_all, fs::perm_options::replace);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    had_runtime_ = runtime != nullptr;
    old_runtime_ = runtime ? runtime : "";
    testsys::set_env("XDG_RUNTIME_DIR", run_base);
    ASSERT_TRUE(files::change_folder(dir));
}

void HeadlessTest::TearDown() {
    files::close_all();
    store::remove_run_folder();
    {
        std::error_code ec;
        fs::remove_all(run_base, ec);
    }
    if (had_runtime_)
        testsys::set_env("XDG_RUNTIME_DIR", old_runtime_);
    else
        testsys::unset_env("XDG_RUNTIME_DIR");
    if (!files::change_folder(old_cwd)) return;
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

std::ostream& operator<<(std::ostream& os, const RGB& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }
