# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""What Tilebloom's window-system tests (run by pytest, with conftest.py)
and the benchmarks share: bounded waits, the program as a child process
with bounded output, the frame the tile image gives, pixel comparison,
an X server of its own, and the X window's look-up, capture and close; a
fresh Wine prefix on that server and the program's scene under it; a
headless sway; and for the web page, a local web server and a headless
chromium.

Every wait has a deadline and every output a size limit: a program that
never quits or never stops writing fails its test instead of hanging it.

Runs on Debian's python3 with python3-xlib and python3-pil (and for the
web page python3-selenium).
"""

import io
import os
import select
import shutil
import signal
import subprocess
import tempfile
import threading
import time

from PIL import Image, ImageChops

TITLE = "Tilebloom"
WIDTH, HEIGHT = 1280, 720
IMAGE = os.path.join("res", "gfx", "grassblock.png")
# The program's own output is a few diagnostic lines; far more is a fault.
OUTPUT_LIMIT = 64 * 1024


class Failure(Exception):
    """A check that did not hold; its text says what was seen."""


def wait_for(what, seconds, probe, interval=0.05):
    """Calls probe until it returns something true and returns that; fails
    with `what` once `seconds` have passed. A probe may raise Failure to
    end the wait at once (the program ended, say)."""
    deadline = time.monotonic() + seconds
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Failure("%s: not within %g s" % (what, seconds))
        time.sleep(interval)


def clean_environment(**extra):
    """The caller's environment without SDL's variables, any display or the
    settings that Tilebloom's start-up defaults yield to, plus `extra`."""
    environment = {k: v for k, v in os.environ.items()
                   if not k.startswith("SDL_") and k not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR")
                   and k not in STARTUP_STEERING}
    environment.update(extra)
    return environment


# --- Tilebloom's start-up defaults -----------------------------------------

UNSET = "(unset)"
# What the user may set that Tilebloom's start-up defaults yield to.
STARTUP_STEERING = ("XCOMPOSEFILE",)


def startup_defaults():
    """The settings in force at the first frame when the user sets none:
    name -> value, as the renderer reporter gives them."""
    return {"SDL_RENDER_OPENGL_SHADERS": UNSET, "XCOMPOSEFILE": "/dev/null", "SDL_VIDEO_X11_FORCE_EGL": UNSET}


def users_own_settings(work, owner=None):
    """Values a user may name instead of each default, the opposite of it,
    with a Compose file of the user's own in `work`, and the opposite of
    SDL's own choices: EGL on X11 instead of GLX, and SDL's OpenGL renderer
    without its shaders: name -> value."""
    compose = os.path.join(work, "Compose")
    with open(compose, "w") as file:
        file.write('<Multi_key> <e> <e> : "\u00eb" ediaeresis\n')
    if owner is not None:
        shutil.chown(compose, owner)
    return {"SDL_RENDER_OPENGL_SHADERS": "0", "XCOMPOSEFILE": compose, "SDL_VIDEO_X11_FORCE_EGL": "1"}


def scratch_dir(prefix, owner=None):
    """A fresh temporary directory; `owner` (a user name) gets it when we are root."""
    path = tempfile.mkdtemp(prefix=prefix)
    if owner is not None:
        shutil.chown(path, owner)
    return path


def tile_image():
    """The bytes of the project's tile image."""
    with open(os.path.join(project_root(), IMAGE), "rb") as image:
        return image.read()


def working_dir(parent, image, owner=None):
    """A new directory to start the program in, with `image` (bytes) where
    the program looks for its tile image, or with no image (None)."""
    path = tempfile.mkdtemp(prefix="run-", dir=parent)
    os.makedirs(os.path.join(path, os.path.dirname(IMAGE)))
    if image is not None:
        with open(os.path.join(path, IMAGE), "wb") as file:
            file.write(image)
    if owner is not None:
        for directory, _, files in os.walk(path):
            shutil.chown(directory, owner)
            for name in files:
                shutil.chown(os.path.join(directory, name), owner)
    return path


_root = None


def close_seconds(built):
    """How long the program may take to end after a close request: the pass
    that polls it and the shutdown, well within a second on the machine's
    own CPU. Under a cross build's emulator every instruction is translated,
    and a pass drawn by software GL takes several times as long."""
    return 5.0 if built.launcher else 1.0


def program_command(built):
    """The command that starts the program (conftest.py's `built`): its launcher, if any, then the program."""
    return built.launcher + [built.program]


def set_project_root(path):
    global _root
    _root = os.path.abspath(path)


