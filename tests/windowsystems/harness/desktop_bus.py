# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""A D-Bus bus of our own for a desktop's compositor, and calls on it from
the test through GLib's Gio (python3-gi): the desktops answer questions
about their windows and take pictures through their D-Bus interfaces."""

__all__ = ["DesktopBus", "DesktopWindow", "NotOffered", "private_copy", "x11_socket_folder"]

import os
import shutil

from .program import Failure, Program, clean_environment, session_environment, stop_server, wait_for


class NotOffered(Exception):
    """A thing the desktop does not offer where it runs (its text says why):
    a case that needs it cannot be tested there, and says so."""


class DesktopWindow:
    """A window as a desktop tells of it: its id on that desktop, whether it
    is a native Wayland one, the rectangle of its contents (x, y, width,
    height; None where the desktop tells only the size), whether it may be
    resized or maximised, what the desktop pairs it with (a desktop entry's
    id, or a window of no app), and all that the desktop told (`facts`)."""

    def __init__(self, id, wayland, contents, resizable, maximizable, paired_with, facts):
        self.id, self.wayland, self.contents = id, wayland, list(contents)
        self.resizable, self.maximizable, self.paired_with, self.facts = resizable, maximizable, paired_with, facts

    @property
    def size(self):
        return tuple(self.contents[2:])


class DesktopBus:
    """A dbus-daemon of our own, run as the compositor's user, listening on
    a socket in `folder`. Its policy lets that user and whoever runs the
    test connect (the test may be root while the desktop runs as nobody),
    and it starts no services of its own."""

    CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%(socket)s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    %(users)s
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

    def __init__(self, folder, name, user, group):
        self.socket = os.path.join(folder, name)
        self.address = "unix:path=" + self.socket
        users = {str(os.geteuid())} | ({user} if user is not None else set())
        self.config = os.path.join(folder, name + ".conf")
        with open(self.config, "w") as config:
            config.write(self.CONFIG % {"socket": self.socket, "users": "\n    ".join(
                '<allow user="%s"/>' % who for who in sorted(users))})
        os.chmod(self.config, 0o644)
        self.user, self.group, self.folder = user, group, folder
        self.daemon = None
        self.connection = None

    def __enter__(self):
        self.daemon = Program(["dbus-daemon", "--config-file=" + self.config, "--nofork", "--nopidfile",
                               "--nosyslog"], cwd=self.folder, env=clean_environment(), user=self.user,
                              group=self.group)

        from gi.repository import Gio, GLib
        refused = None

        def connected():
            # The socket's file is there from its bind, a moment before the
            # daemon listens on it.
            nonlocal refused
            self.daemon.check_running("while starting")
            if not os.path.exists(self.socket):
                return None
            try:
                return Gio.DBusConnection.new_for_address_sync(
                    self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                    | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            except GLib.Error as error:
                refused = error.message
                return None
        try:
            self.connection = wait_for("a connection to the D-Bus daemon on %s" % self.socket, 10, connected)
        except Exception as error:
            self.__exit__()
            raise Failure("D-Bus: %s (last refusal: %s); %s" % (error, refused, self.daemon.stderr_text()))
        return self

    def __exit__(self, *_):
        if self.connection is not None:
            try:
                self.connection.close_sync(None)
            except Exception:
                pass
            self.connection = None
        stop_server(self.daemon)

    def has_owner(self, name):
        return self.call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                         "NameHasOwner", "(s)", (name,))[0]

    def call(self, destination, path, interface, method, signature=None, arguments=None, seconds=10,
             fds=None):
        """A method call, answered within `seconds`: its reply's values
        (and with `fds`, a list of file descriptors passed along, the call
        is made with them)."""
        from gi.repository import Gio, GLib
        parameters = GLib.Variant(signature, arguments) if signature else None
        try:
            if fds:
                fd_list = Gio.UnixFDList.new_from_array(list(fds))
                reply, _ = self.connection.call_with_unix_fd_list_sync(
                    destination, path, interface, method, parameters, None, Gio.DBusCallFlags.NONE,
                    int(seconds * 1000), fd_list, None)
            else:
                reply = self.connection.call_sync(destination, path, interface, method, parameters, None,
                                                  Gio.DBusCallFlags.NONE, int(seconds * 1000), None)
        except GLib.Error as error:
            raise Failure("D-Bus %s.%s on %s: %s" % (interface, method, destination, error.message))
        return reply.unpack() if reply is not None else ()


def private_copy(program, folder):
    """A copy of `program` in `folder` without the file capabilities of the
    installed one: a process whose bounding set lacks a capability that a
    file carries may not run that file at all (Operation not permitted), as
    in a container; the compositor needs none of it."""
    copy = os.path.join(folder, os.path.basename(program))
    shutil.copy(program, copy)
    os.chmod(copy, 0o755)
    return copy


def x11_socket_folder():
    """Makes sure the folder of X servers' sockets, /tmp/.X11-unix, is there
    for a compositor's Xwayland run by an unprivileged user: writable by
    all and sticky, as a system's start makes it (a fresh root or
    container may have none, and only root can make it)."""
    path = "/tmp/.X11-unix"
    if os.geteuid() != 0:
        return
    if not os.path.isdir(path):
        os.makedirs(path, exist_ok=True)
    if os.stat(path).st_mode & 0o7777 != 0o1777:
        os.chmod(path, 0o1777)


def desktop_environment(desktop, **extra):
    """The environment of a desktop's session (a GnomeShell's or a KWin's)
    for its clients: the session of its user on its own bus, with its
    Wayland socket and its Xwayland display once it has them, plus `extra`."""
    environment = session_environment(desktop.runtime, DBUS_SESSION_BUS_ADDRESS=desktop.bus.address, **extra)
    if hasattr(desktop, "socket"):
        environment["WAYLAND_DISPLAY"] = desktop.socket
    if hasattr(desktop, "display"):
        environment["DISPLAY"] = desktop.display
    return environment
