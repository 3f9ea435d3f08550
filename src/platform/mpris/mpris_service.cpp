// SPDX-License-Identifier: GPL-2.0-or-later
// The MPRIS 2 service over sd-bus (mpris_service.h).
#include "platform/mpris/mpris_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace mpris {

namespace {
const char kObject[] = "/org/mpris/MediaPlayer2";
const char kRoot[] = "org.mpris.MediaPlayer2";
const char kPlayer[] = "org.mpris.MediaPlayer2.Player";
const char kName[] = "org.mpris.MediaPlayer2.dravelin";
const char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
}  // namespace

struct Service::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* root_slot = nullptr;
    sd_bus_slot* player_slot = nullptr;
    int wake_fd = -1;  // the window's thread wakes the bus thread through it
    std::string desktop_entry;
    std::function<void()> wake;

    std::mutex lock;  // guards what follows
    Status status, announced;
    int64_t position_us = 0;
    double volume = 1.0;
    bool volume_changed = false;
    bool stopping = false;
    std::deque<Command> commands;

    void command(Command c) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (commands.size() < 16) commands.push_back(c);
        }
        if (wake) wake();
    }
    Status now() {
        std::lock_guard<std::mutex> g(lock);
        return status;
    }
};

namespace {

using Bus = Service::Bus;
Bus* of(void* userdata) { return static_cast<Bus*>(userdata); }

// --- the root interface

int method_raise(sd_bus_message* m, void* u, sd_bus_error*) {
    of(u)->command(Command::Raise);
    return sd_bus_reply_method_return(m, "");
}
int method_nothing(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

int prop_bool(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*, sd_bus_error*) {
    const std::string p = property;
    // the jukebox has no pause and no seeking, no track list, and leaves only
    // through its own question
    const bool yes = p == "CanRaise" || p == "CanGoNext" || p == "CanGoPrevious" || p == "CanPlay" || p == "CanControl";
    return sd_bus_message_append(reply, "b", yes ? 1 : 0);
}
int prop_identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "Dravelin Jukebox");
}
int prop_desktop_entry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", of(u)->desktop_entry.c_str());
}
int prop_no_strings(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append_strv(reply, nullptr);
}