def project_root():
    return _root


class _BoundedReader(threading.Thread):
    """Drains one pipe of the child into memory, keeping at most OUTPUT_LIMIT bytes."""

    def __init__(self, pipe):
        super().__init__(daemon=True)
        self.pipe = pipe
        self.data = bytearray()
        self.overflowed = False
        self.start()

    def run(self):
        while True:
            chunk = self.pipe.read1(65536) if hasattr(self.pipe, "read1") else self.pipe.read(65536)
            if not chunk:
                break
            room = OUTPUT_LIMIT - len(self.data)
            self.data += chunk[:max(room, 0)]
            if len(chunk) > room:
                self.overflowed = True
        self.pipe.close()


class Program:
    """The program as a child process. Standard input is the null device and
    standard output and error are read into memory (bounded), except for
    the descriptors named in `closed`, which the program starts without."""

    def __init__(self, argv, cwd, env, closed=(), user=None, group=None, pass_fds=()):
        closed = set(closed)
        options = {}
        if user is not None:
            options.update(user=user, group=group, extra_groups=[])

        def close_descriptors():
            for descriptor in sorted(closed):
                os.close(descriptor)

        try:
            self.process = subprocess.Popen(
                argv, cwd=cwd, env=env,
                stdin=None if 0 in closed else subprocess.DEVNULL,
                stdout=None if 1 in closed else subprocess.PIPE,
                stderr=None if 2 in closed else subprocess.PIPE,
                preexec_fn=close_descriptors if closed else None, pass_fds=pass_fds, **options)
        except OSError as error:
            raise Failure("cannot start %s: %s" % (argv[0], error))
        self._stdout = _BoundedReader(self.process.stdout) if self.process.stdout else None
        self._stderr = _BoundedReader(self.process.stderr) if self.process.stderr else None

    @property
    def pid(self):
        return self.process.pid

    def running(self):
        return self.process.poll() is None

    def check_running(self, during):
        """Fails if the program has ended (it ends only when asked to)."""
        if not self.running():
            raise Failure("the program ended by itself with status %d %s; stderr: %s"
                          % (self.process.returncode, during, self.stderr_text()))

    def wait_exit(self, seconds, after):
        """Waits for the program's end and returns (status, seconds taken)."""
        sent = time.monotonic()
        try:
            self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            raise Failure("still running %g s after %s" % (seconds, after))
        took = time.monotonic() - sent
        for reader in (self._stdout, self._stderr):
            if reader is not None:
                reader.join(5)
        return self.process.returncode, took

    def output(self):
        """What the program wrote on standard output, once it has ended."""
        return self._bytes(self._stdout, "standard output")

    def stderr_text(self):
        if self._stderr is None or self._stderr.is_alive():
            return "(not collected)"
        return self._bytes(self._stderr, "standard error").decode(errors="replace")[-2000:] or "(empty)"

    def _bytes(self, reader, name):
        if reader is None:
            return b""
        if reader.overflowed:
            raise Failure("wrote more than %d bytes on %s" % (OUTPUT_LIMIT, name))
        return bytes(reader.data)

    def expect_clean_exit(self, seconds, after, output=b""):
        """The program ends with status 0 within `seconds`, having written
        exactly `output` on standard output (None: anything). Returns the
        time it took."""
        status, took = self.wait_exit(seconds, after)
        if status != 0:
            raise Failure("exit status %d %.2f s after %s; stderr: %s"
                          % (status, took, after, self.stderr_text()))
        written = self.output()
        if output is not None and written != output:
            raise Failure("wrote %r on standard output, expected %r" % (written, output))
        return took

    def stop(self):
        """Kills the program if it still runs; for clean-up, never for a verdict."""
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()


class ImageCase:
    """One file of the suite's table of damaged, odd and well-formed PNG
    files: its name, its bytes, and either the reason that follows "<path>
    is damaged: " in its one line, or (reason None) the PNG it is drawn
    exactly as."""

    def __init__(self, name, data, reason, drawn_as):
        self.name, self.data, self.reason, self.drawn_as = name, data, reason, drawn_as

    def texture_line(self, path, ending=b"\n"):
        """The one line the program writes for the file at `path`, or b"" when it is drawn."""
        if self.reason is None:
            return b""
        return b"Failed to load texture. Error: %s is damaged: %s%s" % (path.encode(), self.reason.encode(), ending)


