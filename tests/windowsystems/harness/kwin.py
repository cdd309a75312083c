# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""KDE Plasma's compositor: a KWin of our own on its virtual backend with
Xwayland, asked about its windows through KWin scripts loaded over D-Bus,
and its pictures taken through its ScreenShot2 interface."""

__all__ = ["KWin"]

import json
import os
import re
import shutil
import subprocess

from PIL import Image

from .desktop_bus import DesktopBus, DesktopWindow, NotOffered, desktop_environment, private_copy, x11_socket_folder
from .program import TITLE, Failure, Program, as_user, clean_environment, stop_server, wait_for

PROBE_PATH = "/org/tilebloom/Probe"
PROBE_INTERFACE = "org.tilebloom.Probe"
PROBE_XML = """<node><interface name="%s"><method name="Report"><arg type="s" direction="in"/></method>
</interface></node>""" % PROBE_INTERFACE

# What a script tells of each window titled so: its id, its geometry (the
# rectangle of its contents too, where KWin tells it: KWin 6), whether it
# may be resized or maximised, and how it is maximised.
DESCRIBE = """
function describe(window) {
    var g = window.frameGeometry, b = window.bufferGeometry, c = window.clientGeometry;
    return {id: window.internalId.toString(), caption: window.caption,
            frame: [g.x, g.y, g.width, g.height], buffer: [b.x, b.y, b.width, b.height],
            client: c ? [c.x, c.y, c.width, c.height] : null,
            resizeable: window.resizeable, maximizable: window.maximizable,
            maximizeMode: window.maximizeMode, wayland: wayland(window),
            desktopFileName: window.desktopFileName};
}
// KWin 5 tells an X11 window's id (windowId, 0 on a Wayland one); KWin 6
// tells none, and its X11 windows are of the class X11Window.
function wayland(window) {
    if (window.windowId !== undefined)
        return !window.windowId;
    return String(window).indexOf("::X11Window(") < 0;
}
// KWin 5 lists its windows with clientList, KWin 6 with windowList.
function windows() {
    return workspace.windowList ? workspace.windowList() : workspace.clientList();
}
function titled(title) {
    return windows().filter(function (window) { return window.caption == title; });
}
function withId(id) {
    return windows().filter(function (window) { return window.internalId.toString() == id; });
}
"""


class KWin:
    """A KWin of our own, as the unprivileged user: its virtual output of
    1920x1080, a virtual seat (with a keyboard), Xwayland, a D-Bus bus of
    its own, Breeze's title bars, ScreenShot2 open to the test, and the
    desktop entries of `data_dirs` (folders like /usr/share) besides the
    system's."""

    COMMAND = "kwin_wayland"

    def __init__(self, work, user, group, data_dirs=()):
        self.user, self.group = user, group
        self.data_dirs = ":".join(list(data_dirs) + ["/usr/local/share", "/usr/share"])
        self.runtime = os.path.join(work, "kwin-runtime")
        os.mkdir(self.runtime, 0o700)
        if user is not None:
            os.chown(self.runtime, *_ids(user, group))
        installed = shutil.which(self.COMMAND)
        if installed is None:
            raise Failure("%s is not installed (Debian's kwin-wayland)" % self.COMMAND)
        self.binary = private_copy(installed, work)
        self.version = self._version()
        self.bus = DesktopBus(self.runtime, "bus", user, group)
        self.compositor = None
        self.reports = []
        self.registration = None
        self.scripts = 0
        self.no_pictures = None

    def _version(self):
        """KWin's major version (5 in Debian 12)."""
        try:
            done = subprocess.run([self.binary, "--version"], cwd=self.runtime, stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=10, env=clean_environment(),
                                  **as_user(self.user, self.group))
        except (OSError, subprocess.TimeoutExpired) as error:
            raise Failure("%s --version: %s" % (self.COMMAND, error))
        found = re.search(rb"kwin\S* (\d+)\.", done.stdout + done.stderr)
        if not found:
            raise Failure("%s --version said %r" % (self.COMMAND, done.stdout + done.stderr))
        return int(found.group(1))

    def environment(self, **extra):
        return desktop_environment(self, **extra)

    def __enter__(self):
        try:
            x11_socket_folder()
            self.bus.__enter__()
            self.compositor = Program(
                [self.binary, "--virtual", "--xwayland", "--width", "1920", "--height", "1080",
                 "--socket", "wayland-tilebloom", "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"],
                cwd=self.runtime, user=self.user, group=self.group,
                env=self.environment(KWIN_SCREENSHOT_NO_PERMISSION_CHECKS="1", QT_QPA_PLATFORM="offscreen",
                                     XDG_DATA_DIRS=self.data_dirs))
            self.socket = "wayland-tilebloom"
            wait_for("KWin's scripting on D-Bus", 30, self._ready)
            self.display = wait_for("KWin's Xwayland", 30, self._xwayland)
            self._serve_probe()
            self.no_pictures = self._why_no_pictures()
        except Failure:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        if self.registration is not None and self.bus.connection is not None:
            self.bus.connection.unregister_object(self.registration)
            self.registration = None
        stop_server(self.compositor)
        self.bus.__exit__()

    def _ready(self):
        self.compositor.check_running("while starting")
        return (os.path.exists(os.path.join(self.runtime, "wayland-tilebloom"))
                and self.bus.has_owner("org.kde.KWin"))

    def _xwayland(self):
        """The display of KWin's Xwayland, once it listens: the X socket
        that KWin or a child of it holds (KWin 6 starts Xwayland itself
        only when the first X client connects)."""
        self.compositor.check_running("while starting Xwayland")
        inodes = set()
        for pid in [self.compositor.pid] + _children(self.compositor.pid):
            try:
                for descriptor in os.listdir("/proc/%d/fd" % pid):
                    target = os.readlink("/proc/%d/fd/%s" % (pid, descriptor))
                    if target.startswith("socket:["):
                        inodes.add(target[len("socket:["):-1])
            except OSError:
                continue
        with open("/proc/net/unix") as table:
            for line in table.readlines()[1:]:
                fields = line.split()
                found = re.search(r"/tmp/\.X11-unix/X(\d+)$", fields[-1]) if len(fields) >= 8 else None
                if found and fields[6] in inodes:
                    return ":" + found.group(1)
        return None

    def _why_no_pictures(self):
        """None where ScreenShot2 is there; else why not. KWin takes its
        pictures only when it composites with OpenGL, which its virtual
        backend does on a DRM render device (with Mesa's drivers; KWin 5
        also on Mesa's surfaceless platform, without one); with its QPainter
        compositor it offers no ScreenShot2. Anything else is a fault."""
        compositing = self.bus.call("org.kde.KWin", "/Compositor", "org.freedesktop.DBus.Properties", "Get",
                                    "(ss)", ("org.kde.kwin.Compositing", "compositingType"))[0]
        devices = sorted(os.listdir("/dev/dri")) if os.path.isdir("/dev/dri") else []
        if compositing == "qpainter" and self.version >= 6 and not any(name.startswith("renderD") for name in devices):
            return ("KWin %d composites with QPainter here (its virtual backend has OpenGL only on a DRM render "
                    "device; this machine's /dev/dri holds %s), and takes pictures only with OpenGL: "
                    "it offers no ScreenShot2" % (self.version, ", ".join(devices) or "nothing"))
        # KWin loads the effect that serves ScreenShot2 after it has begun
        # to composite, later on a busy machine.
        missing = None

        def offered():
            nonlocal missing
            self.compositor.check_running("while loading its effects")
            try:
                self.bus.call("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.freedesktop.DBus.Introspectable",
                              "Introspect")
                return True
            except Failure as failure:
                missing = failure
                return False
        try:
            wait_for("KWin's ScreenShot2", 30, offered, interval=0.2)
        except Failure:
            raise Failure("KWin %d composites with %s, /dev/dri holds %s, and it offers no ScreenShot2: %s"
                          % (self.version, compositing, ", ".join(devices) or "nothing", missing))
        return None

    def _serve_probe(self):
        """An object on our connection that KWin scripts report to."""
        from gi.repository import Gio
        info = Gio.DBusNodeInfo.new_for_xml(PROBE_XML).interfaces[0]

        def called(connection, sender, path, interface, method, parameters, invocation):
            self.reports.append(parameters.unpack()[0])
            invocation.return_value(None)
        self.registration = self.bus.connection.register_object(PROBE_PATH, info, called, None, None)

    def script(self, body, seconds=10):
        """Runs a KWin script whose `report(value)` sends a value back; returns that value."""
        from gi.repository import GLib
        self.scripts += 1
        name = "tilebloom-probe-%d" % self.scripts
        path = os.path.join(self.runtime, name + ".js")
        with open(path, "w") as file:
            file.write(DESCRIBE + "function report(value) { callDBus(%s, %s, %s, 'Report', JSON.stringify(value)); }\n"
                       % tuple(json.dumps(word) for word in (self.bus.connection.get_unique_name(), PROBE_PATH,
                                                             PROBE_INTERFACE)) + body)
        os.chmod(path, 0o644)
        del self.reports[:]
        number = self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript", "(ss)",
                               (path, name))[0]
        if number < 0:
            raise Failure("KWin did not load the script %s" % name)
        try:
            # KWin 5 names a loaded script's object by its number alone; KWin 6 under /Scripting.
            for object_path in ("/%d" % number, "/Scripting/Script%d" % number):
                try:
                    self.bus.call("org.kde.KWin", object_path, "org.kde.kwin.Script", "run")
                    break
                except Failure:
                    if object_path.startswith("/Scripting"):
                        raise

            def reported():
                self.compositor.check_running("while running a script")
                while GLib.MainContext.default().iteration(False):
                    pass
                return self.reports[:1]
            return json.loads(wait_for("the report of KWin script %s" % name, seconds, reported)[0])
        finally:
            self.bus.call("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript", "(s)", (name,))
            os.remove(path)

    def windows(self, title=TITLE):
        """What KWin tells of each window with that title (see DESCRIBE),
        with its resource class and desktop file name as KWin's window
        information gives them."""
        found = self.script("report(titled(%s).map(describe));" % json.dumps(title))
        for window in found:
            info = self.bus.call("org.kde.KWin", "/KWin", "org.kde.KWin", "getWindowInfo", "(s)", (window["id"],))[0]
            window["info"] = info
        return found

    def views(self, title=TITLE):
        """Each window with that title as the tests compare desktops (see
        DesktopWindow). KWin tells a window's frame, with its title bar;
        the size of its contents is that of its picture without the title
        bar. It pairs a window with the desktop entry its desktop file name
        names (a Wayland window's app id) or, where none is named (an X11
        window), with the entry named after its resource class."""
        views = []
        for window in self.windows(title):
            if window["client"] is not None:
                size = window["client"][2:]
            else:
                size = self.capture(window["id"]).size
            info = window["info"]
            views.append(DesktopWindow(id=window["id"], wayland=window["wayland"],
                                       contents=[None, None, *size], resizable=window["resizeable"],
                                       maximizable=window["maximizable"],
                                       paired_with=info.get("desktopFile") or info.get("resourceClass"),
                                       facts=window))
        return views

    def capture_contents(self, view):
        return self.capture(view.id)

    def maximise(self, window_id):
        """Asks KWin to maximise the window, as its title bar's button would."""
        return self.script("var w = withId(%s); w.forEach(function (w) { w.setMaximize(true, true); });"
                           " report(w.length);" % json.dumps(window_id))

    def close(self, window_id):
        """Closes the window, as its title bar's close button would."""
        return self.script("var w = withId(%s); w.forEach(function (w) { w.closeWindow(); }); report(w.length);"
                           % json.dumps(window_id))

    def capture(self, window_id):
        """KWin's picture of the window's contents, without its title bar
        or the cursor (ScreenShot2's CaptureWindow)."""
        if self.no_pictures is not None:
            raise NotOffered(self.no_pictures)
        read_end, write_end = os.pipe()
        try:
            reply = self.bus.call("org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2",
                                  "CaptureWindow", "(sa{sv}h)",
                                  (window_id, {"include-decoration": _bool(False), "include-cursor": _bool(False),
                                               "native-resolution": _bool(True)}, 0), fds=[os.dup(write_end)])[0]
            os.close(write_end)
            write_end = None
            data = _read_all(read_end, 10)
        finally:
            if write_end is not None:
                os.close(write_end)
            os.close(read_end)
        return _image(reply, data)


