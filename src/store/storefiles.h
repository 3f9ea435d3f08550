// File helpers shared by the internal file store.
#pragma once

#include <string>

namespace store {

// Creates a file fresh in the current directory: whatever the name stood for
// (a file or a symbolic link) is removed first, and the new file is made with
// O_EXCL and O_NOFOLLOW, so nothing planted there is ever written through.
// Returns the descriptor, or -1 with errno set.
int create_fresh(const std::string& name);

// Writes all bytes; false with errno set on failure.
bool write_all(int fd, const void* data, size_t n);
// Reads exactly n bytes at a position; false on an error or a short file.
bool pread_all(int fd, void* data, size_t n, long long pos);

// A name the container can hold and a lookup can safely write: 1 to 12
// bytes, no path separator, no "..", no control byte, no 0xFF, not ".".
bool entry_name_ok(const std::string& name);

// The reason behind errno in words a user can act on.
std::string reason(int err);

}  // namespace store
