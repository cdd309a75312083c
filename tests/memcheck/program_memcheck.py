#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The real program under valgrind's memcheck for a few frames on SDL's
dummy driver: no invalid read or write and no use of uninitialised memory,
then status 0 at the quit request (SIGTERM, which SDL turns into one).

Leaks are not judged here: the renderer and the texture are never freed by
design, and the sanitizer build checks leaks with named suppressions.
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

FRAMES = 5
# The most frames the run may leave behind (each is a BMP of a few MB): a
# program that does not end at the quit request is killed there.
MAX_FRAMES = 20


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--project-root", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="tilebloom-memcheck-") as work:
        os.makedirs(os.path.join(work, "res/gfx"))
        shutil.copy(os.path.join(args.project_root, "res/gfx/grassblock.png"), os.path.join(work, "res/gfx"))
        environment = {k: v for k, v in os.environ.items() if not k.startswith("SDL_") and k != "DISPLAY"}
        environment.update(SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software", SDL_VIDEO_DUMMY_SAVE_FRAMES="1")
        log = os.path.join(work, "memcheck.log")
        program = subprocess.Popen(
            ["valgrind", "--tool=memcheck", "--vgdb=no", "--error-exitcode=99", "--track-origins=yes", "--leak-check=no",
             "--log-file=" + log, os.path.abspath(args.program)],
            cwd=work, env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)

        deadline = time.monotonic() + 120
        def frames():
            return [f for f in os.listdir(work) if f.startswith("SDL_window") and f.endswith(".bmp")]
        while len(frames()) < FRAMES and program.poll() is None and time.monotonic() < deadline:
            time.sleep(0.1)
        if program.poll() is not None:
            fail("ended before its frame %d:\n%s" % (FRAMES, open(log).read()))
        if len(frames()) < FRAMES:
            program.kill()
            fail("fewer than %d frames in 120 s under valgrind" % FRAMES)
        program.send_signal(signal.SIGTERM)
        deadline = time.monotonic() + 120
        while program.poll() is None:
            if len(frames()) > MAX_FRAMES:
                program.kill()
                fail("%d frames and still drawing after SIGTERM: killed" % len(frames()))
            if time.monotonic() > deadline:
                program.kill()
                fail("still running 120 s after SIGTERM")
            time.sleep(0.05)
        output = program.stdout.read()
        report = open(log).read()
        if program.returncode != 0 or "ERROR SUMMARY: 0 errors" not in report:
            fail("status %d; valgrind's report:\n%s" % (program.returncode, report))
        if output:
            fail("wrote to standard output: %r" % output)
        print("PASS: %d frames under memcheck, 0 errors, status 0" % len(frames()))


if __name__ == "__main__":
    main()
