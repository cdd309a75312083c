#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Frames a second through a real window system: Tilebloom side by side with
direct SDL (the minimal program), the same scene in SFML 2.5 and the same
frame drawn with bare GL (Xlib and GLX, the floor, and Xlib and EGL on X11;
Wayland's client library and EGL on Wayland), in one interleaved run.

On X11 every program runs on an Xvfb of the run's own with a window manager
(openbox); on Wayland on a headless sway of the run's own (pixman, no X
server). SFML 2.5 has no Wayland backend, so it runs on X11 only. GNOME
Shell and KWin run as the window-system tests start them (headless, with a
virtual monitor, Xwayland, a keyboard on the seat and D-Bus buses of their
own), and each has two paths: X11 through Xwayland (DISPLAY set) and
native Wayland (SDL_VIDEODRIVER=wayland); the X11 programs run on the
first, the Wayland ones on the second. Several window systems named
together are all up for the whole run, and each round runs every program
on every path once. The servers and every program share the same cores
(--cores; by default the last two that this process may use), so that
what the servers spend on a frame is taken from the program, as on a
desktop with few cores. Each round runs in an order shuffled per round.

A run draws frames as fast as it can, with vsync off; the frame meter
(frame_meter.h, preloaded into the SDL programs and built into the others)
counts the presents after a warm-up and reports the wall-clock time they
took, the program's CPU time (all its threads) and the servers' (from
/proc: the X server, sway, or Xwayland and the desktop's compositor
together, or the compositor alone on its Wayland), then leaves its last
frame on the window. That frame is captured through the server (the X
window's image, grim's capture of the sway view, or the desktop's own
picture of the window) and must be the expected frame pixel for pixel;
then the program is killed. The benchmark asserts no timing: it prints
what it measured.

Tilebloom also runs with each of its start-up defaults undone by the user's
environment, and with the former EGL default set by it, so that each one's
effect on frames is shown (unless --no-levers).

    frame_rate.py --window-system x11|wayland|gnome|kwin[,...] --tilebloom BIN --minimal BIN --meter SO
                  --project-root DIR [--sfml BIN] [--glx BIN] [--egl-x11 BIN] [--wayland-egl BIN] [--no-levers]
