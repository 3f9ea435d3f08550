// SPDX-License-Identifier: GPL-2.0-or-later
// The installed `dravelin` command. The jukebox keeps its playlist files in
// the current folder and reads no settings of its own; this small starter
// gives it a folder of the user's own to run in, whichever folder the desktop
// menu or a terminal starts it from:
//
//   $XDG_STATE_HOME/dravelin, or ~/.local/state/dravelin when that is unset,
//   empty or not an absolute path.
//
// Missing folders on the way are made with mode 0700; an existing folder is
// left as it is, as long as it is the user's alone: one that another user
// owns is refused, and one of the user's that others may write in is made
// 0700 (the mode the starter makes it with), since whoever may write there
// may put links in place of the playlist files. Then the starter enters the
// folder and runs the jukebox's program file in its place. The program file
// lies at a fixed path relative to this one (the build sets
// DRAVELIN_PROGRAM_RELATIVE), so an installation can be moved as a whole.
//
// A failure is shown in a message box as well as on standard error, since a
// start from the menu has no terminal; the exit code is then 1.
#include <SDL.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#ifndef DRAVELIN_PROGRAM_RELATIVE
#error "DRAVELIN_PROGRAM_RELATIVE must name the program file relative to the starter's folder"
#endif

namespace launcher {

[[noreturn]] void fail(const std::string& what) {
    const std::string text = what + "\n\nThe Dravelin Jukebox cannot start.";
    std::fprintf(stderr, "dravelin: %s\n", what.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Dravelin Jukebox", text.c_str(), nullptr);
    std::exit(1);
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string home_folder() {
    std::string home = env("HOME");
    if (!home.empty() && home[0] == '/') return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') return pw->pw_dir;
    fail("There is no home folder to keep the playlist in: HOME is not set to an absolute path.");
}

std::string state_folder() {
    std::string base = env("XDG_STATE_HOME");
    if (base.empty() || base[0] != '/') base = home_folder() + "/.local/state";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/dravelin";
}

// Makes every missing folder of `path` with mode 0700 (whatever the umask).
void make_folders(const std::string& path) {
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        struct stat st;
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) fail("The playlist folder cannot be made: " + part + " is not a folder.");
            continue;
        }
        if (errno == ENOENT && ::mkdir(part.c_str(), 0700) == 0)
            ::chmod(part.c_str(), 0700);
        else if (errno != EEXIST)
            fail("The playlist folder " + path + " cannot be made: " + part + ": " + std::strerror(errno) + ".");
    }
}

// The folder just entered, checked by what it is (the name may be a link):
// the user's own, and written by no one else.
void check_current_folder(const std::string& path) {
    struct stat st;
    if (::stat(".", &st) != 0)
        fail("The playlist folder " + path + " cannot be examined: " + std::strerror(errno) + ".");
    if (st.st_uid != ::geteuid())
        fail("The playlist folder " + path +
             " belongs to another user,\nwho could change your playlist and, "
             "through it, your own files.\n\nMove it out of the way and start again: the jukebox makes a new "
             "one.\n    mv '" +
             path + "' '" + path + ".old'\nOr set XDG_STATE_HOME to a folder of your own.");
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && ::chmod(".", 0700) != 0)
        fail("The playlist folder " + path +
             " may be written by other users,\nand it cannot be made yours "
             "alone: " +
             std::strerror(errno) + ".\n\nMake it private and start again:\n    chmod 700 '" + path + "'");
}

std::string own_folder() {
    std::vector<char> buf(4096);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) fail(std::string("The jukebox cannot find its own program file: ") + std::strerror(errno) + ".");
    std::string self(buf.data(), static_cast<size_t>(n));
    return self.substr(0, self.find_last_of('/'));
}

// The program file's path, with the leading "../" of the relative path
// taken off the starter's folder so that messages name it plainly.
std::string program_file() {
    std::string folder = own_folder(), rel = DRAVELIN_PROGRAM_RELATIVE;
    while (rel.compare(0, 3, "../") == 0 && folder.find('/') != std::string::npos) {
        folder.erase(folder.find_last_of('/'));
        rel.erase(0, 3);
    }
    return folder + "/" + rel;
}

}  // namespace launcher

int main(int argc, char** argv) {
    using namespace launcher;
    const std::string program = program_file();
    if (::access(program.c_str(), X_OK) != 0)
        fail("The jukebox's program file " + program + " cannot be run: " + std::strerror(errno) + ".");

    const std::string folder = state_folder();
    make_folders(folder);
    if (::chdir(folder.c_str()) != 0)
        fail("The playlist folder " + folder + " cannot be entered: " + std::strerror(errno) + ".");
    check_current_folder(folder);
    if (::access(".", W_OK | X_OK) != 0)
        fail("The playlist folder " + folder + " is not writable: " + std::strerror(errno) + ".");

    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    ::execv(program.c_str(), args.data());
    fail("The jukebox's program file " + program + " cannot be started: " + std::strerror(errno) + ".");
}
