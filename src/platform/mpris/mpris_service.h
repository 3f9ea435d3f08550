// SPDX-License-Identifier: GPL-2.0-or-later
// The jukebox as a media player of the desktop: the MPRIS 2 interfaces
// (org.mpris.MediaPlayer2 and its Player) on the session bus, under the name
// org.mpris.MediaPlayer2.dravelin, through sd-bus. The desktop's media
// applet, its lock screen, a headset's buttons and `playerctl` reach the
// jukebox through it.
//
// The bus has a thread of its own, which alone touches the bus connection.
// What the desktop asks for comes back to the window's thread as commands
// (take()), one at a time, to be carried out as the window's own buttons
// are; the window's thread tells what plays (set()), and the bus thread
// announces what changed with PropertiesChanged. Without a session bus
// start() fails silently and nothing else happens.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace mpris {

enum class Command { Play, Stop, PlayPause, Next, Previous, Raise, Volume };

// What the player shows of itself.
struct Status {
    bool playing = false;
    int32_t song = 0;        // the current song's number, 0 for none
    std::string title;       // its name, UTF-8
    int64_t length_us = -1;  // its length, -1 when not known
    bool operator==(const Status&) const = default;
};

class Service {
public:
    Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service() { stop(); }

    // Connects to the session bus, takes the name and starts the bus thread.
    // `desktop_entry` is the menu entry's name without ".desktop"; `wake` is
    // called on the bus thread when a command has come (it must be safe to
    // call from any thread). False, with nothing started, when there is no
    // session bus or the name is taken.
    bool start(const std::string& desktop_entry, std::function<void()> wake);
    // Ends the bus thread and lets the name go.
    void stop();
    bool running() const { return thread_.joinable(); }

    // What plays now; what changed is announced on the bus.
    void set(const Status& status);
    // The playing song's position, for the Position property (not announced,
    // as the interface has it).
    void set_position(int64_t us);
    // The oldest command not yet taken; false when there is none.
    bool take(Command& command);
    // The volume the desktop last set (1.0 at the start), for Command::Volume.
    double volume();

    struct Bus;  // the bus thread's own state (mpris_service.cpp)

private:
    void run();
    std::unique_ptr<Bus> bus_;
    std::thread thread_;
};

}  // namespace mpris