"""

import argparse
import contextlib
import os
import random
import shutil
import signal
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windowsystems"))
import harness  # noqa: E402
from harness import Failure  # noqa: E402
# The bench cores, shared with the start-up run beside this script.
from first_present import GLES2_RENDERER, GLES2_RENDERER_LABEL, Cores  # noqa: E402

ROUNDS = 7
WARMUP = 200
PRESENTS = 3000
RUN_SECONDS = 300  # a run that has not reported by then fails the benchmark
# Large enough that every window lies wholly on the screen: SFML places its
# window far from the top-left corner.
SCREEN = "3000x2000x24"
LOCALE_COMPOSE = "/usr/share/X11/locale/en_US.UTF-8/Compose"

# Each start-up default of Tilebloom with the value that undoes it (the one
# SDL and Xlib take when nothing is set), its former defaults, and SDL's
# other renderer that was measured and not taken, as a user would set them:
# (label, settings, window systems where it matters).
SETTINGS = [
    ("user sets SDL_RENDER_OPENGL_SHADERS=0 (the former default)", {"SDL_RENDER_OPENGL_SHADERS": "0"},
     ("x11", "wayland")),
    ("user sets XCOMPOSEFILE=<the locale's>", {"XCOMPOSEFILE": LOCALE_COMPOSE}, ("x11", "wayland")),
    ("user sets SDL_VIDEO_X11_FORCE_EGL=1 (the former default)", {"SDL_VIDEO_X11_FORCE_EGL": "1"}, ("x11",)),
    # SDL's OpenGL ES 2 renderer, with the batching that SDL turns off for a
    # renderer chosen by name asked back: it starts with less memory (see
    # first_present.py --probes), but it changes what draws every frame.
    ("user sets " + GLES2_RENDERER_LABEL, GLES2_RENDERER, ("x11", "wayland")),
]


def visible_windows_titled(connection, title):
    """The viewable windows anywhere in the tree with that title (a window
    manager reparents the program's window into a frame of its own)."""
    from Xlib import X
    found = []
    pending = [connection.screen().root]
    while pending:
        window = pending.pop()
        try:
            children = window.query_tree().children
            if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                found.append(window)
        except Exception:  # a window that went away while we looked
            continue
        pending.extend(children)
    return found


class PinnedSession:
    """A window system whose servers start on the bench cores; a start that
    fails part-way stops what it started."""

    def __enter__(self):
        try:
            with self.cores:
                return self._start()
        except BaseException:
            self.__exit__()
            raise


class X11Session(PinnedSession):
    """An Xvfb of the run's own, openbox on it and a D-Bus session bus: one
    path, X11."""

    name = "X11"
    where = "Xvfb with openbox"
    x11 = True

    def __init__(self, work, cores):
        self.work, self.cores = work, cores

    def _start(self):
        self.xvfb = harness.Xvfb(screen=SCREEN).__enter__()
        home = os.path.join(self.work, "home")
        os.makedirs(home, exist_ok=True)
        self.bus_path = os.path.join(self.work, "session-bus")
        self.bus = harness.Program(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                                    "--address=unix:path=" + self.bus_path], cwd=self.work, env=dict(os.environ))
        harness.wait_for("the session bus", 20, lambda: os.path.exists(self.bus_path))
        try:
            self.manager = harness.Program(["openbox"], cwd=self.work,
                                           env=harness.clean_environment(DISPLAY=self.xvfb.name, HOME=home))
        except Failure as failure:
            raise Failure("%s (install Debian's openbox)" % failure)
        check = self.xvfb.connection.intern_atom("_NET_SUPPORTING_WM_CHECK")

        def managed():
            self.manager.check_running("while starting")
            return self.xvfb.connection.screen().root.get_full_property(check, 0)
        harness.wait_for("openbox to manage the screen", 20, managed)
        return self

    def __exit__(self, *_):
        for program in (getattr(self, "manager", None), getattr(self, "bus", None)):
            harness.stop_server(program)
        if getattr(self, "xvfb", None) is not None:
            self.xvfb.__exit__()

    def paths(self):
        return [self]

    def server_pids(self):
        return [self.xvfb.server.pid]

    def environment(self, extra):
        return harness.clean_environment(
            DISPLAY=self.xvfb.name, LANG="C.UTF-8", HOME=os.path.join(self.work, "home"),
            DBUS_SESSION_BUS_ADDRESS="unix:path=" + self.bus_path, XDG_CACHE_HOME=os.path.join(self.work, "cache"),
            MESA_SHADER_CACHE_DIR=os.path.join(self.work, "mesa-shader-cache"), **extra)

    user = group = None

    def capture(self, program):
        """The window's pixels, read back from the X server."""
        def shown():
            program.check_running("before its last frame was captured")
            return visible_windows_titled(self.xvfb.connection, harness.TITLE)
        windows = harness.wait_for("a window titled %s" % harness.TITLE, 10, shown)
        if len(windows) != 1:
            raise Failure("expected one window titled %s, found %d" % (harness.TITLE, len(windows)))
        return lambda: harness.x_capture(windows[0])


