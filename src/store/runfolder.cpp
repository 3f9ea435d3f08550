// SPDX-License-Identifier: GPL-2.0-or-later
// The run's private folder. Unpacked internal files never go into the
// current folder, where a user's own file of the same name would be
// replaced and deleted; they go into a folder that belongs to this run
// alone and goes with it.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/shutdown.h"
#include "state/globals.h"
#include "platform/files_system.h"
#include "store/storefiles.h"

namespace store {
namespace {

const char kPrefix[] = "dravelin-";

std::string g_folder;  // "" until made
bool g_at_exit = false;

bool folder_of_ours(const char* path) {
    files::Info st;
    return path && files::absolute_path(path) && files::info(path, st) && st.kind == files::Kind::Folder && st.ours;
}

bool is_folder(const char* path) {
    files::Info st;
    return path && files::absolute_path(path) && files::info_followed(path, st) && st.kind == files::Kind::Folder;
}

// The pid in a private folder's name, or 0 when the name is not one.
int64_t pid_of(const std::string& name) {
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return 0;
    const size_t from = sizeof kPrefix - 1, dash = name.find('-', from);
    if (dash == std::string::npos || dash == from || dash - from > 9 || name.size() != dash + 7) return 0;
    int64_t pid = 0;
    for (size_t i = from; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

// Removes the private folders that runs killed before their end left
// behind: ours, and named for a process that no longer runs.
void clean_left_folders(const std::string& base) {
    std::vector<std::string> names;
    if (!files::list_folder(base, names)) return;
    for (const std::string& n : names) {
        const int64_t pid = pid_of(n);
        if (pid <= 0) continue;
        // a folder named for this process was left by an earlier one that
        // had the same number
        if (pid == files::process_id() || !files::process_alive(pid)) files::remove_folder(base + "/" + n);
    }
}

void remove_at_exit() { remove_run_folder(); }

}  // namespace

std::string run_folder_base() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (folder_of_ours(runtime)) return runtime;
    const char* tmp = std::getenv("TMPDIR");
    if (is_folder(tmp)) return tmp;
    return files::temp_folder();
}

const std::string& run_folder() {
    if (!g_folder.empty()) return g_folder;
    const std::string base = run_folder_base();
    std::string name = base + "/" + kPrefix + std::to_string(files::process_id()) + "-XXXXXX";
    const std::string made = files::make_private_folder(name);  // mode 0700; never an existing name
    if (made.empty())
        core::fatal_text("The jukebox cannot make its private folder in\r" + base + ":\r" + reason(errno));
    g_folder = made;
    if (!g_at_exit) {
        std::atexit(remove_at_exit);
        g_at_exit = true;
    }
    return g_folder;
}

void remove_run_folder() {
    if (g_folder.empty()) return;
    files::remove_folder(g_folder);
    // What runs killed before their end left is removed at the end of a
    // run, not at its start: there, reading the (possibly large, possibly
    // cold) temporary folder would hold up the first picture.
    clean_left_folders(g_folder.substr(0, g_folder.rfind('/')));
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
