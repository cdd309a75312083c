#!/usr/bin/python3
"""Tilebloom in a web browser.

Serves the built site (scripts/package-web.sh) from 127.0.0.1 and opens it
in Debian's headless chromium, with WebGL on SwiftShader, driven by
selenium through chromedriver. A script that runs before the page's own
(the harness's PAGE_PROBE) records what the page does: every console
message, every frame the program draws and every frame the browser shows.

The page must show the frame the tile image gives, pixel for pixel, and
leave the console empty; it must present no more frames than the browser
shows; and a quit request pushed from the page (SDL_PushEvent) must give
exactly one more frame, after which main returns 0 (the page's
Module.onExit receives the status). With a damaged tile image the console
holds its one texture line and the canvas stays black, presenting on.

Each file of the suite's table of damaged and odd PNG files (written by the
suite's own writer, --image-cases-writer) is then packed as the tile image
of a copy of the site: the canvas shows the frame of the table's tile with
an empty console, or stays black with the one line the table gives for the
file: the same outcome as every other build.
"""

import argparse
import os
import re
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no compiled harness left in the source tree
import harness  # noqa: E402
from harness import Failure

SITE_FILES = ("index.html", "tilebloom.js", "tilebloom.wasm", "tilebloom.data")

# A quit request, as SDL sends one when a window is closed, pushed into
# the program's event queue from the page; then the page waits for main's
# status. Returns the frames drawn so far.
PUSH_QUIT = r"""
var probe = window.tilebloomProbe;
Module.onExit = function (status) {
  probe.exitStatus = status;
  probe.clearsAtExit = probe.clears;
};
var event = Module._malloc(64);  // an SDL_Event is 56 bytes
Module.HEAPU8.fill(0, event, event + 64);
Module.HEAPU32[event >> 2] = 0x100;  // SDL_QUIT
var pushed = Module._SDL_PushEvent(event);
Module._free(event);
return [pushed, probe.clears];
"""


def damaged_copy(site, folder):
    """A copy of the site whose packed tile image has its compressed pixel
    data overwritten: a PNG header that promises a small image, then bytes
    that are no zlib stream."""
    os.mkdir(folder)
    for name in SITE_FILES:
        shutil.copy(os.path.join(site, name), folder)
    tile = harness.tile_image()
    path = os.path.join(folder, "tilebloom.data")
    with open(path, "rb") as packed:
        data = packed.read()
    at = data.find(tile)
    if at < 0:
        raise Failure("tilebloom.data does not hold the project's tile image: rebuild the site")
    pixels = at + tile.index(b"IDAT") + 4
    damaged = data[:pixels] + b"\xff" * 16 + data[pixels + 16:]
    with open(path, "wb") as packed:
        packed.write(damaged)


def case_copy(site, folder, data):
    """A copy of the site whose packed tile image is `data`: tilebloom.data
    holds it alone, and the package's file list in tilebloom.js gives its
    length. The other files are links to the site's."""
    os.mkdir(folder)
    for name in ("index.html", "tilebloom.wasm"):
        os.symlink(os.path.join(site, name), os.path.join(folder, name))
    with open(os.path.join(site, "tilebloom.js"), encoding="utf-8") as file:
        script = file.read()
    listing = re.compile(r'"end":\d+\}\],"remote_package_size":\d+')
    if len(listing.findall(script)) != 1:
        raise Failure("tilebloom.js does not list one packed file as expected: rebuild the site")
    script = listing.sub('"end":%d}],"remote_package_size":%d' % (len(data), len(data)), script)
    with open(os.path.join(folder, "tilebloom.js"), "w", encoding="utf-8") as file:
        file.write(script)
    with open(os.path.join(folder, "tilebloom.data"), "wb") as file:
        file.write(data)


def expect_browser_rate(browser):
    presented, shown = browser.frame_rates()
    if shown < 10:
        raise Failure("the browser showed only %.1f frames a second" % shown)
    # One frame either way at the ends of the interval.
    if presented > shown * 1.02 + 1:
        raise Failure("the page presented %.1f frames a second, more than the browser's %.1f"
                      % (presented, shown))
    if presented < shown * 0.5:
        raise Failure("the page presented %.1f frames a second, under half the browser's %.1f"
                      % (presented, shown))
    return "%.1f presents a second, the browser %.1f frames a second" % (presented, shown)


