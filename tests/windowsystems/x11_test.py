# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Tilebloom in a real X server.

Starts Xvfb (with Mesa's GL drivers, so SDL picks its accelerated OpenGL
renderer), starts the program as a user does, from the project root with
no SDL variables, and checks the window it opens: one top-level window
titled "Tilebloom", 1280x720, not resizable and as deep as the screen (no
alpha channel for a compositor to blend), whose WM_CLASS class is the
desktop entry's id (so that a dock pairs the two), whose own icon
(_NET_WM_ICON) is the tile image as loaded, whose contents are the row
of ten enlarged tiles on the cleared background, drawn by SDL's
accelerated OpenGL renderer (as SDL itself reports it at the first frame),
with Tilebloom's start-up defaults in force (no Compose file to read) and
SDL's own choices (its OpenGL renderer with its shaders, a GLX context).
The same frame must come when the user's environment names other values
for each of them (a Compose file, no shaders, an EGL context), and those
must be in force; so must the user's own SDL_VIDEO_X11_WMCLASS.
Then it closes the window the way a window manager does, with a
WM_DELETE_WINDOW client message, and expects status 0 within a second and
nothing on standard output.

A tile sheet (the tile in its top-left cell) is the icon as well when it
is no larger than the largest installed icon, and no icon when it is
wider, with the same scene either way.

Then the same, started with standard descriptors closed: the program must
not lose its window to the first descriptor the X connection takes.