def image_cases(writer, work):
    """The table of damaged, odd and well-formed PNG files, written by the
    suite's own writer (tests/support/write_image_cases.cpp, built with the
    native tests) into a folder of `work`: [ImageCase]."""
    folder = os.path.join(work, "image-cases")
    writing = subprocess.run([writer, folder], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120)
    if writing.returncode != 0:
        raise Failure("%s: status %d: %s" % (writer, writing.returncode, writing.stdout.decode(errors="replace")))

    def contents(name):
        with open(os.path.join(folder, name), "rb") as file:
            return file.read()
    cases = []
    with open(os.path.join(folder, "cases.tsv"), encoding="utf-8") as table:
        for line in table:
            fields = line.rstrip("\n").split("\t")
            if fields[1] == "drawn":
                cases.append(ImageCase(fields[0], contents(fields[0] + ".png"), None, contents(fields[2])))
            else:
                cases.append(ImageCase(fields[0], contents(fields[0] + ".png"), fields[1], None))
    if not cases:
        raise Failure("%s wrote no cases" % writer)
    return cases


def expected_frame(tile_png):
    """The picture the program must show: on black, ten copies of the 24x24
    top-left cell of the tile image (a PNG file's path or its bytes)
    enlarged four times, side by side at y=400. With no image (None), the
    black background alone."""
    frame = Image.new("RGB", (WIDTH, HEIGHT), (0, 0, 0))
    if tile_png is not None:
        with Image.open(io.BytesIO(tile_png) if isinstance(tile_png, bytes) else tile_png) as image:
            tile = image.convert("RGBA").crop((0, 0, 24, 24)).resize((96, 96), Image.NEAREST)
        for i in range(10):
            frame.paste(tile, (96 * i, 400), tile)
    return frame


def expect_picture(what, capture, expected, seconds=10, save_as=None, describe=None):
    """Captures until the picture equals `expected` pixel for pixel (the
    first frames may not be shown yet); on failure, saves the last capture
    and says where the two differ. When no capture could be read at all,
    `describe()`, if given, says what the server showed instead."""
    shot = None

    def matches():
        nonlocal shot
        shot = capture()
        return (shot is not None and shot.size == expected.size
                and ImageChops.difference(shot, expected).getbbox() is None)

    try:
        wait_for(what, seconds, matches, interval=0.1)
    except Failure:
        if shot is None:
            raise Failure("%s: no capture could be read within %g s (the window was not viewable)%s"
                          % (what, seconds, "; " + describe() if describe else ""))
        saved = os.path.join(tempfile.mkdtemp(prefix="tilebloom-capture-"), "window.png")
        shot.save(saved)
        where = ImageChops.difference(shot, expected).getbbox() if shot.size == expected.size else shot.size
        raise Failure("%s: the capture differs from the expected frame within %s; saved as %s"
                      % (what, where, saved))
    finally:
        if save_as and shot is not None:
            shot.save(save_as)
    return shot


def scaling_faults(shot, frame, shift):
    """What in `shot` cannot come from `frame` scaled to the shot's size
    without smoothing (each pixel a copy of the nearest one), or None. Each
    pixel must have a colour of the frame (smoothing blends neighbours into
    new ones), and the colour the frame scaled by nearest neighbour has
    there, or within `shift` pixels of there: at a scale that is no whole
    number, where a scaled pixel's edge falls between the shot's pixels is
    a matter of rounding."""
    palette = {colour for _, colour in frame.getcolors(WIDTH * HEIGHT)}
    colours = shot.getcolors(shot.size[0] * shot.size[1])
    foreign = [(count, colour) for count, colour in colours if colour not in palette]
    if foreign:
        return ("%d colours that the frame does not have (it has %d), in %d pixels, such as %s"
                % (len(foreign), len(palette), sum(count for count, _ in foreign),
                   ", ".join("#%02x%02x%02x" % colour for _, colour in sorted(foreign, reverse=True)[:3])))
    unexplained = nearest_misses(shot, frame, shift)
    wrong = unexplained.histogram()[255]
    if wrong:
        return ("%d pixels differ from the frame scaled by nearest neighbour%s, within %s"
                % (wrong, " by more than %d pixel" % shift if shift else "", unexplained.getbbox()))
    return None


