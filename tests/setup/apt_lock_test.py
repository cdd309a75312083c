#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""scripts/install-deps.sh while another process holds dpkg's lock.

In a scratch view of the other Debian release's root (the one the test
command's stage of that release has made: scripts/debian-root.sh caches it,
and it holds what the suite needs, not gcovr), a process of this machine
holds /var/lib/dpkg/lock-frontend with a POSIX record lock, the kind apt
takes. `install-deps.sh coverage`, run in the root with chroot, then has
gcovr to install:

  - with a short TILEBLOOM_APT_LOCK_TIMEOUT it says it waits for the lock,
    and fails after that time with one line that names the holder's
    process id and command;
  - with a longer one it says it waits, is still waiting while the lock is
    held, and installs gcovr once the lock is released.

Needs root (chroot and mounts); run as the test command does:

    /usr/bin/python3 -m pytest tests/setup/apt_lock_test.py
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

import pytest

LOCK = "/var/lib/dpkg/lock-frontend"

# Holds a POSIX lock on the file named by its argument until its standard
# input closes; says "held" once it has it.
HOLDER = """
import fcntl, sys
lock = open(sys.argv[1], "a")
fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", flush=True)
sys.stdin.read()
"""


def run(command, timeout, **options):
    return subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=timeout,
                          **options)


@pytest.fixture(scope="module")
def view():
    """A scratch view of the cached root with this checkout's set-up
    scripts in /tilebloom: yields a function that runs a shell command in
    it, with a clean environment, as a Popen."""
    root = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
    if os.geteuid() != 0:
        pytest.skip("the root is entered with chroot: run as root")
    suite = run(["bash", os.path.join(root, "scripts/test-other-debian.sh"), "--choose", "/etc/os-release"],
                60).stdout.strip()
    if suite.startswith("skip:"):
        pytest.skip("no other Debian release's root on this machine: " + suite)
    packages = []
    for purpose in ("test", "sdl"):
        packages += run(["bash", os.path.join(root, "scripts/install-deps.sh"), purpose, "--list"],
                        60, check=True).stdout.split()
    # The root the other release's stage made (a first run makes it).
    made = run(["bash", os.path.join(root, "scripts/debian-root.sh"), suite, "amd64", "apt"] + packages, 1800,
               check=True)
    cached = made.stdout.strip().splitlines()[-1]
    folder = tempfile.mkdtemp(prefix="tilebloom-apt-lock-")
    scratch = os.path.join(folder, "view")
    chroot = os.path.join(root, "scripts/debian-chroot.sh")

    def chroot_call(function, *arguments):
        return run(["bash", "-c", '. "$0" && "$@"', chroot, function] + list(arguments), 120)

    opened = chroot_call("debian_chroot_open", scratch, cached, suite)
    try:
        assert opened.returncode == 0, opened.stderr
        scripts = os.path.join(scratch, "root", "tilebloom", "scripts")
        os.makedirs(scripts)
        for name in ("install-deps.sh", "build-needs.sh"):
            shutil.copy(os.path.join(root, "scripts", name), scripts)

        def start(command):
            return subprocess.Popen(["bash", "-c", '. "$0" && debian_chroot "$1" bash -c "$2"', chroot, scratch,
                                     command], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)

        start.lock = os.path.join(scratch, "root") + LOCK
        yield start
    finally:
        closed = chroot_call("debian_chroot_close", scratch)
        shutil.rmtree(folder, ignore_errors=True)
        assert closed.returncode == 0, closed.stderr


@pytest.fixture
def holder(view):
    """A process of this machine holding dpkg's lock in the root; released
    by closing its standard input (or at the end of the test)."""
    process = subprocess.Popen([sys.executable, "-c", HOLDER, view.lock], stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, text=True)
    try:
        ready, _, _ = select.select([process.stdout], [], [], 30)
        assert ready and process.stdout.readline() == "held\n", "the lock holder did not take the lock"
        yield process
    finally:
        process.stdin.close()
        process.wait(timeout=30)


def install_deps(view, timeout):
    return view("TILEBLOOM_APT_LOCK_TIMEOUT=%d bash /tilebloom/scripts/install-deps.sh coverage" % timeout)


def waiting_line(holder):
    return "for %s, held by process %d (python3)" % (LOCK, holder.pid)


def finish(process, timeout):
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate(timeout=30)
        pytest.fail("install-deps.sh still ran after %d s: %r %r" % (timeout, out[-2000:], err[-2000:]))
    return process.returncode, out, err


@pytest.mark.timeout(600)
def test_a_wait_that_runs_out_names_the_holder(view, holder):
    started = time.monotonic()
    status, out, err = finish(install_deps(view, 5), 300)
    lines = err.splitlines()
    assert status == 1, (out, err)
    assert "Waiting up to 5 s " + waiting_line(holder) in lines, err
    # One line of its own at the end, in place of apt's errors.
    assert lines[-1].startswith("Gave up after "), err
    assert waiting_line(holder) in lines[-1], err
    assert not any(line.startswith("E: ") for line in lines), err
    assert time.monotonic() - started >= 5, "it gave up before its time: %r" % err
    installed = view("dpkg-query -W -f='${Status}' gcovr 2>/dev/null || true")
    assert "install ok installed" not in finish(installed, 60)[1]


@pytest.mark.timeout(900)
def test_it_waits_and_installs_once_the_lock_is_released(view, holder):
    process = install_deps(view, 240)
    # It says that it waits for the lock, and still waits with it held.
    said = []
    deadline = time.monotonic() + 240
    while not any(waiting_line(holder) in line for line in said):
        assert process.poll() is None, "it ended with the lock held: %r" % (said + [process.stderr.read()])
        assert time.monotonic() < deadline, "no line of waiting: %r" % said
        ready, _, _ = select.select([process.stderr], [], [], 5)
        if ready:
            said.append(process.stderr.readline())
    assert said[-1].startswith("Waiting up to 240 s "), said
    time.sleep(10)
    assert process.poll() is None, "it ended with the lock held: %r" % (said + [process.stderr.read()])
    holder.stdin.close()
    holder.wait(timeout=30)
    status, out, err = finish(process, 600)
    assert status == 0, (said, out, err)
    installed = view("dpkg-query -W -f='${Status}' gcovr")
    assert finish(installed, 60)[1] == "install ok installed"