class WaylandSession(PinnedSession):
    """A headless sway of the run's own and a D-Bus session bus, both run as
    the unprivileged user that sway needs when we are root: one path,
    Wayland."""

    name = "Wayland"
    where = "headless sway, pixman"
    x11 = False

    def __init__(self, work, cores):
        self.work, self.cores = work, cores
        self.user, self.group = harness.unprivileged_user()

    def _start(self):
        os.chmod(self.work, 0o755)
        self.sway = harness.Sway(self.work, self.user, self.group).__enter__()
        self.bus_path = os.path.join(self.sway.runtime, "session-bus")
        self.bus = harness.Program(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                                    "--address=unix:path=" + self.bus_path], cwd=self.sway.runtime,
                                   env=self.sway.environment(), user=self.user, group=self.group)
        harness.wait_for("the session bus", 20, lambda: os.path.exists(self.bus_path))
        return self

    def __exit__(self, *_):
        harness.stop_server(getattr(self, "bus", None))
        if getattr(self, "sway", None) is not None:
            self.sway.__exit__()

    def paths(self):
        return [self]

    def server_pids(self):
        return [self.sway.compositor.pid]

    def environment(self, extra):
        return self.sway.environment(LANG="C.UTF-8", DBUS_SESSION_BUS_ADDRESS="unix:path=" + self.bus_path,
                                     XDG_CACHE_HOME=os.path.join(self.sway.runtime, "cache"),
                                     MESA_SHADER_CACHE_DIR=os.path.join(self.sway.runtime, "mesa-shader-cache"),
                                     **extra)

    def capture(self, program):
        """grim's capture of the program's view."""
        def shown():
            program.check_running("before its last frame was captured")
            return self.sway.views()
        views = harness.wait_for("a view titled %s" % harness.TITLE, 10, shown)
        if len(views) != 1:
            raise Failure("expected one view titled %s, found %d" % (harness.TITLE, len(views)))
        view = views[0]
        inner = view["window_rect"]
        if (inner["width"], inner["height"]) != (harness.WIDTH, harness.HEIGHT):
            raise Failure("the view is %dx%d" % (inner["width"], inner["height"]))
        x, y = view["rect"]["x"] + inner["x"], view["rect"]["y"] + inner["y"]
        shot = os.path.join(self.sway.runtime, "capture.png")
        return lambda: self.sway.capture(x, y, harness.WIDTH, harness.HEIGHT, shot)


def xwayland_of(compositor):
    """The pid of the Xwayland that the compositor started (its child)."""
    for thread in os.listdir("/proc/%d/task" % compositor):
        try:
            with open("/proc/%d/task/%s/children" % (compositor, thread)) as children:
                for child in children.read().split():
                    with open("/proc/%s/comm" % child) as comm:
                        if comm.read().strip() == "Xwayland":
                            return int(child)
        except OSError:
            continue
    raise Failure("the compositor %d runs no Xwayland" % compositor)


class DesktopSession(PinnedSession):
    """A desktop's compositor of the run's own (GNOME Shell or KWin, as the
    tests start it: headless, with Xwayland, a keyboard on its seat and
    D-Bus buses of its own, as the unprivileged user), with two paths: X11
    through Xwayland, and native Wayland."""

    def __init__(self, work, cores, desktop, where):
        self.work, self.cores, self.desktop_type, self.where = work, cores, desktop, where
        self.name = where
        self.user, self.group = harness.unprivileged_user()

    def _start(self):
        os.chmod(self.work, 0o755)
        folder = os.path.join(self.work, self.desktop_type.__name__.lower())
        os.mkdir(folder, 0o755)
        self.desktop = self.desktop_type(folder, self.user, self.group).__enter__()
        return self

    def __exit__(self, *_):
        if getattr(self, "desktop", None) is not None:
            self.desktop.__exit__()

    def paths(self):
        return [DesktopPath(self, wayland) for wayland in (False, True)]