def nearest_misses(shot, frame, shift):
    """A mask (255) of the pixels of `shot` whose colour the frame scaled
    to the shot's size by nearest neighbour has neither there nor within
    `shift` pixels of there."""
    reference = frame.resize(shot.size, Image.NEAREST)
    explained = Image.new("L", shot.size, 0)
    for dy in range(-shift, shift + 1):
        for dx in range(-shift, shift + 1):
            moved = reference.copy()
            moved.paste(reference, (dx, dy))
            # 255 where every channel of the two is the same.
            difference = ImageChops.difference(shot, moved).split()
            largest = ImageChops.lighter(ImageChops.lighter(difference[0], difference[1]), difference[2])
            explained = ImageChops.lighter(explained, largest.point(lambda v: 255 if v == 0 else 0))
    return ImageChops.invert(explained)


def expect_scaled_picture(what, capture, frame, shift, seconds=10):
    """Captures until the picture is `frame` scaled without smoothing (see
    scaling_faults); on failure, saves the last capture and says what is
    wrong with it. Returns the capture."""
    shot, faults = None, None

    def matches():
        nonlocal shot, faults
        shot = capture()
        faults = scaling_faults(shot, frame, shift)
        return faults is None

    try:
        wait_for(what, seconds, matches, interval=0.1)
    except Failure:
        saved = os.path.join(tempfile.mkdtemp(prefix="tilebloom-capture-"), "scaled.png")
        shot.save(saved)
        raise Failure("%s: %s; saved as %s" % (what, faults, saved))
    return shot


class RendererReport:
    """The file that the preloaded renderer reporter writes at the program's
    first presented frame: the renderer's name and flags as SDL gives them,
    the start-up settings in force and the kind of OpenGL context."""

    VARIABLE = "TILEBLOOM_RENDERER_REPORT"

    def __init__(self, directory, library):
        self.path = os.path.join(directory, "renderer.txt")
        self.library = library

    def environment(self):
        return {"LD_PRELOAD": self.library, self.VARIABLE: self.path}

    def presented(self):
        """Whether the first frame has been presented (and reported)."""
        return os.path.exists(self.path)

    def wait_presented(self, program, seconds=20):
        """Waits for the program's first presented frame."""
        def presented():
            program.check_running("before its first frame")
            return self.presented()
        wait_for("the first presented frame (reported by %s)" % os.path.basename(self.library), seconds, presented)

    def _fields(self):
        """The report's lines as name -> value, once the first frame was presented."""
        def written():
            try:
                with open(self.path) as report:
                    text = report.read()
            except FileNotFoundError:
                return None
            return text if text.endswith("\n") else None
        text = wait_for("the renderer report of the first frame", 10, written)
        return dict(line.split(" ", 1) for line in text.splitlines() if " " in line)

    def read(self):
        """Returns (name, set of flag names), once the first frame was presented."""
        fields = self._fields()
        if "error" in fields:
            raise Failure("SDL gave no renderer information: %s" % fields["error"])
        return fields.get("name", ""), set(fields.get("flags", "").split())

    def expect_settings(self, expected):
        """Fails unless the settings in force at the first frame are
        `expected` (name -> value); returns a summary."""
        fields = self._fields()
        wrong = ["%s is %s, expected %s" % (name, fields.get(name, "not reported"), value)
                 for name, value in sorted(expected.items()) if fields.get(name) != value]
        if wrong:
            raise Failure("at the first frame " + "; ".join(wrong))
        return ", ".join("%s=%s" % item for item in sorted(expected.items()))

    def context(self):
        """The kind of OpenGL context current at the first frame: egl, glx or none."""
        return self._fields().get("context", "not reported")

    def expect_accelerated(self, name):
        found, flags = self.read()
        if "accelerated" not in flags or found != name:
            raise Failure("the frames came from renderer %r with flags %s, expected the accelerated %r"
                          % (found, sorted(flags), name))
        return "renderer %s (%s)" % (found, ", ".join(sorted(flags)))


# --- X servers ------------------------------------------------------------

