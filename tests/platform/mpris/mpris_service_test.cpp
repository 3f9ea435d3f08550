// SPDX-License-Identifier: GPL-2.0-or-later
// The desktop's media player service where it meets no bus, and the names
// it gives the songs. (On a session bus it is tested whole, with the real
// program: tests/scripts/desktop_session.sh.)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/mpris/mpris_service.h"

namespace {

TEST(MprisTrackId, AnObjectPathUnderTheApplicationId) {
    struct Case {
        const char* entry;
        int32_t song;
        const char* path;
    } cases[] = {
        {"io.github.dravelin.Jukebox", 7, "/io/github/dravelin/Jukebox/song/7"},
        {"io.github.dravelin.Jukebox", 35, "/io/github/dravelin/Jukebox/song/35"},
        {"org.example-site.My_Player", 1, "/org/example_site/My_Player/song/1"},
        {"a..b", 2, "/a/_/b/song/2"},
        {".a.", 3, "/_/a/_/song/3"},
        {"", 4, "/_/song/4"},
    };
    for (const auto& c : cases) EXPECT_EQ(mpris::track_id(c.entry, c.song), c.path) << c.entry;
}

// No session bus: neither the address nor a bus socket in the runtime folder.
class NoBus : public ::testing::Test {
protected:
    void SetUp() override {
        keep("DBUS_SESSION_BUS_ADDRESS", address_);
        keep("XDG_RUNTIME_DIR", runtime_);
        dir_ = std::filesystem::temp_directory_path() / ("dravelin-nobus-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        give_back("DBUS_SESSION_BUS_ADDRESS", address_);
        give_back("XDG_RUNTIME_DIR", runtime_);
        std::filesystem::remove_all(dir_);
    }

private:
    struct Kept {
        bool set = false;
        std::string value;
    };
    static void keep(const char* name, Kept& k) {
        const char* v = std::getenv(name);
        k.set = v != nullptr;
        k.value = v ? v : "";
    }
    static void give_back(const char* name, const Kept& k) {
        if (k.set)
            ::setenv(name, k.value.c_str(), 1);
        else
            ::unsetenv(name);
    }
    Kept address_, runtime_;
    std::filesystem::path dir_;
};

TEST_F(NoBus, TheServiceDoesNotStartAndAsksNothing) {
    mpris::Service service;
    int woken = 0;
    double volume = -1;
    EXPECT_FALSE(service.start(
        {"Dravelin Jukebox", "io.github.dravelin.Jukebox"}, [&woken] { ++woken; },
        [&volume](double v) { volume = v; }));
    EXPECT_FALSE(service.running());
    EXPECT_EQ(service.bus_name(), "");
    // what the window does every frame goes nowhere, and no command comes
    service.set({true, 3, "Song # 3", 1000000});
    service.set_position(500000);
    mpris::Command c;
    EXPECT_FALSE(service.take(c));
    service.stop();
    EXPECT_EQ(woken, 0);
    EXPECT_EQ(volume, -1);
    // and no copy in this folder can be brought forward
    EXPECT_FALSE(mpris::raise_copy_in_this_folder());
}

}  // namespace
