// SPDX-License-Identifier: GPL-2.0-or-later
// The MPRIS 2 service over sd-bus (mpris_service.h).
#include "platform/mpris/mpris_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace mpris {

namespace {
const char kObject[] = "/org/mpris/MediaPlayer2";
const char kRoot[] = "org.mpris.MediaPlayer2";
const char kPlayer[] = "org.mpris.MediaPlayer2.Player";
const std::string kName = "org.mpris.MediaPlayer2.dravelin";
const char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
// How long a call to the bus may take before the jukebox goes on without:
// a bus that does not answer must not hold up the window.
constexpr uint64_t kCallTimeoutUs = 2'000'000;
}  // namespace

struct Service::Bus {
    sd_bus* bus = nullptr;
    sd_bus_slot* root_slot = nullptr;
    sd_bus_slot* player_slot = nullptr;
    int wake_fd = -1;  // the window's thread wakes the bus thread through it
    Identity who;
    std::string name;  // the bus name held
    std::function<void()> wake;
    std::function<void(double)> on_volume;

    std::mutex lock;  // guards what follows
    Status status, announced;
    int64_t position_us = 0;
    double volume = 1.0;
    bool stopping = false;
    std::deque<Command> commands;

    void command(Command c) {
        {
            std::lock_guard<std::mutex> g(lock);
            if (commands.size() >= 16) return;  // a desktop that floods the jukebox loses the rest
            commands.push_back(c);
        }
        if (wake) wake();
    }
    Status now() {
        std::lock_guard<std::mutex> g(lock);
        return status;
    }
    void poke() const {
        const uint64_t one = 1;
        if (::write(wake_fd, &one, sizeof one) < 0) {
            // the counter is full: a wake-up is pending anyway
        }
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
// Methods the jukebox does not offer (their Can... property is false): the
// interface has them do nothing.
int method_nothing(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }

int prop_bool(sd_bus*, const char*, const char*, const char* property, sd_bus_message* reply, void*, sd_bus_error*) {
    const std::string p = property;
    // the jukebox has no pause, no seeking and no track list, and leaves
    // only through its own question
    const bool yes = p == "CanRaise" || p == "CanGoNext" || p == "CanGoPrevious" || p == "CanPlay" || p == "CanControl";
    return sd_bus_message_append(reply, "b", yes ? 1 : 0);
}
int prop_identity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", of(u)->who.name.c_str());
}
int prop_desktop_entry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* u, sd_bus_error*) {
    return sd_bus_message_append(reply, "s", of(u)->who.desktop_entry.c_str());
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
    // as the interface has it: below 0 is 0; and the synthesiser's own
    // level is the loudest
    if (!(v >= 0.0)) v = 0.0;  // negative, or not a number
    if (v > 1.0) v = 1.0;
    Bus* b = of(u);
    {
        std::lock_guard<std::mutex> g(b->lock);
        b->volume = v;
    }
    if (b->on_volume) b->on_volume(v);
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
        const std::string id = track_id(of(u)->who.desktop_entry, s.song);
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
    SD_BUS_METHOD("Pause", "", "", method_nothing, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("PlayPause", "", "", method_command<Command::PlayPause>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Stop", "", "", method_command<Command::Stop>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Play", "", "", method_command<Command::Play>, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Seek", "x", "", method_nothing, SD_BUS_VTABLE_UNPRIVILEGED),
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

// The session bus, with calls that give up after kCallTimeoutUs; nullptr
// when there is none (no DBUS_SESSION_BUS_ADDRESS and no bus socket in the
// runtime folder, or one that does not answer).
sd_bus* open_session_bus() {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0) return nullptr;
    sd_bus_set_method_call_timeout(bus, kCallTimeoutUs);
    return bus;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string track_id(const std::string& desktop_entry, int32_t song) {
    // an object path's elements take only letters, digits and "_"
    std::string path = "/";
    bool empty_element = true;
    for (const char c : desktop_entry) {
        if (c == '.') {
            if (empty_element) path += '_';
            path += '/';
            empty_element = true;
            continue;
        }
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        path += plain ? c : '_';
        empty_element = false;
    }
    if (empty_element) path += '_';
    return path + "/song/" + std::to_string(song);
}

Service::Service() = default;
Service::~Service() { stop(); }

bool Service::start(const Identity& who, std::function<void()> wake, std::function<void(double)> volume) {
    if (running()) return true;
    auto b = std::make_unique<Bus>();
    b->who = who;
    b->wake = std::move(wake);
    b->on_volume = std::move(volume);
    // without a session bus the jukebox runs as it always has, silently
    b->bus = open_session_bus();
    bool ok = b->bus && sd_bus_add_object_vtable(b->bus, &b->root_slot, kObject, kRoot, kRootTable, b.get()) >= 0 &&
              sd_bus_add_object_vtable(b->bus, &b->player_slot, kObject, kPlayer, kPlayerTable, b.get()) >= 0;
    if (ok) {
        // the first copy has the plain name; one more (playing from another
        // folder) its own instance
        b->name = kName;
        int r = sd_bus_request_name(b->bus, b->name.c_str(), 0);
        if (r == -EEXIST) {
            b->name = kName + ".instance" + std::to_string(::getpid());
            r = sd_bus_request_name(b->bus, b->name.c_str(), 0);
        }
        ok = r >= 0;
    }
    if (ok) ok = (b->wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) >= 0;
    if (!ok) {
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
    bus_->poke();
    thread_.join();
    close_bus(*bus_);
    bus_.reset();
}

std::string Service::bus_name() const { return bus_ ? bus_->name : std::string(); }

void Service::set(const Status& status) {
    if (!bus_) return;
    {
        std::lock_guard<std::mutex> g(bus_->lock);
        if (bus_->status == status) return;
        bus_->status = status;
    }
    bus_->poke();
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

void Service::run() {
    Bus& b = *bus_;
    for (;;) {
        // every message that has come, then what the window's thread changed
        int r;
        while ((r = sd_bus_process(b.bus, nullptr)) > 0) {
        }
        if (r < 0) return;  // the bus has gone: the jukebox plays on without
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

        // the bus's own deadline (a call's time-out), on the monotonic clock
        uint64_t timeout = UINT64_MAX;
        sd_bus_get_timeout(b.bus, &timeout);
        int ms = -1;
        if (timeout != UINT64_MAX) {
            timespec t{};
            ::clock_gettime(CLOCK_MONOTONIC, &t);
            const uint64_t now_us =
                static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
            ms = timeout > now_us ? static_cast<int>(std::min<uint64_t>((timeout - now_us + 999) / 1000, 60000)) : 0;
        }
        const int events = sd_bus_get_events(b.bus);
        if (events < 0) return;
        pollfd fds[2] = {{sd_bus_get_fd(b.bus), static_cast<short>(events), 0}, {b.wake_fd, POLLIN, 0}};
        if (::poll(fds, 2, ms) < 0 && errno != EINTR) return;
        if (fds[1].revents & POLLIN) {
            uint64_t n = 0;
            if (::read(b.wake_fd, &n, sizeof n) < 0) {
                // nothing was pending after all
            }
        }
    }
}

bool raise_copy_in_this_folder() {
    sd_bus* bus = open_session_bus();
    if (!bus) return false;
    bool raised = false;
    char** names = nullptr;
    struct stat here {};
    if (::stat(".", &here) == 0 && sd_bus_list_names(bus, &names, nullptr) >= 0 && names) {
        const std::string instance = kName + ".instance";
        for (char** n = names; *n && !raised; ++n) {
            const std::string name = *n;
            if (name != kName && name.compare(0, instance.size(), instance) != 0) continue;
            sd_bus_creds* creds = nullptr;
            pid_t pid = 0;
            const bool known = sd_bus_get_name_creds(bus, name.c_str(), SD_BUS_CREDS_PID, &creds) >= 0 &&
                               sd_bus_creds_get_pid(creds, &pid) >= 0;
            sd_bus_creds_unref(creds);
            if (!known || pid == ::getpid()) continue;
            // the copy whose process works in this folder plays this
            // folder's playlist; one elsewhere is left alone
            struct stat there {};
            if (::stat(("/proc/" + std::to_string(pid) + "/cwd").c_str(), &there) != 0 || !same_file(here, there))
                continue;
            sd_bus_error error = SD_BUS_ERROR_NULL;
            raised = sd_bus_call_method(bus, name.c_str(), kObject, kRoot, "Raise", &error, nullptr, "") >= 0;
            sd_bus_error_free(&error);
        }
    }
    if (names)
        for (char** n = names; *n; ++n) std::free(*n);
    std::free(names);
    sd_bus_flush_close_unref(bus);
    return raised;
}

}  // namespace mpris
