// SPDX-License-Identifier: GPL-2.0-or-later
// Termination signals.
#include "platform/posix/signals.h"

#include <semaphore.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <cstdlib>

#include "platform/files_system.h"

namespace {

volatile std::sig_atomic_t g_caught = 0;
// Posted by the handler (sem_post may be called there) for wait_caught.
sem_t g_caught_sem;
bool g_sem_made = false;

void note(int sig) {
    if (g_caught == 0) {
        g_caught = sig;
        if (g_sem_made) sem_post(&g_caught_sem);
    }
}

}  // namespace

void signals::ignore_broken_pipe() {
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGPIPE, &sa, nullptr);
}

void signals::catch_all() {
    if (!g_sem_made) g_sem_made = sem_init(&g_caught_sem, 0, 0) == 0;
    ignore_broken_pipe();
    struct sigaction sa {};
    sa.sa_handler = note;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a wait that the signal interrupts ends early
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
}

int32_t signals::pending() { return g_caught; }

void signals::wait_caught() {
    if (!g_sem_made) return;
    while (sem_wait(&g_caught_sem) != 0 && errno == EINTR) {
    }
}

void signals::raise_signal(int32_t sig) {
    // the end by the signal runs no exit handlers: what they would remove
    // goes first
    files::release_private_folder();
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(sig, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    std::raise(sig);
    std::_Exit(128 + sig);  // not reached: the default action ends the program
}
