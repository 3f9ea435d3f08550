// SPDX-License-Identifier: GPL-2.0-or-later
// The run's private folder. Unpacked internal files never go into the
// current folder, where a user's own file of the same name would be
// replaced and deleted; they go into a folder that belongs to this run
// alone and goes with it.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/shutdown.h"
#include "state/globals.h"
#include "platform/files_system.h"
#include "store/storefiles.h"
#include "text/text.h"

namespace store {
namespace {

const char kPrefix[] = "dravelin-";

std::string g_folder;  // "" until made
std::string g_access;  // the prefix its files are reached by
std::string g_base;
bool g_at_exit = false;

// A name the jukebox gives what it unpacks: a name the container can hold,
// with one of the packed or the real extensions.
bool unpacked_name(const std::string& name) {
    if (!entry_name_ok(name)) return false;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string ext = text::lcase(name.substr(dot + 1));
    for (const char* e : {"mdz", "bpz", "wvz", "ttz", "mid", "bmp", "wav", "txt"})
        if (ext == e) return true;
    return false;
}

// A private folder's name: the prefix, a process number, a dash and six
// letters or digits.
bool private_name(const std::string& name) {
    if (name.compare(0, sizeof kPrefix - 1, kPrefix) != 0) return false;
    const size_t from = sizeof kPrefix - 1, dash = name.find('-', from);
    if (dash == std::string::npos || dash == from || dash - from > 10 || name.size() != dash + 7) return false;
    for (size_t i = from; i < dash; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    for (size_t i = dash + 1; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Removes the private folders that runs killed before their end left
// behind: folders of ours by a private folder's name that no run holds,
// holding only files the jukebox unpacks. Anything else is left as it is.
void clean_left_folders(const std::string& base) {
    std::vector<std::string> names;
    if (!files::list_folder(base, names)) return;
    for (const std::string& n : names) {
        if (!private_name(n)) continue;
        std::vector<std::string> inside;
        if (!files::unheld_folder_names(base, n, inside)) continue;
        if (std::all_of(inside.begin(), inside.end(), unpacked_name)) files::remove_unheld_folder(base, n, inside);
    }
}

void remove_at_exit() { remove_run_folder(); }

bool usable(const char* path) { return path && files::absolute_path(path) && files::safe_base(path); }

}  // namespace

std::vector<std::string> run_folder_bases() {
    std::vector<std::string> bases;
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* p = std::getenv(var);
        if (usable(p) && std::find(bases.begin(), bases.end(), p) == bases.end()) bases.push_back(p);
    }
    const std::string tmp = files::temp_folder();
    if (std::find(bases.begin(), bases.end(), tmp) == bases.end()) bases.push_back(tmp);
    return bases;
}

const std::string& run_folder() {
    if (!g_folder.empty()) return g_folder;
    const std::vector<std::string> bases = run_folder_bases();
    int err = 0;
    // a base that cannot take the folder (read-only, full, not ours to
    // write) passes the turn to the next
    for (const std::string& base : bases) {
        std::string path, access;
        if (files::hold_private_folder(base, kPrefix + std::to_string(files::process_id()) + "-", path, access)) {
            g_folder = path;
            g_access = access;
            g_base = base;
            break;
        }
        if (!err) err = errno;
    }
    if (g_folder.empty())
        core::fatal_text("The jukebox cannot make its private folder in\r" + bases.front() + ":\r" + reason(err));
    if (!g_at_exit) {
        std::atexit(remove_at_exit);
        g_at_exit = true;
    }
    return g_folder;
}

void remove_run_folder() {
    if (g_folder.empty()) return;
    files::release_private_folder();
    // What runs killed before their end left is removed at the end of a
    // run, not at its start: there, reading the (possibly large, possibly
    // cold) temporary folder would hold up the first picture.
    clean_left_folders(g_base);
    g_folder.clear();
    g_access.clear();
    g_base.clear();
}

std::string cannot_write(const std::string& name, int err) {
    return name + "\rcannot be written in " +
           (DEBUG ? std::string("this folder") : "the jukebox's private folder\r" + run_folder()) + ":\r" + reason(err);
}

std::string asset_file(const std::string& name) {
    if (DEBUG || name.find('/') != std::string::npos) return name;
    run_folder();
    return g_access + "/" + name;
}

}  // namespace store
