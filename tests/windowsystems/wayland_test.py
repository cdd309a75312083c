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
standard output. Tilebloom's start-up defaults must be in force, and the
same frame must come when the user's environment names other values for
them (which must then be in force), and the user's own
SDL_VIDEO_WAYLAND_WMCLASS must then be the app id.

sway refuses to run as root; as root the compositor, the program and the
tools run as the user nobody, from copies in the test's own directory.
"""

import os
import shutil
import types

import pytest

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


def reachable_copy(path, work, user, group):
    """`path` itself if that user can read it, else a copy in `work`."""
    if not os.path.isfile(path):
        raise Failure("no such file: %s" % path)
    if harness.readable_by(user, group, path):
        return path
    copy = os.path.join(work, os.path.basename(path))
    shutil.copy(path, copy)
    os.chmod(copy, 0o755)
    return copy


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
        renderer = report.expect_accelerated("opengl")
        in_force = report.expect_settings(settings or harness.startup_defaults())
        program.check_running("while its window was shown")

        sway.message("[con_id=%d]" % view["id"], "kill")
        took = program.expect_clean_exit(harness.close_seconds(built), "the compositor's close request")
        return ("pixel-exact view, app id %s, %s, %s, status 0 %.0f ms after the close request"
                % (app_id, renderer, in_force, took * 1000))
    finally:
        program.stop()
        shutil.rmtree(report_dir, ignore_errors=True)


@pytest.fixture(scope="module")
def session(built, work):
    """A headless sway, as the unprivileged user when we are root, and the
    program under test as that user can start it: (sway, what it starts)."""
    user, group = harness.unprivileged_user()
    os.chmod(work, 0o755)
    if not harness.readable_by(user, group, work):
        raise Failure("the user %s cannot reach the test's directory %s (set TMPDIR to a directory it can)"
                      % (user, work))
    reachable = types.SimpleNamespace(**vars(built))
    reachable.program = reachable_copy(built.program, work, user, group)
    # The launcher's files (an emulator and the root it runs the program in) are used where they are.
    for word in built.launcher:
        if os.path.isabs(word) and os.path.exists(word) and not harness.readable_by(user, group, word):
            raise Failure("the user %s cannot reach %s, which the launcher uses" % (user, word))
    reachable.renderer_report = reachable_copy(built.renderer_report, work, user, group)
    with harness.Sway(work, user, group) as sway:
        yield sway, reachable


@pytest.mark.timeout(120)
@pytest.mark.parametrize("video_driver, users_settings", [case[1:] for case in CASES],
                         ids=[case[0] for case in CASES])
def test_view_shows_the_scene_and_closes_like_any_window(session, work, video_driver, users_settings, summary):
    sway, reachable = session
    summary(run_once(reachable, sway, work, video_driver, users_settings))
