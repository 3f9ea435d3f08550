// The run's private folder. Unpacked internal files never go into the
// current folder, where a user's own file of the same name would be
// replaced and deleted; they go into a folder that belongs to this run
// alone and goes with it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/core.h"
#include "core/globals.h"
#include "store/storefiles.h"

namespace store {
namespace {

const char kPrefix[] = "dravelin-";

std::string g_folder;  // "" until made
bool g_at_exit = false;

bool folder_of_ours(const char* path) {
    struct stat st;
    return path && path[0] == '/' && ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

bool is_folder(const char* path) {
    struct stat st;
    return path && path[0] == '/' && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes the folder `name` in the folder `parent` with the files in it,
// when it is a folder of ours; a link is never followed.
void remove_folder(int parent, const std::string& name) {
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        ::close(fd);
        return;
    }
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") ::unlinkat(fd, n.c_str(), 0);
    }
    ::closedir(d);
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// The pid in a private folder's name, or 0 when the name is not one.
pid_t pid_of(const std::string& name) {
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return 0;
    const size_t from = sizeof kPrefix - 1, dash = name.find('-', from);
    if (dash == std::string::npos || dash == from || dash - from > 9 || name.size() != dash + 7) return 0;
    pid_t pid = 0;
    for (size_t i = from; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// Removes the private folders that runs killed before their end left
// behind: ours, and named for a process that no longer runs.
void clean_left_folders(const std::string& base) {
    const int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        const pid_t pid = pid_of(n);
        if (pid <= 0) continue;
        // a folder named for this process was left by an earlier one that
        // had the same number
        if (pid == ::getpid() || (::kill(pid, 0) != 0 && errno == ESRCH)) remove_folder(fd, n);
    }
    ::closedir(d);
}

void remove_at_exit() { remove_run_folder(); }

}  // namespace

std::string run_folder_base() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (folder_of_ours(runtime)) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    if (is_folder(tmp)) return tmp;
    return "/tmp";
}

const std::string& run_folder() {
    if (!g_folder.empty()) return g_folder;
    const std::string base = run_folder_base();
    clean_left_folders(base);
    std::string name = base + "/" + kPrefix + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(name.data()))  // mode 0700; never an existing name
        core::fatal_text("The jukebox cannot make its private folder in\r" + base + ":\r" + reason(errno));
    g_folder = name;
    if (!g_at_exit) {
        std::atexit(remove_at_exit);
        g_at_exit = true;
    }
    return g_folder;
}

void remove_run_folder() {
    if (g_folder.empty()) return;
    const size_t slash = g_folder.rfind('/');
    const std::string parent = slash == 0 ? "/" : g_folder.substr(0, slash);
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        remove_folder(fd, g_folder.substr(slash + 1));
        ::close(fd);
    }
    g_folder.clear();
}

std::string cannot_write(const std::string& name, int err) {
    return name + "\rcannot be written in " + (DEBUG ? std::string("this folder") : "the jukebox's private folder\r" + run_folder()) +
           ":\r" + reason(err);
}

std::string asset_file(const std::string& name) {
    if (DEBUG || name.find('/') != std::string::npos) return name;
    return run_folder() + "/" + name;
}

}  // namespace store
