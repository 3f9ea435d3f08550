// Helpers of the internal file store tests that need POSIX: a child
// process of another user, and a limit on the size of files.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "store/store_test.h"

namespace storetest {

ChildResult run_unprivileged(const std::function<void()>& step) {
    int fds[2];
    ChildResult r;
    if (::pipe(fds) != 0) return r;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(99);
        auto* p = static_cast<HeadlessPlatform*>(&platform::current());
        const int32_t code = run(step);
        std::string out = std::to_string(code) + "\n";
        for (const auto& b : p->boxes) out += b.text + '\0';
        if (::write(fds[1], out.data(), out.size()) < 0) ::_exit(98);
        ::_exit(0);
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
    if (nl == std::string::npos) return r;
    r.code = std::stoi(got.substr(0, nl));
    std::string rest = got.substr(nl + 1);
    size_t at;
    while ((at = rest.find('\0')) != std::string::npos) {
        r.boxes.push_back(rest.substr(0, at));
        rest.erase(0, at + 1);
    }
    return r;
}

int32_t run_with_file_limit(int64_t bytes, const std::function<void()>& step) {
    struct rlimit old;
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit lim = old;
    lim.rlim_cur = static_cast<rlim_t>(bytes);
    auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &lim);
    const int32_t code = run(step);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, old_handler);
    return code;
}

}  // namespace storetest
