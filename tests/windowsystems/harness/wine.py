# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""A fresh Wine prefix on an X server of our own, the Windows package's
program under it, and the licences the package carries."""

import os

from .pictures import expect_picture, expected_frame
from .program import HEIGHT, TITLE, WIDTH, Failure, Program, clean_environment
from .x11 import find_x_window, x_capture, x_close, x_describe_windows, x_mark_normal_state, x_windows_titled


class Wine:
    """A fresh Wine prefix in `work`, whose programs show on `server` (an
    Xvfb)."""

    def __init__(self, work, server):
        self.prefix = os.path.join(work, "prefix")
        self.cache = os.path.join(work, "cache")
        self.server = server

    def environment(self):
        # No mono or gecko set-up prompts, and none of Wine's own chatter.
        # No winemenubuilder either, which would copy shortcuts and file
        # types into the desktop's menus in the home folder, outside the
        # test's directory. Mesa's shader cache goes in the test's directory too.
        return clean_environment(DISPLAY=self.server.name, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                                 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                                 XDG_CACHE_HOME=self.cache)

    def __enter__(self):
        boot = Program(["wineboot", "--init"], cwd=os.path.dirname(self.prefix), env=self.environment())
        try:
            status, _ = boot.wait_exit(180, "the start of wineboot --init")
            if status != 0:
                raise Failure("wineboot --init: status %d: %s" % (status, boot.stderr_text()))
        except Failure:
            boot.stop()
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        stop = Program(["wineserver", "--kill"], cwd=os.path.dirname(self.prefix), env=self.environment())
        try:
            stop.wait_exit(30, "wineserver --kill")
        except Failure:
            stop.stop()

    def system_dlls(self):
        system32 = os.path.join(self.prefix, "drive_c", "windows", "system32")
        return {name.lower() for name in os.listdir(system32) if name.lower().endswith(".dll")}

    def start(self, folder):
        """tilebloom.exe of that folder, started there."""
        return Program(["wine", "tilebloom.exe"], cwd=folder, env=self.environment())

    def launch(self, argv, cwd):
        """A Windows program (argv[0] a Windows or Unix path), started by wine from `cwd`."""
        return Program(["wine"] + list(argv), cwd=cwd, env=self.environment())

    def run(self, argv, what, seconds=60, cwd=None):
        """Runs a command of the prefix (wine ..., winepath ...) to its end
        within `seconds`: returns (status, standard output as text)."""
        command = Program(argv, cwd=cwd or os.path.dirname(self.prefix), env=self.environment())
        try:
            status, _ = command.wait_exit(seconds, what)
            return status, command.output().decode("utf-8", errors="replace")
        finally:
            command.stop()

    def unix_path(self, windows_path):
        """The Unix path of a Windows path of the prefix (winepath -u)."""
        status, output = self.run(["winepath", "-u", windows_path], "winepath -u %s" % windows_path)
        if status != 0 or not output.strip():
            raise Failure("winepath -u %s: status %d" % (windows_path, status))
        return output.strip()

    def registry_values(self, key):
        """The values of a registry key as `wine reg query` shows them:
        name -> (type, data); None when there is no such key."""
        status, output = self.run(["wine", "reg", "query", key], "wine reg query %s" % key)
        if status != 0:
            return None
        values = {}
        for line in output.splitlines():
            fields = line.strip().split("    ", 2)
            if len(fields) >= 2 and fields[1].startswith("REG_"):
                values[fields[0]] = (fields[1], fields[2] if len(fields) == 3 else "")
        return values


def wine_shown_window(connection):
    """The one viewable window titled as Tilebloom's, or None. Wine may
    unmap the X window it first showed and show the program's window in
    another one, so each look starts from the title, not from the window
    found first."""
    windows = x_windows_titled(connection, TITLE)
    return windows[0] if len(windows) == 1 else None


def wine_capture_shown(connection):
    window = wine_shown_window(connection)
    return None if window is None else x_capture(window)


def wine_shows_the_scene(wine, program, image, expected_output, check_output=None, close_seconds=5.0):
    """The program, started under `wine`, maps one window with a 1280x720
    client area that shows the frame of `image` (PNG bytes, None for the
    black background alone) pixel for pixel; closed like any window, it
    exits with status 0 within `close_seconds`, having written
    `expected_output` (None: anything, then given to `check_output`).
    Stops the program in any case; returns a summary."""
    try:
        window = find_x_window(wine.server.connection, program, seconds=60)
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
            raise Failure("client area is %dx%d" % (geometry.width, geometry.height))
        expect_picture("the window's contents", lambda: wine_capture_shown(wine.server.connection),
                       expected_frame(image), describe=lambda: x_describe_windows(wine.server.connection))
        program.check_running("while its window was shown")
        shown = wine_shown_window(wine.server.connection) or window
        # The mark reaches Wine before the close: the server sends it the
        # events of one client's requests in their order.
        x_mark_normal_state(wine.server.connection, shown)
        x_close(wine.server.connection, shown)
        took = program.expect_clean_exit(close_seconds, "WM_DELETE_WINDOW", output=expected_output)
        if check_output is not None:
            check_output(program.output())
        return "pixel-exact frame, status 0 %.1f s after WM_DELETE_WINDOW" % took
    finally:
        program.stop()


# The licence texts in licenses/ of the Windows package, by file name, each
# with words that only the right text holds: Tilebloom's own (the project's
# LICENSE, compared whole), SDL2's, SDL2_image's, those of the code that
# SDL2_image compiles in, and zlib's.
WINDOWS_LICENCES = {
    "Tilebloom.txt": None,
    "SDL2.txt": "Sam Lantinga",
    "SDL2_image.txt": "Sam Lantinga",
    "SDL2_image-stb_image.txt": "Sean Barrett",
    "SDL2_image-qoi.txt": "Dominic Szablewski",
    "SDL2_image-nanosvg.txt": "Mikko Mononen",
    "zlib.txt": "Jean-loup Gailly and Mark Adler",
}


def windows_licences(folder):
    """The package unpacked or installed in `folder` holds each licence
    text of WINDOWS_LICENCES in its licenses/ folder, and no other file there."""
    licences = os.path.join(folder, "licenses")
    if not os.path.isdir(licences):
        raise Failure("no licenses folder in %s" % folder)
    found = sorted(os.listdir(licences))
    if found != sorted(WINDOWS_LICENCES):
        raise Failure("licenses/ holds %s, expected %s" % (found, sorted(WINDOWS_LICENCES)))
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
    with open(os.path.join(root, "LICENSE"), "rb") as file:
        project_licence = file.read()
    for name, words in sorted(WINDOWS_LICENCES.items()):
        with open(os.path.join(licences, name), "rb") as file:
            text = file.read()
        if words is None and text != project_licence:
            raise Failure("licenses/%s is not the project's LICENSE" % name)
        if words is not None and words.encode() not in text:
            raise Failure("licenses/%s does not hold %r" % (name, words))
    return ", ".join(found)
