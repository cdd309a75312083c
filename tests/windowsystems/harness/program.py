# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The program under test and what every window system's test shares:
bounded waits, the program as a child process with bounded output, the
folders it runs in, its start-up defaults, the table of image files and
the renderer report of its first frame.

Every wait has a deadline and every output a size limit: a program that
never quits or never stops writing fails its test instead of hanging it.
"""

import os
import shutil
import subprocess
import tempfile
import threading
import time
import types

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


def session_environment(runtime, **extra):
    """The environment of the session of the user that runs a compositor
    and its clients: clean_environment with `runtime` as that user's
    runtime folder and home, where its caches go too (the caller's own
    XDG_CACHE_HOME may be a folder that this user cannot write, and Mesa
    would say so on standard error), plus `extra`."""
    return clean_environment(**dict({"XDG_RUNTIME_DIR": runtime, "HOME": runtime,
                                     "XDG_CACHE_HOME": os.path.join(runtime, ".cache")}, **extra))


# --- Tilebloom's start-up defaults -----------------------------------------

UNSET = "(unset)"
# What the user may set that Tilebloom's start-up defaults yield to.
STARTUP_STEERING = ("XCOMPOSEFILE",)


def startup_defaults():
    """The settings in force at the first frame when the user sets none:
    name -> value, as the renderer reporter gives them."""
    return {"SDL_RENDER_OPENGL_SHADERS": UNSET, "XCOMPOSEFILE": "/dev/null/Compose", "SDL_VIDEO_X11_FORCE_EGL": UNSET}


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

    def error_output(self):
        """What the program wrote on standard error, once it has ended."""
        return self._bytes(self._stderr, "standard error")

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

    def errors_so_far(self):
        """What the running program has written on standard error so far,
        at most OUTPUT_LIMIT bytes of it, however much more it wrote."""
        return bytes(self._stderr.data) if self._stderr is not None else b""

    def expect_clean_exit(self, seconds, after, output=b"", errors=None):
        """The program ends with status 0 within `seconds`, having written
        exactly `output` on standard output and `errors` on standard error
        (None: anything). Returns the time it took."""
        status, took = self.wait_exit(seconds, after)
        if status != 0:
            raise Failure("exit status %d %.2f s after %s; stderr: %s"
                          % (status, took, after, self.stderr_text()))
        written = self.output()
        if output is not None and written != output:
            raise Failure("wrote %r on standard output, expected %r" % (written, output))
        if errors is not None and self._bytes(self._stderr, "standard error") != errors:
            raise Failure("wrote %r on standard error, expected %r"
                          % (self._bytes(self._stderr, "standard error")[-2000:], errors))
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


def stop_server(server):
    """Ends a server we started (a Program): SIGTERM, then SIGKILL after 10 s."""
    if server is not None and server.running():
        server.process.terminate()
        try:
            server.wait_exit(10, "SIGTERM")
        except Failure:
            server.stop()


# --- Who runs a compositor and its clients ---------------------------------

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


def _reachable_copy(path, work, user, group):
    """`path` itself if that user can read it, else a copy in `work`."""
    if not os.path.isfile(path):
        raise Failure("no such file: %s" % path)
    if readable_by(user, group, path):
        return path
    copy = os.path.join(work, os.path.basename(path))
    shutil.copy(path, copy)
    os.chmod(copy, 0o755)
    return copy


def built_for_unprivileged_user(built, work):
    """The program under test (conftest.py's `built`) as the user that runs
    a compositor and its clients (unprivileged_user) can start it: `work`
    opened to that user, and the program and the renderer reporter copied
    into it where that user cannot read them where they are. A launcher's
    files (an emulator and the root it runs the program in) are used where
    they are. Returns (built, user, group)."""
    user, group = unprivileged_user()
    os.chmod(work, 0o755)
    if not readable_by(user, group, work):
        raise Failure("the user %s cannot reach the test's directory %s (set TMPDIR to a directory it can)"
                      % (user, work))
    reachable = types.SimpleNamespace(**vars(built))
    reachable.program = _reachable_copy(built.program, work, user, group)
    for word in built.launcher:
        if os.path.isabs(word) and os.path.exists(word) and not readable_by(user, group, word):
            raise Failure("the user %s cannot reach %s, which the launcher uses" % (user, word))
    reachable.renderer_report = _reachable_copy(built.renderer_report, work, user, group)
    return reachable, user, group
