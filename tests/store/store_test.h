// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers of the internal file store tests: a container writer and reader
// made only from the container's byte layout, small ZIP archives, and ways
// to watch the program end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace storetest {

// One entry as it sits in a container.
struct Entry {
    std::string name;
    std::string archive;
};

// archive + 4-byte little-endian length + 0x00 + name
std::string entry_bytes(const std::string& archive, const std::string& name);
// prefix, the start marker, the entries in order, "ZokI"
std::string container(const std::string& prefix, const std::vector<Entry>& entries);

// Walks a container from its end; false (with why) when the bytes do not
// follow the layout. Entries come out first-appended first; marker_at is
// the position of the start marker.
bool read_container(const std::string& file, std::vector<Entry>& entries, int64_t& marker_at, std::string& why);

// A one-member deflate ZIP archive in memory.
std::string zip_of(const std::string& member, const std::string& data);

// Runs a step of the program. Returns the exit code when the program ended,
// kReturned when the step returned.
constexpr int32_t kReturned = -1000;
int32_t run(const std::function<void()>& step);

// Runs a step in a child process that cannot write the (read-only) current
// directory: as root it drops to an unprivileged user first. Gives back the
// exit code and the message box texts the step showed.
struct ChildResult {
    int32_t code = kReturned;
    std::vector<std::string> boxes;
};
ChildResult run_unprivileged(const std::function<void()>& step);

// Runs a step with files limited to a size, as a full disk would do.
int32_t run_with_file_limit(int64_t bytes, const std::function<void()>& step);

// A random byte string (fixed seed).
std::string noise(size_t n, uint32_t seed);

// The headless platform that also notes when each key wait happened (as the
// number of text lines shown by then) and the cursor while a command ran.
class WatchPlatform : public HeadlessPlatform {
public:
    std::vector<size_t> waits_after;
    std::vector<Cursor> cursor_in_command;
    void text_wait_key() override {
        waits_after.push_back(text_lines.size());
        HeadlessPlatform::text_wait_key();
    }
    int32_t run_command(const std::string& command) override {
        cursor_in_command.push_back(cursor);
        return HeadlessPlatform::run_command(command);
    }
};

// Base of the store tests: the watching platform, and the program file
// "prog.exe" in the current directory.
class StoreTest : public HeadlessTest {
protected:
    void SetUp() override;
    WatchPlatform* watch = nullptr;
    std::string prog;  // the program file's name as the store opens it
    std::vector<std::string> box_texts() const;
    // files in the current directory, sorted
    std::vector<std::string> listing() const;
    // an unpacked file's path (in the run's private folder) and the files
    // there, sorted
    static std::string unpacked(const std::string& name);
    static std::vector<std::string> unpacked_listing();
};

}  // namespace storetest
