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
round, so that a slow spell of a shared machine falls on all of them alike.

A run ends at the return of its first present (SDL_RenderPresent,
sf::RenderWindow::display, glXSwapBuffers), where the program writes the
time (first_present.cpp). Its time is from just before the process is
spawned to that return; its peak resident memory is the kernel's account
of the whole process (wait4's ru_maxrss).

With --levers, Tilebloom also runs with each of its start-up defaults
undone by the environment, as a user can, which shows each one's effect.
With --probes, it also runs without a session bus to reach, with the
X input method switched off (XMODIFIERS=@im=none) and with SDL's OpenGL ES 2
renderer in place of its OpenGL one, and the bare GLX program also runs with
the temporary GLX context that SDL makes to list GLX's extensions: what each
of these costs or spares at start-up.

    first_present.py --tilebloom BIN --minimal BIN --sfml BIN --glx BIN --preload SO --project-root DIR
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

ROUNDS = 41
WARMUP_ROUNDS = 5
RUN_SECONDS = 30  # a run that has not ended by then fails the benchmark
# Large enough that every window lies wholly on the screen: SFML places its
# window far from the top-left corner.
SCREEN = "3000x2000x24"

# Each default of Tilebloom's start-up with the value that undoes it (the
# value SDL and Xlib take when nothing is set), and its former defaults as a
# user would set them.
LEVERS = [
    ("SDL_RENDER_OPENGL_SHADERS=0 (the former default)", {"SDL_RENDER_OPENGL_SHADERS": "0"}),
    ("XCOMPOSEFILE=<the locale's>", {"XCOMPOSEFILE": "/usr/share/X11/locale/en_US.UTF-8/Compose"}),
    ("SDL_VIDEO_X11_FORCE_EGL=1 (the former default)", {"SDL_VIDEO_X11_FORCE_EGL": "1"}),
]

# SDL's OpenGL ES 2 renderer instead of its OpenGL one (on X11 still through
# GLX, which makes ES contexts too). SDL turns batching off for a renderer
# chosen by name, so the row asks for it back: the frames then differ from
# Tilebloom's only in the renderer that draws them.
GLES2_RENDERER_LABEL = "SDL_RENDER_DRIVER=opengles2 SDL_RENDER_BATCHING=1"
GLES2_RENDERER = {"SDL_RENDER_DRIVER": "opengles2", "SDL_RENDER_BATCHING": "1"}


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


def run_once(argv, environment, root, log_path, cores):
    """Runs one program to its first present; gives (seconds, peak KiB)."""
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
                pid = os.posix_spawn(argv[0], argv, environment, file_actions=actions)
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
    for name in ("tilebloom", "minimal", "sfml", "glx", "preload"):
        parser.add_argument("--" + name, required=True)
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
    root = os.path.abspath(args.project_root)
    preload = {"LD_PRELOAD": os.path.abspath(args.preload)}
    cores = Cores(args.cores)

    programs = [("Tilebloom", [args.tilebloom], preload),
                ("direct SDL (minimal program)", [args.minimal], preload),
                ("SFML 2.5", [args.sfml], {}),
                ("Xlib+GLX (floor)", [args.glx], {})]
    if args.levers:
        programs += [("Tilebloom, user sets %s" % what, [args.tilebloom], dict(preload, **undo))
                     for what, undo in LEVERS]
    work = tempfile.mkdtemp(prefix="tilebloom-first-present-")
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
            times = {label: [] for label, _, _ in programs}
            peaks = {label: [] for label, _, _ in programs}
            order = list(programs)
            shuffle = random.Random(15)
            for round_number in range(WARMUP_ROUNDS + args.rounds):
                shuffle.shuffle(order)
                for label, argv, extra in order:
                    seconds, peak = run_once(argv, dict(base, **extra), root, log_path, cores)
                    if round_number >= WARMUP_ROUNDS:
                        times[label].append(seconds)
                        peaks[label].append(peak)
    except Failed as failure:
        print("first_present.py: %s" % failure, file=sys.stderr)
        return 1
    finally:
        for server in reversed(servers):
            stop(server)
        shutil.rmtree(work, ignore_errors=True)

    median_time = {label: statistics.median(values) for label, values in times.items()}
    median_peak = {label: statistics.median(values) for label, values in peaks.items()}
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
    return 0


if __name__ == "__main__":
    sys.exit(main())
