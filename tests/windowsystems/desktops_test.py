# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Tilebloom on the desktops most of its users run: GNOME Shell and KDE
Plasma's KWin, each headless with a virtual monitor, Xwayland and a
keyboard on its seat, with Tilebloom's desktop entry installed where the
desktop looks for entries.

Each desktop starts once for the module and the program runs on it once
for each path, chosen as a user chooses it in the desktop's session, where
DISPLAY and WAYLAND_DISPLAY are both set: X11 through Xwayland
(SDL_VIDEODRIVER=x11) and native Wayland (SDL_VIDEODRIVER=wayland). A run
goes through what a user does, in order: the window maps; the desktop
tells its title, size and whether it may be resized or maximised, and
pairs it with an app; the desktop's own picture of its contents is taken;
a maximise request (the desktop's own) is made; the window is closed
through the desktop and the program's end and output are seen. Each case
of the table below checks one of these on every desktop and path, so a
fault shows as the case it breaks.

Both desktops refuse to run as root: as root, they, the program and the
tools run as the user nobody, from copies in the test's own directory.
"""

import os
import shutil
import subprocess

import pytest

import harness
from harness import Failure

DESKTOPS = {"GNOME Shell": harness.GnomeShell, "KWin": harness.KWin}
# (name, whether the program is to be a native Wayland client)
PATHS = [("X11 through Xwayland", False), ("native Wayland", True)]
CASES = [
    "the window maps titled Tilebloom, 1280x720, on the path asked for",
    "neither resizable nor maximisable, a maximise request leaves it 1280x720",
    "the desktop pairs it with the installed desktop entry",
    "the desktop's picture of the window is the scene pixel for pixel",
    "closed through the desktop, it exits 0 promptly",
    "a normal run prints nothing on standard output or standard error",
]


def installed_data_dir(build_dir, work):
    """The build installed into a prefix of `work` with `cmake --install`:
    the prefix's share folder, where its desktop entry and icons are."""
    prefix = os.path.join(work, "prefix")
    done = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120)
    if done.returncode != 0:
        raise Failure("cmake --install: status %d: %s" % (done.returncode, done.stderr.decode(errors="replace")))
    for directory, _, files in os.walk(prefix):
        os.chmod(directory, 0o755)
        for name in files:
            os.chmod(os.path.join(directory, name), 0o755 if os.access(os.path.join(directory, name), os.X_OK)
                     else 0o644)
    return os.path.join(prefix, "share")


