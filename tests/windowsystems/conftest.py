# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""What the window-system tests are given and share.

The options that CTest and the scripts pass, each with a default that
finds the ordinary build (build/test) of this checkout, so that
`pytest tests/windowsystems -k x11` from the project root needs no other
argument. A test whose input is neither given nor built is skipped with
its reason; an input given but missing fails it.

The fixtures: the program under test (`built`), a scratch directory for
each test module (`work`), an X server of its own for each module
(`xvfb`), and `summary`, with which a test says what it saw: each passed
test's summary is listed at the end of the run (and is a property of the
test in JUnit XML).
"""

import os
import re
import shutil
import signal
import sys
import types

sys.dont_write_bytecode = True  # no compiled harness left in the source tree
import pytest  # noqa: E402

import harness  # noqa: E402

CHECKOUT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def pytest_addoption(parser):
    group = parser.getgroup("tilebloom", "Tilebloom's window-system tests")
    add = group.addoption
    add("--project-root", default=CHECKOUT, help="the source tree (default: this checkout)")
    add("--program", help="the built program (default: build/test/tilebloom)")
    add("--renderer-report",
        help="the preloadable renderer reporter (default: build/test/tests/windowsystems/librenderer_report.so)")
    add("--launcher", action="append", default=[], metavar="WORD",
        help="a word of the command that starts the program (an emulator), one option per word")
    add("--desktop-entry-id", help="the id of Tilebloom's desktop entry (default: cmake/project_identity.cmake's)")
    add("--save-screenshot", help="also write the X11 test's capture of the window to this PNG")
    add("--build-dir", help="the build that the install test installs (default: build/test)")
    add("--root", help="a Debian root with the package installed: the install test starts the program there "
                       "instead of installing a build")
    add("--built-against", action="append", default=[], metavar="LIBRARY",
        help="an SDL library file the program was linked with (CTest passes them)")
    add("--image-cases-writer",
        help="the suite's writer of its table of PNG files (default: build/test/tests/write_image_cases)")
    add("--windows-package", help="the Windows ZIP (default: build/windows/Tilebloom-win64.zip)")
    add("--windows-installer", help="the Windows installer (default: build/windows/Tilebloom-win64-setup.exe)")
    add("--site", help="the web site that the web test opens (default: build/web)")
    add("--all-skipped-status", type=int, default=0, metavar="STATUS",
        help="the exit status of a run whose tests were all skipped (CTest's SKIP_RETURN_CODE)")


def pytest_configure(config):
    harness.set_project_root(config.getoption("project_root"))
    config.pluginmanager.register(Outcomes(config), "tilebloom-outcomes")

    # CTest ends a test that overruns its TIMEOUT with SIGTERM: end the run
    # as an interruption, so that the fixtures still stop the program and
    # the servers and remove their files.
    def stop(*_):
        pytest.exit("stopped by SIGTERM", returncode=1)
    signal.signal(signal.SIGTERM, stop)


def input_path(config, option, default, what, how):
    """The path given with `option` (which must exist), else `default`
    under the project root where it is there; else the test is skipped,
    saying `how` to make it."""
    given = config.getoption(option)
    if given:
        path = os.path.abspath(given)
        if not os.path.exists(path):
            pytest.fail("%s: %s does not exist" % (what, path), pytrace=False)
        return path
    path = os.path.join(harness.project_root(), default)
    if not os.path.exists(path):
        pytest.skip("no %s: %s is not there (%s)" % (what, path, how))
    return path


BUILD_HOW = "build it with cmake -S . -B build/test && cmake --build build/test, or name it"


def desktop_entry_id(config):
    given = config.getoption("desktop_entry_id")
    if given:
        return given
    with open(os.path.join(harness.project_root(), "cmake", "project_identity.cmake")) as identity:
        found = re.search(r'set\(TILEBLOOM_APP_ID "([^"]+)"\)', identity.read())
    if not found:
        pytest.fail("cmake/project_identity.cmake names no TILEBLOOM_APP_ID", pytrace=False)
    return found.group(1)


@pytest.fixture(scope="session")
def built(pytestconfig):
    """The program under test: its path, its launcher's words, the renderer
    reporter preloaded into it, its desktop entry's id, and where to save a
    screenshot (or None)."""
    return types.SimpleNamespace(
        program=input_path(pytestconfig, "program", "build/test/tilebloom", "program", BUILD_HOW),
        renderer_report=input_path(pytestconfig, "renderer_report",
                                   "build/test/tests/windowsystems/librenderer_report.so", "renderer reporter",
                                   BUILD_HOW),
        launcher=list(pytestconfig.getoption("launcher")),
        desktop_entry_id=desktop_entry_id(pytestconfig),
        save_screenshot=pytestconfig.getoption("save_screenshot"))


@pytest.fixture(scope="session")
def given_or_built(pytestconfig):
    """input_path for the run's options: (option, default, what[, how]) -> path."""
    return lambda option, default, what, how=BUILD_HOW: input_path(pytestconfig, option, default, what, how)


