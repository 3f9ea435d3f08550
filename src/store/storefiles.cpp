// SPDX-License-Identifier: GPL-2.0-or-later
// File helpers shared by the internal file store.
#include "store/storefiles.h"

#include <cerrno>
#include <cstring>

namespace store {

bool entry_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 12 || name == "." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 32 || c == 0xFF || c == '/' || c == '\\') return false;
    return true;
}

std::string reason(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT: return "the disk is full.";
        case EROFS: return "the disk is read-only.";
        case EACCES:
        case EPERM: return "permission denied (is the folder or the file read-only?).";
        case ENOENT: return "the file does not exist.";
        case ELOOP: return "it is a symbolic link, which is never written through.";
        case EISDIR: return "it is a folder, not a file.";
        default: return std::string(std::strerror(err)) + ".";
    }
}

}  // namespace store
