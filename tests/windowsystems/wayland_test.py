# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Tilebloom on a Wayland compositor, with no X server anywhere.

Starts a headless sway of its own and runs the program in it twice: with
SDL told to use Wayland, and with SDL's own choice (no SDL_VIDEODRIVER, no
DISPLAY). Each time the compositor must see one native (xdg-shell) view
titled "Tilebloom", 1280x720, whose app id is the desktop entry's id (so
that a dock pairs the window with the entry's icon and name); grim's
capture of that view must be the expected frame pixel for pixel, drawn by
SDL's accelerated OpenGL renderer (as SDL reports it at the first frame);
and the compositor's close request (swaymsg kill, an xdg_toplevel.close)
must end the program with status 0 within a second, with nothing on
standard output or standard error. sway must float the view by itself,
as it does for a window whose minimum and maximum sizes are equal; asked
to resize it and then to tile it across the output, the window stays
1280x720 with the same frame. The compositor's seat has a keyboard (so
that what SDL and xkbcommon do with one is part of every run), whose
focus is the view, and the program's protocol log shows its wl_keyboard
getting the keymap and the focus. Tilebloom's start-up defaults must be
in force, and the same frame must come when the user's environment names other values for
them (which must then be in force), and the user's own
SDL_VIDEO_WAYLAND_WMCLASS must then be the app id.

sway refuses to run as root; as root the compositor, the program and the
tools run as the user nobody, from copies in the test's own directory.
"""

import os
import re
import shutil
import time

import pytest
from PIL import ImageChops

import harness
from harness import Failure

USERS_APP_ID = "org.example.users-own-app-id"

# (name, SDL's video driver variable or None for SDL's own choice, whether
# the user names own values for the start-up defaults)
CASES = [
    ("SDL_VIDEODRIVER=wayland; the start-up defaults in force", "wayland", False),
    ("SDL's own choice of video driver; the start-up defaults in force", None, False),
    ("SDL's own choice of video driver; the user's own settings and app id win, the same frame", None, True),
]


# How long the window must keep its size after a request for another:
# time for the compositor's configure, the program's answer and its next
# frames.
SETTLE_SECONDS = 1.0

# What sway is asked for: the floating view at 1600x900, then the view
# tiled, which fills the output (sway's nearest to maximising it).
OTHER_SIZES = [("resize", "set", "width", "1600", "px", "height", "900", "px"), ("floating", "disable")]


def expect_fixed_size(sway, view, program):
    """Asks sway for each of OTHER_SIZES and fails if, at any time within
    SETTLE_SECONDS, the window's own size (its xdg-shell geometry) is not
    1280x720, or if its picture is then not the frame. sway places a window
    smaller than its space in its middle when floating, and when tiled at
    its top-left corner or in its middle (by its version and its timing)."""
    expected = harness.expected_frame(harness.tile_image())
    shot = os.path.join(sway.runtime, "output.png")
    for request in OTHER_SIZES:
        sway.message("[con_id=%d]" % view["id"], *request)
        deadline = time.monotonic() + SETTLE_SECONDS
        while True:
            program.check_running("after the request %r" % " ".join(request))
            found = [node for node in sway.views() if node["id"] == view["id"]]
            if len(found) != 1:
                raise Failure("the view went away after the request %r" % " ".join(request))
            size = found[0]["geometry"]
            if (size["width"], size["height"]) != (harness.WIDTH, harness.HEIGHT):
                raise Failure("asked %r, the window became %dx%d"
                              % (" ".join(request), size["width"], size["height"]))
            if time.monotonic() > deadline:
                break
            time.sleep(0.05)
        space = found[0]["rect"]
        middle = (space["x"] + (space["width"] - harness.WIDTH) // 2,
                  space["y"] + (space["height"] - harness.HEIGHT) // 2)
        corners = [middle] if found[0]["type"] == "floating_con" else [(space["x"], space["y"]), middle]

        def capture():
            # The window where sway shows it: a tiled one at its space's
            # top-left corner or, once sway has centred it, in its middle.
            for corner in corners:
                picture = sway.capture(corner[0], corner[1], harness.WIDTH, harness.HEIGHT, shot)
                if ImageChops.difference(picture, expected).getbbox() is None:
                    break
            return picture
        harness.expect_picture("grim's capture of the window after the request %r" % " ".join(request), capture,
                               expected)


def the_keyboard_reaches_the_window(built, sway, work):
    """Runs the program with WAYLAND_DEBUG=1 and returns once its client
    side of the protocol shows the seat's keyboard: a wl_keyboard with its
    keymap and its focus entering the program's surface."""
    user, group = sway.user, sway.group
    cwd = harness.working_dir(work, harness.tile_image(), owner=user)
    program = harness.Program(harness.program_command(built), cwd=cwd, user=user, group=group,
                              env=sway.environment(SDL_VIDEODRIVER="wayland", WAYLAND_DEBUG="1"))
    try:
        def keyboard_events():
            program.check_running("before its keyboard's focus")
            log = program.errors_so_far().decode(errors="replace")
            # An object is written NAME@ID, or NAME#ID from libwayland 1.23 on.
            keyboard = re.search(r"new id (wl_keyboard[@#]\d+)", log)
            if keyboard is None:
                return None
            name = keyboard.group(1)
            keymap = re.search(r"%s\.keymap\(" % name, log)
            enter = re.search(r"%s\.enter\(\d+, wl_surface[@#]\d+" % name, log)
            return (keymap and enter) and "%s: keymap, then enter on the program's surface" % name
        return harness.wait_for("the seat's keyboard in the program's protocol log", 20, keyboard_events)
    finally:
        program.stop()


