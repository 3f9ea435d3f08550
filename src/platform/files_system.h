// SPDX-License-Identifier: GPL-2.0-or-later
// The file system as the program uses it: the calls the internal file store,
// the playlist and the run folder make on files, folders and processes. The
// program's code reaches files only through this header and files.h; the
// POSIX side is files_posix.cpp (a Windows side implements the same names).
//
// A Handle is an open file of this service, kNoHandle when there is none.
// Every call that fails returns false, kNoHandle or an empty result and
// leaves the reason in errno, which store::reason turns into words.
//
// Tests run on this same implementation over their own temporary folder:
// the headless twin of the file system is a real folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace files {

using Handle = int;
constexpr Handle kNoHandle = -1;

// --- opening and closing ---

// Creates a file fresh under the name: whatever the name stood for (a file
// or a symbolic link) is removed first, and the new file (mode 0644) is
// made exclusively without following a link, so nothing planted there is
// ever written through.
Handle create_fresh(const std::string& name);
// Creates a file that must not exist yet (mode 0644), without following a
// link and without removing anything first.
Handle create_new(const std::string& name);
// Creates a file of a name no other file has: the name's last six
// characters, "XXXXXX", are replaced (mode 0600).
Handle create_unique(std::string& name_template);
// Opens a file for reading. Never waits: a FIFO of that name opens at once.
Handle open_read(const std::string& name);
// Opens an existing file for reading and writing; a link is not followed.
Handle open_update(const std::string& name);
// True when the file may be opened for writing (it is not opened for real:
// nothing waits, nothing is emptied); a link is not followed.
bool can_write(const std::string& name);
// The handle under a file channel's stream (files.h).
Handle handle_of(int32_t channel);
bool close_handle(Handle h);

// --- reading and writing ---

// Writes all bytes at the file's position.
bool write_all(Handle h, const void* data, size_t n);
// Writes all bytes at a position.
bool pwrite_all(Handle h, const void* data, size_t n, int64_t pos);
// Reads exactly n bytes at a position; a file that ends sooner fails (EIO).
bool pread_all(Handle h, void* data, size_t n, int64_t pos);
// Reads up to n bytes at the file's position: their count, 0 at the end,
// -1 on an error.
int64_t read_some(Handle h, void* data, size_t n);
// Puts the file's bytes on the disk; a file system that cannot (EINVAL)
// counts as done.
bool sync(Handle h);
// Sets the permission bits (the low twelve bits of Info::mode).
bool set_mode(Handle h, uint32_t mode);

// --- what a name stands for ---

enum class Kind { File, Folder, Link, Other };
struct Info {
    Kind kind = Kind::Other;
    int64_t size = 0;
    uint32_t mode = 0;              // permission bits
    uint64_t links = 0;             // names the file has
    bool ours = false;              // owned by the user the program runs as
    uint64_t device = 0, node = 0;  // together: which file it is
};
// What the name stands for, a link itself and not what it points to; false
// when nothing has the name.
bool info(const std::string& name, Info& out);
// The same, following links.
bool info_followed(const std::string& name, Info& out);
bool info_of(Handle h, Info& out);

// Removes a name (a file or a link, never what a link points to).
bool remove(const std::string& name);
// Puts the file `from` in the place of `to` in one step.
bool rename(const std::string& from, const std::string& to);
// The file a name stands for: symbolic links followed one by one, relative
// targets taken from the link's folder. A loop of links gives the last name
// reached (opening it then fails).
std::string resolve_link(const std::string& name);

// --- folders ---

// Makes a folder of a name no other has (the last six characters,
// "XXXXXX", are replaced), mode 0700: ours alone. Its name, or "".
std::string make_private_folder(const std::string& name_template);
// Removes a folder with the files in it, when it is a folder of ours; a
// link is never followed, neither for the folder nor inside it.
void remove_folder(const std::string& path);
// The names in a folder, without "." and "..".
bool list_folder(const std::string& path, std::vector<std::string>& names);
// The current folder's absolute path, or "".
std::string current_folder();
bool change_folder(const std::string& path);
// Does the path start at a root ("/"; on Windows a drive's root or a
// network share)?
bool absolute_path(const std::string& path);
// The system's folder for temporary files ("/tmp"; on Windows the user's).
std::string temp_folder();

// --- the run's private folder ---
//
// The folder a run unpacks its internal files into is held, not named: it
// is made fresh, kept open by this process for its whole life, and every
// file in it is reached through what is held, so that nobody who may rename
// entries in the folder it was made in can put another folder in its place.
// Holding it also tells other runs that it is alive: a private folder that
// no process holds is one left behind by a run that was killed.

// May a private folder be made in this folder? It must be a folder, not a
// link, of ours or of the system's, that others may not write to, or may
// write to only with the sticky bit set (as /tmp).
bool safe_base(const std::string& path);
// Makes a folder of a new name, `base` + "/" + `prefix` + six characters
// (mode 0700: ours alone), and holds it until release_private_folder or the
// end of the program. `path` is its path, for messages; `access` is the
// prefix that names its files through the held folder (on Linux
// "/proc/self/fd/N", which no rename in the base can redirect; where the
// system offers no such name, the path itself). False, with errno, when it
// cannot be made; nothing is then held.
bool hold_private_folder(const std::string& base, const std::string& prefix, std::string& path, std::string& access);
// Removes the held folder with the files in it, through what is held, and
// lets it go; nothing when none is held. Every end of the program runs it,
// an end by a signal too.
void release_private_folder();
// The names in base/name when it is a private folder that no process holds:
// a folder of ours (not a link), mode 0700, with only plain files in it.
// False otherwise, or when it cannot be read.
bool unheld_folder_names(const std::string& base, const std::string& name, std::vector<std::string>& names);
// Removes base/name and the files in it when it is still a private folder
// that no process holds, and holds exactly `names` (in any order); false,
// with nothing removed, otherwise.
bool remove_unheld_folder(const std::string& base, const std::string& name, const std::vector<std::string>& names);

// The lock on the current folder: an advisory lock on the folder itself
// (no file of its own appears there), held by this process to its end.
// Taking it again in the same folder is Held at once; taking it in another
// folder moves it there.
enum class Lock { Held, Busy, Unsupported };
Lock lock_current_folder();

// --- links of other users, and the lock of several folders ---

// The file a name stands for, as resolve_link finds it, when every symbolic
// link on the way is the user's own: the rule the system applies to links
// in folders that others may write in. False (errno EACCES) when a link on
// the way belongs to another user; target is then the name.
bool resolve_own_link(const std::string& name, std::string& target);

// Takes the lock of the folder that holds the file each name stands for
// (its links followed, as resolve_link follows them), as lock_current_folder
// does for one folder, and holds them all to the end of the process: names
// in one folder, or linked into one, are one lock. Held when every one is
// taken (or held here already), Busy when another holds one, Unsupported
// (errno says why: EACCES for a folder that cannot be read, ENOLCK for one
// whose file system keeps no locks) when one cannot be taken; the folder it
// failed on is then in `folder`. A failure keeps the locks held before; a
// success releases those that are not asked for again.
Lock lock_folders_of(const std::vector<std::string>& names, std::string& folder);

// --- processes ---

int64_t process_id();

}  // namespace files