class Run:
    """One run of the program on a desktop and path, taken through in
    order; each step's outcome is kept for its case: a summary, the
    Failure that it met (a step that could not be reached fails with the
    reason), or NotOffered where the desktop lacks what the step needs."""

    def __init__(self, built, desktop, work, wayland):
        self.outcomes = {}
        self.built, self.desktop, self.work, self.wayland = built, desktop, work, wayland
        try:
            self._go()
        except Failure as failure:
            for case in CASES:
                self.outcomes.setdefault(case, Failure("not reached: %s" % failure))

    def _step(self, case, check):
        try:
            self.outcomes[case] = check()
        except (Failure, harness.NotOffered) as failure:
            self.outcomes[case] = failure

    def _go(self):
        desktop, user, group = self.desktop, self.desktop.user, self.desktop.group
        report_dir = harness.scratch_dir("tilebloom-desktop-report-", owner=user)
        report = harness.RendererReport(report_dir, self.built.renderer_report)
        # As in the desktop's session, both displays are named, and the path
        # is chosen as the Linux guide tells a user to choose it.
        environment = desktop.environment(**report.environment())
        environment["SDL_VIDEODRIVER"] = "wayland" if self.wayland else "x11"
        cwd = harness.working_dir(self.work, harness.tile_image(), owner=user)
        program = harness.Program(harness.program_command(self.built), cwd=cwd, env=environment, user=user,
                                  group=group)
        try:
            def mapped():
                program.check_running("before its window was mapped")
                return desktop.views()
            harness.wait_for("a window titled %s" % harness.TITLE, 20, mapped, interval=0.2)
            # While SDL sets up its OpenGL renderer it may replace its window.
            report.wait_presented(program)
            views = desktop.views()
            if len(views) != 1:
                raise Failure("expected one window titled %s, found %d" % (harness.TITLE, len(views)))
            view = views[0]
            self._step(CASES[0], lambda: self._maps(view))
            self._step(CASES[2], lambda: self._paired(view))
            self._step(CASES[3], lambda: self._picture(view))
            self._step(CASES[1], lambda: self._fixed(view))
            program.check_running("while its window was shown")
            self._step(CASES[4], lambda: self._closes(program, view))
            self._step(CASES[5], lambda: self._silent(program))
        finally:
            program.stop()
            shutil.rmtree(report_dir, ignore_errors=True)

    def _current(self, view):
        """The window as the desktop tells of it now."""
        now = [found for found in self.desktop.views() if found.id == view.id]
        if not now:
            raise Failure("the window is gone")
        return now[0]

    def _maps(self, view):
        if view.wayland != self.wayland:
            raise Failure("the window is %s one" % ("a native Wayland" if view.wayland else "an X11"))
        # The desktop may tell of a size the window is about to leave for a
        # moment after its first frame (a configure in flight).
        seen = view

        def settled():
            nonlocal seen
            seen = self._current(view)
            return seen.size == (harness.WIDTH, harness.HEIGHT)
        try:
            harness.wait_for("the window's contents at 1280x720", 5, settled, interval=0.2)
        except Failure:
            raise Failure("the window's contents are %dx%d" % seen.size)
        return "%s window, %dx%d" % ("Wayland" if view.wayland else "X11", *seen.size)

    def _fixed(self, view):
        if view.resizable or view.maximizable:
            raise Failure("the desktop reports the window as %s" % " and ".join(
                word for word, flag in (("resizable", view.resizable), ("maximisable", view.maximizable)) if flag))
        self.desktop.maximise(view.id)

        def changed():
            now = self._current(view)
            return now.size != (harness.WIDTH, harness.HEIGHT) and now
        try:
            grown = harness.wait_for("a change of size after the maximise request", 2, changed, interval=0.2)
        except Failure:
            return "neither resizable nor maximisable; still 1280x720 2 s after the maximise request"
        raise Failure("maximised, the window's contents are %dx%d" % grown.size)

    def _paired(self, view):
        entry_id = self.built.desktop_entry_id
        expected = (entry_id + ".desktop", entry_id)
        if view.paired_with not in expected:
            raise Failure("the desktop pairs the window with %r, expected the entry %s.desktop"
                          % (view.paired_with, entry_id))
        return "paired with %s" % view.paired_with

    def _picture(self, view):
        harness.expect_picture("the desktop's picture of the window", lambda: self.desktop.capture_contents(self._current(view)),
                               harness.expected_frame(harness.tile_image()))
        return "pixel-exact picture"

    def _closes(self, program, view):
        self.desktop.close(view.id)
        took = program.expect_clean_exit(harness.close_seconds(self.built), "the desktop's close request",
                                         output=None)
        return "status 0 %.0f ms after the close request" % (took * 1000)

    def _silent(self, program):
        if program.running():
            raise Failure("not reached: the program did not end")
        written, errors = program.output(), program.error_output()
        if written or errors:
            raise Failure("wrote %r on standard output and %r on standard error" % (written, errors))
        return "nothing on standard output or standard error"


@pytest.fixture(scope="module")
def reachable(built, work, given_or_built):
    """The program under test as the unprivileged user can start it, and
    the build's desktop entry installed: (built, user, group, data dir)."""
    copy, user, group = harness.built_for_unprivileged_user(built, work)
    data = installed_data_dir(given_or_built("build_dir", "build/test", "build to install"), work)
    return copy, user, group, data


@pytest.fixture(scope="module", params=sorted(DESKTOPS))
def runs(request, reachable, work):
    """A desktop, started once for the module, and the program's run on it
    on each path: path name -> Run."""
    built, user, group, data = reachable
    desktop_class = DESKTOPS[request.param]
    if shutil.which(desktop_class.COMMAND) is None:
        pytest.skip("%s is not installed (scripts/install-deps.sh test installs it)" % desktop_class.COMMAND)
    with desktop_class(work, user, group, data_dirs=[data]) as desktop:
        yield {name: Run(built, desktop, work, wayland) for name, wayland in PATHS}


@pytest.mark.timeout(240)
@pytest.mark.parametrize("path", [name for name, _ in PATHS])
@pytest.mark.parametrize("case", CASES)
def test_desktop(runs, path, case, summary):
    outcome = runs[path].outcomes[case]
    if isinstance(outcome, harness.NotOffered):
        pytest.skip("the desktop does not offer what this case needs here: %s" % outcome)
    if isinstance(outcome, Failure):
        raise outcome
    summary(outcome)
