# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""GNOME's compositor: a GNOME Shell of our own, headless with a virtual
monitor and Xwayland, asked about its windows through its Eval interface
and its pictures taken through its Screenshot interface.

Both answer only in the Shell's unsafe mode, which it has no option for: a
session mode of our own enables an extension of our own that turns it on.
A keyboard comes from mutter's RemoteDesktop interface (a headless seat has
none otherwise)."""

__all__ = ["GnomeShell"]

import json
import os
import re
import shutil
import subprocess

from PIL import Image

from .desktop_bus import DesktopBus, DesktopWindow, desktop_environment, x11_socket_folder
from .program import TITLE, Failure, Program, stop_server, wait_for

MODE = "tilebloom-test"
EXTENSION = "unsafe-mode@tilebloom.test"
SHELL = "org.gnome.Shell"

# What the Shell tells of each window titled so: its geometry, whether it
# may be resized or maximised, how it is maximised, its classes and the
# app the window tracker pairs it with.
DESCRIBE = """
(function (title) {
    const Shell = imports.gi.Shell;
    const tracker = Shell.WindowTracker.get_default();
    const rect = r => [r.x, r.y, r.width, r.height];
    return JSON.stringify(global.get_window_actors().map(a => a.meta_window)
        .filter(w => w.get_title() === title).map(w => {
            const app = tracker.get_window_app(w);
            const frame = w.get_frame_rect();
            return {id: w.get_id(), title: w.get_title(), frame: rect(frame), buffer: rect(w.get_buffer_rect()),
                    client: rect(w.frame_rect_to_client_rect(frame)), wayland: w.get_client_type() === 0,
                    resizeable: w.allows_resize(), maximizable: w.can_maximize(),
                    maximized: w.get_maximized(), wmClass: w.get_wm_class(),
                    gtkApplicationId: w.get_gtk_application_id(), app: app ? app.get_id() : null};
        }));
})(%s)
"""


ENABLE = """
        global.context.unsafe_mode = true;
        Main.messageTray.bannerBlocked = true;
        Main.layoutManager.connect('startup-complete', () => Main.overview.hide());
        Main.overview.hide();"""
DISABLE = """
        global.context.unsafe_mode = false;
        Main.messageTray.bannerBlocked = false;"""
EXTENSION_SCRIPT = """const Main = imports.ui.main;
function init() {
    return {
        enable() {%s
        },
        disable() {%s
        },
    };
}
""" % (ENABLE, DISABLE)
EXTENSION_MODULE = """import * as Main from 'resource:///org/gnome/shell/ui/main.js';
export default class UnsafeMode {
    enable() {%s
    }
    disable() {%s
    }
}
""" % (ENABLE, DISABLE)


def shell_version():
    """The major version of the installed GNOME Shell (43 in Debian 12)."""
    try:
        done = subprocess.run(["gnome-shell", "--version"], stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=10)
    except (OSError, subprocess.TimeoutExpired) as error:
        raise Failure("gnome-shell --version: %s" % error)
    found = re.search(rb"GNOME Shell (\d+)", done.stdout)
    if not found:
        raise Failure("gnome-shell --version said %r" % done.stdout)
    return int(found.group(1))


class GnomeShell:
    """A GNOME Shell of our own, as the unprivileged user: headless, with a
    1920x1080 virtual monitor and Xwayland, two D-Bus buses of its own (the
    second standing in for the system bus, which the Shell needs), settings
    kept in memory, in unsafe mode, a virtual keyboard on its seat, and the
    desktop entries of `data_dirs` (folders like /usr/share) besides the
    system's."""

    COMMAND = "gnome-shell"

    def __init__(self, work, user, group, data_dirs=()):
        self.user, self.group = user, group
        self.runtime = os.path.join(work, "gnome-runtime")
        os.mkdir(self.runtime, 0o700)
        if user is not None:
            shutil.chown(self.runtime, user, group)
        self.version = shell_version()
        self.data = os.path.join(work, "gnome-data")
        self.data_dirs = ":".join([self.data] + list(data_dirs) + ["/usr/local/share", "/usr/share"])
        self._write_mode_and_extension()
        self.bus = DesktopBus(self.runtime, "bus", user, group)
        self.system_bus = DesktopBus(self.runtime, "system-bus", user, group)
        self.compositor = None
        self.remote_desktop = None

    def _write_mode_and_extension(self):
        modes = os.path.join(self.data, "gnome-shell", "modes")
        extension = os.path.join(self.data, "gnome-shell", "extensions", EXTENSION)
        os.makedirs(modes)
        os.makedirs(extension)
        files = {
            os.path.join(modes, MODE + ".json"): json.dumps({"parentMode": "user", "enabledExtensions": [EXTENSION]}),
            os.path.join(extension, "metadata.json"): json.dumps({
                "uuid": EXTENSION, "name": "Unsafe mode for Tilebloom's tests",
                "description": "Lets the tests call Eval and Screenshot.", "shell-version": [str(self.version)]}),
            # Unsafe mode on, no notification banners over the windows, and
            # the overview that the Shell opens at start-up closed: as a
            # module of GNOME Shell 45 and later, as a script before.
            os.path.join(extension, "extension.js"): (EXTENSION_MODULE if self.version >= 45 else EXTENSION_SCRIPT),
        }
        for path, text in files.items():
            with open(path, "w") as file:
                file.write(text)
        for directory, folders, names in os.walk(self.data):
            os.chmod(directory, 0o755)
            for name in names:
                os.chmod(os.path.join(directory, name), 0o644)

    def environment(self, **extra):
        environment = desktop_environment(self, **extra)
        if hasattr(self, "display"):
            environment["XAUTHORITY"] = self.xauthority
        return environment

    def __enter__(self):
        try:
            x11_socket_folder()
            self.bus.__enter__()
            self.system_bus.__enter__()
            self.compositor = Program(
                [self.COMMAND, "--headless", "--wayland", "--virtual-monitor", "1920x1080",
                 "--wayland-display", "wayland-tilebloom", "--mode", MODE],
                cwd=self.runtime, user=self.user, group=self.group,
                env=self.environment(DBUS_SYSTEM_BUS_ADDRESS=self.system_bus.address, GSETTINGS_BACKEND="memory",
                                     XDG_DATA_DIRS=self.data_dirs,
                                     XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME",
                                     NO_AT_BRIDGE="1", GTK_A11Y="none"))
            self.socket = "wayland-tilebloom"
            wait_for("GNOME Shell's Eval in unsafe mode", 60, self._ready, interval=0.2)
            self.display = wait_for("the Shell's Xwayland", 30, lambda: self.eval(
                "imports.gi.GLib.getenv('DISPLAY') || ''"), interval=0.2)
            # Mutter's Xwayland takes only clients with its cookie.
            self.xauthority = self.eval("imports.gi.GLib.getenv('XAUTHORITY') || ''")
            self._add_keyboard()
        except Failure:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        if self.remote_desktop is not None:
            try:
                self.bus.call("org.gnome.Mutter.RemoteDesktop", self.remote_desktop,
                              "org.gnome.Mutter.RemoteDesktop.Session", "Stop")
            except Failure:
                pass
            self.remote_desktop = None
        stop_server(self.compositor)
        self.system_bus.__exit__()
        self.bus.__exit__()

    def _ready(self):
        self.compositor.check_running("while starting")
        if not self.bus.has_owner(SHELL):
            return False
        try:
            return self.eval("global.context.unsafe_mode && !Main.layoutManager._startingUp") is True
        except Failure:
            return False

    def _add_keyboard(self):
        """A virtual keyboard on the seat, kept until the Shell stops. Mutter
        makes the device at the session's first key: a press and release of
        the left Shift key (evdev code 42), which types nothing."""
        self.remote_desktop = self.bus.call("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                            "org.gnome.Mutter.RemoteDesktop", "CreateSession")[0]
        session = (self.remote_desktop, "org.gnome.Mutter.RemoteDesktop.Session")
        self.bus.call("org.gnome.Mutter.RemoteDesktop", *session, "Start")
        for pressed in (True, False):
            self.bus.call("org.gnome.Mutter.RemoteDesktop", *session, "NotifyKeyboardKeycode", "(ub)", (42, pressed))
        wait_for("a keyboard on the Shell's seat", 10, lambda: self.eval(
            "imports.gi.Clutter.get_default_backend().get_default_seat().list_devices()"
            ".some(d => d.get_device_type() === imports.gi.Clutter.InputDeviceType.KEYBOARD_DEVICE)"))

    def eval(self, script):
        """The value of a JavaScript expression evaluated in the Shell (JSON-decoded)."""
        success, result = self.bus.call(SHELL, "/org/gnome/Shell", "org.gnome.Shell", "Eval", "(s)", (script,))
        if not success:
            raise Failure("the Shell's Eval of %s failed: %s" % (script[:80], result))
        return json.loads(result) if result else None

    def windows(self, title=TITLE):
        """What the Shell tells of each window with that title (see DESCRIBE)."""
        return json.loads(self.eval(DESCRIBE % json.dumps(title)))

    def views(self, title=TITLE):
        """Each window with that title as the tests compare desktops: its
        id, whether it is a native Wayland one, the rectangle of its
        contents on the screen, whether it may be resized or maximised, and
        the app the window tracker pairs it with."""
        return [DesktopWindow(id=window["id"], wayland=window["wayland"],
                              contents=window["buffer"] if window["wayland"] else window["client"],
                              resizable=window["resizeable"], maximizable=window["maximizable"],
                              paired_with=window["app"], facts=window)
                for window in self.windows(title)]

    def capture_contents(self, view):
        return self.capture(*view.contents)

    def _act(self, window_id, action):
        return self.eval("global.get_window_actors().map(a => a.meta_window).filter(w => w.get_id() === %d)"
                         ".map(w => { %s; return true; }).length" % (window_id, action))

    def maximise(self, window_id):
        """Asks the Shell to maximise the window as a user does: the window
        activated, then GNOME's shortcut Super+Up typed on the seat's
        keyboard (the Shell heeds it only for a window it may maximise)."""
        self._act(window_id, "w.activate(global.get_current_time())")
        wait_for("the window's focus", 5, lambda: self.eval(
            "global.display.focus_window ? global.display.focus_window.get_id() : 0") == window_id)
        session = (self.remote_desktop, "org.gnome.Mutter.RemoteDesktop.Session")
        super_l, up = 0xffeb, 0xff52
        for keysym, pressed in ((super_l, True), (up, True), (up, False), (super_l, False)):
            self.bus.call("org.gnome.Mutter.RemoteDesktop", *session, "NotifyKeyboardKeysym", "(ub)",
                          (keysym, pressed))

    def close(self, window_id):
        """Closes the window, as its title bar's close button would."""
        return self._act(window_id, "w.delete(global.get_current_time())")

    def capture(self, x, y, width, height):
        """The Shell's picture of that rectangle of the screen."""
        path = os.path.join(self.runtime, "capture.png")
        if os.path.exists(path):
            os.remove(path)
        success, written = self.bus.call(SHELL, "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                                         "ScreenshotArea", "(iiiibs)", (x, y, width, height, False, path))
        if not success:
            raise Failure("the Shell took no picture of %dx%d%+d%+d" % (width, height, x, y))
        with Image.open(written) as image:
            shot = image.convert("RGB")
        os.remove(written)
        return shot
