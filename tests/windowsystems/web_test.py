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
"""

import argparse
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # no compiled harness left in the source tree
import harness  # noqa: E402
from harness import Failure

SITE_FILES = ("index.html", "tilebloom.js", "tilebloom.wasm", "tilebloom.data")
# The exit status that CTest reports as a skip (the test's SKIP_RETURN_CODE):
# the site has not been built. With REQUIRED=1 in the environment (the
# test command's web stage, which has just built the site) a missing site
# is a failure instead.
SKIPPED = 77
REQUIRED = "TILEBLOOM_WEB_SITE_REQUIRED"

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


def expect_site(site):
    """Returns if `site` holds the whole site, built from this tree's page.
    A site never built (none of its files there) skips the test, with
    SKIPPED, unless REQUIRED is set to 1; a site with files missing, or
    built from another page, fails it."""
    present = [name for name in SITE_FILES if os.path.isfile(os.path.join(site, name))]
    if not present and os.environ.get(REQUIRED) != "1":
        print("SKIP: %s holds no web site; bash scripts/package-web.sh builds it (and the test command's "
              "web stage sets %s=1, under which a missing site fails this test)" % (site, REQUIRED), flush=True)
        sys.exit(SKIPPED)
    missing = [name for name in SITE_FILES if name not in present]
    if missing:
        raise Failure("%s has no %s: build the site with bash scripts/package-web.sh"
                      % (site, ", ".join(missing)))
    with open(os.path.join(site, "index.html"), "rb") as built, \
            open(os.path.join(harness.project_root(), "web", "index.html"), "rb") as source:
        if built.read() != source.read():
            raise Failure("%s/index.html is not this tree's web/index.html: rebuild the site with "
                          "bash scripts/package-web.sh" % site)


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
    args = parser.parse_args()
    harness.set_project_root(args.project_root)
    site = os.path.abspath(args.site)
    expect_site(site)

    work = harness.scratch_dir("tilebloom-web-")
    try:
        served = os.path.join(work, "served")
        os.mkdir(served)
        shutil.copytree(site, os.path.join(served, "site"))
        damaged_copy(site, os.path.join(served, "damaged"))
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

            harness.run_checks([
                ("page opens", opens),
                ("canvas shows the scene", scene),
                ("presents at the browser's rate", lambda: expect_browser_rate(browser)),
                ("console stays empty", lambda: expect_console(browser, [])),
                ("quit request: one more frame, then main returns 0", lambda: expect_quit(browser)),
                ("damaged tile: one line, black canvas, presenting on", damaged_tile),
            ])
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    harness.run_test(main)
