# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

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

In windows of several sizes the canvas must be as large as the window
allows with its aspect kept, never above 1280x720 CSS pixels, and show the
whole scene; its drawing buffer stays 1280x720. On a screen of two device
pixels to a CSS pixel (a second chromium) its pixels must stay sharp: the
canvas on the screen is the frame scaled by nearest neighbour, with no
colour the frame lacks, exactly at a whole scale and within a pixel of
each edge at another. The same comparison must fail on a copy of the page
that lets the browser smooth the canvas.

Each file of the suite's table of damaged, odd and well-formed PNG files
(written by the suite's own writer, --image-cases-writer) is then packed as
the tile image of a copy of the site: the canvas shows the frame of the
pixels the table gives with an empty console, or stays black with the one
line the table gives for the file: the same outcome as every other build.

Last, the site is served by each server it ships a set-up for (nginx,
apache2 and caddy, the file of web/ that the site's build puts beside it,
dropped into Debian's set-up of that server), started on 127.0.0.1 over
plain HTTP and over HTTPS with a certificate the test makes, and opened in
a chromium of its own: on localhost and over HTTPS chromium must ask for
brotli and be sent the stored .br copies, over plain HTTP to another name
gzip and the .gz copies, each with Vary: Accept-Encoding and its type
(application/wasm for the wasm), and the page must draw the scene pixel
for pixel with an empty console.

Then the same cases in each browser engine, chromium, Firefox ESR and
WebKitGTK (harness.FirefoxESR and harness.WebKitGTK, on the module's X
server): the scene pixel for pixel at the canvas's own size with the
page's note hidden, presents equal to the browser's frames, an empty
console, the quit, and a damaged tile's one line. And in a browser of each
engine that gives no WebGL, the page's note drawn over the canvas and the
program's line on the console.
"""

import gzip
import math
import os
import re
import shutil
import subprocess
import time

import pytest
from PIL import ImageChops

import conftest
import harness
from harness import Failure

SITE_FILES = ("index.html", "tilebloom.js", "tilebloom.wasm", "tilebloom.data")
# The files stored compressed beside themselves, and how each compression
# is undone.
COMPRESSED_FILES = ("index.html", "tilebloom.js", "tilebloom.wasm")
DECOMPRESS = (
    (".gz", gzip.decompress),
    (".br", lambda data: subprocess.run(["brotli", "-d", "-c"], input=data, stdout=subprocess.PIPE,
                                        check=True, timeout=60).stdout),
)
# The licences that the site carries: Tilebloom's, the same as the
# project's, and one for each thing that the program bundles, each naming
# whom it is from.
LICENCES = (
    ("licenses/SDL2/LICENSE.txt", "SDL2", b"Sam Lantinga"),
    ("licenses/SDL2_image/LICENSE.txt", "SDL2_image", b"Sam Lantinga"),
    ("licenses/SDL2_image/stb_image.txt", "SDL2_image's stb_image", b"Sean Barrett"),
    ("licenses/zlib/LICENSE.txt", "zlib", b"Jean-loup Gailly and Mark Adler"),
)
# With REQUIRED=1 in the environment (the test command's web stage, which
# has just built the site) a site not built fails the tests instead of
# skipping them.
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
    A site never built (none of its files there) skips the tests unless
    REQUIRED is set to 1; a site with files missing, or built from another
    page, fails them."""
    present = [name for name in SITE_FILES if os.path.isfile(os.path.join(site, name))]
    if not present and os.environ.get(REQUIRED) != "1":
        pytest.skip("%s holds no web site; bash scripts/package-web.sh builds it (and the test command's "
                    "web stage sets %s=1, under which a missing site fails this test)" % (site, REQUIRED))
    missing = [name for name in SITE_FILES if name not in present]
    if missing:
        raise Failure("%s has no %s: build the site with bash scripts/package-web.sh"
                      % (site, ", ".join(missing)))
    with open(os.path.join(site, "index.html"), "rb") as built, \
            open(os.path.join(harness.project_root(), "web", "index.html"), "rb") as source:
        if built.read() != source.read():
            raise Failure("%s/index.html is not this tree's web/index.html: rebuild the site with "
                          "bash scripts/package-web.sh" % site)


def expect_licences(site):
    """The site carries Tilebloom's LICENSE as the project has it, and the
    licence of each thing the program bundles."""
    with open(os.path.join(harness.project_root(), "LICENSE"), "rb") as source:
        project = source.read()
    path = os.path.join(site, "LICENSE")
    if not os.path.isfile(path) or open(path, "rb").read() != project:
        raise Failure("the site's LICENSE is not the project's")
    for name, what, holder in LICENCES:
        path = os.path.join(site, name)
        if not os.path.isfile(path):
            raise Failure("the site has no %s (the licence of %s)" % (name, what))
        with open(path, "rb") as file:
            text = file.read()
        if holder not in text or b"\n" not in text.strip():
            raise Failure("%s, the licence of %s, does not name %s" % (name, what, holder.decode()))
    return "LICENSE and %s" % ", ".join(name for name, _, _ in LICENCES)


def expect_compressed(site):
    """Each file that compresses is stored beside itself gzipped and in
    brotli, each of which gives the file back."""
    for name in COMPRESSED_FILES:
        with open(os.path.join(site, name), "rb") as file:
            plain = file.read()
        for suffix, decompress in DECOMPRESS:
            path = os.path.join(site, name + suffix)
            if not os.path.isfile(path):
                raise Failure("the site has no %s%s: build it with bash scripts/package-web.sh" % (name, suffix))
            with open(path, "rb") as file:
                if decompress(file.read()) != plain:
                    raise Failure("%s%s is not %s compressed: rebuild the site" % (name, suffix, name))
    return "%s, each as .gz and .br" % ", ".join(COMPRESSED_FILES)


def expect_served_compressed(server, site):
    """The page's files came compressed where the site stores them so, as
    the browser accepts them, and the page still drew (checked after)."""
    sent = {os.path.relpath(path, site): (encoding, size) for path, encoding, size in server.take_sent()
            if os.path.dirname(path) == site}
    missing = [name for name in SITE_FILES if name not in sent]
    if missing:
        raise Failure("the browser did not fetch %s (it fetched %r)" % (", ".join(missing), sorted(sent)))
    plain = [name for name in COMPRESSED_FILES if sent[name][0] is None]
    if plain:
        raise Failure("%s sent uncompressed" % ", ".join(plain))
    return "; ".join("%s as %s, %d bytes" % (name, sent[name][0] or "it is", sent[name][1]) for name in SITE_FILES)


# The servers that the site ships a set-up for, each with its file in web/
# (the site's build puts a copy beside the site, in SITE-servers/).
SERVER_SETUPS = (("nginx", "nginx.conf"), ("apache", "apache.conf"), ("caddy", "Caddyfile"))
# How a visitor reaches the site: what it stands for, the scheme, the host
# name and the encoding that chromium asks for and must be sent. Chromium
# takes brotli only from a secure origin: HTTPS or localhost.
VISITS = (
    ("HTTP on localhost", "http", "127.0.0.1", "br"),
    ("HTTP to another name", "http", harness.WEB_HOST, "gzip"),
    ("HTTPS to another name", "https", harness.WEB_HOST, "br"),
)
# The type each file must come with (None: any); a script may come as
# either of the JavaScript types that servers send.
RECEIVED_TYPES = {"index.html": ("text/html",), "tilebloom.js": ("text/javascript", "application/javascript"),
                  "tilebloom.wasm": ("application/wasm",), "tilebloom.data": None}


def shipped_setup(site, name):
    """The set-up file `name` that the site's build put beside the site,
    which must be web/'s."""
    path = os.path.join(site.rstrip(os.sep) + "-servers", name)
    if not os.path.isfile(path):
        raise Failure("no %s beside the site: build it with bash scripts/package-web.sh" % path)
    with open(path, "rb") as built, open(os.path.join(harness.project_root(), "web", name), "rb") as source:
        if built.read() != source.read():
            raise Failure("%s is not this tree's web/%s: rebuild the site" % (path, name))
    return path


def expect_received(log, base, encoding):
    """What the browser asked for and was sent, from `base` (its network
    log): each file of the site, the compressed ones asked for and sent in
    `encoding` with Vary: Accept-Encoding, the others as they are, each
    with its type."""
    fetched = {}
    for request in log:
        if request["url"].startswith(base):
            fetched[request["url"][len(base):].split("?")[0] or "index.html"] = request
    missing = [name for name in SITE_FILES if name not in fetched]
    faults = ["the browser did not fetch %s from %s" % (", ".join(missing), base)] if missing else []
    said = []
    for name in (name for name in SITE_FILES if name in fetched):
        request = fetched[name]
        headers = request["headers"]
        asked = [part.split(";")[0].strip()
                 for part in request["request_headers"].get("accept-encoding", "").split(",")]
        sent = headers.get("content-encoding")
        kind = headers.get("content-type", "").split(";")[0].strip().lower()
        vary = [part.strip().lower() for part in re.split(r"[,\n]", headers.get("vary", ""))]
        if request["status"] != 200:
            faults.append("%s: status %r" % (name, request["status"]))
        if name in COMPRESSED_FILES:
            # Where chromium is to be sent gzip, it takes no brotli.
            if encoding not in asked or (encoding == "gzip" and "br" in asked):
                faults.append("%s: chromium asked for %r, expected %s" % (name, asked, encoding))
            if sent != encoding:
                faults.append("%s: sent with Content-Encoding %r, expected %s" % (name, sent, encoding))
            if "accept-encoding" not in vary:
                faults.append("%s: Vary is %r, expected Accept-Encoding" % (name, headers.get("vary")))
        elif sent is not None:
            faults.append("%s: sent with Content-Encoding %r, expected none" % (name, sent))
        if RECEIVED_TYPES[name] is not None and kind not in RECEIVED_TYPES[name]:
            faults.append("%s: sent as %r, expected %s" % (name, kind, " or ".join(RECEIVED_TYPES[name])))
        said.append("%s %s%s %d bytes" % (name, kind or "(no type)", " " + sent if sent else "",
                                          request["received"] or 0))
    if faults:
        raise Failure("; ".join(faults))
    return "asked for %r; " % fetched["index.html"]["request_headers"].get("accept-encoding") + "; ".join(said) + \
        "; %.1f KiB in all" % (sum(fetched[name]["received"] or 0 for name in SITE_FILES) / 1024)


# Windows (CSS pixels) of several shapes, each with what it stands for.
# In each the canvas must be as large as the window allows with its aspect
# kept, up to its own 1280x720, centred, with its drawing buffer 1280x720.
WINDOWS = (
    ((1366, 768), "a common laptop screen's"),
    ((1280, 540), "lower than the canvas"),
    ((800, 600), "narrower than the canvas"),
    ((480, 800), "upright, as a phone's"),
    ((1920, 1080), "larger than the canvas"),
)
# The windows of the screen with two device pixels to a CSS pixel: one
# where the canvas shows at its own size (each of its pixels 2x2 of the
# screen's), and the 1366x768 one, where it is smaller (each of its pixels
# 1 or 2 of the screen's on a side).
HIGH_DENSITY_WINDOWS = ((1400, 900), (1366, 768))

CANVAS_BOX = r"""
var c = document.getElementById('canvas'), box = c.getBoundingClientRect();
return {buffer: [c.width, c.height], box: [box.left, box.top, box.width, box.height],
        viewport: [window.innerWidth, window.innerHeight], ratio: window.devicePixelRatio};
"""


def canvas_on_screen(browser):
    """Where the canvas is (CSS pixels), the viewport, the drawing buffer's
    size and the page's devicePixelRatio, after checking that the buffer is
    still 1280x720."""
    seen = browser.run_script(CANVAS_BOX)
    if seen["buffer"] != [harness.WIDTH, harness.HEIGHT]:
        raise Failure("the canvas's drawing buffer is %r, expected %dx%d"
                      % (seen["buffer"], harness.WIDTH, harness.HEIGHT))
    return seen


def canvas_capture(browser, seen):
    """The canvas's pixels on the screen (device pixels), cut from the
    viewport's picture: what lies outside the viewport is not in it."""
    ratio = seen["ratio"]
    left, top, width, height = seen["box"]
    # The browser puts each edge on the nearest device pixel, half a pixel
    # up (Python's round() takes halves to even).
    edges = tuple(math.floor(value * ratio + 0.5) for value in (left, top, left + width, top + height))
    return lambda: browser.capture_viewport().crop(edges)


def whole_scale(seen):
    """Whether the canvas shows each of its pixels as a whole number of the
    screen's, on both axes."""
    return all(abs(size * seen["ratio"] / own - round(size * seen["ratio"] / own)) < 1e-6
               for size, own in zip(seen["box"][2:], (harness.WIDTH, harness.HEIGHT)))


def expect_fit(browser, window):
    """The canvas in a window of that size: inside the viewport, 16:9, as
    large as fits up to 1280x720, centred, and showing the whole scene,
    scaled without smoothing."""
    viewport = browser.resize(*window)
    seen = canvas_on_screen(browser)
    if seen["viewport"] != list(viewport):
        raise Failure("the viewport changed from %r to %r" % (viewport, seen["viewport"]))
    view_width, view_height = viewport
    left, top, width, height = seen["box"]
    where = "the canvas at %.1f,%.1f, %.1fx%.1f, in a %dx%d viewport" % (left, top, width, height, *viewport)
    slack = 0.01  # CSS pixels that layout rounds
    if left < -slack or top < -slack or left + width > view_width + slack or top + height > view_height + slack:
        raise Failure("%s: part of it is outside" % where)
    if abs(width * harness.HEIGHT - height * harness.WIDTH) > harness.WIDTH:
        raise Failure("%s: not 16:9 within a pixel" % where)
    fitting = min(harness.WIDTH, view_width, view_height * harness.WIDTH / harness.HEIGHT)
    if abs(width - fitting) > 1:
        raise Failure("%s: expected %.1f wide, the largest 16:9 that fits up to %dx%d"
                      % (where, fitting, harness.WIDTH, harness.HEIGHT))
    if abs(left - (view_width - left - width)) > 1 or abs(top - (view_height - top - height)) > 1:
        raise Failure("%s: not centred" % where)
    harness.expect_scaled_picture("the canvas in the %dx%d window" % window, canvas_capture(browser, seen),
                                  harness.expected_frame(harness.tile_image()), 0 if whole_scale(seen) else 1)
    return "viewport %dx%d, the canvas %.0fx%.0f at %.0f,%.0f" % (view_width, view_height, width, height, left, top)


def expect_crisp(browser, window):
    """At the page's devicePixelRatio, in a window of that size: the canvas
    is the frame scaled without smoothing, pixel for pixel at a whole
    scale, and within a pixel of where rounding puts an edge otherwise."""
    browser.resize(*window)
    seen = canvas_on_screen(browser)
    if seen["ratio"] != browser.scale:
        raise Failure("devicePixelRatio is %r, expected %r" % (seen["ratio"], browser.scale))
    whole = whole_scale(seen)
    frame = harness.expected_frame(harness.tile_image())
    shot = harness.expect_scaled_picture("the canvas at devicePixelRatio %g in the %dx%d window"
                                         % ((seen["ratio"],) + window), canvas_capture(browser, seen),
                                         frame, 0 if whole else 1)
    summary = "%dx%d device pixels for 1280x720 (x%.4g), no colour the frame lacks" % (
        shot.size + (shot.size[0] / harness.WIDTH,))
    if whole:
        return summary + ", pixel for pixel"
    moved = harness.nearest_misses(shot, frame, 0).histogram()[255]
    return summary + ", %d pixels one pixel from where Pillow's nearest-neighbour scaling has them" % moved


def expect_blur_found(browser, window):
    """The comparison of expect_crisp, on a page that lets the browser
    smooth the canvas, must find the blended colours: it tells a smoothed
    page from a crisp one."""
    browser.resize(*window)
    seen = canvas_on_screen(browser)
    capture = canvas_capture(browser, seen)
    frame = harness.expected_frame(harness.tile_image())
    shift = 0 if whole_scale(seen) else 1

    def blurred():
        faults = harness.scaling_faults(capture(), frame, shift)
        return faults if faults and "colours that the frame does not have" in faults else None
    try:
        return harness.wait_for("blended colours", 10, blurred, interval=0.1)
    except Failure:
        raise Failure("in the %dx%d window the comparison finds no blending on the smoothed page: %s"
                      % (window + (harness.scaling_faults(capture(), frame, shift),)))


def smoothed_copy(site, folder):
    """A copy of the site whose page leaves the canvas's scaling to the
    browser's default, which smooths."""
    shutil.copytree(site, folder)
    path = os.path.join(folder, "index.html")
    with open(path) as page:
        text = page.read()
    if "image-rendering: pixelated;" not in text:
        raise Failure("index.html does not say image-rendering: pixelated;")
    with open(path, "w") as page:
        page.write(text.replace("image-rendering: pixelated;", "image-rendering: auto;"))
    # The stored compressed copies are of the page as it was: without them
    # the server sends the changed page.
    for suffix, _ in DECOMPRESS:
        if os.path.exists(path + suffix):
            os.remove(path + suffix)


def damaged_copy(site, folder):
    """A copy of the site whose tile image has its compressed pixel data
    overwritten: a PNG header that promises a small image, then bytes that
    are no zlib stream."""
    with open(os.path.join(site, "tilebloom.data"), "rb") as packed:
        data = packed.read()
    tile = harness.tile_image()
    if data != tile:
        raise Failure("tilebloom.data is not the project's tile image: rebuild the site")
    pixels = tile.index(b"IDAT") + 4
    case_copy(site, folder, tile[:pixels] + b"\xff" * 16 + tile[pixels + 16:])


def case_copy(site, folder, data):
    """A copy of the site whose tile image is `data`: the page fetches
    tilebloom.data and gives it to the program as res/gfx/grassblock.png,
    whatever it holds. The other files are links to the site's."""
    os.mkdir(folder)
    for name in ("index.html", "tilebloom.js", "tilebloom.wasm"):
        os.symlink(os.path.join(site, name), os.path.join(folder, name))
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


TEXTURE_LINE = "Failed to load texture. Error: "


def expect_texture_line(browser):
    """The console holds the program's one texture line and nothing else;
    returns the line."""
    recorded = browser.probe()["console"]
    if not (len(recorded) == 1 and recorded[0][0] == "log" and recorded[0][1].startswith(TEXTURE_LINE)):
        raise Failure("console: %r; expected the one line %r followed by SDL's text" % (recorded, TEXTURE_LINE))
    expect_console(browser, [tuple(recorded[0])])
    return recorded[0][1]


def expect_damaged(server, browser):
    """A damaged tile image: a black canvas that presents on, and the one
    texture line on the console."""
    browser.open_page(browser.page_url(server, "damaged/"))
    harness.expect_picture("the canvas with a damaged tile", canvas(browser), harness.expected_frame(None))
    rate = expect_browser_rate(browser)
    return "%r; %s" % (expect_texture_line(browser), rate)


# What the page shows where the browser gives no WebGL: its note, over
# the canvas.
NOTE = r"""
var note = document.getElementById('note'), c = document.getElementById('canvas');
var box = note.getBoundingClientRect(), under = c.getBoundingClientRect();
return {hidden: note.hidden || getComputedStyle(note).display == 'none', text: note.textContent,
        box: [box.left - under.left, box.top - under.top, box.right - under.left, box.bottom - under.top]};
"""
NOTE_TEXT = "Tilebloom needs WebGL, which this browser did not give."


def expect_no_note(browser):
    note = browser.run_script(NOTE)
    if not note["hidden"]:
        raise Failure("the page shows its note %r although the browser gave WebGL" % note["text"])


def expect_note(browser):
    """The page without WebGL: the note shown over the canvas, and drawn
    there (light pixels within the note's box, black everywhere else), and
    the program's texture line on the console."""
    harness.wait_for("the program's line on the console", 20, lambda: browser.probe()["console"])
    note = browser.run_script(NOTE)
    if note["hidden"] or note["text"] != NOTE_TEXT:
        raise Failure("the note: %r; expected %r shown" % (note, NOTE_TEXT))
    left, top, right, bottom = note["box"]
    if left < 0 or top < 0 or right > harness.WIDTH or bottom > harness.HEIGHT:
        raise Failure("the note at %r is not over the canvas" % note["box"])
    black = harness.expected_frame(None)

    def drawn():
        shot = canvas(browser)()
        lit = ImageChops.difference(shot, black).getbbox()
        return lit and (lit[0] >= left - 1 and lit[1] >= top - 1 and lit[2] <= right + 1 and lit[3] <= bottom + 1)
    try:
        harness.wait_for("the note drawn over the black canvas", 10, drawn, interval=0.1)
    except Failure:
        shot = canvas(browser)()
        raise Failure("the canvas differs from black within %r; the note's box is %r"
                      % (ImageChops.difference(shot, black).getbbox(), note["box"]))
    return "%r over the canvas; on the console %r" % (note["text"], expect_texture_line(browser))


def pytest_generate_tests(metafunc):
    if "case" in metafunc.fixturenames:
        metafunc.parametrize("case", conftest.image_case_params(metafunc.config))


@pytest.fixture(scope="module")
def site(pytestconfig):
    """The built site (--site, by default build/web), checked by expect_site."""
    given = pytestconfig.getoption("site")
    path = os.path.abspath(given) if given else os.path.join(harness.project_root(), "build", "web")
    expect_site(path)
    return path


@pytest.fixture(scope="module")
def served(site, work, request):
    """The folder served: the site, a copy with a damaged tile, one copy
    for each file of the table of PNG files and a copy that lets the
    browser smooth the canvas."""
    folder = os.path.join(work, "served")
    os.mkdir(folder)
    shutil.copytree(site, os.path.join(folder, "site"))
    damaged_copy(site, os.path.join(folder, "damaged"))
    os.mkdir(os.path.join(folder, "cases"))
    for param in conftest.image_case_params(request.config):
        case = param.values[0]
        if case is not None:
            case_copy(site, os.path.join(folder, "cases", case.name), case.data)
    smoothed_copy(site, os.path.join(folder, "smoothed"))
    return folder


@pytest.fixture(scope="module")
def server(served):
    with harness.StaticSite(served) as static_site:
        yield static_site


@pytest.fixture(scope="module")
def certificate(work):
    """The certificate of the servers' HTTPS, for harness.WEB_HOST."""
    return harness.Certificate(work)


@pytest.fixture(scope="module", params=[name for name, _ in SERVER_SETUPS])
def web_server(request, site, served, work, certificate):
    """A real server, with the set-up that ships with the site, serving
    the served site's copy."""
    shipped = shipped_setup(site, dict(SERVER_SETUPS)[request.param])
    # The servers' own users (www-data) read the site where the server
    # starts as root.
    os.chmod(work, 0o755)
    with harness.WEB_SERVERS[request.param](work, os.path.join(served, "site"), shipped, certificate) as server:
        yield server


@pytest.fixture(scope="module")
def visitor(web_server, work, certificate):
    """A chromium for each server, which takes the test's certificate and
    finds harness.WEB_HOST on 127.0.0.1, and logs what it fetches."""
    with harness.HeadlessChromium(work, name=web_server.name, flags=certificate.chromium_flags(),
                                  network=True) as chromium:
        yield chromium


@pytest.fixture(scope="module")
def browser(work, server):
    with harness.HeadlessChromium(work) as chromium:
        yield chromium


@pytest.fixture(scope="module")
def dense(work, server):
    """A second chromium, on a screen of two device pixels to a CSS pixel."""
    with harness.HeadlessChromium(work, scale=2, window=HIGH_DENSITY_WINDOWS[0]) as chromium:
        yield chromium


# The browser engines the page is tried in, each from Debian's packages:
# chromium (this module's `browser`), Firefox ESR and WebKitGTK, the last
# two on the module's X server.
ENGINES = (
    pytest.param("chromium", id="chromium"),
    pytest.param(harness.FirefoxESR, id="firefox-esr"),
    pytest.param(harness.WebKitGTK, id="webkitgtk"),
)


@pytest.fixture(scope="module", params=ENGINES)
def engine(request, work, server):
    """The page's browser in each engine, one for the module."""
    if request.param == "chromium":
        yield request.getfixturevalue("browser")
        return
    with request.param(work, request.getfixturevalue("xvfb").name) as started:
        yield started


@pytest.fixture(scope="module", params=ENGINES)
def without_webgl(request, work, server):
    """A browser of each engine that gives pages no WebGL."""
    if request.param == "chromium":
        with harness.HeadlessChromium(work, name="no-webgl", flags=["--disable-webgl"]) as chromium:
            yield chromium
        return
    with request.param(work, request.getfixturevalue("xvfb").name, webgl=False) as started:
        yield started


def canvas(browser):
    return lambda: browser.capture("canvas")


@pytest.mark.timeout(60)
def test_the_site_carries_the_licences(site, summary):
    summary(expect_licences(site))


@pytest.mark.timeout(60)
def test_the_site_stores_its_files_compressed(site, summary):
    summary(expect_compressed(site))


@pytest.mark.timeout(120)
def test_page_opens(server, browser, summary):
    server.take_sent()
    first_frame = browser.open_page(server.url + "site/")
    title = browser.title()
    if title != harness.TITLE:
        raise Failure("the page is titled %r" % title)
    size = browser.run_script("var c = document.getElementById('canvas'); return [c.width, c.height];")
    if size != [harness.WIDTH, harness.HEIGHT]:
        raise Failure("the canvas is %r" % size)
    summary("first frame %.2f s after navigation" % first_frame)


@pytest.mark.timeout(60)
def test_the_files_came_compressed(server, served, summary):
    summary(expect_served_compressed(server, os.path.join(served, "site")))


@pytest.mark.timeout(60)
def test_canvas_shows_the_scene(browser):
    harness.expect_picture("the canvas", canvas(browser), harness.expected_frame(harness.tile_image()))


@pytest.mark.timeout(60)
def test_presents_at_the_browsers_rate(browser, summary):
    summary(expect_browser_rate(browser))


@pytest.mark.timeout(60)
def test_console_stays_empty(browser, summary):
    summary(expect_console(browser, []))


@pytest.mark.timeout(120)
@pytest.mark.parametrize("window", [window for window, _ in WINDOWS],
                         ids=["%dx%d window (%s)" % (window + (what,)) for window, what in WINDOWS])
def test_fits_the_window(browser, window, summary):
    summary(expect_fit(browser, window))


@pytest.mark.timeout(60)
def test_quit_request_one_more_frame_then_main_returns_0(browser, summary):
    summary(expect_quit(browser))


@pytest.mark.timeout(120)
def test_damaged_tile_one_line_black_canvas_presenting_on(server, browser, summary):
    browser.resize(*browser.window)
    summary(expect_damaged(server, browser))


@pytest.mark.timeout(120)
def test_image_case(server, browser, case, summary):
    browser.open_page(server.url + "cases/%s/" % case.name)
    harness.expect_picture("the canvas", canvas(browser), harness.expected_frame(case.drawn_as))
    line = case.texture_line(harness.IMAGE.replace(os.sep, "/"), b"").decode()
    expect_console(browser, [("log", line)] if line else [])
    summary("the canvas and the console as expected")


@pytest.mark.timeout(120)
def test_device_pixel_ratio_2_the_page_opens(server, dense, summary):
    summary("first frame %.2f s after navigation" % dense.open_page(server.url + "site/"))


@pytest.mark.timeout(120)
@pytest.mark.parametrize("window", HIGH_DENSITY_WINDOWS, ids=["%dx%d window" % window for window in HIGH_DENSITY_WINDOWS])
def test_device_pixel_ratio_2_the_tiles_pixels_stay_sharp(dense, window, summary):
    summary(expect_crisp(dense, window))


@pytest.mark.timeout(120)
def test_device_pixel_ratio_2_the_same_comparison_fails_on_a_smoothed_page(server, dense, summary):
    dense.open_page(server.url + "smoothed/")
    summary("; ".join("%dx%d: %s" % (window + (expect_blur_found(dense, window),))
                      for window in HIGH_DENSITY_WINDOWS))


@pytest.mark.timeout(60)
def test_device_pixel_ratio_2_console_stays_empty(dense, summary):
    summary(expect_console(dense, []))


@pytest.mark.timeout(120)
@pytest.mark.parametrize("visit", VISITS, ids=[what for what, _, _, _ in VISITS])
def test_served_by(web_server, visitor, visit, summary):
    _, scheme, host, encoding = visit
    url = web_server.url(scheme, host)
    visitor.network_log()  # what came before
    try:
        first_frame = visitor.open_page(url)
    except Exception:  # a page that never ran: what came says why
        expect_received(visitor.network_log(), url, encoding)
        raise
    received = expect_received(visitor.network_log(), url, encoding)
    harness.expect_picture("the canvas", canvas(visitor), harness.expected_frame(harness.tile_image()))
    expect_console(visitor, [])
    summary("first frame %.2f s after navigation; %s" % (first_frame, received))


# The same cases in each engine. They come last: the engines' browsers
# open the page after everything above has run in chromium.
@pytest.mark.timeout(120)
def test_each_engine_shows_the_scene_pixel_for_pixel(server, engine, summary):
    first_frame = engine.open_page(engine.page_url(server, "site/"))
    if engine.title() != harness.TITLE:
        raise Failure("the page is titled %r" % engine.title())
    harness.expect_picture("the canvas in %s" % engine.NAME, canvas(engine),
                           harness.expected_frame(harness.tile_image()))
    expect_no_note(engine)
    summary("%s: first frame %.2f s after navigation, no note" % (engine.version, first_frame))


@pytest.mark.timeout(60)
def test_each_engine_presents_at_the_browsers_rate(engine, summary):
    summary(expect_browser_rate(engine))


@pytest.mark.timeout(60)
def test_each_engine_console_stays_empty(engine, summary):
    summary(expect_console(engine, []))


@pytest.mark.timeout(60)
def test_each_engine_quit_request_one_more_frame_then_main_returns_0(engine, summary):
    summary(expect_quit(engine))


@pytest.mark.timeout(120)
def test_each_engine_damaged_tile_one_line_black_canvas_presenting_on(server, engine, summary):
    summary(expect_damaged(server, engine))


@pytest.mark.timeout(120)
def test_each_engine_without_webgl_the_page_says_so(server, without_webgl, summary):
    without_webgl.open_page(without_webgl.page_url(server, "site/"), first_frame=False)
    summary("%s: %s" % (without_webgl.version, expect_note(without_webgl)))
