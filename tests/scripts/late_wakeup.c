// SPDX-License-Identifier: GPL-2.0-or-later
/* Loaded before the program by late_wakeup.sh: SDL's wake-up messages (a
 * client message of format 8 sent with no event mask, on a connection of
 * their own) reach the X server 300 ms late, as one can when the server
 * serves another connection first. A window destroyed meanwhile makes the
 * message fail with BadWindow. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

typedef Status (*send_fn)(Display*, Window, Bool, long, XEvent*);
typedef int (*close_fn)(Display*);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t done = PTHREAD_COND_INITIALIZER;
static int in_flight = 0;

struct late {
    Display* d;
    Window w;
    XEvent e;
};

static send_fn real_send(void) { return (send_fn)dlsym(RTLD_NEXT, "XSendEvent"); }

static void* deliver(void* arg) {
    struct late* l = arg;
    usleep(300 * 1000);
    real_send()(l->d, l->w, False, NoEventMask, &l->e);
    XFlush(l->d);
    free(l);
    pthread_mutex_lock(&lock);
    --in_flight;
    pthread_cond_broadcast(&done);
    pthread_mutex_unlock(&lock);
    return NULL;
}

Status XSendEvent(Display* d, Window w, Bool propagate, long mask, XEvent* e) {
    if (e->type == ClientMessage && e->xclient.format == 8 && mask == NoEventMask && !propagate) {
        struct late* l = malloc(sizeof *l);
        pthread_t t;
        l->d = d;
        l->w = w;
        l->e = *e;
        pthread_mutex_lock(&lock);
        ++in_flight;
        pthread_mutex_unlock(&lock);
        pthread_create(&t, NULL, deliver, l);
        pthread_detach(t);
        return 1;
    }
    return real_send()(d, w, propagate, mask, e);
}

/* No connection closes under a message still on its way. */
int XCloseDisplay(Display* d) {
    pthread_mutex_lock(&lock);
    while (in_flight > 0) pthread_cond_wait(&done, &lock);
    pthread_mutex_unlock(&lock);
    return ((close_fn)dlsym(RTLD_NEXT, "XCloseDisplay"))(d);
}