class DesktopPath:
    """One path of a desktop: its environment (DISPLAY, or WAYLAND_DISPLAY
    and SDL_VIDEODRIVER=wayland), the processes that serve the window
    (Xwayland and the compositor, or the compositor) and the compositor's
    capture of the window."""

    def __init__(self, session, wayland):
        self.session, self.wayland, self.x11 = session, wayland, not wayland
        self.where = "%s, %s" % (session.where, "native Wayland" if wayland else "X11 through Xwayland")
        self.name = self.where
        self.user, self.group = session.user, session.group

    def server_pids(self):
        compositor = self.session.desktop.compositor.pid
        return [compositor] if self.wayland else [xwayland_of(compositor), compositor]

    def environment(self, extra):
        desktop = self.session.desktop
        environment = desktop.environment(LANG="C.UTF-8", XDG_CACHE_HOME=os.path.join(desktop.runtime, "cache"),
                                          MESA_SHADER_CACHE_DIR=os.path.join(desktop.runtime, "mesa-shader-cache"),
                                          **extra)
        if self.wayland:
            environment["SDL_VIDEODRIVER"] = "wayland"
            environment.pop("DISPLAY", None)
            environment.pop("XAUTHORITY", None)
        else:
            environment.pop("WAYLAND_DISPLAY", None)
        return environment

    def capture(self, program):
        """The compositor's picture of the window's contents."""
        desktop = self.session.desktop

        def shown():
            program.check_running("before its last frame was captured")
            return [view for view in desktop.views() if view.wayland == self.wayland]
        views = harness.wait_for("a window titled %s" % harness.TITLE, 10, shown, interval=0.2)
        if len(views) != 1:
            raise Failure("expected one window titled %s, found %d" % (harness.TITLE, len(views)))
        view = views[0]
        if view.size != (harness.WIDTH, harness.HEIGHT):
            raise Failure("the window's contents are %dx%d" % view.size)
        return lambda: desktop.capture_contents(view)


SESSIONS = {
    "x11": lambda work, cores: X11Session(work, cores),
    "wayland": lambda work, cores: WaylandSession(work, cores),
    "gnome": lambda work, cores: DesktopSession(work, cores, harness.GnomeShell, "GNOME Shell"),
    "kwin": lambda work, cores: DesktopSession(work, cores, harness.KWin, "KWin"),
}


def waiting_in(pid):
    """What each thread of a program that stopped reporting is doing: its
    name, its state and, when it sleeps, the system call it sleeps in (by
    number), so that a wait on the server's socket or in the driver can be
    told apart from a loop that runs but never reports."""
    states = []
    try:
        for thread in sorted(os.listdir("/proc/%d/task" % pid), key=int):
            task = "/proc/%d/task/%s/" % (pid, thread)
            with open(task + "stat") as stat:
                head, tail = stat.read().rsplit(")", 1)
            with open(task + "syscall") as syscall:
                call = syscall.read().split()[0]
            name, state = head.split("(", 1)[1], tail.split()[0]
            states.append("%s %s" % (name, state if call == "running" else "%s in system call %s" % (state, call)))
    except OSError:
        return "its threads could not be read"
    return "threads: " + ", ".join(states)


def run_once(session, argv, extra, root, work, counts, expected, cores):
    """Runs one program until its frame meter reports, checks its last frame
    and kills it; gives (presents a second, program CPU ms per present,
    server CPU ms per present)."""
    report = os.path.join(work, "frame-meter.txt")
    if os.path.exists(report):
        os.unlink(report)
    warmup, presents = counts
    environment = session.environment(dict(extra, TILEBLOOM_FRAME_METER=report,
                                           TILEBLOOM_FRAME_METER_WARMUP=str(warmup),
                                           TILEBLOOM_FRAME_METER_PRESENTS=str(presents),
                                           TILEBLOOM_FRAME_METER_SERVER_PID=",".join(
                                               str(pid) for pid in session.server_pids())))
    with cores:
        program = harness.Program(argv, cwd=root, env=environment, user=session.user, group=session.group)
    try:
        def reported():
            program.check_running("before its frame meter reported")
            return os.path.exists(report)
        try:
            harness.wait_for("%s's frame meter" % os.path.basename(argv[0]), RUN_SECONDS, reported, interval=0.05)
        except Failure as failure:
            raise Failure("%s (%s)" % (failure, waiting_in(program.pid))) from None
        with open(report) as text:
            fields = dict(line.split() for line in text if line.strip())
        harness.expect_picture("%s's last frame" % os.path.basename(argv[0]), session.capture(program), expected)
    finally:
        program.stop()
    count = int(fields["presents"])
    server = int(fields["server_cpu_ns"])
    if server < 0:
        raise Failure("the frame meter could not read the server's CPU time")
    return (count / (int(fields["wall_ns"]) / 1e9), int(fields["cpu_ns"]) / 1e6 / count, server / 1e6 / count)