def image_case_params(config):
    """The suite's table of damaged, odd and well-formed PNG files
    (harness.image_cases), written once a run at collection, as parameters
    named after each file and what it must give; while the writer is not
    built, one parameter that skips with the reason."""
    if not hasattr(config, "_tilebloom_image_cases"):
        try:
            writer = input_path(config, "image_cases_writer", "build/test/tests/write_image_cases",
                                "writer of the table of PNG files", BUILD_HOW)
        except pytest.skip.Exception as skip:
            config._tilebloom_image_cases = [pytest.param(None, id="table", marks=pytest.mark.skip(reason=str(skip)))]
        else:
            folder = harness.scratch_dir("tilebloom-image-cases-")
            config.add_cleanup(lambda: shutil.rmtree(folder, ignore_errors=True))
            config._tilebloom_image_cases = [pytest.param(case, id="%s: %s" % (case.name, case.reason or "drawn"))
                                             for case in harness.image_cases(writer, folder)]
    return config._tilebloom_image_cases


@pytest.fixture(scope="module")
def work(request):
    """A fresh scratch directory for the test module, removed after it."""
    path = harness.scratch_dir("tilebloom-%s-" % request.module.__name__.replace("_", "-"))
    yield path
    shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module")
def xvfb():
    """An X server of the module's own (Xvfb)."""
    with harness.Xvfb() as server:
        yield server


@pytest.fixture
def summary(request):
    """Records what the test saw; listed at the end of the run when it passes."""
    def say(text):
        if text:
            request.node.user_properties.append(("summary", text))
    return say


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A check that did not hold (harness.Failure) is reported by its text,
    which says what was seen, and where it was raised, without the traceback."""
    outcome = yield
    report = outcome.get_result()
    if report.failed and call.excinfo is not None and call.excinfo.errisinstance(harness.Failure):
        entry = call.excinfo.traceback[-1]
        report.longrepr = "%s\n(raised at %s:%d)" % (call.excinfo.value, entry.path, entry.lineno + 1)


class Outcomes:
    """Counts the outcomes of the run's tests and keeps each passed test's
    summary: the summaries are listed at the end, and a run whose tests
    were all skipped ends with --all-skipped-status where one is given."""

    def __init__(self, config):
        self.config = config
        self.passed, self.failed, self.skipped = [], 0, 0

    def pytest_runtest_logreport(self, report):
        if report.when == "call" and report.passed:
            said = [value for name, value in report.user_properties if name == "summary"]
            self.passed.append((report.nodeid, report.duration, "; ".join(said)))
        elif report.failed:
            self.failed += 1
        elif report.skipped:
            self.skipped += 1

    def pytest_terminal_summary(self, terminalreporter):
        if self.passed:
            terminalreporter.section("what the passed tests saw")
            for nodeid, took, said in self.passed:
                terminalreporter.write_line("PASS %s (%.1f s)%s" % (nodeid, took, ": " + said if said else ""))

    def pytest_sessionfinish(self, session, exitstatus):
        status = self.config.getoption("all_skipped_status")
        if status and exitstatus == 0 and self.skipped and not self.passed and not self.failed:
            session.exitstatus = status
