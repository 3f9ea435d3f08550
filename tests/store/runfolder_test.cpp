// SPDX-License-Identifier: GPL-2.0-or-later
// The run's private folder: where it is made, that it is ours alone, and
// that it goes on every way out, and with a run killed before its end, at
// the next run's end.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "core/core.h"
#include "state/globals.h"
#include "platform/platform.h"
#include "store/store.h"
#include "store/storefiles.h"
#include "store/store_test.h"

using namespace storetest;
namespace fs = std::filesystem;

namespace {

class RunFolderTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        const char* t = std::getenv("TMPDIR");
        had_tmpdir_ = t != nullptr;
        old_tmpdir_ = t ? t : "";
    }
    void TearDown() override {
        if (had_tmpdir_)
            ::setenv("TMPDIR", old_tmpdir_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        StoreTest::TearDown();
    }
    // The pid of a process that has ended.
    static pid_t ended_pid() {
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(0);
        ::waitpid(pid, nullptr, 0);
        return pid;
    }
    bool had_tmpdir_ = false;
    std::string old_tmpdir_;
};

TEST_F(RunFolderTest, IsMadeInTheRuntimeFolderWhenItIsOursElseInTheTemporaryFolder) {
    const std::string tmp = dir + "/tmp", other = dir + "/other", link = dir + "/link";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::symlink(run_base.c_str(), link.c_str()), 0);
    struct Case {
        const char* what;
        const char* runtime;  // nullptr: unset
        const char* tmpdir;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"runtime folder of ours", run_base.c_str(), tmp.c_str(), run_base},
        {"runtime folder that is a link", link.c_str(), tmp.c_str(), tmp},
        {"runtime folder of another user", other.c_str(), tmp.c_str(), tmp},
        {"runtime folder that is not there", "/nonexistent", tmp.c_str(), tmp},
        {"runtime folder not set", nullptr, tmp.c_str(), tmp},
        {"neither set", nullptr, nullptr, "/tmp"},
        {"relative names", "run", "tmp", "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.runtime) ::setenv("XDG_RUNTIME_DIR", c.runtime, 1); else ::unsetenv("XDG_RUNTIME_DIR");
        if (c.tmpdir) ::setenv("TMPDIR", c.tmpdir, 1); else ::unsetenv("TMPDIR");
        EXPECT_EQ(store::run_folder_base(), c.base);
        const std::string made = store::run_folder();
        const std::string name = fs::path(made).filename().string();
        EXPECT_EQ(fs::path(made).parent_path().string(), c.base);
        EXPECT_EQ(name.rfind("dravelin-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
        struct stat st;
        ASSERT_EQ(::lstat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(store::run_folder(), made);  // one folder for the run
        store::remove_run_folder();
        EXPECT_FALSE(fs::exists(made));
    }
    ::setenv("XDG_RUNTIME_DIR", run_base.c_str(), 1);
}

TEST_F(RunFolderTest, FoldersLeftByKilledRunsAreRemovedWhenTheNextRunEnds) {
    const std::string dead = "dravelin-" + std::to_string(ended_pid()) + "-";
    const std::string b = run_base + "/";
    const std::string victim = dir + "/victim";
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    write_file(victim + "/keep", "keep me");
    for (const char* d : {"aaaaaa", "bbbbbb"}) ASSERT_EQ(::mkdir((b + dead + d).c_str(), 0700), 0);
    write_file(b + dead + "aaaaaa/1.mid", "left over");
    ASSERT_EQ(::chown((b + dead + "bbbbbb").c_str(), 65534, 65534), 0);  // not ours
    ASSERT_EQ(::symlink(victim.c_str(), (b + dead + "cccccc").c_str()), 0);
    const std::string alive = "dravelin-" + std::to_string(::getppid()) + "-dddddd";
    ASSERT_EQ(::mkdir((b + alive).c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((b + "dravelin-notapid").c_str(), 0700), 0);
    write_file(b + "playlist.dat", "not ours to judge");

    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(run_base)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    const std::vector<std::string> before = names();
    // the start reads none of them
    const std::string made = fs::path(store::run_folder()).filename().string();
    std::vector<std::string> started = before;
    started.push_back(made);
    std::sort(started.begin(), started.end());
    EXPECT_EQ(names(), started);

    store::remove_run_folder();
    std::vector<std::string> expected = {dead + "bbbbbb", dead + "cccccc", alive, "dravelin-notapid", "playlist.dat"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(read_file(victim + "/keep"), "keep me");  // the link was not followed
}

TEST_F(RunFolderTest, GoesOnEveryWayOut) {
    write_file(prog, container("image", {{"1.mdz", zip_of("1.MID", "song")}}));
    struct Case {
        const char* what;
        std::function<void()> end;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"shutdown", [] { SHUTDOWN(0); }, 0},
        {"a fatal report", [] { core::fatal(62); }, 1},
        {"a fatal file report", [] { core::fatal_text("x"); }, 1},
        {"an entry not found", [] { UNZIP("2.mdz"); }, 1},
        {"the end of the program", [] { platform::end_program(0); }, 0},
        {"the listing", [] { LISTINTERNAL(); }, 0},
        {"the packaging run's end", [] {
             BATCHZIP("none.mid");
             BATCHSAVEINTERNAL();
         }, 1},
        {"a return from main", [] {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildEnd end = run_in_child([&] {
            UNZIP("1.mdz");
            if (!fs::exists(store::run_folder() + "/1.mid")) platform::end_program(90);
            c.end();
        });
        EXPECT_EQ(end.code == kStepReturned ? 0 : end.code, c.code) << testing::PrintToString(end.boxes);
        EXPECT_TRUE(fs::is_empty(run_base));
        fs::remove("_go.bat");  // the packaging run's own
        EXPECT_EQ(listing(), std::vector<std::string>{"prog.exe"});
    }
}

}  // namespace