def run_once(built, sway, work, video_driver, users_settings):
    user, group = sway.user, sway.group
    report_dir = harness.scratch_dir("tilebloom-wayland-report-", owner=user)
    report = harness.RendererReport(report_dir, built.renderer_report)
    settings = harness.users_own_settings(report_dir, owner=user) if users_settings else {}
    extra = dict(settings, **report.environment())
    app_id = built.desktop_entry_id
    if users_settings:
        extra["SDL_VIDEO_WAYLAND_WMCLASS"] = app_id = USERS_APP_ID
    if video_driver is not None:
        extra["SDL_VIDEODRIVER"] = video_driver
    cwd = harness.working_dir(work, harness.tile_image(), owner=user)
    program = harness.Program(harness.program_command(built), cwd=cwd, env=sway.environment(**extra), user=user, group=group)
    try:
        def mapped():
            program.check_running("before its window was mapped")
            return sway.views()
        harness.wait_for("a view titled %s" % harness.TITLE, 20, mapped)
        # While SDL sets up its OpenGL renderer it may replace its window.
        report.wait_presented(program)
        views = sway.views()
        if len(views) != 1:
            raise Failure("expected one view titled %s, found %d" % (harness.TITLE, len(views)))
        view = views[0]
        if view.get("shell") != "xdg_shell":
            raise Failure("the view is not a native Wayland one: shell %r" % view.get("shell"))
        # sway floats, by itself, a window whose minimum and maximum sizes
        # are equal: one that tells the compositor its size is fixed.
        if view.get("type") != "floating_con":
            raise Failure("sway tiled the view (%r): the window sent no fixed size" % view.get("type"))
        if view.get("app_id") != app_id:
            raise Failure("the view's app id is %r, expected %r" % (view.get("app_id"), app_id))
        inner = view["window_rect"]
        if (inner["width"], inner["height"]) != (harness.WIDTH, harness.HEIGHT):
            raise Failure("the view is %dx%d" % (inner["width"], inner["height"]))

        x, y = view["rect"]["x"] + inner["x"], view["rect"]["y"] + inner["y"]
        shot = os.path.join(sway.runtime, "capture.png")
        harness.expect_picture("grim's capture of the view",
                               lambda: sway.capture(x, y, harness.WIDTH, harness.HEIGHT, shot),
                               harness.expected_frame(harness.tile_image()))
        if sway.keyboard_focus() != view["id"]:
            raise Failure("the seat's keyboard focus is on node %r, not on the view %r"
                          % (sway.keyboard_focus(), view["id"]))
        renderer = report.expect_accelerated("opengl")
        in_force = report.expect_settings(settings or harness.startup_defaults())
        expect_fixed_size(sway, view, program)
        program.check_running("while its window was shown")

        sway.message("[con_id=%d]" % view["id"], "kill")
        took = program.expect_clean_exit(harness.close_seconds(built), "the compositor's close request", errors=b"")
        return ("pixel-exact view, app id %s, floated by sway, keyboard focus, 1280x720 when resized and tiled, "
                "%s, %s, nothing written, status 0 %.0f ms after the close request"
                % (app_id, renderer, in_force, took * 1000))
    finally:
        program.stop()
        shutil.rmtree(report_dir, ignore_errors=True)


@pytest.fixture(scope="module")
def session(built, work):
    """A headless sway, as the unprivileged user when we are root, and the
    program under test as that user can start it: (sway, what it starts)."""
    reachable, user, group = harness.built_for_unprivileged_user(built, work)
    with harness.Sway(work, user, group, float_by_title=False) as sway:
        yield sway, reachable


@pytest.mark.timeout(120)
@pytest.mark.parametrize("video_driver, users_settings", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_view_shows_the_scene_and_closes_like_any_window(session, work, video_driver, users_settings, summary):
    sway, reachable = session
    summary(run_once(reachable, sway, work, video_driver, users_settings))


@pytest.mark.timeout(60)
def test_the_window_gets_the_seats_keyboard(session, work, summary):
    sway, reachable = session
    if not sway.seat_has_keyboard():
        raise Failure("sway's seat offers no keyboard")
    summary(the_keyboard_reaches_the_window(reachable, sway, work))
