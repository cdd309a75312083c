#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Time to the first present and peak resident memory of Tilebloom, side by
side with direct SDL, the same scene in SFML 2.5 and the same frame drawn
with Xlib and GLX alone (the floor), in one interleaved run.

Every program runs from the project root on an X server of the run's own
(Xvfb with -noreset, so that no run waits for the server to reset after
the last client left, and Mesa's GL drivers), in the same small environment
(a UTF-8 locale and a D-Bus session bus, as on a desktop; the run's own
home and Mesa shader cache, warmed by the first rounds, which are not
counted). Each round runs every program once, in an order shuffled per
round, so that a slow spell of a shared machine falls on all of them alike;
every second counted round repeats the order before it with Tilebloom and
direct SDL in each other's places, so that the two follow the same runs.
Before each run it waits (3 s at most) until the servers and all they
started have taken no CPU time for a tenth of a second: what the last run
left them to do, such as a compositor's animation of a closed window, would
otherwise fall on the next start and make a program's time depend on which
one ran before it.

A run ends at the return of its first present (SDL_RenderPresent,
sf::RenderWindow::display, glXSwapBuffers), where the program writes the
time (first_present.cpp). Its time is from just before the process is
spawned to that return; its peak resident memory is the kernel's account
of the whole process (wait4's ru_maxrss).

With --window-system wayland, Tilebloom and direct SDL run instead on a
headless sway of the run's own (pixman, no X server, a keyboard on its
seat as on a desktop, so that xkbcommon builds its Compose state), as the
unprivileged user that sway needs when we are root, with a session bus of
that user's; SFML 2.5 has no Wayland backend and the bare GLX program is
X11's, so the ratios are over direct SDL.

With --window-system gnome or kwin, they run on that desktop's compositor,
as the window-system tests start it (headless, with a virtual monitor,
Xwayland, a keyboard on its seat and D-Bus buses of its own, as the
unprivileged user), on its two paths in the same rounds: X11 through
Xwayland and native Wayland (SDL_VIDEODRIVER=wayland).

With --levers, Tilebloom also runs with each of its start-up defaults
undone by the environment, as a user can, which shows each one's effect,
and with the former Compose default (an empty Compose file).
With --probes, it also runs without a session bus to reach, with the
X input method switched off (XMODIFIERS=@im=none) and with SDL's OpenGL ES 2
renderer in place of its OpenGL one, and the bare GLX program also runs with
the temporary GLX context that SDL makes to list GLX's extensions: what each
of these costs or spares at start-up.

    first_present.py --tilebloom BIN --minimal BIN --sfml BIN --glx BIN --preload SO --project-root DIR
    first_present.py --window-system wayland|gnome|kwin --tilebloom BIN --minimal BIN --preload SO --project-root DIR
"""

import argparse
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROUNDS = 42  # an even count: the rounds go in pairs (see round_orders)
WARMUP_ROUNDS = 5
RUN_SECONDS = 30  # a run that has not ended by then fails the benchmark
# Before each run the servers must have been idle this long (seconds), or
# the wait gives up after SETTLE_SECONDS and the run goes on.
SETTLE_QUIET = 0.1
SETTLE_SECONDS = 3
# Large enough that every window lies wholly on the screen: SFML places its
# window far from the top-left corner.
SCREEN = "3000x2000x24"

# Each default of Tilebloom's start-up with the value that undoes it (the
# value SDL and Xlib take when nothing is set), and its former defaults as a
# user would set them.
# The window systems each one is measured on.
LEVERS = [
    ("SDL_RENDER_OPENGL_SHADERS=0 (the former default)", {"SDL_RENDER_OPENGL_SHADERS": "0"}, ("x11", "wayland")),
    ("XCOMPOSEFILE=<the locale's>", {"XCOMPOSEFILE": "/usr/share/X11/locale/en_US.UTF-8/Compose"},
     ("x11", "wayland")),
    ("XCOMPOSEFILE=/dev/null (the former default)", {"XCOMPOSEFILE": "/dev/null"}, ("x11", "wayland")),
    ("SDL_VIDEO_X11_FORCE_EGL=1 (the former default)", {"SDL_VIDEO_X11_FORCE_EGL": "1"}, ("x11",)),
]

# SDL's OpenGL ES 2 renderer instead of its OpenGL one (on X11 still through
# GLX, which makes ES contexts too). SDL turns batching off for a renderer
# chosen by name, so the row asks for it back: the frames then differ from
# Tilebloom's only in the renderer that draws them.
GLES2_RENDERER_LABEL = "SDL_RENDER_DRIVER=opengles2 SDL_RENDER_BATCHING=1"
GLES2_RENDERER = {"SDL_RENDER_DRIVER": "opengles2", "SDL_RENDER_BATCHING": "1"}

TILEBLOOM, DIRECT_SDL = "Tilebloom", "direct SDL (minimal program)"

# The desktops, by the harness's class names, each measured on its two paths.
DESKTOPS = {"gnome": ("GnomeShell", "GNOME Shell"), "kwin": ("KWin", "KWin")}


class Cores:
    """The cores that the servers and the programs run on, and the others
    that this process keeps for itself (the same ones when none is left):
    whatever starts inside `with cores:` inherits the bench cores."""

    def __init__(self, bench):
        own = sorted(os.sched_getaffinity(0))
        self.bench = own[-2:] if bench is None else [int(core) for core in bench.split(",")]
        self.home = [core for core in own if core not in self.bench] or self.bench
        os.sched_setaffinity(0, self.home)

    def __enter__(self):
        os.sched_setaffinity(0, self.bench)
        return self

    def __exit__(self, *_):
        os.sched_setaffinity(0, self.home)


class Failed(Exception):
    pass


def first_line(stream, seconds):
    """The first line a server writes on `stream`, or what came of it
    within `seconds`."""
    line = b""
    deadline = time.monotonic() + seconds
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            break
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            break
        line += chunk
    return line


def start_xvfb(log):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=log, stderr=log, stdin=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end, "rb", buffering=0) as announced:
        number = first_line(announced, 20)
    if not number.strip():
        server.kill()
        server.wait()
        raise Failed("Xvfb did not start")
    return server, ":" + number.decode().strip()


def start_session_bus(work, log):
    """A D-Bus session bus of the run's own, as a desktop session has one:
    without it, SDL's start-up would have libdbus try to launch one."""
    server = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=1",
                               "--address=unix:path=" + os.path.join(work, "session-bus")],
                              stdout=subprocess.PIPE, stderr=log, stdin=subprocess.DEVNULL)
    address = first_line(server.stdout, 20).decode().strip()
    if not address:
        server.kill()
        server.wait()
        raise Failed("dbus-daemon did not start")
    return server, address


