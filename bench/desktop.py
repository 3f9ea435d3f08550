#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The whole jukebox on the desktop: each program under its own Xvfb server,
driven with xdotool, SDL's disk driver writing its audio at real-time pace.
Where a ratio is asked for, the program under test (NEW) and the one it is
compared with (REF: fluidsynth, or another build of the jukebox) run at the
same time and are measured over the same seconds.

  desktop.py NEW_PROGRAM [REF_PROGRAM]

 - peak memory while song 1 plays, against fluidsynth playing the same song
   with the same soundfont, with its default settings (goal <= 0.45) and
   with dynamic sample loading, as the jukebox loads (goal <= 1.1);
 - busy CPU: the pointer moving over the buttons for 20 s (REF build);
 - idle on the main screen with the output resting, over 60 s: wake-ups a
   second (the context switches of all the process's threads) and CPU
   (goals <= 1 a second and <= 0.02 % of one core), beside a bare SDL
   program that waits for events (bench/bare/bare_sdl.cpp);
 - start-up: process start to the credits box shown, and the box answered
   to the main window (640 by 480) showing its first frame, warm and with
   the programs' own files cold; the ratio is of the two together, process
   start to the first main-screen frame, against the bare SDL program opening
   the same two windows (goal <= 1.2, warm, median of 10) and against the REF
   build. Windows are seen by xwatch (bench/watch/xwatch.cpp, beside this
   program's build), which notes when each first shows something, to about a
   millisecond. A cold start evicts only the programs' own files from the
   file cache (posix_fadvise POSIX_FADV_DONTNEED): the machine's cache, the
   libraries and the soundfont stay as they are.
Each goal's line says whether it holds.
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
BARE = os.path.join(os.path.dirname(NEW), "bench", "bare_sdl")
WIN = (192 + 1, 144 + 1)  # client origin of the centred window on 1024x768
procs = []


def xserver():
    """A display of its own: an X server that has been seen to answer (one
    that does not is left for another, a few times)."""
    said = ""
    for attempt in range(5):
        r, w = os.pipe()
        log = tempfile.TemporaryFile()
        # a black root: a window mapped but not drawn yet shows black
        p = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-br",
                              "-noreset"], pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=log)
        os.close(w)
        num = os.read(r, 16).decode().strip()
        os.close(r)
        procs.append(p)
        if num and subprocess.run(["xdotool", "getdisplaygeometry"], env=dict(os.environ, DISPLAY=":" + num),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
            return ":" + num
        stop(p)
        log.seek(0)
        said = log.read().decode(errors="replace")[-500:]
    raise SystemExit("desktop: no X server answers: " + said)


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


def goal(holds):
    return "holds" if holds else "does not hold"


def start(program, display, workdir, audio_file="/dev/null", driver="disk", args=()):
    os.makedirs(workdir, exist_ok=True)
    p = subprocess.Popen([program, *args], cwd=workdir, env=env_for(display, audio_file, driver),
                         stdout=subprocess.DEVNULL, stderr=open(os.path.join(workdir, "stderr.txt"), "wb"))
    p.workdir = workdir
    procs.append(p)
    return p


def no_window(program, p):
    """Ends the benchmark: the program showed no window; what it said."""
    said = open(os.path.join(p.workdir, "stderr.txt"), errors="replace").read()[-2000:]
    raise SystemExit("desktop: no window from %s (%s)%s" % (
        program, "running" if p.poll() is None else "exit status %d" % p.returncode, ": " + said if said else ""))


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


def wakeups(p):
    """Context switches of all the process's threads so far: each is a
    thread that went to sleep or was put aside, that is one wake-up."""
    total = 0
    for t in os.listdir("/proc/%d/task" % p.pid):
        try:
            for line in open("/proc/%d/task/%s/status" % (p.pid, t)):
                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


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
        no_window(program, p)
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
    refs = []
    for name, opts in (("ref", []), ("dyn", ["-o", "synth.dynamic-sample-loading=1"])):
        refs.append(subprocess.Popen(["fluidsynth", "-ni", "-q", "-a", "sdl2", *opts, SF, work + "/song1.mid"],
                                     env=env_for(d2, "%s/%s.raw" % (work, name)), stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL))
        procs.append(refs[-1])
    xdo(d1, "mousemove", "100", "100")
    time.sleep(15)
    j, r, dyn = hwm_kb(juke), hwm_kb(refs[0]), hwm_kb(refs[1])
    played = os.path.getsize(work + "/juke.raw") / 176400
    leave(d1, juke)
    for ref in refs:
        stop(ref)
    print("peak memory while song 1 plays: jukebox %d MB, fluidsynth (default settings, %s) %d MB; "
          "ratio %.2f (goal <= 0.45, %s); %.1f s of audio written" % (j // 1024, os.path.basename(SF), r // 1024,
                                                                     j / r, goal(j / r <= 0.45), played))
    print("peak memory while song 1 plays: jukebox %d MB, fluidsynth with dynamic sample loading %d MB; "
          "ratio %.2f (goal <= 1.1, %s)" % (j // 1024, dyn // 1024, j / dyn, goal(j / dyn <= 1.1)))


def busy_and_idle(work):
    progs = [("new", NEW)] + ([("ref", REF)] if REF else [])
    shown = {}
    for name, prog in progs:
        d = xserver()
        # SDL's dummy driver stands for a sound device here: like one (and
        # unlike the disk driver, whose output is a file) it rests when the
        # jukebox is silent.
        shown[name] = (d, main_screen(prog, d, work + "/busy-" + name, driver="dummy"))
    # The bare SDL program beside them: a loop that waits for events.
    d = xserver()
    bare = start(BARE, d, work + "/busy-bare", args=("400", "200"))
    if wait_visible(d, "Dravelin Jukebox") is None:
        no_window(BARE, bare)
    time.sleep(0.3)
    xdo(d, "key", "Return")
    idlers = dict(shown, bare=(d, bare))
    # Idle: the pointer rests over the window and nothing moves for a
    # minute, from the moment the start-up (the soundfont's loading, the
    # output's first silence and its rest) is over.
    for n, (d, p) in idlers.items():
        xdo(d, "mousemove", str(WIN[0] + 100), str(WIN[1] + 100))
    time.sleep(4)
    c0 = {n: cpu(p) for n, (d, p) in idlers.items()}
    w0 = {n: wakeups(p) for n, (d, p) in idlers.items()}
    t0 = time.monotonic()
    time.sleep(60)
    el = time.monotonic() - t0
    idle = {n: 100 * (cpu(p) - c0[n]) / el for n, (d, p) in idlers.items()}
    woke = {n: (wakeups(p) - w0[n]) / el for n, (d, p) in idlers.items()}
    stop(bare)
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
    print("idle on the main screen, output resting, 60 s: %.1f wake-ups a second (goal <= 1, %s), %.3f %% of one "
          "core (goal <= 0.02, %s); the bare SDL program %.1f wake-ups a second, %.3f %%%s" %
          (woke["new"], goal(woke["new"] <= 1), idle["new"], goal(idle["new"] <= 0.02), woke["bare"], idle["bare"],
           "; the reference build %.1f wake-ups a second, %.3f %%" % (woke["ref"], idle["ref"]) if REF else ""))
    if REF:
        print("busy (pointer over the buttons for 20 s): %.1f %% of one core, the reference build %.1f %%; "
              "ratio %.2f (goal <= 0.3)" % (busy["new"], busy["ref"], busy["new"] / busy["ref"]))
    else:
        print("busy (pointer over the buttons for 20 s): %.1f %% of one core" % busy["new"])


class Watch:
    """xwatch on a display: its lines as they come."""

    def __init__(self, display, *args):
        self.p = subprocess.Popen([XWATCH, *args], env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
        procs.append(self.p)
        self.fd = self.p.stdout.fileno()
        self.buf = b""
        first = self.lines(10.0)
        if first != [["ready"]]:
            self.p.kill()
            raise SystemExit("desktop: xwatch cannot watch %s: %s %s" % (display, first, self.p.stderr.read().decode()))

    def lines(self, wait):
        """The whole lines that came within `wait` seconds (none when none came)."""
        if b"\n" not in self.buf and select.select([self.fd], [], [], wait)[0]:
            self.buf += os.read(self.fd, 4096)
        *whole, self.buf = self.buf.split(b"\n")
        return [line.decode().split() for line in whole]


def evict(path):
    """Drops the file's pages from the file cache (its own pages only; they
    are written out first) and gives the share of it still cached, from
    fincore where util-linux has it (None without)."""
    fd = os.open(path, os.O_RDONLY)
    try:
        os.fsync(fd)
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)
    if not shutil.which("fincore"):
        return None
    out = subprocess.run(["fincore", "--bytes", "--noheadings", "--output", "RES,SIZE", path], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True).stdout.split()
    return int(out[0]) / max(int(out[1]), 1) if len(out) == 2 else None


def spread(v):
    """Median, least and most of a list (nan when empty)."""
    v = sorted(v)
    if not v:
        return float("nan"), float("nan"), float("nan")
    return v[len(v) // 2], v[0], v[-1]


def startup(work, cold, box_size):
    progs = [("new", NEW, ()), ("bare", BARE, box_size.split("x"))] + ([("ref", REF, ())] if REF else [])
    res = {n: [] for n, _, _ in progs}
    left = []
    # Round -1 is not counted: it warms the file cache and makes each
    # program's playlist.
    for run in range(-1, 5 if cold else 10):
        if cold:
            left += [evict(prog) for _, prog, _ in progs]
        ds = {n: xserver() for n, _, _ in progs}
        ws = {n: Watch(ds[n], "--answer") for n in ds}
        # All start at once; each is watched on its own display. The first
        # window to show something is the credits box, which xwatch answers
        # at once; the main window is the one of 640 by 480.
        t0, ps = {}, {}
        for n, prog, args in progs:
            t0[n] = time.monotonic() * 1000
            # the folder of the warm-up start: the playlist is there, as
            # for every start but a user's very first
            ps[n] = start(prog, ds[n], "%s/start-%s" % (work, n), args=args)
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
            if n not in pending and run >= 0:
                res[n].append((box[n], main[n]))
        for p in list(procs):
            if p.args[0] in ("Xvfb", XWATCH) and p.poll() is None:
                stop(p)

    how = "warm" if not cold else "cold (the programs' own files evicted from the file cache%s)" % (
        ", at most %.0f %% of them left there" % (100 * max(left)) if left and None not in left else "")
    names = {"new": "this build", "bare": "the bare SDL program", "ref": "the reference build"}
    for n in res:
        b, m = spread([x[0] for x in res[n]]), spread([x[1] for x in res[n]])
        w = spread([x[0] + x[1] for x in res[n]])
        print("start-up %s, %s: process start to the credits box %.0f ms (%.0f to %.0f), answer to the main window "
              "%.0f ms (%.0f to %.0f), together %.0f ms (%.0f to %.0f); medians of %d" %
              (how, names[n], *b, *m, *w, len(res[n])))
    whole = {n: spread([x[0] + x[1] for x in res[n]])[0] for n in res}
    if res["new"] and res["bare"]:
        ratio = whole["new"] / whole["bare"]
        if cold:
            print("start-up cold: process start to the first main-screen frame %.0f ms against the bare SDL program's "
                  "%.0f ms, ratio %.2f" % (whole["new"], whole["bare"], ratio))
        else:
            print("start-up warm: process start to the first main-screen frame %.0f ms against the bare SDL program's "
                  "%.0f ms, ratio %.2f (goal <= 1.2, %s)" % (whole["new"], whole["bare"], ratio, goal(ratio <= 1.2)))
    if REF and res["new"] and res["ref"]:
        print("start-up %s: process start to the first main-screen frame %.0f ms against the reference build's %.0f ms, "
              "ratio %.2f; the answer to the main window alone: ratio %.2f" %
              ("cold" if cold else "warm", whole["new"], whole["ref"], whole["new"] / whole["ref"],
               spread([x[1] for x in res["new"]])[0] / spread([x[1] for x in res["ref"]])[0]))


def box_size(work):
    """The credits box's size, from one start of the jukebox."""
    d = xserver()
    w = Watch(d, "--answer")
    p = start(NEW, d, work + "/start-size")
    size = None
    t = time.monotonic()
    while size is None and time.monotonic() - t < 30:
        for what in w.lines(0.01):
            if what[0] == "drawn":
                size = what[2]
    if size is None:
        no_window(NEW, p)
    leave(d, p)
    return size


def main():
    for tool in ("Xvfb", "xdotool", "fluidsynth", XWATCH, BARE):
        if not shutil.which(tool):
            raise SystemExit("desktop: %s is missing" % tool)
    work = tempfile.mkdtemp(prefix="dravelin-desktop.")
    try:
        memory(work)
        busy_and_idle(work)
        size = box_size(work)
        startup(work, False, size)
        startup(work, True, size)
    finally:
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
