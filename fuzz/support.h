// SPDX-License-Identifier: GPL-2.0-or-later
// Shared pieces of the fuzz targets that run the program's own procedures:
// the build settings, a private folder with canary files around it, and a
// fresh program state on the headless platform for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace fuzz {

// Stops the fuzzer with a message; libFuzzer keeps the input that did it.
[[noreturn]] void fail(const std::string& what);
inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// A private folder made once per fuzzer process and removed at its end:
//   <root>/work      the current directory while an input runs
//   <root>/canary*   files and a folder that no input may touch
// The environment's TMPDIR points into <root>/tmp (and XDG_RUNTIME_DIR is
// unset), so that the run's private folder and temporary files stay inside
// as well.
class Sandbox {
public:
    static Sandbox& get();
    const std::string& root() const { return root_; }
    const std::string& work() const { return work_; }
    // Empties the work folder and makes it the current directory.
    void clear_work();
    // Every file under <root>/tmp (the run's private folder among them), as
    // full paths, sorted.
    std::vector<std::string> private_files() const;
    // Ends the run as the program's end does: its private folder is removed.
    // Then fails unless the current directory is still the work folder, the
    // canaries are as made, nothing else has appeared beside them and
    // nothing is left in <root>/tmp.
    void end_run_and_check(const std::vector<std::string>& extra_in_root = {}) const;
    // The same checks while the run goes on: <root>/tmp holds the private
    // folder only.
    void check_during_run() const;

private:
    Sandbox();
    ~Sandbox();
    void check_outside(const std::vector<std::string>& extra_in_root, const std::vector<std::string>& in_tmp) const;
    std::string root_, work_;
};

// Names in a folder (not . and ..), sorted.
std::vector<std::string> listing(const std::string& dir);
void write_file(const std::string& path, const void* data, size_t size);
void write_file(const std::string& path, const std::string& data);
std::string read_file(const std::string& path);
// Removes a file or a folder tree (never following links).
void remove_tree(const std::string& path);

// Program-wide state as at program start, no file channel open, an empty
// key queue, and a fresh headless platform in use.
HeadlessPlatform& fresh_program();
// Fails when a file channel is left open.
void check_no_channel_open();

// Runs a procedure that may end the program. Returns kReturned when it
// returned, otherwise the exit code it ended with.
constexpr int32_t kReturned = -1000;
int32_t run_to_end(const std::function<void()>& f);

}  // namespace fuzz
