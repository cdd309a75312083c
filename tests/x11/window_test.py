#!/usr/bin/python3
"""Tilebloom in a real X server.

Starts Xvfb (with Mesa's GL drivers, so SDL picks its accelerated OpenGL
renderer), starts the program exactly as a user does, from the project root
with no SDL variables, and checks the window it opens: one top-level window
titled "Tilebloom", 1280x720 and not resizable, whose contents are the row
of ten enlarged tiles over the cleared background. Then it closes the window
the way a window manager does, with a WM_DELETE_WINDOW client message, and
expects status 0 within a second and nothing on standard output.

Runs on Debian's python3 with python3-xlib and python3-pil.
"""

import argparse
import os
import select
import subprocess
import sys
import tempfile
import time

from PIL import Image, ImageChops
from Xlib import X, Xutil, display, protocol

WIDTH, HEIGHT = 1280, 720


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def start_xvfb(log):
    read_end, write_end = os.pipe()
    try:
        server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    except OSError as error:
        fail("cannot start Xvfb: %s (install Debian's xvfb)" % error)
    os.close(write_end)
    ready, _, _ = select.select([read_end], [], [], 20)
    number = os.read(read_end, 64).decode().strip() if ready else ""
    os.close(read_end)
    if not number:
        server.kill()
        log.seek(0)
        fail("the X server did not start within 20 s:\n" + log.read().decode(errors="replace"))
    return server, ":" + number


def top_level_windows_titled(connection, title):
    found = []
    for window in connection.screen().root.query_tree().children:
        try:
            if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                found.append(window)
        except Exception:  # a window that went away while we looked
            pass
    return found


def expected_frame(tile_png):
    tile = Image.open(tile_png).convert("RGB").crop((0, 0, 24, 24)).resize((96, 96), Image.NEAREST)
    frame = Image.new("RGB", (WIDTH, HEIGHT), (0, 0, 0))
    for i in range(10):
        frame.paste(tile, (96 * i, 400))
    return frame


def capture(window):
    raw = window.get_image(0, 0, WIDTH, HEIGHT, X.ZPixmap, 0xFFFFFFFF)
    return Image.frombytes("RGB", (WIDTH, HEIGHT), raw.data, "raw", "BGRX")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--project-root", required=True)
    parser.add_argument("--save-screenshot", help="also write the captured window to this PNG")
    args = parser.parse_args()

    log = tempfile.TemporaryFile()
    server, display_name = start_xvfb(log)
    program = None
    try:
        environment = {k: v for k, v in os.environ.items()
                       if not k.startswith("SDL_") and k not in ("WAYLAND_DISPLAY",)}
        environment["DISPLAY"] = display_name
        program = subprocess.Popen([os.path.abspath(args.program)], cwd=args.project_root, env=environment,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
        connection = display.Display(display_name)

        deadline = time.monotonic() + 20
        windows = []
        while not windows and time.monotonic() < deadline and program.poll() is None:
            windows = top_level_windows_titled(connection, "Tilebloom")
            time.sleep(0.05)
        if program.poll() is not None:
            fail("the program ended by itself with status %d" % program.returncode)
        time.sleep(0.2)
        windows = top_level_windows_titled(connection, "Tilebloom")
        if len(windows) != 1:
            fail("expected one window titled Tilebloom, found %d" % len(windows))
        window = windows[0]

        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
            fail("client area is %dx%d" % (geometry.width, geometry.height))
        hints = window.get_wm_normal_hints()
        fixed = (hints is not None and hints.flags & Xutil.PMinSize and hints.flags & Xutil.PMaxSize
                 and (hints.min_width, hints.min_height) == (WIDTH, HEIGHT)
                 and (hints.max_width, hints.max_height) == (WIDTH, HEIGHT))
        if not fixed:
            fail("the window can be resized: size hints %s" % (hints,))

        # The loop redraws continuously; the first frames may not be on the
        # screen yet, so look until the picture is right or time runs out.
        expected = expected_frame(os.path.join(args.project_root, "res/gfx/grassblock.png"))
        deadline = time.monotonic() + 10
        while True:
            shot = capture(window)
            difference = ImageChops.difference(shot, expected).getbbox()
            if difference is None or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        if args.save_screenshot:
            shot.save(args.save_screenshot)
        if difference is not None:
            saved = os.path.join(tempfile.mkdtemp(prefix="tilebloom-x11-"), "window.png")
            shot.save(saved)
            fail("the window differs from the expected frame within %s; capture saved as %s" % (difference, saved))

        # SDL's accelerated renderer here is OpenGL, through Mesa's DRI driver.
        with open("/proc/%d/maps" % program.pid) as maps:
            if "_dri.so" not in maps.read():
                fail("no Mesa GL driver is loaded: SDL did not pick its OpenGL renderer")

        protocols = connection.intern_atom("WM_PROTOCOLS")
        delete_window = connection.intern_atom("WM_DELETE_WINDOW")
        if delete_window not in (window.get_wm_protocols() or []):
            fail("the window does not take WM_DELETE_WINDOW")
        close = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete_window, X.CurrentTime, 0, 0, 0]))
        window.send_event(close, event_mask=X.NoEventMask)
        connection.flush()
        sent = time.monotonic()
        try:
            output, _ = program.communicate(timeout=1.0)
        except subprocess.TimeoutExpired:
            fail("still running 1 s after WM_DELETE_WINDOW")
        took = time.monotonic() - sent
        if program.returncode != 0:
            fail("exit status %d after the close" % program.returncode)
        if output:
            fail("wrote to standard output: %r" % output)
        print("PASS: one 1280x720 fixed-size window titled Tilebloom, pixel-exact frame, "
              "drawn through Mesa GL, status 0 %.0f ms after WM_DELETE_WINDOW" % (took * 1000))
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        server.terminate()
        server.wait()


if __name__ == "__main__":
    main()
