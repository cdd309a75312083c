# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The web page in the browser engines other than chromium, each from
Debian's packages and driven through its own standard interface, on an X
server of the test's own (Xvfb) with Mesa's WebGL:

- Firefox ESR (firefox-esr) through its own remote agent, WebDriver BiDi
  over a WebSocket (python3-websocket): Debian has no geckodriver, and
  Firefox carries the agent itself;
- WebKitGTK's MiniBrowser through WebKitWebDriver (webkit2gtk-driver),
  driven by selenium.

Each offers what the web test asks of HeadlessChromium: open_page,
run_script, probe, frame_rates, capture, console_log, and is a `with`
block that ends every process of the browser at its end. Each can be
started with WebGL turned off (webgl=False), as a visitor's browser may
be."""

import base64
import glob
import io
import itertools
import json
import os
import signal
import subprocess
import time

from PIL import Image

from .program import Failure, _BoundedReader, clean_environment, wait_for
from .web import PAGE_PROBE, ProbedPage


def _process_group(group):
    """The processes whose process group is `group`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    fields = stat.read().rsplit(")", 1)[1].split()
                if int(fields[2]) == group and fields[0] != "Z":  # a zombie is its parent's to reap
                    found.append(int(entry))
            except (OSError, IndexError, ValueError):
                pass  # gone while we looked
    return found


def quiet_environment(work, display, **extra):
    """The environment of a browser on `display` with its home and caches
    in `work`, and no session bus: GTK would start one of its own
    (dbus-launch) in a session of its own, outliving the browser, and an
    accessibility bus beside it."""
    return clean_environment(HOME=work, XDG_CONFIG_HOME=work, XDG_CACHE_HOME=work, XDG_DATA_HOME=work,
                             DISPLAY=display, DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-bus"),
                             NO_AT_BRIDGE="1", GTK_A11Y="none", **extra)


def end_process_group(group, what):
    """Waits up to 10 s for the processes of `group` (a browser started in
    a session of its own) to end, then kills those left."""
    try:
        wait_for("the end of %s's processes" % what, 10, lambda: not _process_group(group), interval=0.1)
    except Failure:
        for pid in _process_group(group):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


# A script as the web test writes one (a function body that returns a
# value that JSON can hold), run in the page with `arguments` bound (each
# sent as JSON text), and its value brought back as JSON text.
_AS_JSON = "function () { var value = (function () { %s }).apply(this, " \
           "Array.prototype.map.call(arguments, function (given) { return JSON.parse(given); })); " \
           "return value === undefined ? null : JSON.stringify(value); }"