def stop(server):
    server.terminate()
    try:
        server.wait(5)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()


def cpu_ticks(pids):
    """The CPU time that the processes and their descendants have taken so
    far, in clock ticks (all their threads, user and system)."""
    parents = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/stat" % name) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                parents[int(name)] = (int(fields[1]), int(fields[11]) + int(fields[12]))
            except (OSError, IndexError, ValueError):  # a process that ended while we looked
                continue
    taken, pending = 0, list(pids)
    seen = set()
    while pending:
        pid = pending.pop()
        if pid in seen or pid not in parents:
            continue
        seen.add(pid)
        taken += parents[pid][1]
        pending += [child for child, (parent, _) in parents.items() if parent == pid]
    return taken


def settle(pids):
    """Waits until the servers (with all they started) take no CPU time for
    SETTLE_QUIET seconds, or SETTLE_SECONDS have passed: what the last run
    left them to do (a window closed, a compositor's animation of it) must
    not fall on the next program's start, which would then depend on which
    program ran before it. Gives whether they settled."""
    deadline = time.monotonic() + SETTLE_SECONDS
    before = cpu_ticks(pids)
    while time.monotonic() < deadline:
        time.sleep(SETTLE_QUIET)
        now = cpu_ticks(pids)
        if now == before:
            return True
        before = now
    return False


