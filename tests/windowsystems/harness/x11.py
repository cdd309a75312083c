# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""An X server of our own (Xvfb), and the X window's look-up, capture and
close, as a window manager would do them. Runs on python3-xlib."""

import os
import select
import time

from PIL import Image

from .program import HEIGHT, TITLE, WIDTH, Failure, Program, stop_server, wait_for


class Xvfb:
    """A virtual X server of our own: it picks a free display itself and
    names it on a pipe (-displayfd) once it accepts connections, and listens
    on no network port."""

    def __init__(self, screen="1600x900x24"):
        self.screen = screen
        self.server = None
        self.connection = None

    def __enter__(self):
        from Xlib import display
        read_end, write_end = os.pipe()
        try:
            self.server = Program(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                                   "-nolisten", "tcp", "-noreset"],
                                  cwd=None, env=dict(os.environ), pass_fds=(write_end,))
        except Failure as failure:
            raise Failure("%s (install Debian's xvfb)" % failure)
        finally:
            os.close(write_end)
        # The server writes the number and then a line break, in two writes,
        # and dies if the second one finds the pipe closed: read the whole
        # line before closing our end.
        try:
            line = b""
            deadline = time.monotonic() + 20
            while not line.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    self.__exit__()
                    raise Failure("the X server named no display within 20 s: %s" % self.server.stderr_text())
                line += chunk
        finally:
            os.close(read_end)
        self.name = ":" + line.decode().strip()
        try:
            self.connection = display.Display(self.name)
        except Exception as error:
            self.__exit__()
            raise Failure("cannot connect to the X server %s: %s; %s"
                          % (self.name, error, self.server.stderr_text()))
        return self

    def __exit__(self, *_):
        if self.connection is not None:
            self.connection.close()
            self.connection = None
        stop_server(self.server)


def x_top_level_titled(connection, title):
    """The top-level windows of the screen with that title, each with its
    map state: (window, map state)."""
    found = []
    for window in connection.screen().root.query_tree().children:
        try:
            if window.get_wm_name() == title:
                found.append((window, window.get_attributes().map_state))
        except Exception:  # a window that went away while we looked
            pass
    return found


def x_windows_titled(connection, title):
    """The viewable top-level windows of the screen with that title."""
    from Xlib import X
    return [window for window, state in x_top_level_titled(connection, title) if state == X.IsViewable]


def x_describe_windows(connection, title=TITLE):
    """Each top-level window with that title: its id, whether it is mapped
    and viewable, and where it lies on the screen."""
    from Xlib import X
    states = {X.IsUnmapped: "unmapped", X.IsUnviewable: "unviewable", X.IsViewable: "viewable"}
    seen = []
    for window, state in x_top_level_titled(connection, title):
        try:
            geometry = window.get_geometry()
        except Exception:  # a window that went away while we looked
            continue
        seen.append("%#x %s %dx%d%+d%+d" % (window.id, states.get(state, "?"),
                                            geometry.width, geometry.height, geometry.x, geometry.y))
    screen = connection.screen()
    return "windows titled %s on the %dx%d screen: %s" % (title, screen.width_in_pixels, screen.height_in_pixels,
                                                          ", ".join(seen) or "none")


def find_x_window(connection, program, seconds=20, title=TITLE, report=None):
    """The one window the program maps, once it has been there for a moment
    (so that a second one would show too). While SDL sets up its OpenGL
    renderer it may replace its window, so given the renderer `report` the
    look also waits for the first presented frame."""
    def mapped():
        program.check_running("before its window was mapped")
        return x_windows_titled(connection, title)
    wait_for("a mapped window titled %s" % title, seconds, mapped)
    if report is not None:
        report.wait_presented(program, seconds)
    time.sleep(0.2)
    windows = x_windows_titled(connection, title)
    if len(windows) != 1:
        raise Failure("expected one window titled %s, found %d" % (title, len(windows)))
    return windows[0]


def x_capture(window, x=0, y=0, width=WIDTH, height=HEIGHT):
    """The window's pixels, read back from the X server, or None while the
    window cannot be read: the server refuses to read a window that is not
    viewable (BadMatch), as a Wine window is for a moment while Wine maps
    or reconfigures it."""
    from Xlib import X, error
    try:
        raw = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    except error.BadMatch:
        return None
    return Image.frombytes("RGB", (width, height), raw.data, "raw", "BGRX")


def x_mark_normal_state(connection, window):
    """Marks the window as shown, as a window manager does: WM_STATE set to
    NormalState on the top-level window it manages. Xvfb has no window
    manager, and Wine, when it hides a window that was never so marked,
    waits two seconds for the mark before it withdraws the window."""
    normal_state = 1
    wm_state = connection.intern_atom("WM_STATE")
    window.change_property(wm_state, wm_state, 32, [normal_state, 0])
    connection.flush()


def x_close(connection, window):
    """Asks the window to close, as a window manager does: a WM_DELETE_WINDOW client message."""
    from Xlib import X, protocol
    protocols = connection.intern_atom("WM_PROTOCOLS")
    delete_window = connection.intern_atom("WM_DELETE_WINDOW")
    if delete_window not in (window.get_wm_protocols() or []):
        raise Failure("the window does not take WM_DELETE_WINDOW")
    message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete_window, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    connection.flush()


def x_window_icon(connection, window):
    """The window's own icon (_NET_WM_ICON) as an RGBA picture, or None
    when it carries none. The property holds one or more icons, each its
    width, its height and then its pixels as ARGB values; the first is
    taken, and the property must hold exactly the icons it claims."""
    icon = window.get_full_property(connection.intern_atom("_NET_WM_ICON"), 0)
    if icon is None:
        return None
    values = list(icon.value)
    if len(values) < 2 or values[0] <= 0 or values[1] <= 0 or len(values) < 2 + values[0] * values[1]:
        raise Failure("the window's _NET_WM_ICON is malformed: %d values, claiming %s"
                      % (len(values), values[:2]))
    width, height = values[:2]
    pixels = bytearray()
    for argb in values[2:2 + width * height]:
        pixels += bytes(((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, (argb >> 24) & 0xFF))
    return Image.frombytes("RGBA", (width, height), bytes(pixels))