class Xvfb:
    """A virtual X server of our own: it picks a free display itself and
    names it on a pipe (-displayfd) once it accepts connections, and listens
    on no network port."""

    def __init__(self, screen="1600x900x24"):
        self.screen = screen
        self.server = None
        self.connection = None

    def __enter__(self):
        from Xlib import display
        read_end, write_end = os.pipe()
        try:
            self.server = Program(["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.screen,
                                   "-nolisten", "tcp", "-noreset"],
                                  cwd=None, env=dict(os.environ), pass_fds=(write_end,))
        except Failure as failure:
            raise Failure("%s (install Debian's xvfb)" % failure)
        finally:
            os.close(write_end)
        # The server writes the number and then a line break, in two writes,
        # and dies if the second one finds the pipe closed: read the whole
        # line before closing our end.
        try:
            line = b""
            deadline = time.monotonic() + 20
            while not line.endswith(b"\n"):
                ready, _, _ = select.select([read_end], [], [], max(deadline - time.monotonic(), 0))
                chunk = os.read(read_end, 64) if ready else b""
                if not chunk:
                    self.__exit__()
                    raise Failure("the X server named no display within 20 s: %s" % self.server.stderr_text())
                line += chunk
        finally:
            os.close(read_end)
        self.name = ":" + line.decode().strip()
        try:
            self.connection = display.Display(self.name)
        except Exception as error:
            self.__exit__()
            raise Failure("cannot connect to the X server %s: %s; %s"
                          % (self.name, error, self.server.stderr_text()))
        return self

    def __exit__(self, *_):
        if self.connection is not None:
            self.connection.close()
            self.connection = None
        stop_server(self.server)


def stop_server(server):
    """Ends a server we started (a Program): SIGTERM, then SIGKILL after 10 s."""
    if server is not None and server.running():
        server.process.terminate()
        try:
            server.wait_exit(10, "SIGTERM")
        except Failure:
            server.stop()


def x_top_level_titled(connection, title):
    """The top-level windows of the screen with that title, each with its
    map state: (window, map state)."""
    found = []
    for window in connection.screen().root.query_tree().children:
        try:
            if window.get_wm_name() == title:
                found.append((window, window.get_attributes().map_state))
        except Exception:  # a window that went away while we looked
            pass
    return found


def x_windows_titled(connection, title):
    """The viewable top-level windows of the screen with that title."""
    from Xlib import X
    return [window for window, state in x_top_level_titled(connection, title) if state == X.IsViewable]


def x_describe_windows(connection, title=TITLE):
    """Each top-level window with that title: its id, whether it is mapped
    and viewable, and where it lies on the screen."""
    from Xlib import X
    states = {X.IsUnmapped: "unmapped", X.IsUnviewable: "unviewable", X.IsViewable: "viewable"}
    seen = []
    for window, state in x_top_level_titled(connection, title):
        try:
            geometry = window.get_geometry()
        except Exception:  # a window that went away while we looked
            continue
        seen.append("%#x %s %dx%d%+d%+d" % (window.id, states.get(state, "?"),
                                            geometry.width, geometry.height, geometry.x, geometry.y))
    screen = connection.screen()
    return "windows titled %s on the %dx%d screen: %s" % (title, screen.width_in_pixels, screen.height_in_pixels,
                                                          ", ".join(seen) or "none")


def find_x_window(connection, program, seconds=20, title=TITLE, report=None):
    """The one window the program maps, once it has been there for a moment
    (so that a second one would show too). While SDL sets up its OpenGL
    renderer it may replace its window, so given the renderer `report` the
    look also waits for the first presented frame."""
    def mapped():
        program.check_running("before its window was mapped")
        return x_windows_titled(connection, title)
    wait_for("a mapped window titled %s" % title, seconds, mapped)
    if report is not None:
        report.wait_presented(program, seconds)
    time.sleep(0.2)
    windows = x_windows_titled(connection, title)
    if len(windows) != 1:
        raise Failure("expected one window titled %s, found %d" % (title, len(windows)))
    return windows[0]


def x_capture(window, x=0, y=0, width=WIDTH, height=HEIGHT):
    """The window's pixels, read back from the X server, or None while the
    window cannot be read: the server refuses to read a window that is not
    viewable (BadMatch), as a Wine window is for a moment while Wine maps
    or reconfigures it."""
    from Xlib import X, error
    try:
        raw = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    except error.BadMatch:
        return None
    return Image.frombytes("RGB", (width, height), raw.data, "raw", "BGRX")


def x_mark_normal_state(connection, window):
    """Marks the window as shown, as a window manager does: WM_STATE set to
    NormalState on the top-level window it manages. Xvfb has no window
    manager, and Wine, when it hides a window that was never so marked,
    waits two seconds for the mark before it withdraws the window."""
    normal_state = 1
    wm_state = connection.intern_atom("WM_STATE")
    window.change_property(wm_state, wm_state, 32, [normal_state, 0])
    connection.flush()


