// SPDX-License-Identifier: GPL-2.0-or-later
// The jukebox as a media player of the desktop: the MPRIS 2 interfaces
// (org.mpris.MediaPlayer2 and its Player) on the session bus, through
// sd-bus. The desktop's media applet, its lock screen, a headset's buttons
// and `playerctl` reach the jukebox through them. The first copy on the bus
// is org.mpris.MediaPlayer2.dravelin; a copy that finds the name taken (one
// playing from another folder) adds ".instance" and its process number, as
// the interface asks of players that run more than once.
//
// The bus has a thread of its own, which alone touches the bus connection.
// What the desktop asks for comes back to the window's thread as commands
// (take()), one at a time, to be carried out as the window's own buttons
// are; the window's thread tells what plays (set()), and the bus thread
// announces what changed with PropertiesChanged. The volume the desktop sets
// goes to its own handler, on the bus thread. Without a session bus start()
// fails silently and nothing else happens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace mpris {

enum class Command { Play, Stop, PlayPause, Next, Previous, Raise };

// What the player shows of itself.
struct Status {
    bool playing = false;
    int32_t song = 0;        // the current song's number, 0 for none
    std::string title;       // its name, UTF-8
    int64_t length_us = -1;  // its length, -1 when not known
    bool operator==(const Status&) const = default;
};

// Who the player is: its name as the desktop shows it, and its menu entry
// (the application ID: the desktop file's name without ".desktop"), which
// also roots the songs' track ids.
struct Identity {
    std::string name;
    std::string desktop_entry;
};

class Service {
public:
    Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;
    ~Service();

    // Connects to the session bus, takes the name and starts the bus thread.
    // `wake` is called on the bus thread when a command has come, `volume`
    // when the desktop set the volume (0 to 1); both must be safe to call
    // from any thread. False, with nothing started, when there is no session
    // bus or no name can be had.
    bool start(const Identity& who, std::function<void()> wake, std::function<void(double)> volume);
    // Ends the bus thread and lets the name go.
    void stop();
    bool running() const { return thread_.joinable(); }
    // The bus name taken, "" when not running.
    std::string bus_name() const;

    // What plays now; what changed is announced on the bus.
    void set(const Status& status);
    // The playing song's position, for the Position property (not announced,
    // as the interface has it).
    void set_position(int64_t us);
    // The oldest command not yet taken; false when there is none.
    bool take(Command& command);

    struct Bus;  // the bus thread's own state (mpris_service.cpp)

private:
    void run();
    std::unique_ptr<Bus> bus_;
    std::thread thread_;
};

// Asks the jukebox that plays from this process's current folder (its
// process works in the same folder) to bring its window forward, through
// its Raise method. True when one such copy answered; false, with nothing
// done, when there is no session bus or no copy here is on it.
bool raise_copy_in_this_folder();

// The track id of a song: an object path under the application ID, as
// /io/github/dravelin/Jukebox/song/7.
std::string track_id(const std::string& desktop_entry, int32_t song);

}  // namespace mpris