def round_orders(rows, key, count):
    """The order of the rows in each of WARMUP_ROUNDS + `count` rounds: a
    fresh shuffle, and in the counted round after it the same order with
    Tilebloom and direct SDL (on the same path, as `key` tells a row's path
    and label) in each other's places. Over each two counted rounds the two
    then come after the same rows and at the same places, so that what one
    run leaves behind for the next, where settling does not catch it, falls
    on both alike."""
    shuffle = random.Random(15)
    where = {key(row): number for number, row in enumerate(rows)}
    twin = {}
    for (path, label), number in where.items():
        if label == TILEBLOOM and (path, DIRECT_SDL) in where:
            twin[number] = where[(path, DIRECT_SDL)]
            twin[where[(path, DIRECT_SDL)]] = number
    orders = []
    for round_number in range(WARMUP_ROUNDS + count):
        if round_number > WARMUP_ROUNDS and (round_number - WARMUP_ROUNDS) % 2 == 1:
            order = [twin.get(number, number) for number in orders[-1]]
        else:
            order = list(range(len(rows)))
            shuffle.shuffle(order)
        orders.append(order)
    return [[rows[number] for number in order] for order in orders]


def measure_rounds(rows, key, rounds, servers, run):
    """Runs every row once a round in the orders of round_orders, each once
    the servers (pids) have settled, `run(row)` giving its (seconds, peak
    KiB); gives the medians of the counted rounds' times and peaks by
    `key(row)`, and how many runs started with the servers unsettled."""
    times = {key(row): [] for row in rows}
    peaks = {key(row): [] for row in rows}
    unsettled = 0
    for round_number, order in enumerate(round_orders(rows, key, rounds)):
        for row in order:
            unsettled += not settle(servers)
            seconds, peak = run(row)
            if round_number >= WARMUP_ROUNDS:
                times[key(row)].append(seconds)
                peaks[key(row)].append(peak)
    return ({name: statistics.median(values) for name, values in times.items()},
            {name: statistics.median(values) for name, values in peaks.items()}, unsettled)


def by_label(medians):
    """Medians keyed by (None, label), as a run on one path gives them, by label."""
    return {label: value for (_, label), value in medians.items()}


def report_unsettled(unsettled):
    if unsettled:
        print("\n%d runs started with the servers still busy after %d s of waiting for them to settle"
              % (unsettled, SETTLE_SECONDS))


