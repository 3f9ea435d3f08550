#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The whole jukebox on the desktop: each program under its own Xvfb server,
driven with xdotool, SDL's disk driver writing its audio at real-time pace.
Where a ratio is asked for, the program under test (NEW) and the one it is
compared with (REF: fluidsynth, or another build of the jukebox) run at the
same time and are measured over the same seconds.

  desktop.py NEW_PROGRAM [REF_PROGRAM]

 - peak memory while song 1 plays, against fluidsynth with its default
   settings playing the same song with the same soundfont (goal <= 0.45);
 - busy CPU: the pointer moving over the buttons for 20 s (REF build);
 - idle CPU on the main screen, over 20 s (goal <= 0.6 % of one core);
 - start-up: process start to the credits box shown, and the box answered
   to the main window (640 by 480) showing its first frame, warm and with
   a cold file cache (REF build; cold needs root); the ratio is of the two
   together, process start to the first main-screen frame. Windows are seen by
   xwatch (bench/watch/xwatch.cpp, beside this program's build), which
   notes when each first shows something, to about a millisecond.
Both programs run in a desktop session's environment: with a runtime folder
(XDG_RUNTIME_DIR, on tmpfs) as logind gives every logged-in user, made for the
run when the benchmark's own environment has none (a CI machine, root).
Without REF_PROGRAM the ratios against a build are left out."""
import atexit
import select
import os, shutil, subprocess, sys, tempfile, time

NEW = os.path.abspath(sys.argv[1])
REF = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None
SF = os.path.realpath("/usr/share/sounds/sf2/default-GM.sf2")
XWATCH = os.path.join(os.path.dirname(NEW), "bench", "xwatch")
WIN = (192 + 1, 144 + 1)  # client origin of the centred window on 1024x768
procs = []


def xserver():
    r, w = os.pipe()
    # a black root: a window mapped but not drawn yet shows black
    p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-br"],
                         pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    num = os.read(r, 16).decode().strip()
    os.close(r)
    procs.append(p)
    return ":" + num


def session_runtime_folder():
    """The runtime folder a desktop session has (logind makes /run/user/UID, a
    private tmpfs folder): the session's own when it has one, else one made
    for the benchmark on /dev/shm, removed at its end."""
    own = os.environ.get("XDG_RUNTIME_DIR")
    if own and os.path.isdir(own):
        return own
    if not os.path.isdir("/dev/shm"):
        return None
    folder = tempfile.mkdtemp(prefix="dravelin-bench-runtime.", dir="/dev/shm")  # mode 0700
    atexit.register(shutil.rmtree, folder, True)
    return folder


RUNTIME = session_runtime_folder()


def env_for(display, audio_file, driver="disk"):
    e = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER=driver, SDL_DISKAUDIOFILE=audio_file)
    for k in ("SDL_VIDEODRIVER", "SDL_DISKAUDIODELAY"):
        e.pop(k, None)
    if RUNTIME:
        e["XDG_RUNTIME_DIR"] = RUNTIME
    return e


def start(program, display, workdir, audio_file="/dev/null", driver="disk"):
    os.makedirs(workdir, exist_ok=True)
    p = subprocess.Popen([program], cwd=workdir, env=env_for(display, audio_file, driver),
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(p)
    return p


def xdo(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout


def visible(display, name, size=None):
    """Whether a window of that name (and client size "WxH", when given) is
    mapped. The credits box and the main window share their title."""
    ids = xdo(display, "search", "--onlyvisible", "--name", name).split()
    if size is None:
        return bool(ids)
    return any(("Geometry: " + size) in xdo(display, "getwindowgeometry", i) for i in ids)


def wait_visible(display, name, limit=20.0):
    t = time.monotonic()
    while time.monotonic() - t < limit:
        if visible(display, name):
            return time.monotonic()
        time.sleep(0.002)
    return None


def cpu(p):
    """Seconds of CPU of all the process's threads (the scheduler's own
    nanosecond count, finer than the clock ticks of /proc/PID/stat)."""
    total = 0
    for t in os.listdir("/proc/%d/task" % p.pid):
        try:
            total += int(open("/proc/%d/task/%s/schedstat" % (p.pid, t)).read().split()[0])
        except OSError:
            pass  # a thread that just ended
    return total / 1e9


def hwm_kb(p):
    for line in open("/proc/%d/status" % p.pid):
        if line.startswith("VmHWM"):
            return int(line.split()[1])
    return 0


def stop(p):
    p.kill()
    p.wait()


def leave(display, p):
    """Ends the jukebox with Ctrl+Q, as a user can, so that it cleans up
    after itself; killed when it does not end."""
    xdo(display, "key", "ctrl+q")
    try:
        p.wait(timeout=3)
    except subprocess.TimeoutExpired:
        stop(p)


def main_screen(program, display, workdir, audio_file="/dev/null", driver="disk"):
    p = start(program, display, workdir, audio_file, driver)
    if wait_visible(display, "Dravelin Jukebox") is None:
        raise SystemExit("desktop: no credits box from " + program)
    time.sleep(0.3)
    xdo(display, "key", "Return")
    time.sleep(2)
    return p


def click(display, x, y):
    xdo(display, "mousemove", str(WIN[0] + x), str(WIN[1] + y))
    time.sleep(0.1)
    xdo(display, "mousedown", "1")
    time.sleep(0.05)
    xdo(display, "mouseup", "1")


def memory(work):
    d1, d2 = xserver(), xserver()
    juke = main_screen(NEW, d1, work + "/mem-new", work + "/juke.raw")
    shutil.copy(os.path.join(os.path.dirname(NEW), "assets", "1.mid"), work + "/song1.mid")
    click(d1, 16 * 22 + 40, 16 * 12 + 8)  # Play: song 1 of a fresh playlist
    ref = subprocess.Popen(["fluidsynth", "-ni", "-q", "-a", "sdl2", SF, work + "/song1.mid"],
                           env=env_for(d2, work + "/ref.raw"), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    procs.append(ref)
    xdo(d1, "mousemove", "100", "100")
    time.sleep(15)
    j, r = hwm_kb(juke), hwm_kb(ref)
    played = os.path.getsize(work + "/juke.raw") / 176400
    leave(d1, juke), stop(ref)
    print("peak memory while song 1 plays: jukebox %d MB, fluidsynth (default settings, %s) %d MB; "
          "ratio %.2f (goal <= 0.45); %.1f s of audio written" % (j // 1024, os.path.basename(SF), r // 1024,
                                                                 j / r, played))


def busy_and_idle(work):
    progs = [("new", NEW)] + ([("ref", REF)] if REF else [])
    shown = {}
    for name, prog in progs:
        d = xserver()
        # SDL's dummy driver stands for a sound device here: like one (and
        # unlike the disk driver, whose output is a file) it rests when the
        # jukebox is silent.
        shown[name] = (d, main_screen(prog, d, work + "/busy-" + name, driver="dummy"))
    # Idle: nothing moves for twenty seconds, from the moment the start-up
    # (the soundfont's loading, the output's first silence) is over.
    time.sleep(3)
    c0 = {n: cpu(p) for n, (d, p) in shown.items()}
    t0 = time.monotonic()
    time.sleep(20)
    el = time.monotonic() - t0
    idle = {n: 100 * (cpu(p) - c0[n]) / el for n, (d, p) in shown.items()}
    # Busy: the pointer glides over the nine buttons, both programs at once.
    buttons = [(16 * (2 + 10 * c) + 30, 16 * (12 + 2 * r) + 8) for r in range(3) for c in range(3)]
    c0 = {n: cpu(p) for n, (d, p) in shown.items()}
    t0 = time.monotonic()
    k = 0
    while time.monotonic() - t0 < 20:
        x, y = buttons[(k // 10) % len(buttons)]
        for n, (d, p) in shown.items():
            xdo(d, "mousemove", str(WIN[0] + x + (k % 10) * 3), str(WIN[1] + y))
        k += 1
        time.sleep(0.02)
    el = time.monotonic() - t0
    busy = {n: 100 * (cpu(p) - c0[n]) / el for n, (d, p) in shown.items()}
    for n, (d, p) in shown.items():
        leave(d, p)
    print("idle on the main screen: %.2f %% of one core (goal <= 0.6)%s" %
          (idle["new"], " ; the reference build: %.2f %%" % idle["ref"] if REF else ""))
    if REF:
        print("busy (pointer over the buttons for 20 s): %.1f %% of one core, the reference build %.1f %%; "
              "ratio %.2f (goal <= 0.3)" % (busy["new"], busy["ref"], busy["new"] / busy["ref"]))
    else:
        print("busy (pointer over the buttons for 20 s): %.1f %% of one core" % busy["new"])


class Watch:
    """xwatch on a display: its lines as they come."""

    def __init__(self, display, *args):
        self.p = subprocess.Popen([XWATCH, *args], env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        procs.append(self.p)
        self.fd = self.p.stdout.fileno()
        self.buf = b""
        if self.lines(10.0) != [["ready"]]:
            raise SystemExit("desktop: xwatch cannot watch " + display)

    def lines(self, wait):
        """The whole lines that came within `wait` seconds (none when none came)."""
        if b"\n" not in self.buf and select.select([self.fd], [], [], wait)[0]:
            self.buf += os.read(self.fd, 4096)
        *whole, self.buf = self.buf.split(b"\n")
        return [line.decode().split() for line in whole]


def startup(work, cold):
    progs = [("new", NEW)] + ([("ref", REF)] if REF else [])
    res = {}
    for name, prog in progs:
        res[name] = []
    for run in range(5 if cold else 10):
        if cold:
            subprocess.run(["sync"])
            with open("/proc/sys/vm/drop_caches", "w") as f:
                f.write("3\n")
        ds = {n: xserver() for n, _ in progs}
        ws = {n: Watch(ds[n], "--answer") for n in ds}
        # Both start at once; each is watched on its own display. The first
        # window to show something is the credits box, which xwatch answers
        # at once; the main window is the one of 640 by 480.
        t0, ps = {}, {}
        for n, prog in progs:
            t0[n] = time.monotonic() * 1000
            ps[n] = start(prog, ds[n], "%s/start-%s-%d" % (work, n, run))
        box, answered, main = {}, {}, {}
        pending = set(ps)
        while pending and time.monotonic() * 1000 - min(t0.values()) < 30000:
            for n in list(pending):
                for what in ws[n].lines(0.001):
                    if what[0] == "drawn" and n not in box:
                        box[n] = float(what[1]) - t0[n]
                    elif what[0] == "answered":
                        answered[n] = float(what[1])
                    elif what[0] == "drawn" and what[2] == "640x480" and n in answered:
                        main[n] = float(what[1]) - answered[n]
                        pending.discard(n)
        for n, p in ps.items():
            leave(ds[n], p)
            if n not in pending:
                res[n].append((box[n], main[n]))
        for p in list(procs):
            if p.args[0] in ("Xvfb", XWATCH) and p.poll() is None:
                stop(p)

    def med(v):
        v = sorted(v)
        return v[len(v) // 2] if v else float("nan")

    for n in res:
        b = med([x[0] for x in res[n]])
        m = med([x[1] for x in res[n]])
        print("start-up %s, %s: process start to the credits box %.0f ms, answer to the main window %.0f ms "
              "(median of %d)" % ("cold" if cold else "warm", "this build" if n == "new" else "reference build",
                                  b, m, len(res[n])))
    if REF and res["new"] and res["ref"]:
        whole = {n: med([x[0] + x[1] for x in res[n]]) for n in res}
        print("start-up %s: process start to the first main-screen frame (credits answered at once) %.0f ms against "
              "%.0f ms, ratio %.2f (goal <= 0.3); the answer to the main window alone: ratio %.2f" %
              ("cold" if cold else "warm", whole["new"], whole["ref"], whole["new"] / whole["ref"],
               med([x[1] for x in res["new"]]) / med([x[1] for x in res["ref"]])))


def main():
    for tool in ("Xvfb", "xdotool", "fluidsynth", XWATCH):
        if not shutil.which(tool):
            raise SystemExit("desktop: %s is missing" % tool)
    work = tempfile.mkdtemp(prefix="dravelin-desktop.")
    try:
        memory(work)
        busy_and_idle(work)
        startup(work, cold=False)
        if os.geteuid() == 0:
            startup(work, cold=True)
        else:
            print("start-up cold: left out (dropping the file cache needs root)")
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
