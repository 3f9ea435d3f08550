// SPDX-License-Identifier: GPL-2.0-or-later
// The run's private folder: where it is made, that it is ours alone and held
// (a rename in its base cannot redirect it), that it goes on every way out,
// and with a run killed before its end, at the next run's end, when nothing
// holds it.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "core/core.h"
#include "state/globals.h"
#include "platform/files_system.h"
#include "platform/platform.h"
#include "platform/posix/signals.h"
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

TEST_F(RunFolderTest, IsMadeOnlyInABaseOthersCannotRenameIn) {
    const std::string tmp = dir + "/tmp", other = dir + "/other", link = dir + "/link", open = dir + "/open",
                      sticky = dir + "/sticky", other_open = dir + "/other-open";
    ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0700), 0);
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::mkdir(other_open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(other_open.c_str(), 0777), 0);
    ASSERT_EQ(::chown(other_open.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);  // anyone may rename in it
    ASSERT_EQ(::mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);  // as /tmp: only the owner of an entry may rename it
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
        {"runtime folder anyone may write", open.c_str(), tmp.c_str(), tmp},
        {"runtime folder anyone may write, sticky", sticky.c_str(), tmp.c_str(), sticky},
        {"runtime folder that is not there", "/nonexistent", tmp.c_str(), tmp},
        {"runtime folder not set", nullptr, tmp.c_str(), tmp},
        {"temporary folder of another user that anyone may write", nullptr, other_open.c_str(), "/tmp"},
        {"temporary folder that is a link", nullptr, link.c_str(), "/tmp"},
        {"neither set", nullptr, nullptr, "/tmp"},
        {"relative names", "run", "tmp", "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.runtime)
            ::setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        if (c.tmpdir)
            ::setenv("TMPDIR", c.tmpdir, 1);
        else
            ::unsetenv("TMPDIR");
        ASSERT_FALSE(store::run_folder_bases().empty());
        EXPECT_EQ(store::run_folder_bases().front(), c.base);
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

TEST_F(RunFolderTest, ABaseThatCannotTakeTheFolderPassesTheTurnToTheNext) {
    // as an unprivileged user, for whom a folder's mode counts: the runtime
    // folder and $TMPDIR are the user's own but read-only
    const std::string ro_runtime = dir + "/ro-runtime", ro_tmp = dir + "/ro-tmp";
    for (const std::string& d : {ro_runtime, ro_tmp}) {
        ASSERT_EQ(::mkdir(d.c_str(), 0500), 0);
        ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
    }
    ::setenv("XDG_RUNTIME_DIR", ro_runtime.c_str(), 1);
    ::setenv("TMPDIR", ro_tmp.c_str(), 1);
    const ChildEnd end = run_in_child(
        [] {
            const std::string made = store::run_folder();
            if (fs::path(made).parent_path() != "/tmp") platform::end_program(91);
            store::remove_run_folder();
        },
        true);
    ::setenv("XDG_RUNTIME_DIR", run_base.c_str(), 1);
    EXPECT_EQ(end.code, kStepReturned) << testing::PrintToString(end.boxes);
}

TEST_F(RunFolderTest, ARenameInTheBaseCannotRedirectIt) {
    // someone who may rename in the base puts a link to a folder of the
    // user's in the private folder's place: what the jukebox unpacks and
    // deletes stays in the folder it made
    write_file(prog, container("image", {{"1.mdz", zip_of("1.MID", "song")}}));
    const std::string victim = dir + "/songs";
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    for (const char* f : {"1.mid", "1.mdz", "click.wav"}) write_file(victim + "/" + f, std::string("mine: ") + f);
    const std::string made = store::run_folder(), moved = made + "-moved";
    ASSERT_EQ(::rename(made.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), made.c_str()), 0);

    UNZIP("1.mdz");
    EXPECT_EQ(read_file(moved + "/1.mid"), "song");
    WIPE("1.mid");
    EXPECT_FALSE(fs::exists(moved + "/1.mid"));
    for (const char* f : {"1.mid", "1.mdz", "click.wav"})
        EXPECT_EQ(read_file(victim + "/" + f), std::string("mine: ") + f) << f;

    // at the end its files go; the folder itself stands under the name it
    // was given, and the link under its old name is not the jukebox's to remove
    store::remove_run_folder();
    EXPECT_TRUE(fs::is_empty(moved));
    EXPECT_TRUE(fs::is_symlink(made));
    EXPECT_EQ(fs::remove(made), true);
}

TEST_F(RunFolderTest, OnlyFoldersLeftByKilledRunsAreRemovedWhenTheNextRunEnds) {
    const std::string dead = "dravelin-" + std::to_string(ended_pid()) + "-";
    const std::string b = run_base + "/";
    const std::string victim = dir + "/victim";
    ASSERT_EQ(::mkdir(victim.c_str(), 0700), 0);
    write_file(victim + "/keep", "keep me");
    auto folder = [&](const std::string& name, mode_t mode) {
        ASSERT_EQ(::mkdir((b + name).c_str(), 0700), 0);
        ASSERT_EQ(::chmod((b + name).c_str(), mode), 0);
    };
    folder(dead + "aaaaaa", 0700);  // left by a killed run
    write_file(b + dead + "aaaaaa/1.mid", "left over");
    write_file(b + dead + "aaaaaa/pelmora.bpz", "left over");
    folder(dead + "bbbbbb", 0700);
    ASSERT_EQ(::chown((b + dead + "bbbbbb").c_str(), 65534, 65534), 0);  // not ours
    ASSERT_EQ(::symlink(victim.c_str(), (b + dead + "cccccc").c_str()), 0);
    folder(dead + "eeeeee", 0755);  // not one the jukebox makes
    folder(dead + "ffffff", 0700);
    write_file(b + dead + "ffffff/holiday.jpg", "a photo");  // a name the jukebox never gives
    folder(dead + "gggggg", 0700);
    ASSERT_EQ(::mkdir((b + dead + "gggggg/sub").c_str(), 0700), 0);
    // a run of this process's number, in another process namespace, is dead
    // when nothing holds its folder
    const std::string same = "dravelin-" + std::to_string(::getpid()) + "-hhhhhh";
    folder(same, 0700);
    folder("dravelin-notapid", 0700);
    write_file(b + "playlist.dat", "not ours to judge");

    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(run_base)) n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    };
    const std::vector<std::string> left = names();

    // a live run whose number says it is dead (a sandbox's own numbers)
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(go[1]);
        std::string path, access;
        const bool held = files::hold_private_folder(run_base, dead, path, access);
        char c = held ? 'y' : 'n';
        if (::write(ready[1], &c, 1) != 1) ::_exit(2);
        ::read(go[0], &c, 1);  // until the parent lets go
        ::_exit(0);            // as a killed run: nothing removed
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    const std::vector<std::string> before = names();
    std::vector<std::string> added;
    std::set_difference(before.begin(), before.end(), left.begin(), left.end(), std::back_inserter(added));
    ASSERT_EQ(added.size(), 1u);
    const std::string live = added[0];

    // the start reads none of them
    const std::string made = fs::path(store::run_folder()).filename().string();
    std::vector<std::string> started = before;
    started.push_back(made);
    std::sort(started.begin(), started.end());
    EXPECT_EQ(names(), started);

    store::remove_run_folder();
    std::vector<std::string> expected = {dead + "bbbbbb",    dead + "cccccc", dead + "eeeeee",
                                         dead + "ffffff",    dead + "gggggg", live,
                                         "dravelin-notapid", "playlist.dat"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(read_file(victim + "/keep"), "keep me");  // the link was not followed
    EXPECT_EQ(read_file(b + dead + "ffffff/holiday.jpg"), "a photo");

    // once its run has ended, the live one's folder is a left one too
    ::close(go[1]);
    ::waitpid(holder, nullptr, 0);
    store::run_folder();
    store::remove_run_folder();
    EXPECT_FALSE(fs::exists(b + live));
    ::close(go[0]);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(RunFolderTest, AnEndByASignalRemovesIt) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const std::string made = store::run_folder();
        write_file(store::asset_file("1.mid"), "song");
        if (::write(out[1], made.data(), made.size()) != static_cast<ssize_t>(made.size())) ::_exit(2);
        ::close(out[1]);
        signals::raise_signal(SIGTERM);
    }
    ::close(out[1]);
    char buf[4096];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(fs::exists(std::string(buf, static_cast<size_t>(n))));
    EXPECT_TRUE(fs::is_empty(run_base));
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
        {"the packaging run's end",
         [] {
             BATCHZIP("none.mid");
             BATCHSAVEINTERNAL();
         },
         1},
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