def expect_console(browser, expected):
    """The page's console holds exactly `expected` ((method, text) pairs):
    both what the probe saw and what chromium itself reports, which
    includes its own errors."""
    recorded = [tuple(entry) for entry in browser.probe()["console"]]
    reported = browser.console_log()
    if recorded != expected or len(reported) != len(expected):
        raise Failure("console: %r; chromium reports %r; expected %r"
                      % (recorded, [entry.get("message") for entry in reported], expected))


def expect_quit(browser):
    pushed, clears_at_push = browser.run_script(PUSH_QUIT)
    if pushed != 1:
        raise Failure("SDL_PushEvent returned %r" % pushed)

    def returned():
        seen = browser.probe()
        return seen if seen["exitStatus"] is not None else None
    state = harness.wait_for("main's return after the quit request", 10, returned)
    more = state["clearsAtExit"] - clears_at_push
    if more != 1:
        raise Failure("%d frames after the quit request, expected exactly one" % more)
    if state["exitStatus"] != 0:
        raise Failure("main returned %r" % state["exitStatus"])
    time.sleep(0.5)  # some thirty browser frames
    later = browser.probe()
    if later["clears"] != state["clearsAtExit"]:
        raise Failure("%d frames drawn after main returned" % (later["clears"] - state["clearsAtExit"]))
    expect_console(browser, [])
    return "one frame, then status 0"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True, help="the folder that scripts/package-web.sh writes")
    parser.add_argument("--project-root", required=True)
    parser.add_argument("--image-cases-writer", required=True,
                        help="the suite's writer of its table of damaged and odd PNG files (write_image_cases)")
    args = parser.parse_args()
    harness.set_project_root(args.project_root)
    site = os.path.abspath(args.site)
    missing = [name for name in SITE_FILES if not os.path.isfile(os.path.join(site, name))]
    if missing:
        raise Failure("%s has no %s: build the site with bash scripts/package-web.sh"
                      % (site, ", ".join(missing)))

    work = harness.scratch_dir("tilebloom-web-")
    try:
        served = os.path.join(work, "served")
        os.mkdir(served)
        shutil.copytree(site, os.path.join(served, "site"))
        damaged_copy(site, os.path.join(served, "damaged"))
        tile, cases = harness.image_cases(args.image_cases_writer, work)
        os.mkdir(os.path.join(served, "cases"))
        for case in cases:
            case_copy(site, os.path.join(served, "cases", case.name), case.data)
        with harness.StaticSite(served) as server, harness.HeadlessChromium(work) as browser:
            canvas = lambda: browser.capture("canvas")  # noqa: E731

            def opens():
                first_frame = browser.open_page(server.url + "site/")
                title = browser.driver.title
                if title != harness.TITLE:
                    raise Failure("the page is titled %r" % title)
                size = browser.run_script("var c = document.getElementById('canvas'); return [c.width, c.height];")
                if size != [harness.WIDTH, harness.HEIGHT]:
                    raise Failure("the canvas is %r" % size)
                return "first frame %.2f s after navigation" % first_frame

            def scene():
                harness.expect_picture("the canvas", canvas, harness.expected_frame(harness.tile_image()))

            def damaged_tile():
                browser.open_page(server.url + "damaged/")
                harness.expect_picture("the canvas with a damaged tile", canvas, harness.expected_frame(None))
                rate = expect_browser_rate(browser)
                recorded = browser.probe()["console"]
                prefix = "Failed to load texture. Error: "
                if not (len(recorded) == 1 and recorded[0][0] == "log" and recorded[0][1].startswith(prefix)):
                    raise Failure("console: %r; expected the one line %r followed by SDL's text"
                                  % (recorded, prefix))
                expect_console(browser, [tuple(recorded[0])])
                return "%r; %s" % (recorded[0][1], rate)

            def table_case(case):
                browser.open_page(server.url + "cases/%s/" % case.name)
                harness.expect_picture("the canvas", canvas, harness.expected_frame(None if case.reason else tile))
                line = case.texture_line(harness.IMAGE.replace(os.sep, "/"), b"").decode()
                expect_console(browser, [("log", line)] if line else [])
                return "the canvas and the console as expected"

            harness.run_checks([
                ("page opens", opens),
                ("canvas shows the scene", scene),
                ("presents at the browser's rate", lambda: expect_browser_rate(browser)),
                ("console stays empty", lambda: expect_console(browser, [])),
                ("quit request: one more frame, then main returns 0", lambda: expect_quit(browser)),
                ("damaged tile: one line, black canvas, presenting on", damaged_tile),
            ] + [("%s: %s" % (case.name, case.reason or "drawn"), lambda case=case: table_case(case))
                 for case in cases])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    harness.run_test(main)