def spread(values, digits):
    """A median with its range, as text."""
    form = "%%.%df" % digits
    return "%s (%s–%s)" % (form % statistics.median(values), form % min(values), form % max(values))


def ratios(values, base):
    return [value / reference for value, reference in zip(values, base)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--window-system", required=True, metavar="x11|wayland|gnome|kwin[,...]",
                        help="the window systems of the run, comma-separated: Xvfb with openbox, headless sway, "
                             "GNOME Shell and KWin (each of these two on X11 through Xwayland and on native Wayland)")
    for name in ("tilebloom", "minimal", "meter"):
        parser.add_argument("--" + name, required=True)
    for name in ("sfml", "glx", "egl-x11", "wayland-egl"):
        parser.add_argument("--" + name)
    parser.add_argument("--project-root", required=True)
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--warmup", type=int, default=WARMUP)
    parser.add_argument("--presents", type=int, default=PRESENTS)
    parser.add_argument("--cores", help="the cores of the server and the programs, e.g. 13,14")
    parser.add_argument("--no-levers", action="store_true",
                        help="leave out the rows of Tilebloom with its start-up defaults undone")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=VALUE[,NAME=VALUE]",
                        help="also run Tilebloom with these settings in its environment")
    args = parser.parse_args()
    systems = args.window_system.split(",")
    for system in systems:
        if system not in SESSIONS or systems.count(system) > 1:
            parser.error("--window-system takes x11, wayland, gnome and kwin, each once, comma-separated")
    root = os.path.abspath(args.project_root)
    harness.set_project_root(root)

    cores = Cores(args.cores)

    meter = {"LD_PRELOAD": os.path.abspath(args.meter)}

    def programs_for(x11):
        """The rows of a path: (label, argv, environment)."""
        programs = [("Tilebloom", [args.tilebloom], meter), ("direct SDL (minimal program)", [args.minimal], meter)]
        if x11:
            if args.sfml:
                programs.append(("SFML 2.5", [args.sfml], {}))
            if args.glx:
                programs.append(("Xlib+GLX (floor)", [args.glx], {}))
            if args.egl_x11:
                programs.append(("Xlib+EGL", [args.egl_x11], {}))
        elif args.wayland_egl:
            programs.append(("Wayland+EGL (floor)", [args.wayland_egl], {}))
        for label, settings, kinds in () if args.no_levers else SETTINGS:
            if ("x11" if x11 else "wayland") in kinds:
                programs.append(("Tilebloom, %s" % label, [args.tilebloom], dict(meter, **settings)))
        for settings in args.also:
            named = dict(setting.split("=", 1) for setting in settings.split(","))
            programs.append(("Tilebloom, user sets %s" % " ".join(settings.split(",")), [args.tilebloom],
                             dict(meter, **named)))
        return [(label, [os.path.abspath(argv[0])] + argv[1:], extra) for label, argv, extra in programs]

    work = harness.scratch_dir("tilebloom-frame-rate-")
    os.chmod(work, 0o755)
    expected = harness.expected_frame(harness.tile_image())
    rows = []
    measured = {}
    report_dirs = []
    try:
        with contextlib.ExitStack() as stack:
            paths = []
            for system in systems:
                folder = os.path.join(work, system)
                os.mkdir(folder)
                paths += stack.enter_context(SESSIONS[system](folder, cores)).paths()
            for path in paths:
                if path.user is not None:
                    report_dir = harness.scratch_dir("tilebloom-frame-meter-", owner=path.user)
                    report_dirs.append(report_dir)
                else:
                    report_dir = work
                for label, argv, extra in programs_for(path.x11):
                    if path.user is not None:
                        for name in argv[:1] + [extra.get("LD_PRELOAD")]:
                            if name and not harness.readable_by(path.user, path.group, name):
                                raise Failure("the user %s cannot reach %s" % (path.user, name))
                    rows.append((path, label, argv, extra, report_dir))
                    measured[(path.where, label)] = []
            order = list(rows)
            shuffle = random.Random(19)
            for _ in range(args.rounds):
                shuffle.shuffle(order)
                for path, label, argv, extra, report_dir in order:
                    runs = measured[(path.where, label)]
                    try:
                        runs.append(run_once(path, argv, extra, root, report_dir, (args.warmup, args.presents),
                                             expected, cores))
                    except Failure as failure:
                        raise Failure("%s, %s, round %d: %s" % (path.where, label, len(runs) + 1, failure)) from None
    except Failure as failure:
        print("frame_rate.py: %s" % failure, file=sys.stderr)
        return 1
    finally:
        for report_dir in report_dirs:
            shutil.rmtree(report_dir, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)

    rate = {key: [run[0] for run in runs] for key, runs in measured.items()}
    program_cpu = {key: [run[1] for run in runs] for key, runs in measured.items()}
    server_cpu = {key: [run[2] for run in runs] for key, runs in measured.items()}
    total_cpu = {key: [run[1] + run[2] for run in runs] for key, runs in measured.items()}
    direct = "direct SDL (minimal program)"
    wheres = list(dict.fromkeys(path.where for path, _, _, _, _ in rows))
    if len(wheres) == 1:
        where = wheres[0]
        references = [label for label in ("Tilebloom", direct, "SFML 2.5", "Xlib+GLX (floor)", "Wayland+EGL (floor)")
                      if (where, label) in rate]
        print("Frames on %s (%s, Mesa llvmpipe), program and server on cores %s: %d presents after %d of warm-up, "
              "%d interleaved rounds, medians (ranges); each run's last frame captured and pixel-exact\n"
              % (rows[0][0].name, where, ",".join(map(str, cores.bench)), args.presents, args.warmup, args.rounds))
        header = ["program", "presents/s"] + ["/ %s" % reference.split(" (")[0] for reference in references] + \
            ["CPU ms per present: program", "server", "both", "both / direct SDL"]
    else:
        references = [direct]
        print("Frames on %s (Mesa llvmpipe), servers and programs on cores %s: %d presents after %d of warm-up, "
              "%d interleaved rounds of every row, medians (ranges); each run's last frame captured and "
              "pixel-exact\n" % ("; ".join(wheres), ",".join(map(str, cores.bench)), args.presents, args.warmup,
                                  args.rounds))
        header = ["window system", "program", "presents/s", "/ direct SDL", "CPU ms per present: program",
                  "server", "both", "both / direct SDL"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for path, label, _, _, _ in rows:
        key = (path.where, label)
        cells = ([] if len(wheres) == 1 else [path.where]) + [label, spread(rate[key], 1)]
        cells += [spread(ratios(rate[key], rate[(path.where, reference)]), 2) for reference in references]
        cells += [spread(program_cpu[key], 2), spread(server_cpu[key], 2), spread(total_cpu[key], 2),
                  spread(ratios(total_cpu[key], total_cpu[(path.where, direct)]), 2)]
        print("| " + " | ".join(cells) + " |")
    print("\nRatios are taken within each round (the same minutes of the shared machine), then their median "
          "and range across rounds.")
    return 0


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    sys.exit(main())