def x_close(connection, window):
    """Asks the window to close, as a window manager does: a WM_DELETE_WINDOW client message."""
    from Xlib import X, protocol
    protocols = connection.intern_atom("WM_PROTOCOLS")
    delete_window = connection.intern_atom("WM_DELETE_WINDOW")
    if delete_window not in (window.get_wm_protocols() or []):
        raise Failure("the window does not take WM_DELETE_WINDOW")
    message = protocol.event.ClientMessage(window=window, client_type=protocols,
                                           data=(32, [delete_window, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    connection.flush()


# --- Wine on an X server ----------------------------------------------------

class Wine:
    """A fresh Wine prefix in `work`, whose programs show on `server` (an
    Xvfb)."""

    def __init__(self, work, server):
        self.prefix = os.path.join(work, "prefix")
        self.cache = os.path.join(work, "cache")
        self.server = server

    def environment(self):
        # No mono or gecko set-up prompts, and none of Wine's own chatter.
        # No winemenubuilder either, which would copy shortcuts and file
        # types into the desktop's menus in the home folder, outside the
        # test's directory. Mesa's shader cache goes in the test's directory too.
        return clean_environment(DISPLAY=self.server.name, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                                 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                                 XDG_CACHE_HOME=self.cache)

    def __enter__(self):
        boot = Program(["wineboot", "--init"], cwd=os.path.dirname(self.prefix), env=self.environment())
        try:
            status, _ = boot.wait_exit(180, "the start of wineboot --init")
            if status != 0:
                raise Failure("wineboot --init: status %d: %s" % (status, boot.stderr_text()))
        except Failure:
            boot.stop()
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        stop = Program(["wineserver", "--kill"], cwd=os.path.dirname(self.prefix), env=self.environment())
        try:
            stop.wait_exit(30, "wineserver --kill")
        except Failure:
            stop.stop()

    def system_dlls(self):
        system32 = os.path.join(self.prefix, "drive_c", "windows", "system32")
        return {name.lower() for name in os.listdir(system32) if name.lower().endswith(".dll")}

    def start(self, folder):
        """tilebloom.exe of that folder, started there."""
        return Program(["wine", "tilebloom.exe"], cwd=folder, env=self.environment())

    def launch(self, argv, cwd):
        """A Windows program (argv[0] a Windows or Unix path), started by wine from `cwd`."""
        return Program(["wine"] + list(argv), cwd=cwd, env=self.environment())

    def run(self, argv, what, seconds=60, cwd=None):
        """Runs a command of the prefix (wine ..., winepath ...) to its end
        within `seconds`: returns (status, standard output as text)."""
        command = Program(argv, cwd=cwd or os.path.dirname(self.prefix), env=self.environment())
        try:
            status, _ = command.wait_exit(seconds, what)
            return status, command.output().decode("utf-8", errors="replace")
        finally:
            command.stop()

    def unix_path(self, windows_path):
        """The Unix path of a Windows path of the prefix (winepath -u)."""
        status, output = self.run(["winepath", "-u", windows_path], "winepath -u %s" % windows_path)
        if status != 0 or not output.strip():
            raise Failure("winepath -u %s: status %d" % (windows_path, status))
        return output.strip()

    def registry_values(self, key):
        """The values of a registry key as `wine reg query` shows them:
        name -> (type, data); None when there is no such key."""
        status, output = self.run(["wine", "reg", "query", key], "wine reg query %s" % key)
        if status != 0:
            return None
        values = {}
        for line in output.splitlines():
            fields = line.strip().split("    ", 2)
            if len(fields) >= 2 and fields[1].startswith("REG_"):
                values[fields[0]] = (fields[1], fields[2] if len(fields) == 3 else "")
        return values


def wine_shown_window(connection):
    """The one viewable window titled as Tilebloom's, or None. Wine may
    unmap the X window it first showed and show the program's window in
    another one, so each look starts from the title, not from the window
    found first."""
    windows = x_windows_titled(connection, TITLE)
    return windows[0] if len(windows) == 1 else None


def wine_capture_shown(connection):
    window = wine_shown_window(connection)
    return None if window is None else x_capture(window)


def wine_shows_the_scene(wine, program, image, expected_output, check_output=None, close_seconds=5.0):
    """The program, started under `wine`, maps one window with a 1280x720
    client area that shows the frame of `image` (PNG bytes, None for the
    black background alone) pixel for pixel; closed like any window, it
    exits with status 0 within `close_seconds`, having written
    `expected_output` (None: anything, then given to `check_output`).
    Stops the program in any case; returns a summary."""
    try:
        window = find_x_window(wine.server.connection, program, seconds=60)
        geometry = window.get_geometry()
        if (geometry.width, geometry.height) != (WIDTH, HEIGHT):
            raise Failure("client area is %dx%d" % (geometry.width, geometry.height))
        expect_picture("the window's contents", lambda: wine_capture_shown(wine.server.connection),
                       expected_frame(image), describe=lambda: x_describe_windows(wine.server.connection))
        program.check_running("while its window was shown")
        shown = wine_shown_window(wine.server.connection) or window
        # The mark reaches Wine before the close: the server sends it the
        # events of one client's requests in their order.
        x_mark_normal_state(wine.server.connection, shown)
        x_close(wine.server.connection, shown)
        took = program.expect_clean_exit(close_seconds, "WM_DELETE_WINDOW", output=expected_output)
        if check_output is not None:
            check_output(program.output())
        return "pixel-exact frame, status 0 %.1f s after WM_DELETE_WINDOW" % took
    finally:
        program.stop()


# The licence texts in licenses/ of the Windows package, by file name, each
# with words that only the right text holds: Tilebloom's own (the project's
# LICENSE, compared whole), SDL2's, SDL2_image's, those of the code that
# SDL2_image compiles in, and zlib's.
WINDOWS_LICENCES = {
    "Tilebloom.txt": None,
    "SDL2.txt": "Sam Lantinga",
    "SDL2_image.txt": "Sam Lantinga",
    "SDL2_image-stb_image.txt": "Sean Barrett",
    "SDL2_image-qoi.txt": "Dominic Szablewski",
    "SDL2_image-nanosvg.txt": "Mikko Mononen",
    "zlib.txt": "Jean-loup Gailly and Mark Adler",
}


def windows_licences(folder):
    """The package unpacked or installed in `folder` holds each licence
    text of WINDOWS_LICENCES in its licenses/ folder, and no other file there."""
    licences = os.path.join(folder, "licenses")
    if not os.path.isdir(licences):
        raise Failure("no licenses folder in %s" % folder)
    found = sorted(os.listdir(licences))
    if found != sorted(WINDOWS_LICENCES):
        raise Failure("licenses/ holds %s, expected %s" % (found, sorted(WINDOWS_LICENCES)))
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(root, "LICENSE"), "rb") as file:
        project_licence = file.read()
    for name, words in sorted(WINDOWS_LICENCES.items()):
        with open(os.path.join(licences, name), "rb") as file:
            text = file.read()
        if words is None and text != project_licence:
            raise Failure("licenses/%s is not the project's LICENSE" % name)
        if words is not None and words.encode() not in text:
            raise Failure("licenses/%s does not hold %r" % (name, words))
    return ", ".join(found)


# --- Wayland: sway, headless ----------------------------------------------

def unprivileged_user():
    """Who runs the compositor and its clients: sway refuses root, so as
    root the user nobody; otherwise whoever runs the test."""
    if os.geteuid() == 0:
        return "nobody", "nogroup"
    return None, None


def as_user(user, group):
    """Popen options that run a child as that user, with no other groups."""
    return {} if user is None else {"user": user, "group": group, "extra_groups": []}


def readable_by(user, group, path):
    """Whether that user can read (and, for a directory, enter) `path`."""
    if user is None:
        return os.access(path, os.R_OK)
    probe = subprocess.run(["test", "-r", path], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, timeout=10, **as_user(user, group))
    return probe.returncode == 0


class Sway:
    """A headless sway of our own with no X server: pixman rendering, no
    input devices, a private runtime directory and a config that floats the
    program's window on an output big enough for it, with no bar."""

    CONFIG = """output HEADLESS-1 resolution 1920x1080 position 0 0
xwayland disable
default_border none
default_floating_border none
for_window [title="^Tilebloom$"] floating enable
"""

    def __init__(self, work, user, group):
        self.user, self.group = user, group
        self.runtime = os.path.join(work, "runtime")
        os.mkdir(self.runtime, 0o700)
        if user is not None:
            shutil.chown(self.runtime, user, group)
        self.config = os.path.join(work, "sway.config")
        with open(self.config, "w") as config:
            config.write(self.CONFIG)
        os.chmod(self.config, 0o644)
        self.ipc = os.path.join(self.runtime, "sway-ipc.sock")
        self.compositor = None

    def environment(self, **extra):
        environment = clean_environment(XDG_RUNTIME_DIR=self.runtime, HOME=self.runtime, SWAYSOCK=self.ipc,
                                        **extra)
        if hasattr(self, "socket"):
            environment["WAYLAND_DISPLAY"] = self.socket
        return environment

    def __enter__(self):
        self.compositor = Program(
            ["sway", "--config", self.config], cwd=self.runtime, user=self.user, group=self.group,
            env=self.environment(WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1"))

        def listening():
            self.compositor.check_running("while starting")
            sockets = [name for name in os.listdir(self.runtime)
                       if name.startswith("wayland-") and not name.endswith(".lock")]
            return sockets if sockets and os.path.exists(self.ipc) else None
        try:
            self.socket = wait_for("sway's Wayland and IPC sockets", 20, listening)[0]
            wait_for("sway's output", 10, lambda: any(
                output.get("active") and output["rect"]["width"] >= WIDTH and output["rect"]["height"] >= HEIGHT
                for output in self.message("-t", "get_outputs")))
        except Failure:
            self.__exit__()
            raise
        return self

    def __exit__(self, *_):
        stop_server(self.compositor)

    def run(self, argv, what):
        """Runs a client of the compositor (swaymsg, grim) to its end; returns its output."""
        try:
            done = subprocess.run(argv, cwd=self.runtime, env=self.environment(), stdin=subprocess.DEVNULL,
                                  capture_output=True, timeout=10, **as_user(self.user, self.group))
        except subprocess.TimeoutExpired:
            raise Failure("%s: still running after 10 s" % what)
        if done.returncode != 0:
            raise Failure("%s: status %d: %s" % (what, done.returncode, done.stderr.decode(errors="replace")))
        return done.stdout

    def message(self, *arguments):
        import json
        return json.loads(self.run(["swaymsg", "--raw", *arguments], "swaymsg %s" % " ".join(arguments)))

    def views(self, title=TITLE):
        """The views of the layout tree with that title, whatever their app id."""
        found = []

        def walk(node):
            if node.get("type") in ("con", "floating_con") and node.get("name") == title:
                found.append(node)
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.message("-t", "get_tree"))
        return found

    def capture(self, x, y, width, height, path):
        """The compositor's picture of that rectangle of the layout, taken by grim."""
        self.run(["grim", "-g", "%d,%d %dx%d" % (x, y, width, height), path], "grim")
        with Image.open(path) as image:
            return image.convert("RGB")


# --- Web browser: headless chromium ---------------------------------------

class StaticSite:
    """Serves a folder over HTTP from 127.0.0.1 on a free port, from a
    thread of this process, for as long as the `with` block lasts.

    As a server that sends stored compressed files does (nginx's
    gzip_static and brotli_static), a file with NAME.br or NAME.gz beside it
    is sent as that file, with its Content-Encoding, to a browser whose
    Accept-Encoding takes it (brotli first), and with Vary: Accept-Encoding.
    `sent` lists each file sent: its path, its Content-Encoding (None for
    none) and the bytes sent."""

    ENCODINGS = (("br", ".br"), ("gzip", ".gz"))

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
                path = self.translate_path(self.path)
                if os.path.isdir(path):
                    index = os.path.join(path, "index.html")
                    if not self.path.split("?")[0].endswith("/") or not os.path.isfile(index):
                        return super().send_head()
                    path = index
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
# and text), every frame the program draws (each of its frames starts with
# one WebGL clear, the first one timed from the navigation) and every frame
# the browser shows (an animation-frame callback of its own).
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
  [window.WebGLRenderingContext, window.WebGL2RenderingContext].forEach(function (context) {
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


class HeadlessChromium:
    """Debian's chromium, headless, with WebGL on SwiftShader (software
    rendering, the same on every machine), a fresh profile in `work`, and
    no network of its own; driven through chromedriver by selenium. Every
    page it opens runs PAGE_PROBE first. On leaving the `with` block every
    process of this browser is ended."""

    BINARY = "/usr/bin/chromium"
    DRIVER = "/usr/bin/chromedriver"
    WINDOW = (1400, 900)  # room for the 1280x720 canvas at its own size

    def __init__(self, work, scale=1, window=WINDOW):
        """`scale` is the screen's device pixels per CSS pixel (the page's
        devicePixelRatio), `window` the window's size in CSS pixels."""
        self.work = work
        self.scale = scale
        self.window = window
        self.profile = os.path.join(work, "chromium-profile-x%g" % scale)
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
        return flags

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
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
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
        self.driver.set_page_load_timeout(30)
        self.driver.set_script_timeout(10)
        self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_PROBE})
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

    def run_script(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def probe(self):
        """What PAGE_PROBE has recorded in the page so far."""
        return self.run_script("return window.tilebloomProbe;")

    def open_page(self, url):
        """Loads the page; returns the seconds from navigation to the program's first frame."""
        self.driver.get(url)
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
