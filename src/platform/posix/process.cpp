// SPDX-License-Identifier: GPL-2.0-or-later
// Starting other programs.
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

std::vector<std::string> environment_with_path(const std::string& first_folder) {
    std::vector<std::string> env;
    std::string path = first_folder;
    const char* old = std::getenv("PATH");
    path += ":";
    path += old ? old : "/usr/local/bin:/usr/bin:/bin";
    env.push_back("PATH=" + path);
    for (char** e = environ; e && *e; ++e)
        if (std::string(*e).rfind("PATH=", 0) != 0) env.emplace_back(*e);
    return env;
}

// quiet: the program's standard output goes to /dev/null; its standard
// error stays the caller's.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>* env, bool search,
            bool quiet = false) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (env) {
        for (const auto& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
    }
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (quiet && ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = -1;
    char** ep = env ? envp.data() : environ;
    // the child starts with the signals the jukebox ignores (SIGPIPE) and
    // catches back at their defaults
    posix_spawnattr_t attr;
    if (::posix_spawnattr_init(&attr) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, sig);
    ::posix_spawnattr_setsigdefault(&attr, &defaults);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    const int rc = search ? ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), ep)
                          : ::posix_spawn(&pid, args[0], &actions, &attr, args.data(), ep);
    ::posix_spawnattr_destroy(&attr);
    ::posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

bool names_a_batch_file(const std::string& command) {
    if (command.size() < 5 || command.find_first_of(" \t") != std::string::npos) return false;
    std::string tail = command.substr(command.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".bat";
}

}  // namespace

int32_t process::run_shell(const std::string& command, const std::string& program_folder,
                           const std::function<void()>& idle) {
    // A batch file is text for the interpreter, not a program: it is not
    // executable and its lines end in CR LF, and /bin/sh would take each CR
    // as part of the line's last word. So its text, with the CRs taken out,
    // is run by the interpreter itself (eval keeps the commands' own input
    // on the terminal, where a script piped into sh would take it over).
    std::string line = command;
    if (names_a_batch_file(command)) {
        const std::string path = command.find('/') == std::string::npos ? "./" + command : command;
        line = "eval \"$(tr -d '\\r' < " + shell_quote(path) + ")\"";
    }
    // The command runs hidden, as a batch runs with its window hidden: its
    // own output (pkzip's "Deflating: ..." lines) goes nowhere, so the text
    // window shows only the program's lines. What it says on standard error
    // stays on the program's, so a failing command is still told.
    const auto env = environment_with_path(program_folder);
    const pid_t pid = spawn({"/bin/sh", "-c", line}, &env, false, true);
    if (pid < 0) return -1;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 && errno != EINTR) return -1;
        if (idle) idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool process::spawn_detached(const std::vector<std::string>& argv) {
    if (argv.empty()) return false;
    const pid_t pid = spawn(argv, nullptr, true);
    if (pid < 0) return false;
    // reap it in the background so it leaves no zombie
    std::thread([pid] {
        int status;
        ::waitpid(pid, &status, 0);
    }).detach();
    return true;
}