def _bool(value):
    from gi.repository import GLib
    return GLib.Variant("b", value)


def _image(reply, data):
    """The picture of ScreenShot2's reply: a QImage's pixels, of its format."""
    width, height, stride = reply["width"], reply["height"], reply["stride"]
    # QImage::Format_RGB32 (4), ARGB32 (5) and ARGB32_Premultiplied (6) are
    # 0xAARRGGBB words, BGRA in memory on a little-endian machine.
    if reply.get("format") not in (4, 5, 6):
        raise Failure("ScreenShot2 gave a picture of QImage format %r" % reply.get("format"))
    if len(data) < stride * height:
        raise Failure("ScreenShot2 sent %d bytes for a %dx%d picture" % (len(data), width, height))
    return Image.frombytes("RGB", (width, height), bytes(data), "raw", "BGRX", stride)


def _read_all(descriptor, seconds):
    import select
    import time
    data = bytearray()
    deadline = time.monotonic() + seconds
    while True:
        ready, _, _ = select.select([descriptor], [], [], max(deadline - time.monotonic(), 0))
        if not ready:
            raise Failure("the picture was not sent within %g s" % seconds)
        chunk = os.read(descriptor, 1 << 20)
        if not chunk:
            return data
        data += chunk


def _children(pid):
    found = []
    try:
        with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
            found = [int(word) for word in children.read().split()]
    except OSError:
        pass
    return found


def _ids(user, group):
    import grp
    import pwd
    return pwd.getpwnam(user).pw_uid, grp.getgrnam(group).gr_gid
