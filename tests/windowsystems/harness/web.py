# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The web page: a local web server for the built site, and a headless
chromium driven by selenium (python3-selenium), with a probe in every page
that records what the page does."""

import io
import os
import signal
import threading
import time

from PIL import Image

from .program import Failure, clean_environment, wait_for


class StaticSite:
    """Serves a folder over HTTP from 127.0.0.1 on a free port, from a
    thread of this process, for as long as the `with` block lasts.

    As a server that sends stored compressed files does (nginx's
    gzip_static and brotli_static), a file with NAME.br or NAME.gz beside it
    is sent as that file, with its Content-Encoding, to a browser whose
    Accept-Encoding takes it (brotli first), and with Vary: Accept-Encoding.
    `sent` lists each file sent: its path, its Content-Encoding (None for
    none) and the bytes sent. Under `probed_url` the same files are
    served, each page with PAGE_PROBE at its head."""

    ENCODINGS = (("br", ".br"), ("gzip", ".gz"))
    # Under this path each page comes with PAGE_PROBE at its head, for a
    # browser whose driver cannot run a script before the page's own; the
    # other files are the same as at the top.
    PROBED = "/probed/"

    def __init__(self, folder):
        import functools
        import http.server

        site = self
        self.sent = []
        self.sent_lock = threading.Lock()

        class Handler(http.server.SimpleHTTPRequestHandler):
            extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                                  **{".wasm": "application/wasm", ".js": "text/javascript",
                                     ".data": "application/octet-stream"})

            def send_head(self):
                probed = self.path.startswith(StaticSite.PROBED)
                if probed:
                    self.path = self.path[len(StaticSite.PROBED) - 1:]
                path = self.translate_path(self.path)
                if os.path.isdir(path):
                    index = os.path.join(path, "index.html")
                    if not self.path.split("?")[0].endswith("/") or not os.path.isfile(index):
                        return super().send_head()
                    path = index
                if probed and path.endswith(".html") and os.path.isfile(path):
                    with open(path, "rb") as file:
                        page = file.read()
                    if b"<head>" not in page:
                        self.send_error(500, "the page has no <head> for the probe")
                        return None
                    page = page.replace(b"<head>", b"<head><script>" + PAGE_PROBE.encode() + b"</script>", 1)
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html")
                    self.send_header("Content-Length", str(len(page)))
                    self.end_headers()
                    site.record(path, None, len(page))
                    return io.BytesIO(page)
                accepted = [part.split(";")[0].strip()
                            for part in self.headers.get("Accept-Encoding", "").split(",")]
                for encoding, suffix in StaticSite.ENCODINGS:
                    stored = path + suffix
                    if encoding in accepted and os.path.isfile(stored):
                        file = open(stored, "rb")
                        size = os.fstat(file.fileno()).st_size
                        self.send_response(200)
                        self.send_header("Content-Type", self.guess_type(path))
                        self.send_header("Content-Encoding", encoding)
                        self.send_header("Content-Length", str(size))
                        self.send_header("Vary", "Accept-Encoding")
                        self.end_headers()
                        site.record(path, encoding, size)
                        return file
                file = super().send_head()
                if file is not None and os.path.isfile(path):
                    site.record(path, None, os.path.getsize(path))
                return file

            def log_message(self, *_):
                pass  # a test's output is its checks, not every request

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                                      functools.partial(Handler, directory=folder))
        self.server.daemon_threads = True
        self.url = "http://127.0.0.1:%d/" % self.server.server_address[1]
        self.probed_url = self.url + self.PROBED[1:]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def record(self, path, encoding, size):
        with self.sent_lock:
            self.sent.append((path, encoding, size))

    def take_sent(self):
        """The files sent since the last call, as `sent` lists them."""
        with self.sent_lock:
            sent, self.sent = self.sent, []
        return sent

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *_):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)


# Runs in every page before the page's own scripts and records, in
# window.tilebloomProbe, what the page does: every console message (method
# and text) and every error that no script caught, every frame the program
# draws (each of its frames starts with one WebGL clear, the first one
# timed from the navigation) and every frame the browser shows (an
# animation-frame callback of its own).
PAGE_PROBE = r"""
(function () {
  var probe = window.tilebloomProbe = {console: [], clears: 0, firstClear: null, browserFrames: 0,
                                       exitStatus: null, clearsAtExit: null};
  ["log", "info", "warn", "error", "debug"].forEach(function (method) {
    var original = console[method];
    console[method] = function () {
      probe.console.push([method, Array.prototype.map.call(arguments, String).join(" ")]);
      return original.apply(console, arguments);
    };
  });
  // An error that no script caught, as ["uncaught", its text].
  window.addEventListener("error", function (event) {
    probe.console.push(["uncaught", String(event.message)]);
  });
  window.addEventListener("unhandledrejection", function (event) {
    probe.console.push(["uncaught", String(event.reason)]);
  });
  [window.WebGLRenderingContext, window.WebGL2RenderingContext].forEach(function (context) {
    if (!context) return;  // a browser without WebGL may have neither
    var clear = context.prototype.clear;
    context.prototype.clear = function (mask) {
      probe.clears += 1;
      if (probe.firstClear === null) probe.firstClear = performance.now();
      return clear.call(this, mask);
    };
  });
  (function countBrowserFrame() {
    probe.browserFrames += 1;
    requestAnimationFrame(countBrowserFrame);
  })();
})();
"""


class ProbedPage:
    """What a driven browser offers on top of its run_script and navigate:
    the probe's record (PAGE_PROBE) of the page it shows."""

    # Whether the probe must come with the page (StaticSite.probed_url):
    # for a driver that cannot run a script before the page's own.
    serves_probe = False

    def probe(self):
        """What PAGE_PROBE has recorded in the page so far."""
        return self.run_script("return window.tilebloomProbe;")

    def page_url(self, server, path):
        """The URL of the served folder's `path` for this browser."""
        return (server.probed_url if self.serves_probe else server.url) + path

    def open_page(self, url, first_frame=True):
        """Loads the page; returns the seconds from navigation to the
        program's first frame (with first_frame=False, once the page has
        loaded, without waiting for one)."""
        self.navigate(url)
        if not first_frame:
            return None
        return wait_for("the page's first frame", 20, lambda: self.probe()["firstClear"]) / 1000.0

    def frame_rates(self, seconds=3.0):
        """(frames the program drew, frames the browser showed) a second, over `seconds`."""
        before = self.probe()
        started = time.monotonic()
        time.sleep(seconds)
        after = self.probe()
        took = time.monotonic() - started
        return ((after["clears"] - before["clears"]) / took,
                (after["browserFrames"] - before["browserFrames"]) / took)