Under a window manager (openbox, on an X server of that test's own), the
window is one of a fixed size: the manager offers neither to resize nor to
maximise it, and asked to maximise it (an EWMH _NET_WM_STATE request) or to
resize it (a configure request from another client), it stays 1280x720
with the same frame.

And what the Compose default spares, seen in the system calls (strace):
with a UTF-8 locale and no XCOMPOSEFILE of the user's, the locale's Compose
file is never read (Xlib may look whether it is there) up to the closed
window, while with the user's XCOMPOSEFILE naming that same file, it is.
A default put in force only after SDL had read the environment would let
Xlib read it.
"""

import io
import os
import re

import shutil
import struct
import time
import zlib

import pytest
from PIL import Image

import harness
from harness import Failure


def with_libpng_warning(png):
    """The same PNG with a transparency chunk of the wrong length (four
    bytes for an RGB image): libpng leaves it out, decodes the same pixels
    and warns on standard error."""
    body = b"\0\1\0\2"
    chunk = struct.pack(">I", len(body)) + b"tRNS" + body + struct.pack(">I", zlib.crc32(b"tRNS" + body))
    after_header = 8 + 8 + 13 + 4  # signature, then the IHDR chunk
    return png[:after_header] + chunk + png[after_header:]


def tile_sheet(png, width):
    """A tile sheet `width` pixels wide: the tile in its top-left cell, which
    the scene draws, and grey beside it."""
    with Image.open(io.BytesIO(png)) as tile:
        sheet = Image.new("RGB", (width, tile.height), (128, 128, 128))
        sheet.paste(tile.convert("RGB"), (0, 0))
    out = io.BytesIO()
    sheet.save(out, "PNG")
    return out.getvalue()


USERS_CLASS = "org.example.users-own-class"
LARGEST_ICON = 256  # the side of the largest icon installed

TILE, NO_IMAGE, WARNED_TILE = "the tile image", "no image", "a tile image that libpng warns about"
ICON_SIZED_SHEET, WIDE_SHEET = "a tile sheet as wide as the largest icon", "a tile sheet wider than any icon"

# (descriptors closed at start, image). Where something is written (the
# texture line on stdout, libpng's warning on stderr), a closed descriptor
# that the X connection took over would receive it.
CLOSED_DESCRIPTOR_CASES = [
    ((0,), TILE),
    ((1,), TILE),
    ((0, 1), TILE),
    ((2,), TILE),
    ((1,), NO_IMAGE),
    ((0, 1), NO_IMAGE),
    ((2,), WARNED_TILE),
]
STREAMS = {0: "stdin", 1: "stdout", 2: "stderr"}


TILE_ICON = object()  # the icon of every image with the tile's pixels


def run_once(built, server, cwd, image, closed=(), save_as=None, check_size_hints=False, users_settings=None,
             users_class=None, icon=TILE_ICON):
    """Starts the program in `cwd` (which holds `image`, None for none),
    with the user's own `users_settings` (name -> value) or none and the
    user's own window class `users_class` or none, checks its window, its
    class, its icon (the PNG `icon`, by default the tile where there is an
    image, or None for none), the settings in force and, with EGL chosen or
    not, the OpenGL context, and closes it; returns what it saw and the
    program's standard error."""
    from Xlib import Xutil
    work = harness.scratch_dir("tilebloom-x11-")
    report = harness.RendererReport(work, built.renderer_report)
    environment = dict(users_settings or {}, **report.environment())
    if users_class is not None:
        environment["SDL_VIDEO_X11_WMCLASS"] = users_class
    program = harness.Program(harness.program_command(built), cwd=cwd, closed=closed,
                              env=harness.clean_environment(DISPLAY=server.name, XDG_CACHE_HOME=work, **environment))
    try:
        window = harness.find_x_window(server.connection, program, report=report)
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (harness.WIDTH, harness.HEIGHT):
            raise Failure("client area is %dx%d" % (geometry.width, geometry.height))
        # A window of depth 32 has an alpha channel, which a compositing
        # window manager would blend with what lies below: with GLX and with
        # EGL alike, the window must be as opaque as the screen.
        if geometry.depth != server.connection.screen().root_depth:
            raise Failure("the window's depth is %d, the screen's %d"
                          % (geometry.depth, server.connection.screen().root_depth))
        window_class = users_class or built.desktop_entry_id
        found_class = window.get_wm_class()
        if found_class is None or found_class[1] != window_class:
            raise Failure("the window's WM_CLASS is %r, expected the class %r" % (found_class, window_class))
        if check_size_hints:
            hints = window.get_wm_normal_hints()
            fixed = (hints is not None and hints.flags & Xutil.PMinSize and hints.flags & Xutil.PMaxSize
                     and (hints.min_width, hints.min_height) == (harness.WIDTH, harness.HEIGHT)
                     and (hints.max_width, hints.max_height) == (harness.WIDTH, harness.HEIGHT))
            if not fixed:
                raise Failure("the window can be resized: size hints %s" % (hints,))

        harness.expect_picture("the window's contents", lambda: harness.x_capture(window),
                               harness.expected_frame(None if image is None else harness.tile_image()),
                               save_as=save_as)
        # Set with the texture, before the first frame: the tile as loaded,
        # or no icon at all where there is no tile.
        if icon is TILE_ICON:
            icon = None if image is None else harness.tile_image()
        carried = harness.x_window_icon(server.connection, window)
        if icon is None:
            if carried is not None:
                raise Failure("the window carries a %dx%d icon, expected none" % carried.size)
        elif carried is None or not harness.same_picture(carried, harness.tile_as_icon(icon)):
            raise Failure("the window's icon is %s, not the image's pixels"
                          % ("missing" if carried is None else "a %dx%d picture of other pixels" % carried.size))
        renderer = report.expect_accelerated("opengl")
        expected = users_settings or harness.startup_defaults()
        settings = report.expect_settings(expected)
        context = {"1": "egl", "0": "glx", harness.UNSET: "glx"}[expected["SDL_VIDEO_X11_FORCE_EGL"]]
        if report.context() != context:
            raise Failure("the first frame was drawn in a %s context, expected %s with SDL_VIDEO_X11_FORCE_EGL=%s"
                          % (report.context(), context, expected["SDL_VIDEO_X11_FORCE_EGL"]))
        program.check_running("while its window was shown")

        harness.x_close(server.connection, window)
        # Without the image the texture line goes to stdout (closed in those cases).
        took = program.expect_clean_exit(harness.close_seconds(built), "WM_DELETE_WINDOW", output=b"" if image is not None else None)
        carries = "no icon" if carried is None else "the image as its %dx%d icon" % carried.size
        summary = ("pixel-exact frame, %s, class %s, %s, %s context, %s, status 0 %.0f ms after WM_DELETE_WINDOW"
                   % (carries, window_class, renderer, context, settings, took * 1000))
        return summary, program
    finally:
        program.stop()
        shutil.rmtree(work, ignore_errors=True)


@pytest.fixture(scope="module")
def images():
    return {TILE: harness.tile_image(), NO_IMAGE: None, WARNED_TILE: with_libpng_warning(harness.tile_image()),
            ICON_SIZED_SHEET: tile_sheet(harness.tile_image(), LARGEST_ICON),
            WIDE_SHEET: tile_sheet(harness.tile_image(), LARGEST_ICON + 1)}


@pytest.mark.timeout(120)
def test_one_fixed_size_window_shows_the_scene_and_closes_like_any_window_with_the_startup_defaults(
        built, xvfb, summary):
    summary(run_once(built, xvfb, harness.project_root(), TILE, save_as=built.save_screenshot,
                     check_size_hints=True)[0])


@pytest.mark.timeout(120)
def test_the_users_own_settings_and_window_class_win_over_the_startup_defaults_with_the_same_frame(
        built, xvfb, work, images, summary):
    # The frame must not depend on the start-up defaults either.
    summary(run_once(built, xvfb, harness.working_dir(work, images[TILE]), TILE,
                     users_settings=harness.users_own_settings(work), users_class=USERS_CLASS)[0])


@pytest.mark.timeout(120)
def test_all_streams_open_a_tile_image_that_libpng_warns_about(built, xvfb, work, images, summary):
    # The warned tile's case is only worth something if libpng does warn.
    text, program = run_once(built, xvfb, harness.working_dir(work, images[WARNED_TILE]), WARNED_TILE)
    if b"libpng warning" not in program.stderr_text().encode():
        raise Failure("no libpng warning on stderr: %s" % program.stderr_text())
    summary(text + ", libpng warned on stderr")


@pytest.mark.timeout(120)
@pytest.mark.parametrize("sheet", [ICON_SIZED_SHEET, WIDE_SHEET])
def test_a_tile_sheet_is_the_windows_icon_only_up_to_the_largest_icons_size(built, xvfb, work, images, sheet,
                                                                             summary):
    icon = images[sheet] if sheet == ICON_SIZED_SHEET else None
    summary(run_once(built, xvfb, harness.working_dir(work, images[sheet]), images[sheet], icon=icon)[0])


@pytest.mark.timeout(120)
@pytest.mark.parametrize("closed, image", CLOSED_DESCRIPTOR_CASES,
                         ids=["%s closed, %s" % (" and ".join(STREAMS[d] for d in closed), image)
                              for closed, image in CLOSED_DESCRIPTOR_CASES])
def test_started_with_standard_descriptors_closed(built, xvfb, work, images, closed, image, summary):
    summary(run_once(built, xvfb, harness.working_dir(work, images[image]), images[image], closed)[0])


LOCALE = "C.UTF-8"
X11_LOCALES = "/usr/share/X11/locale"


def locales_compose_file():
    """The Compose file that Xlib takes for LOCALE: the one that Xlib's
    table of locales (compose.dir) names for it."""
    with open(os.path.join(X11_LOCALES, "compose.dir")) as table:
        for line in table:
            fields = line.split()
            if len(fields) == 2 and fields[0].rstrip(":") and fields[1] == LOCALE:
                return os.path.join(X11_LOCALES, fields[0].rstrip(":"))
    raise Failure("%s/compose.dir names no Compose file for %s" % (X11_LOCALES, LOCALE))


def reads_of(path, trace):
    """The lines of an strace log that read `path` or map it into memory."""
    with open(trace) as log:
        return [line.strip() for line in log
                if re.search(r"\b(read|pread64|readv|preadv2?|mmap)\(\d+<%s>" % re.escape(path), line)]


# (the user's own XCOMPOSEFILE: None, or the locale's Compose file; whether
# the program reads that file)
COMPOSE_CASES = [(None, False), ("the locale's", True)]


@pytest.mark.timeout(120)
@pytest.mark.parametrize("users_compose, read", COMPOSE_CASES,
                         ids=["no XCOMPOSEFILE of the user's: the locale's Compose file is never read",
                              "the user's XCOMPOSEFILE names the locale's Compose file: it is read"])
def test_the_compose_default_spares_reading_the_locales_compose_file(built, xvfb, summary, users_compose, read):
    if built.launcher:
        pytest.skip("traced under an emulator, the system calls would be the emulator's")
    if shutil.which("strace") is None:
        raise Failure("strace is not installed (Debian's strace)")
    compose = locales_compose_file()
    work = harness.scratch_dir("tilebloom-x11-compose-")
    trace = os.path.join(work, "trace")
    # While SDL sets up its OpenGL renderer it may replace its window, and
    # traced it takes its time: the look for the window waits for the
    # first presented frame.
    report = harness.RendererReport(work, built.renderer_report)
    extra = dict(report.environment(), **({"XCOMPOSEFILE": compose} if users_compose else {}))
    command = ["strace", "-f", "-qq", "-y", "-o", trace, "-e", "trace=read,pread64,readv,preadv,preadv2,mmap",
               "-P", compose, "--"] + harness.program_command(built)
    program = harness.Program(command, cwd=harness.project_root(),
                              env=harness.clean_environment(DISPLAY=xvfb.name, LANG=LOCALE, HOME=work,
                                                            XDG_CACHE_HOME=work, **extra))
    try:
        window = harness.find_x_window(xvfb.connection, program, report=report)
        harness.expect_picture("the window's contents", lambda: harness.x_capture(window),
                               harness.expected_frame(harness.tile_image()))
        harness.x_close(xvfb.connection, window)
        # Traced, the program may take longer to end than on its own.
        program.expect_clean_exit(10, "WM_DELETE_WINDOW")
        found = reads_of(compose, trace)
        if read and not found:
            raise Failure("%s was never read, though XCOMPOSEFILE names it: the trace sees no Compose file"
                          % compose)
        if not read and found:
            raise Failure("%s was read with the Compose default in force: %s" % (compose, found[0]))
        summary("pixel-exact frame; %s %s (%d reads and maps traced)"
                % (compose, "read" if read else "never read", len(found)))
    finally:
        program.stop()
        shutil.rmtree(work, ignore_errors=True)


# How long the window must keep its size after a request for another:
# time for the window manager, the program's answer and its next frames.
SETTLE_SECONDS = 1.0
# What the manager must not offer for a window of one size.
SIZE_ACTIONS = ("_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT")


def managed_window_titled(connection, title):
    """The viewable client windows with that title, at the top level or
    inside a window manager's frame."""
    from Xlib import X
    found = []
    for top in connection.screen().root.query_tree().children:
        try:
            if top.get_attributes().map_state != X.IsViewable:
                continue
            for window in [top] + list(top.query_tree().children):
                if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                    found.append(window)
        except Exception:  # a window that went away while we looked
            pass
    return found


def ask_to_maximise(connection, window):
    """An EWMH request to the window manager: add both maximised states."""
    from Xlib import X, protocol
    state = connection.intern_atom("_NET_WM_STATE")
    add = 1
    message = protocol.event.ClientMessage(
        window=window, client_type=state,
        data=(32, [add, connection.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT"),
                   connection.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1, 0]))
    connection.screen().root.send_event(message, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    connection.flush()


def ask_to_resize(connection, window):
    """A configure request of another client for 1600x900, which the window
    manager receives instead of the server carrying it out."""
    window.configure(width=1600, height=900)
    connection.flush()


REQUESTS = [("maximise", ask_to_maximise), ("resize to 1600x900", ask_to_resize)]


@pytest.mark.timeout(120)
def test_under_a_window_manager_the_window_keeps_its_one_size(built, summary):
    from Xlib import X
    work = harness.scratch_dir("tilebloom-x11-manager-")
    try:
        with harness.Xvfb() as server:
            connection = server.connection
            try:
                manager = harness.Program(["openbox"], cwd=work, env=harness.clean_environment(
                    DISPLAY=server.name, HOME=work, XDG_CONFIG_HOME=work, XDG_CACHE_HOME=work))
            except Failure as failure:
                raise Failure("%s (install Debian's openbox)" % failure)
            program = None
            try:
                # Openbox names itself on the screen before it takes on the
                # windows mapped after: it manages the screen once it has
                # framed a window of the test's own.
                root = connection.screen().root
                probe = root.create_window(0, 0, 16, 16, 0, X.CopyFromParent)
                probe.map()
                connection.flush()

                def managing():
                    manager.check_running("while starting")
                    return probe.query_tree().parent != root
                harness.wait_for("openbox to frame a window", 20, managing)
                probe.destroy()
                connection.flush()
                # A desktop session's own runtime folder, with no Wayland
                # socket: without one, libwayland-client, which SDL 3 tries
                # first, complains on standard error.
                program = harness.Program(harness.program_command(built), cwd=harness.project_root(),
                                          env=harness.clean_environment(DISPLAY=server.name, XDG_CACHE_HOME=work,
                                                                        XDG_RUNTIME_DIR=work))

                def mapped():
                    program.check_running("before its window was mapped")
                    return managed_window_titled(connection, harness.TITLE)
                harness.wait_for("a managed window titled %s" % harness.TITLE, 20, mapped)
                time.sleep(0.2)
                windows = managed_window_titled(connection, harness.TITLE)
                if len(windows) != 1:
                    raise Failure("expected one window titled %s, found %d" % (harness.TITLE, len(windows)))
                window = windows[0]
                expected = harness.expected_frame(harness.tile_image())
                harness.expect_picture("the window's contents", lambda: harness.x_capture(window), expected)

                allowed_atom = connection.intern_atom("_NET_WM_ALLOWED_ACTIONS")
                allowed = harness.wait_for("the manager's allowed actions", 10,
                                           lambda: window.get_full_property(allowed_atom, 0))
                names = {connection.get_atom_name(atom) for atom in allowed.value}
                offered = sorted(names.intersection(SIZE_ACTIONS))
                if offered:
                    raise Failure("the window manager offers %s for the window" % ", ".join(offered))

                for what, request in REQUESTS:
                    request(connection, window)
                    deadline = time.monotonic() + SETTLE_SECONDS
                    while True:
                        program.check_running("after the request to %s" % what)
                        geometry = window.get_geometry()
                        if (geometry.width, geometry.height) != (harness.WIDTH, harness.HEIGHT):
                            raise Failure("asked to %s, the window became %dx%d"
                                          % (what, geometry.width, geometry.height))
                        if time.monotonic() > deadline:
                            break
                        time.sleep(0.05)
                    harness.expect_picture("the window's contents after the request to %s" % what,
                                           lambda: harness.x_capture(window), expected)
                harness.x_close(connection, window)
                took = program.expect_clean_exit(harness.close_seconds(built), "WM_DELETE_WINDOW", errors=b"")
                summary("openbox offers no %s; 1280x720 and the same frame when asked to %s; nothing written, "
                        "status 0 %.0f ms after WM_DELETE_WINDOW"
                        % ("/".join(action[len("_NET_WM_ACTION_"):].lower() for action in SIZE_ACTIONS),
                           " and to ".join(what for what, _ in REQUESTS), took * 1000))
            finally:
                if program is not None:
                    program.stop()
                harness.stop_server(manager)
    finally:
        shutil.rmtree(work, ignore_errors=True)
