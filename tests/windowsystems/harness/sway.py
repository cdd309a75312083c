# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Wayland: a headless sway of our own, asked through its IPC, and its
pictures taken by grim."""

import os
import shutil
import subprocess

from PIL import Image

from .program import HEIGHT, TITLE, WIDTH, Failure, Program, as_user, session_environment, stop_server, wait_for


class Sway:
    """A headless sway of our own with no X server: pixman rendering, a
    private runtime directory and a config that floats the program's window
    (unless float_by_title is false) on an output big enough for it, with
    no bar. Its seat has one keyboard,
    as a desktop's has: a virtual keyboard (zwp_virtual_keyboard_v1) made by
    Debian's wtype, which stays connected, pressing no key, until the
    compositor stops. No libinput device is opened."""

    # How long wtype stays connected without pressing anything, in
    # milliseconds: longer than any test; it is stopped with the compositor.
    KEYBOARD_MILLISECONDS = 24 * 3600 * 1000

    CONFIG = """output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland disable
default_border none
default_floating_border none
"""
    # Floats every window titled Tilebloom, whatever size limits it sends
    # (direct SDL's window sends none on SDL 2.26). Without it sway floats
    # only a window whose minimum and maximum sizes are equal, and tiles
    # the others.
    FLOAT_BY_TITLE = 'for_window [title="^Tilebloom$"] floating enable\n'

    def __init__(self, work, user, group, float_by_title=True):
        self.user, self.group = user, group
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        if user is not None:
            shutil.chown(self.runtime, user, group)
        self.config = os.path.join(work, "sway.config")
        with open(self.config, "w") as config:
            config.write(self.CONFIG + (self.FLOAT_BY_TITLE if float_by_title else ""))
        os.chmod(self.config, 0o644)
        self.ipc = os.path.join(self.runtime, "sway-ipc.sock")
        self.compositor = self.keyboard = None

    def environment(self, **extra):
        environment = session_environment(self.runtime, SWAYSOCK=self.ipc, **extra)
        if hasattr(self, "socket"):
            environment["WAYLAND_DISPLAY"] = self.socket
        return environment

    def __enter__(self):
        self.compositor = Program(
            ["sway", "--config", self.config], cwd=self.runtime, user=self.user, group=self.group,
            env=self.environment(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1"))

        def listening():
            self.compositor.check_running("while starting")
            sockets = [name for name in os.listdir(self.runtime)
                       if name.startswith("wayland-") and not name.endswith(".lock")]
            return sockets if sockets and os.path.exists(self.ipc) else None
        try:
            self.socket = wait_for("sway's Wayland and IPC sockets", 20, listening)[0]
            wait_for("sway's output", 10, lambda: any(
                output.get("active") and output["rect"]["width"] >= WIDTH and output["rect"]["height"] >= HEIGHT
                for output in self.message("-t", "get_outputs")))
            try:
                self.keyboard = Program(["wtype", "-s", str(self.KEYBOARD_MILLISECONDS)], cwd=self.runtime,
                                        env=self.environment(), user=self.user, group=self.group)
            except Failure as failure:
                raise Failure("%s (install Debian's wtype)" % failure)

            def keyboard_on_seat():
                self.keyboard.check_running("while joining the seat")
                return self.seat_has_keyboard()
            wait_for("a keyboard on sway's seat", 10, keyboard_on_seat)
        except Failure:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        stop_server(self.keyboard)
        stop_server(self.compositor)

    # wl_seat's capability bit for a keyboard.
    KEYBOARD_CAPABILITY = 2

    def seat_has_keyboard(self):
        """Whether every seat of the compositor offers its clients a keyboard."""
        seats = self.message("-t", "get_seats")
        return bool(seats) and all(seat.get("capabilities", 0) & self.KEYBOARD_CAPABILITY for seat in seats)

    def keyboard_focus(self):
        """The id of the node that the seat's keyboard focus is on, or None."""
        seats = self.message("-t", "get_seats")
        return seats[0].get("focus") if seats else None

    def run(self, argv, what):
        """Runs a client of the compositor (swaymsg, grim) to its end; returns its output."""
        try:
            done = subprocess.run(argv, cwd=self.runtime, env=self.environment(), stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=10, **as_user(self.user, self.group))
        except subprocess.TimeoutExpired:
            raise Failure("%s: still running after 10 s" % what)
        if done.returncode != 0:
            raise Failure("%s: status %d: %s" % (what, done.returncode, done.stderr.decode(errors="replace")))
        return done.stdout

    def message(self, *arguments):
        import json
        return json.loads(self.run(["swaymsg", "--raw", *arguments], "swaymsg %s" % " ".join(arguments)))

    def views(self, title=TITLE):
        """The views of the layout tree with that title, whatever their app id."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("name") == title:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.message("-t", "get_tree"))
        return found

    def capture(self, x, y, width, height, path):
        """The compositor's picture of that rectangle of the layout, taken by grim."""
        self.run(["grim", "-g", "%d,%d %dx%d" % (x, y, width, height), path], "grim")
        with Image.open(path) as image:
            return image.convert("RGB")