class HeadlessChromium(ProbedPage):
    """Debian's chromium, headless, with WebGL on SwiftShader (software
    rendering, the same on every machine), a fresh profile in `work`, and
    no network of its own; driven through chromedriver by selenium. Every
    page it opens runs PAGE_PROBE first. On leaving the `with` block every
    process of this browser is ended."""

    BINARY = "/usr/bin/chromium"
    DRIVER = "/usr/bin/chromedriver"
    WINDOW = (1400, 900)  # room for the 1280x720 canvas at its own size

    NAME = "chromium"

    def __init__(self, work, scale=1, window=WINDOW, name=None, flags=(), network=False):
        """`scale` is the screen's device pixels per CSS pixel (the page's
        devicePixelRatio), `window` the window's size in CSS pixels, `name`
        the profile's (one for each chromium of a module), `flags` more of
        chromium's options; with `network`, network_log() gives what was
        sent and received."""
        self.work = work
        self.version = None
        self.scale = scale
        self.window = window
        self.profile = os.path.join(work, "chromium-profile-" + (name or "x%g" % scale))
        self.flags = list(flags)
        self.network = network
        self.driver = None
        self.service = None

    def arguments(self):
        # SwiftShader's WebGL without the flag that opts in to it would write
        # a deprecation warning into the console the test reads; the pages
        # are the project's own.
        flags = ["--headless", "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--disable-gpu",
                 "--disable-quic", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage", "--mute-audio",
                 "--force-device-scale-factor=%g" % self.scale, "--force-color-profile=srgb",
                 "--window-size=%d,%d" % self.window, "--user-data-dir=" + self.profile]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")  # chromium's sandbox refuses to run as root
        return flags + self.flags

    def __enter__(self):
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
            from selenium.webdriver.remote.remote_connection import RemoteConnection
        except ImportError as error:
            raise Failure("cannot drive chromium: %s (install Debian's python3-selenium)" % error)
        RemoteConnection.set_timeout(60)  # every command to chromedriver, which waits forever by default
        for path, package in ((self.BINARY, "chromium"), (self.DRIVER, "chromium-driver")):
            if not os.access(path, os.X_OK):
                raise Failure("no %s (install Debian's %s)" % (path, package))
        os.mkdir(self.profile)
        options = webdriver.ChromeOptions()
        options.binary_location = self.BINARY
        for flag in self.arguments():
            options.add_argument(flag)
        logs = {"browser": "ALL", "performance": "ALL"} if self.network else {"browser": "ALL"}
        options.set_capability("goog:loggingPrefs", logs)
        # The browser's home and caches in the test's own directory; its own
        # process group, so that nothing of it can outlive the test.
        environment = clean_environment(HOME=self.work, XDG_CONFIG_HOME=self.work, XDG_CACHE_HOME=self.work)
        self.log_path = os.path.join(self.work, "chromedriver.log")
        self.service = Service(self.DRIVER, log_path=self.log_path, env=environment,
                               popen_kw={"start_new_session": True})
        try:
            self.driver = webdriver.Chrome(service=self.service, options=options)
        except Exception as error:
            self.__exit__()
            raise Failure("chromium did not start: %s; see %s" % (str(error).strip(), self.log_path))
        self.version = "%s %s" % (self.driver.capabilities.get("browserName"),
                                  self.driver.capabilities.get("browserVersion"))
        self.driver.set_page_load_timeout(30)
        self.driver.set_script_timeout(10)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_PROBE})
        if self.network:
            # Every file fetched from the server, none from the browser's cache.
            self.driver.execute_cdp_cmd("Network.enable", {})
            self.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        return self

    def _own_processes(self):
        """The processes of this browser: those that name its fresh profile."""
        found = []
        marker = ("--user-data-dir=" + self.profile).encode()
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open("/proc/%s/cmdline" % entry, "rb") as cmdline:
                        if marker in cmdline.read().split(b"\0"):
                            found.append(int(entry))
                except OSError:
                    pass  # gone while we looked
        return found

    def __exit__(self, *_):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:
                pass  # what is left is ended below
            self.driver = None
        process = getattr(self.service, "process", None) if self.service is not None else None
        if process is not None and process.poll() is None:
            process.kill()
            process.wait()
        try:
            wait_for("the end of chromium's processes", 10, lambda: not self._own_processes())
        except Failure:
            for pid in self._own_processes():
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass

    # What WebGL says when a capture reads the canvas back; the program
    # itself never reads pixels back.
    CAPTURE_NOTICE = "GPU stall due to ReadPixels"

    def console_log(self):
        """The console messages since the last call, as chromium reports
        them, without the notices that captures cause."""
        return [entry for entry in self.driver.get_log("browser")
                if self.CAPTURE_NOTICE not in entry.get("message", "")]

    def network_log(self):
        """The requests since the last call, in the order sent: for each, a
        dict with its url, the request's headers as sent and the response's
        status and headers (names in lower case), and the bytes received
        (encodedDataLength: what came over the network, headers included)."""
        import json
        requests, order = {}, []

        def lower(headers):
            return {name.lower(): value for name, value in headers.items()}
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            method, params = message.get("method", ""), message.get("params", {})
            if not method.startswith("Network.") or "requestId" not in params:
                continue
            if params["requestId"] not in requests:
                order.append(params["requestId"])
                requests[params["requestId"]] = {"url": None, "request_headers": {}, "status": None,
                                                 "headers": {}, "received": None}
            request = requests[params["requestId"]]
            if method == "Network.requestWillBeSent":
                request["url"] = params["request"]["url"]
            elif method == "Network.requestWillBeSentExtraInfo":
                request["request_headers"].update(lower(params["headers"]))
            elif method == "Network.responseReceived":
                request["status"] = params["response"]["status"]
                request["headers"].update(lower(params["response"]["headers"]))
            elif method == "Network.loadingFinished":
                request["received"] = params["encodedDataLength"]
        return [requests[key] for key in order if requests[key]["url"]]

    def run_script(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def navigate(self, url):
        self.driver.get(url)

    def title(self):
        return self.driver.title

    def resize(self, width, height):
        """Makes the browser's window that size (CSS pixels); returns the
        page's viewport then, (innerWidth, innerHeight)."""
        self.driver.set_window_size(width, height)
        size = self.driver.get_window_size()
        if (size["width"], size["height"]) != (width, height):
            raise Failure("asked for a %dx%d window, chromium made it %dx%d"
                          % (width, height, size["width"], size["height"]))
        return tuple(self.run_script("return [window.innerWidth, window.innerHeight];"))

    def capture_viewport(self):
        """The page's viewport as the screen shows it, in device pixels."""
        import base64
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
        with Image.open(io.BytesIO(base64.b64decode(shot["data"]))) as image:
            return image.convert("RGB")

    def capture(self, element_id):
        """The pixels of the page's element with that id, as the browser shows them."""
        from selenium.webdriver.common.by import By
        png = self.driver.find_element(By.ID, element_id).screenshot_as_png
        with Image.open(io.BytesIO(png)) as image:
            return image.convert("RGB")