class FirefoxESR(ProbedPage):
    """Debian's Firefox ESR in a window on the X server `display`, with a
    fresh profile in `work`, driven through WebDriver BiDi, its own remote
    agent (--remote-debugging-port). Headless Firefox gives no WebGL on
    Mesa: it runs in a window, where WebGL draws on Mesa's llvmpipe. Every
    page runs PAGE_PROBE first (a preload script). With webgl=False the
    profile turns WebGL off (webgl.disabled)."""

    NAME = "Firefox ESR"
    BINARY = "/usr/bin/firefox-esr"
    VIEWPORT = (1300, 740)  # room for the 1280x720 canvas at its own size

    def __init__(self, work, display, webgl=True):
        self.work = work
        self.display = display
        self.webgl = webgl
        self.profile = os.path.join(work, "firefox-profile%s" % ("" if webgl else "-no-webgl"))
        self.process = None
        self.socket = None
        self.context = None
        self.ids = itertools.count(1)
        self.logged = []
        self.version = None

    def __enter__(self):
        try:
            import websocket
        except ImportError as error:
            raise Failure("cannot drive Firefox: %s (install Debian's python3-websocket)" % error)
        if not os.access(self.BINARY, os.X_OK):
            raise Failure("no %s (install Debian's firefox-esr)" % self.BINARY)
        os.mkdir(self.profile)
        prefs = {"webgl.disabled": not self.webgl,
                 "browser.shell.checkDefaultBrowser": False, "browser.startup.homepage_override.mstone": "ignore",
                 "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.reportingpolicy.firstRun":
                 False, "app.normandy.enabled": False, "messaging-system.rsexperimentloader.enabled": False,
                 "services.settings.server": "http://127.0.0.1:9/", "network.proxy.type": 0}
        with open(os.path.join(self.profile, "user.js"), "w") as user:
            for name, value in prefs.items():
                user.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        environment = quiet_environment(self.work, self.display, MOZ_CRASHREPORTER_DISABLE="1")
        # Its own session (and process group), so that nothing of it can
        # outlive the test; its output read into memory, bounded.
        self.process = subprocess.Popen(
            [self.BINARY, "--no-remote", "--profile", self.profile, "--remote-debugging-port=0", "--width=1500",
             "--height=880", "about:blank"],
            env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
            start_new_session=True)
        self.output = _BoundedReader(self.process.stdout)
        try:
            address = os.path.join(self.profile, "WebDriverBiDiServer.json")

            def listening():
                if self.process.poll() is not None:
                    self.output.join(5)
                    raise Failure("Firefox ended with status %d: %s" % (
                        self.process.returncode, bytes(self.output.data[-2000:]).decode(errors="replace")))
                try:
                    with open(address) as file:
                        return json.load(file)
                except (OSError, ValueError):
                    return None
            where = wait_for("Firefox's remote agent", 60, listening, interval=0.2)
            self.socket = websocket.create_connection("ws://%s:%d/session" % (where["ws_host"], where["ws_port"]),
                                                      timeout=60, suppress_origin=True)
            session = self.command("session.new", capabilities={})
            self.version = "%s %s" % (session["capabilities"]["browserName"],
                                      session["capabilities"]["browserVersion"])
            self.context = self.command("browsingContext.getTree", maxDepth=0)["contexts"][0]["context"]
            self.command("script.addPreloadScript", functionDeclaration="function () {%s}" % PAGE_PROBE)
            self.command("session.subscribe", events=["log.entryAdded"])
            self.resize(*self.VIEWPORT)
        except BaseException:
            self.__exit__()
            raise
        return self

    def command(self, method, **params):
        """Sends one BiDi command and returns its result; console messages
        that arrive meanwhile are kept for console_log."""
        ident = next(self.ids)
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            message = json.loads(self.socket.recv())
            if message.get("type") == "event":
                if message.get("method") == "log.entryAdded":
                    self.logged.append(message["params"])
            elif message.get("id") == ident:
                if message.get("type") == "error":
                    raise Failure("Firefox: %s: %s: %s" % (method, message.get("error"), message.get("message")))
                return message["result"]
        raise Failure("Firefox gave no answer to %s within 60 s" % method)

    def __exit__(self, *_):
        if self.socket is not None:
            try:
                self.command("browser.close")
            except Exception:
                pass  # what is left is ended below
            self.socket.close()
            self.socket = None
        if self.process is not None:
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            end_process_group(self.process.pid, "Firefox")
            self.process = None

    def title(self):
        return self.run_script("return document.title;")

    def run_script(self, script, *arguments):
        result = self.command("script.callFunction", functionDeclaration=_AS_JSON % script, awaitPromise=False,
                              target={"context": self.context},
                              arguments=[{"type": "string", "value": json.dumps(value)} for value in arguments])
        if result["type"] == "exception":
            raise Failure("the script failed in Firefox: %s" % result["exceptionDetails"].get("text"))
        value = result["result"]
        return json.loads(value["value"]) if value["type"] == "string" else None

    def navigate(self, url):
        self.command("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def console_log(self):
        """The console messages and page errors since the last call, as
        Firefox's agent reports them (log.entryAdded)."""
        self.command("session.status")  # collects the events sent so far
        logged, self.logged = self.logged, []
        return [dict(entry, message=entry.get("text")) for entry in logged]

    def resize(self, width, height):
        self.command("browsingContext.setViewport", context=self.context,
                     viewport={"width": width, "height": height})
        return tuple(self.run_script("return [window.innerWidth, window.innerHeight];"))

    def capture(self, element_id):
        """The pixels of the page's element with that id, as Firefox draws them."""
        box = self.run_script("var box = document.getElementById(arguments[0]).getBoundingClientRect();"
                              "return [box.left, box.top, box.width, box.height];", element_id)
        shot = self.command("browsingContext.captureScreenshot", context=self.context,
                            clip={"type": "box", "x": box[0], "y": box[1], "width": box[2], "height": box[3]})
        with Image.open(io.BytesIO(base64.b64decode(shot["data"]))) as image:
            return image.convert("RGB")


class WebKitGTK(ProbedPage):
    """WebKitGTK's MiniBrowser in a window on the X server `display`, with
    WebGL on Mesa, driven by selenium through WebKitWebDriver. Its driver
    has no way to run a script before the page's own: the page is opened
    through the server's probed path (StaticSite.probed_url), which puts
    PAGE_PROBE at the head of the page. Nor has it a console log: the
    probe's record of the console is all there is. With webgl=False
    MiniBrowser turns WebGL off (--enable-webgl=false)."""

    NAME = "WebKitGTK"
    DRIVER = "/usr/bin/WebKitWebDriver"
    BINARY = "/usr/lib/*/webkit2gtk-4.1/MiniBrowser"
    WINDOW = (1300, 800)
    serves_probe = True

    def __init__(self, work, display, webgl=True):
        self.work = work
        self.display = display
        self.webgl = webgl
        self.driver = None
        self.service = None
        self.version = None

    @classmethod
    def binary(cls):
        """MiniBrowser, in libwebkit2gtk-4.1-0's folder of this machine's architecture."""
        found = sorted(glob.glob(cls.BINARY))
        return found[0] if found else cls.BINARY

    def __enter__(self):
        try:
            from selenium import webdriver
            from selenium.webdriver.remote.remote_connection import RemoteConnection
            from selenium.webdriver.webkitgtk.service import Service
        except ImportError as error:
            raise Failure("cannot drive WebKitGTK: %s (install Debian's python3-selenium)" % error)
        RemoteConnection.set_timeout(60)
        binary = self.binary()
        for path, package in ((binary, "libwebkit2gtk-4.1-0"), (self.DRIVER, "webkit2gtk-driver")):
            if not os.access(path, os.X_OK):
                raise Failure("no %s (install Debian's %s)" % (path, package))
        options = webdriver.WebKitGTKOptions()
        options.binary_location = binary
        options.add_argument("--automation")
        options.add_argument("--enable-webgl=%s" % ("true" if self.webgl else "false"))
        # One device pixel to a CSS pixel, as the frame has it.
        environment = quiet_environment(self.work, self.display, GDK_BACKEND="x11", GDK_SCALE="1",
                                        GDK_DPI_SCALE="1")
        if os.geteuid() == 0:
            # WebKit's sandbox (bubblewrap) does not run as root.
            environment["WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"] = "1"
        self.log_path = os.path.join(self.work, "webkitwebdriver%s.log" % ("" if self.webgl else "-no-webgl"))
        self.service = Service(self.DRIVER, log_path=self.log_path, env=environment,
                               popen_kw={"start_new_session": True})
        try:
            # The service started here, with its environment and session, and
            # the browser asked of it as of any remote end (selenium's
            # WebKitGTK class starts a service of its own, with neither).
            self.service.start()
            self.driver = webdriver.Remote(command_executor=self.service.service_url, options=options)
            self.version = "%s %s" % (self.driver.capabilities.get("browserName"),
                                      self.driver.capabilities.get("browserVersion"))
            self.driver.set_page_load_timeout(30)
            self.driver.set_script_timeout(10)
            self.driver.set_window_size(*self.WINDOW)
        except Exception as error:
            self.__exit__()
            raise Failure("WebKitGTK did not start: %s; see %s" % (str(error).strip(), self.log_path))
        return self

    def __exit__(self, *_):
        if self.driver is not None:
            try:
                self.driver.quit()
            except Exception:
                pass  # what is left is ended below
            self.driver = None
        process = getattr(self.service, "process", None) if self.service is not None else None
        if process is not None:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            end_process_group(process.pid, "WebKitGTK")

    def title(self):
        return self.driver.title

    def run_script(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def navigate(self, url):
        self.driver.get(url)

    def console_log(self):
        """WebKitWebDriver keeps no console log: the probe's record
        (PAGE_PROBE) is what the test reads instead."""
        return [{"message": text} for _, text in self.probe()["console"]]

    def resize(self, width, height):
        self.driver.set_window_size(width, height)
        return tuple(self.run_script("return [window.innerWidth, window.innerHeight];"))

    def capture(self, element_id):
        from selenium.webdriver.common.by import By
        png = self.driver.find_element(By.ID, element_id).screenshot_as_png
        with Image.open(io.BytesIO(png)) as image:
            return image.convert("RGB")