def run_once(argv, environment, root, log_path, cores, user=None):
    """Runs one program to its first present, as `user` if given (name,
    group); gives (seconds, peak KiB)."""
    if os.path.exists(log_path):
        os.unlink(log_path)
    null = os.open(os.devnull, os.O_RDWR)
    try:
        actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)]
        cwd = os.getcwd()
        os.chdir(root)
        try:
            with cores:
                started = time.monotonic_ns()
                if user is None:
                    pid = os.posix_spawn(argv[0], argv, environment, file_actions=actions)
                else:
                    # posix_spawn cannot change the user; subprocess can, and
                    # the program is waited for below, not by subprocess.
                    child = subprocess.Popen(argv, env=environment, stdin=null, stdout=null, stderr=null,
                                             user=user[0], group=user[1], extra_groups=[])
                    pid = child.pid
                    child.returncode = 0
        finally:
            os.chdir(cwd)
    finally:
        os.close(null)
    deadline = time.monotonic() + RUN_SECONDS
    while True:
        done, status, usage = os.wait4(pid, os.WNOHANG)
        if done:
            break
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
            os.wait4(pid, 0)
            raise Failed("%s did not reach its first present within %d s" % (argv[0], RUN_SECONDS))
        time.sleep(0.002)
    if os.waitstatus_to_exitcode(status) != 0:
        raise Failed("%s ended with status %d" % (argv[0], os.waitstatus_to_exitcode(status)))
    try:
        with open(log_path) as log:
            presented = int(log.read())
    except (OSError, ValueError):
        raise Failed("%s ended without a first present" % argv[0])
    return (presented - started) / 1e9, usage.ru_maxrss


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--window-system", choices=("x11", "wayland", "gnome", "kwin"), default="x11")
    for name in ("tilebloom", "minimal", "preload"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--sfml", help="the SFML program (X11 only; needed there)")
    parser.add_argument("--glx", help="the bare Xlib+GLX program (X11 only; needed there)")
    parser.add_argument("--project-root", required=True)
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--cores", help="the cores of the X server and the programs, e.g. 13,14 (by default "
                                        "the last two that this process may use)")
    parser.add_argument("--levers", action="store_true",
                        help="also run Tilebloom with each start-up default undone by the environment")
    parser.add_argument("--probes", action="store_true",
                        help="also run Tilebloom without a session bus and without the X input method, and "
                             "the bare GLX program with SDL's temporary GLX context")
    args = parser.parse_args()
    x11 = args.window_system == "x11"
    if args.window_system in DESKTOPS and args.probes:
        parser.error("--probes are measured on X11 only")
    if x11 and not (args.sfml and args.glx):
        parser.error("on X11 --sfml and --glx are needed")
    if not x11 and args.probes:
        parser.error("--probes are measured on X11 only")
    root = os.path.abspath(args.project_root)
    preload = {"LD_PRELOAD": os.path.abspath(args.preload)}
    cores = Cores(args.cores)

    programs = [(TILEBLOOM, [args.tilebloom], preload),
                (DIRECT_SDL, [args.minimal], preload)]
    if x11:
        programs += [("SFML 2.5", [args.sfml], {}),
                     ("Xlib+GLX (floor)", [args.glx], {})]
    if args.levers:
        programs += [("Tilebloom, user sets %s" % what, [args.tilebloom], dict(preload, **undo))
                     for what, undo, systems in LEVERS if args.window_system in systems]
    work = tempfile.mkdtemp(prefix="tilebloom-first-present-")
    if args.window_system in DESKTOPS:
        return measure_on_desktop(args, preload, root, work, cores)
    if not x11:
        return measure_on_wayland(programs, args, root, work, cores)
    if args.probes:
        programs += [("Tilebloom, no session bus to reach", [args.tilebloom],
                      dict(preload, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-bus"))),
                     ("Tilebloom, user sets XMODIFIERS=@im=none", [args.tilebloom],
                      dict(preload, XMODIFIERS="@im=none")),
                     ("Tilebloom, user sets " + GLES2_RENDERER_LABEL, [args.tilebloom],
                      dict(preload, **GLES2_RENDERER)),
                     ("Xlib+GLX with SDL's temporary GLX context first", [args.glx],
                      {"TILEBLOOM_GLX_TEMPORARY_CONTEXT": "1"})]
    programs = [(label, [os.path.abspath(argv[0])] + argv[1:], extra) for label, argv, extra in programs]

    servers = []
    try:
        with open(os.path.join(work, "servers.log"), "wb") as server_log:
            with cores:
                server, display = start_xvfb(server_log)
                servers.append(server)
                bus, bus_address = start_session_bus(work, server_log)
                servers.append(bus)
            home = os.path.join(work, "home")
            os.mkdir(home)
            log_path = os.path.join(work, "first-present")
            base = {"PATH": "/usr/bin:/bin", "DISPLAY": display, "LANG": "C.UTF-8", "HOME": home,
                    "DBUS_SESSION_BUS_ADDRESS": bus_address,
                    "XDG_CACHE_HOME": os.path.join(work, "cache"),
                    "MESA_SHADER_CACHE_DIR": os.path.join(work, "mesa-shader-cache"),
                    "TILEBLOOM_FIRST_PRESENT_LOG": log_path}
            median_time, median_peak, unsettled = measure_rounds(
                programs, lambda row: (None, row[0]), args.rounds, [server.pid for server in servers],
                lambda row: run_once(row[1], dict(base, **row[2]), root, log_path, cores))
    except Failed as failure:
        print("first_present.py: %s" % failure, file=sys.stderr)
        return 1
    finally:
        for server in reversed(servers):
            stop(server)
        shutil.rmtree(work, ignore_errors=True)

    median_time, median_peak = by_label(median_time), by_label(median_peak)
    sfml, floor = "SFML 2.5", "Xlib+GLX (floor)"
    print("Start-up on X11 (Xvfb, Mesa llvmpipe), server and programs on cores %s: time to the return of the "
          "first present and peak resident memory, medians of %d interleaved rounds\n"
          % (",".join(map(str, cores.bench)), args.rounds))
    print("| program | first present | / SFML | / floor | peak resident memory | / SFML | / floor |")
    print("|---|---|---|---|---|---|---|")
    for label, _, _ in programs:
        print("| %s | %.1f ms | %.3f | %.3f | %.1f MiB | %.3f | %.3f |"
              % (label, median_time[label] * 1000, median_time[label] / median_time[sfml],
                 median_time[label] / median_time[floor], median_peak[label] / 1024,
                 median_peak[label] / median_peak[sfml], median_peak[label] / median_peak[floor]))
    report_unsettled(unsettled)
    return 0


def measure_on_wayland(programs, args, root, work, cores):
    """The interleaved run on a headless sway of its own; prints its table."""
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windowsystems"))
    import harness
    user, group = harness.unprivileged_user()
    os.chmod(work, 0o755)
    sway = bus = None
    try:
        for _, argv, extra in programs:
            for path in (argv[0], extra.get("LD_PRELOAD"), root):
                if path and user is not None and not harness.readable_by(user, group, path):
                    raise Failed("the user %s cannot reach %s" % (user, path))
        with cores:
            sway = harness.Sway(work, user, group).__enter__()
            bus_path = os.path.join(sway.runtime, "session-bus")
            bus = harness.Program(["dbus-daemon", "--session", "--nofork", "--nosyslog",
                                   "--address=unix:path=" + bus_path], cwd=sway.runtime,
                                  env=sway.environment(), user=user, group=group)
        harness.wait_for("the session bus", 20, lambda: os.path.exists(bus_path))
        log_path = os.path.join(sway.runtime, "first-present")
        base = sway.environment(LANG="C.UTF-8", DBUS_SESSION_BUS_ADDRESS="unix:path=" + bus_path,
                                XDG_CACHE_HOME=os.path.join(sway.runtime, "cache"),
                                MESA_SHADER_CACHE_DIR=os.path.join(sway.runtime, "mesa-shader-cache"),
                                TILEBLOOM_FIRST_PRESENT_LOG=log_path)
        median_time, median_peak, unsettled = measure_rounds(
            programs, lambda row: (None, row[0]), args.rounds, [sway.compositor.pid, bus.pid],
            lambda row: run_once(row[1], dict(base, **row[2]), root, log_path, cores,
                                 None if user is None else (user, group)))
    except (Failed, harness.Failure) as failure:
        print("first_present.py: %s" % failure, file=sys.stderr)
        return 1
    finally:
        harness.stop_server(bus)
        if sway is not None:
            sway.__exit__()
        shutil.rmtree(work, ignore_errors=True)

    median_time, median_peak = by_label(median_time), by_label(median_peak)
    direct = DIRECT_SDL
    print("Start-up on Wayland (headless sway with a keyboard on its seat, Mesa llvmpipe), compositor and programs "
          "on cores %s: time to the return of the first present and peak resident memory, medians of %d "
          "interleaved rounds\n" % (",".join(map(str, cores.bench)), args.rounds))
    print("| program | first present | / direct SDL | peak resident memory | / direct SDL |")
    print("|---|---|---|---|---|")
    for label, _, _ in programs:
        print("| %s | %.1f ms | %.3f | %.1f MiB | %.3f |"
              % (label, median_time[label] * 1000, median_time[label] / median_time[direct],
                 median_peak[label] / 1024, median_peak[label] / median_peak[direct]))
    report_unsettled(unsettled)
    return 0


def measure_on_desktop(args, preload, root, work, cores):
    """The interleaved run on a desktop's compositor of its own (GNOME Shell
    or KWin, headless with Xwayland and a keyboard on its seat, as the
    window-system tests start it), on its two paths in the same rounds: X11
    through Xwayland, and native Wayland (SDL_VIDEODRIVER=wayland); prints
    its table."""
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windowsystems"))
    import harness
    class_name, where = DESKTOPS[args.window_system]
    user, group = harness.unprivileged_user()
    os.chmod(work, 0o755)
    desktop = None
    rows = []
    try:
        with cores:
            desktop = getattr(harness, class_name)(work, user, group).__enter__()
        log_path = os.path.join(desktop.runtime, "first-present")
        base = desktop.environment(LANG="C.UTF-8", XDG_CACHE_HOME=os.path.join(desktop.runtime, "cache"),
                                   MESA_SHADER_CACHE_DIR=os.path.join(desktop.runtime, "mesa-shader-cache"),
                                   TILEBLOOM_FIRST_PRESENT_LOG=log_path)
        for wayland in (False, True):
            path = "native Wayland" if wayland else "X11 through Xwayland"
            environment = dict(base)
            if wayland:
                environment["SDL_VIDEODRIVER"] = "wayland"
                environment.pop("DISPLAY", None)
                environment.pop("XAUTHORITY", None)
            else:
                environment.pop("WAYLAND_DISPLAY", None)
            kind = "wayland" if wayland else "x11"
            programs = [(TILEBLOOM, [args.tilebloom], preload),
                        (DIRECT_SDL, [args.minimal], preload)]
            if args.levers:
                programs += [("Tilebloom, user sets %s" % what, [args.tilebloom], dict(preload, **undo))
                             for what, undo, systems in LEVERS if kind in systems]
            for label, argv, extra in programs:
                for name in (argv[0], extra.get("LD_PRELOAD"), root):
                    if name and user is not None and not harness.readable_by(user, group, name):
                        raise Failed("the user %s cannot reach %s" % (user, name))
                rows.append((path, label, [os.path.abspath(argv[0])] + argv[1:], dict(environment, **extra)))
        # The compositor with Xwayland and whatever else it started, and the
        # desktop's buses with the services they started.
        buses = [desktop.bus] + ([desktop.system_bus] if hasattr(desktop, "system_bus") else [])
        servers = [desktop.compositor.pid] + [bus.daemon.pid for bus in buses]
        median_time, median_peak, unsettled = measure_rounds(
            rows, lambda row: row[:2], args.rounds, servers,
            lambda row: run_once(row[2], row[3], root, log_path, cores, None if user is None else (user, group)))
    except (Failed, harness.Failure) as failure:
        print("first_present.py: %s" % failure, file=sys.stderr)
        return 1
    finally:
        if desktop is not None:
            desktop.__exit__()
        shutil.rmtree(work, ignore_errors=True)

    direct = DIRECT_SDL
    print("Start-up on %s (headless, a virtual monitor, Xwayland and a keyboard on its seat, Mesa llvmpipe), "
          "compositor and programs on cores %s: time to the return of the first present and peak resident memory, "
          "medians of %d interleaved rounds\n" % (where, ",".join(map(str, cores.bench)), args.rounds))
    print("| path | program | first present | / direct SDL | peak resident memory | / direct SDL |")
    print("|---|---|---|---|---|---|")
    for path, label, _, _ in rows:
        key, reference = (path, label), (path, direct)
        print("| %s | %s | %.1f ms | %.3f | %.1f MiB | %.3f |"
              % (path, label, median_time[key] * 1000, median_time[key] / median_time[reference],
                 median_peak[key] / 1024, median_peak[key] / median_peak[reference]))
    report_unsettled(unsettled)
    return 0


if __name__ == "__main__":
    sys.exit(main())
