// SPDX-License-Identifier: GPL-2.0-or-later
// Steps of the program run in a child process, on POSIX.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "support/fixture.h"

ChildEnd run_in_child(const std::function<void()>& step, bool as_nobody) {
    ChildEnd r;
    int fds[2];
    if (::pipe(fds) != 0) {
        r.code = -1;
        return r;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (as_nobody && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        int32_t code = kStepReturned;
        try {
            step();
        } catch (const ProgramEnd& e) {
            code = e.code;
        }
        std::string out = std::to_string(code) + "\n";
        for (const auto& b : static_cast<HeadlessPlatform&>(platform::current()).boxes) out += b.text + '\0';
        if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(98);
        ::close(fds[1]);
        std::exit(code == kStepReturned ? 0 : code);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const size_t nl = got.find('\n');
    if (!WIFEXITED(status) || nl == std::string::npos) {
        r.code = -1;
        return r;
    }
    r.code = std::stoi(got.substr(0, nl));
    std::string rest = got.substr(nl + 1);
    size_t at;
    while ((at = rest.find('\0')) != std::string::npos) {
        r.boxes.push_back(rest.substr(0, at));
        rest.erase(0, at + 1);
    }
    return r;
}