const sd_bus_vtable kRootTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", method_raise, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Quit", "", "", method_nothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("CanQuit", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanRaise", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("HasTrackList", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Identity", "s", prop_identity, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("DesktopEntry", "s", prop_desktop_entry, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", prop_no_strings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", prop_no_strings, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

// --- the player interface

template <Command C>
int method_command(sd_bus_message* m, void* u, sd_bus_error*) {
    of(u)->command(C);
    return sd_bus_reply_method_return(m, "");
}
int method_open_uri(sd_bus_message*, void*, sd_bus_error* error) {
    return sd_bus_error_set(error, SD_BUS_ERROR_NOT_SUPPORTED, "The jukebox plays only its own songs.");
}

int prop_status(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", of(u)->now().playing ? "Playing" : "Stopped");
}
int prop_one(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*, sd_bus_error*) {
    return sd_bus_message_append(reply, "d", 1.0);
}
int prop_position(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    Bus* b = of(u);
    std::lock_guard<std::mutex> g(b->lock);
    return sd_bus_message_append(reply, "x", static_cast<int64_t>(b->status.playing ? b->position_us : 0));
}
int prop_volume(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    Bus* b = of(u);
    std::lock_guard<std::mutex> g(b->lock);
    return sd_bus_message_append(reply, "d", b->volume);
}
int set_volume(sd_bus* bus, const char* path, const char* interface, const char*, sd_bus_message* value, void* u,
               sd_bus_error*) {
    double v = 1.0;
    const int r = sd_bus_message_read(value, "d", &v);
    if (r < 0) return r;
    if (!(v >= 0.0)) v = 0.0;  // negative, or not a number
    if (v > 1.0) v = 1.0;      // the synthesiser's own level is the loudest
    Bus* b = of(u);
    {
        std::lock_guard<std::mutex> g(b->lock);
        b->volume = v;
    }
    b->command(Command::Volume);
    sd_bus_emit_properties_changed(bus, path, interface, "Volume", nullptr);
    return 1;
}

// One a{sv} entry.
template <class T>
int entry(sd_bus_message* m, const char* key, const char* type, T value) {
    int r = sd_bus_message_open_container(m, 'e', "sv");
    if (r >= 0) r = sd_bus_message_append(m, "s", key);
    if (r >= 0) r = sd_bus_message_open_container(m, 'v', type);
    if (r >= 0) r = sd_bus_message_append(m, type, value);
    if (r >= 0) r = sd_bus_message_close_container(m);
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

int prop_metadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    const Status s = of(u)->now();
    int r = sd_bus_message_open_container(reply, 'a', "{sv}");
    if (r < 0) return r;
    if (s.song > 0) {
        const std::string id = "/io/github/dravelin/Jukebox/song/" + std::to_string(s.song);
        r = entry(reply, "mpris:trackid", "o", id.c_str());
        if (r >= 0) r = entry(reply, "xesam:title", "s", s.title.c_str());
        if (r >= 0) r = entry(reply, "xesam:trackNumber", "i", static_cast<int32_t>(s.song));
        if (r >= 0 && s.length_us >= 0) r = entry(reply, "mpris:length", "x", static_cast<int64_t>(s.length_us));
    } else {
        r = entry(reply, "mpris:trackid", "o", kNoTrack);
    }
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
}

const sd_bus_vtable kPlayerTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", method_command<Command::Next>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Previous", "", "", method_command<Command::Previous>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Pause", "", "", method_nothing, SD_BUS_VTABLE_UNPRIVILEGED),  // CanPause is false
    SD_BUS_METHOD("PlayPause", "", "", method_command<Command::PlayPause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", method_command<Command::Stop>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", method_command<Command::Play>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", method_nothing, SD_BUS_VTABLE_UNPRIVILEGED),  // CanSeek is false
    SD_BUS_METHOD("SetPosition", "ox", "", method_nothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("OpenUri", "s", "", method_open_uri, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", prop_status, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_PROPERTY("Rate", "d", prop_one, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Metadata", "a{sv}", prop_metadata, 0, SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE),
    SD_BUS_WRITABLE_PROPERTY("Volume", "d", prop_volume, set_volume, 0,
                             SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE | SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_PROPERTY("Position", "x", prop_position, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", prop_one, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("MaximumRate", "d", prop_one, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoNext", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanGoPrevious", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPlay", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanPause", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanSeek", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("CanControl", "b", prop_bool, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_VTABLE_END};

void close_bus(Bus& b) {
    sd_bus_slot_unref(b.root_slot);
    sd_bus_slot_unref(b.player_slot);
    b.root_slot = b.player_slot = nullptr;
    if (b.bus) sd_bus_flush_close_unref(b.bus);
    b.bus = nullptr;
    if (b.wake_fd >= 0) ::close(b.wake_fd);
    b.wake_fd = -1;
}

}  // namespace

bool Service::start(const std::string& desktop_entry, std::function<void()> wake) {
    if (running()) return true;
    auto b = std::make_unique<Bus>();
    b->desktop_entry = desktop_entry;
    b->wake = std::move(wake);
    // no session bus (no DBUS_SESSION_BUS_ADDRESS and no runtime folder's
    // bus socket): the jukebox runs without, as it always has
    if (sd_bus_open_user(&b->bus) < 0 ||
        sd_bus_add_object_vtable(b->bus, &b->root_slot, kObject, kRoot, kRootTable, b.get()) < 0 ||
        sd_bus_add_object_vtable(b->bus, &b->player_slot, kObject, kPlayer, kPlayerTable, b.get()) < 0 ||
        sd_bus_request_name(b->bus, kName, 0) < 0 || (b->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) < 0) {
        close_bus(*b);
        return false;
    }
    bus_ = std::move(b);
    thread_ = std::thread([this] { run(); });
    return true;
}

void Service::stop() {
    if (!running()) return;
    {
        std::lock_guard<std::mutex> g(bus_->lock);
        bus_->stopping = true;
    }
    const uint64_t one = 1;
    if (::write(bus_->wake_fd, &one, sizeof one) < 0) {
        // the thread still sees `stopping` at its next wake-up
    }
    thread_.join();
    close_bus(*bus_);
    bus_.reset();
}

void Service::set(const Status& status) {
    if (!bus_) return;
    {
        std::lock_guard<std::mutex> g(bus_->lock);
        if (bus_->status == status) return;
        bus_->status = status;
    }
    const uint64_t one = 1;
    if (::write(bus_->wake_fd, &one, sizeof one) < 0) {
        // the counter is full: a wake-up is pending anyway
    }
}

void Service::set_position(int64_t us) {
    if (!bus_) return;
    std::lock_guard<std::mutex> g(bus_->lock);
    bus_->position_us = us;
}

bool Service::take(Command& command) {
    if (!bus_) return false;
    std::lock_guard<std::mutex> g(bus_->lock);
    if (bus_->commands.empty()) return false;
    command = bus_->commands.front();
    bus_->commands.pop_front();
    return true;
}

double Service::volume() {
    if (!bus_) return 1.0;
    std::lock_guard<std::mutex> g(bus_->lock);
    return bus_->volume;
}

void Service::run() {
    Bus& b = *bus_;
    for (;;) {
        // every message that has come, then what the window's thread changed
        while (sd_bus_process(b.bus, nullptr) > 0) {
        }
        Status now, before;
        {
            std::lock_guard<std::mutex> g(b.lock);
            if (b.stopping) return;
            now = b.status;
            before = b.announced;
            b.announced = now;
        }
        if (now.playing != before.playing)
            sd_bus_emit_properties_changed(b.bus, kObject, kPlayer, "PlaybackStatus", nullptr);
        if (now.song != before.song || now.title != before.title || now.length_us != before.length_us)
            sd_bus_emit_properties_changed(b.bus, kObject, kPlayer, "Metadata", nullptr);
        sd_bus_flush(b.bus);

        uint64_t timeout = UINT64_MAX;
        sd_bus_get_timeout(b.bus, &timeout);
        int ms = -1;
        if (timeout != UINT64_MAX) {
            uint64_t now_us = 0;
            sd_bus_get_now(b.bus, &now_us);
            ms = timeout > now_us ? static_cast<int>((timeout - now_us + 999) / 1000) : 0;
        }
        pollfd fds[2] = {{sd_bus_get_fd(b.bus), static_cast<short>(sd_bus_get_events(b.bus)), 0},
                         {b.wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, ms) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
            uint64_t n = 0;
            if (::read(b.wake_fd, &n, sizeof n) < 0) {
                // nothing was pending after all
            }
        }
        if (fds[0].revents & (POLLERR | POLLHUP)) return;  // the bus has gone: the jukebox plays on without
    }
}

}  // namespace mpris
