#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The commands that the README and the install, web and platform guides
give a user to type work as written.

The commands are read from the documents themselves (their code blocks,
and the README's code spans that are commands), parsed as CommonMark by
Debian's markdown-it-py as the link check parses them: a guide that changes
its commands stays tested. Each command must have its way of being tested
in the table below, and each entry of the table must still be in its
document:

  run       run here, in document order, in a clean copy of the checkout
            (the files git knows of or would add), with a home folder of
            its own; one that starts Tilebloom runs it on SDL's dummy video
            driver until it draws, and stops it with SIGTERM, which it must
            answer with status 0;
  stage     a stage of the test command runs it: the script named holds
            the command as written (or the text given);
  elsewhere needs what this machine cannot give, and the reason is listed
            in the test's output.

What the runs must leave is checked too: the install from source puts the
launcher, the program, the tile, the desktop entry, the icons, the
metainfo and the manual page under the prefix, and the guide's uninstall
removes every file of them.

    /usr/bin/python3 tests/docs/commands_test.py --project-root .
"""

import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

try:
    from markdown_it import MarkdownIt
except ImportError as missing:
    sys.exit("The commands test needs Debian's python3-markdown-it (bash scripts/install-deps.sh test), "
             "run by /usr/bin/python3: %s" % missing)

ARGS = None

# The documents, in the order their commands run.
DOCUMENTS = ("README.md", "docs/linux.md", "docs/macos.md", "docs/arm64.md", "docs/windows.md", "docs/web.md",
             "docs/sdl-releases.md")

# The first words of the README's code spans that are commands.
SPAN_COMMANDS = ("bash ", "cmake ", "brew ", "apt-get ")

# Fenced blocks in these languages are files to write, not commands.
NOT_COMMANDS = ("nginx", "apache", "apacheconf", "caddy", "caddyfile", "ini", "xml", "json", "text")

RUN, PROGRAM, STAGE, ELSEWHERE, TEXT = "run", "program", "stage", "elsewhere", "text"

WINDOWS = "needs Windows (MSYS2 or Visual Studio with vcpkg)"
SERVER = ("sets up this machine's own web server, as root under systemd: the web test serves the site through "
          "each set-up file in Debian's set-up of that server, from a folder of its own")
# The desktop test runs the program in GNOME's and KWin's sessions on the
# path a user picks.
DESKTOP_PATHS = ("tests/windowsystems/desktops_test.py",
                 'environment["SDL_VIDEODRIVER"] = "wayland" if self.wayland else "x11"')
# (document, command): (kind, detail). A PROGRAM is run like RUN, and
# stopped once Tilebloom draws; a STAGE's detail is (script, text in it) or
# the script alone (the command as written); ELSEWHERE's is the reason;
# TEXT's says what the block is.
TABLE = {
    ("README.md", "bash scripts/run.sh"): (PROGRAM, "build/release/tilebloom"),
    ("README.md", "bash scripts/test.sh"): (STAGE, (".ci/run", "exec bash scripts/test.sh")),
    ("README.md", "bash scripts/package-debian.sh"): (STAGE, "scripts/test-debian-package.sh"),
    ("README.md", "apt-get install ./build/debian/tilebloom_0.1.0_amd64.deb"):
        (STAGE, ("scripts/test-debian-package.sh", 'apt-get install -y -q "./$1"')),
    ("README.md", "apt-get remove --purge tilebloom"):
        (STAGE, ("scripts/test-debian-package.sh", 'apt-get remove --purge -y -q "$name"')),
    ("README.md", "cmake --install build/release --prefix ~/.local"): (RUN, None),
    ("README.md", "bash scripts/package-windows.sh"): (STAGE, "scripts/test.sh"),
    ("README.md", "bash scripts/package-web.sh"): (STAGE, "scripts/test.sh"),
    ("README.md", "bash scripts/test-arm64.sh"): (STAGE, "scripts/test.sh"),
    ("README.md", "brew install cmake sdl2 sdl2_image"): (ELSEWHERE, "needs macOS with Homebrew"),
    ("README.md", "cmake --install"): (TEXT, "names the install step"),
    ("README.md", "bash scripts/bench.sh"):
        (ELSEWHERE, "the benchmarks: minutes of measuring, which the test command leaves to scripts/bench.sh"),
    ("README.md", "cmake -DCMAKE_PREFIX_PATH=<prefix>"):
        (STAGE, ("scripts/test.sh", '-DCMAKE_PREFIX_PATH="$prefix"')),

    ("docs/linux.md", "bash scripts/run.sh"): (PROGRAM, "build/release/tilebloom"),
    ("docs/linux.md", "bash scripts/test.sh"): (STAGE, (".ci/run", "exec bash scripts/test.sh")),
    ("docs/linux.md", "cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTILEBLOOM_BUILD_TESTS=OFF"):
        (RUN, None),
    ("docs/linux.md", "cmake --build build/release --target tilebloom"): (RUN, None),
    ("docs/linux.md", "build/release/tilebloom"): (PROGRAM, "build/release/tilebloom"),
    ("docs/linux.md", "sudo dnf install SDL2-devel SDL2_image-devel"):
        (STAGE, ("tests/setup/install_deps_test.py", '"sudo dnf install SDL2-devel SDL2_image-devel"')),
    ("docs/linux.md", "sudo zypper install libSDL2-devel libSDL2_image-devel"):
        (STAGE, ("tests/setup/install_deps_test.py", '"sudo zypper install libSDL2-devel libSDL2_image-devel"')),
    ("docs/linux.md", "sudo pacman -S --needed sdl2 sdl2_image"):
        (STAGE, ("tests/setup/install_deps_test.py", '"sudo pacman -S --needed sdl2 sdl2_image"')),
    ("docs/linux.md", "pacman -S --needed mingw-w64-ucrt-x86_64-SDL2 mingw-w64-ucrt-x86_64-SDL2_image"):
        (STAGE, ("tests/setup/install_deps_test.py", '"pacman -S --needed %s-SDL2 %s-SDL2_image"')),
    ("docs/linux.md", "brew install sdl2 sdl2_image"):
        (STAGE, ("tests/setup/install_deps_test.py", '"brew install sdl2 sdl2_image"')),
    ("docs/linux.md", "bash scripts/package-debian.sh"): (STAGE, "scripts/test-debian-package.sh"),
    ("docs/linux.md", "apt-get install ./build/debian/tilebloom_0.1.0_amd64.deb"):
        (STAGE, ("scripts/test-debian-package.sh", 'apt-get install -y -q "./$1"')),
    ("docs/linux.md", "apt-get remove --purge tilebloom"):
        (STAGE, ("scripts/test-debian-package.sh", 'apt-get remove --purge -y -q "$name"')),
    ("docs/linux.md", "cmake --build build/release"): (RUN, None),
    ("docs/linux.md", "cmake --install build/release --prefix ~/.local"): (RUN, None),
    ("docs/linux.md", "xargs -d '\\n' rm -f < build/release/install_manifest.txt"): (RUN, None),
    ("docs/linux.md", "SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software build/release/tilebloom"):
        (PROGRAM, "build/release/tilebloom"),
    ("docs/linux.md", "SDL_VIDEODRIVER=wayland tilebloom"): (STAGE, DESKTOP_PATHS),
    ("docs/linux.md", "SDL_VIDEODRIVER=x11 tilebloom"): (STAGE, DESKTOP_PATHS),
    ("docs/linux.md", "sudo apt-get install libdecor-0-plugin-1-cairo"):
        (STAGE, ("scripts/install-deps.sh", " libdecor-0-plugin-1-cairo ")),

    ("docs/macos.md", "brew install cmake sdl2 sdl2_image"): (ELSEWHERE, "needs macOS with Homebrew"),
    ("docs/macos.md", "cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTILEBLOOM_BUILD_TESTS=OFF"): (RUN, None),
    ("docs/macos.md", "cmake --build build --target tilebloom"): (RUN, None),
    ("docs/macos.md", "build/tilebloom"): (PROGRAM, "build/tilebloom"),

    ("docs/arm64.md", "bash scripts/run.sh"): (ELSEWHERE, "on the Raspberry Pi: needs 64-bit ARM Linux"),
    ("docs/arm64.md", "bash scripts/test.sh"): (ELSEWHERE, "on the Raspberry Pi: needs 64-bit ARM Linux"),
    ("docs/arm64.md", "bash scripts/test-arm64.sh"): (STAGE, "scripts/test.sh"),
    ("docs/arm64.md", 'cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake '
                      '-DTILEBLOOM_ARM64_ROOT="$(bash scripts/arm64-root.sh | tail -n 1)"'):
        (STAGE, ("scripts/test-arm64.sh",
                 'cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"')),
    ("docs/arm64.md", "cmake --build build/arm64"): (STAGE, ("scripts/test-arm64.sh", "cmake --build build/arm64")),

    ("docs/windows.md", "bash scripts/package-windows.sh"): (STAGE, "scripts/test.sh"),
    ("docs/windows.md", "Tilebloom-win64-setup.exe /S"):
        (STAGE, ("tests/windowsystems/wine_installer_test.py", 'wine.launch([installer, "/S"]')),
    ("docs/windows.md", "pacman -S mingw-w64-x86_64-toolchain mingw-w64-x86_64-cmake mingw-w64-x86_64-SDL2 "
                        "mingw-w64-x86_64-SDL2_image"): (ELSEWHERE, WINDOWS),
    ("docs/windows.md", 'cmake -S . -B build -G "MinGW Makefiles" -DTILEBLOOM_BUILD_TESTS=OFF'): (ELSEWHERE, WINDOWS),
    ("docs/windows.md", "cmake --build build"): (ELSEWHERE, WINDOWS),
    ("docs/windows.md", "vcpkg install sdl2 sdl2-image"): (ELSEWHERE, WINDOWS),
    ("docs/windows.md", "cmake -S . -B build -DCMAKE_TOOLCHAIN_FILE=<vcpkg root>/scripts/buildsystems/vcpkg.cmake "
                        "-DTILEBLOOM_BUILD_TESTS=OFF"): (ELSEWHERE, WINDOWS),
    ("docs/windows.md", "cmake --build build --config Release"): (ELSEWHERE, WINDOWS),

    ("docs/web.md", "bash scripts/package-web.sh"): (STAGE, "scripts/test.sh"),
    ("docs/web.md", "python3 -m http.server -d build/web 8000"):
        (ELSEWHERE, "serves the site the web stage builds, on a fixed port, until stopped"),
    ("docs/web.md", "bash scripts/package-web.sh && ctest --test-dir build/test -L web --output-on-failure"):
        (STAGE, ("scripts/test.sh", "ctest --test-dir build/test --output-on-failure --no-tests=error -L web")),
    ("docs/web.md", "mkdir -p /var/www/tilebloom && cp -r build/web/. /var/www/tilebloom/"): (ELSEWHERE, SERVER),
    ("docs/web.md", "apt-get install nginx libnginx-mod-http-brotli-static"):
        (STAGE, ("scripts/install-deps.sh", "nginx libnginx-mod-http-brotli-static")),
    ("docs/web.md", "cp build/web-servers/nginx.conf /etc/nginx/sites-available/tilebloom"): (ELSEWHERE, SERVER),
    ("docs/web.md", "ln -s /etc/nginx/sites-available/tilebloom /etc/nginx/sites-enabled/tilebloom"):
        (ELSEWHERE, SERVER),
    ("docs/web.md", "nginx -t && systemctl reload nginx"): (ELSEWHERE, SERVER),
    ("docs/web.md", "apt-get install apache2"): (STAGE, ("scripts/install-deps.sh", " apache2 ")),
    ("docs/web.md", "cp build/web-servers/apache.conf /etc/apache2/sites-available/tilebloom.conf"):
        (ELSEWHERE, SERVER),
    ("docs/web.md", "a2enmod rewrite ssl && a2ensite tilebloom"): (ELSEWHERE, SERVER),
    ("docs/web.md", "apache2ctl configtest && systemctl restart apache2"): (ELSEWHERE, SERVER),
    ("docs/web.md", "apt-get install caddy"): (STAGE, ("scripts/install-deps.sh", " caddy ")),
    ("docs/web.md", "cp build/web-servers/Caddyfile /etc/caddy/Caddyfile"): (ELSEWHERE, SERVER),
    ("docs/web.md", "systemctl reload caddy"): (ELSEWHERE, SERVER),

    ("docs/sdl-releases.md", "cmake -S . -B build/my-sdl -DCMAKE_PREFIX_PATH=/opt/my-sdl"):
        (ELSEWHERE, "needs an SDL installed in /opt/my-sdl; the SDL releases stage builds against its own"),
    ("docs/sdl-releases.md", "cmake --build build/my-sdl"):
        (ELSEWHERE, "needs an SDL installed in /opt/my-sdl; the SDL releases stage builds against its own"),
    ("docs/sdl-releases.md", "ctest --test-dir build/my-sdl"):
        (ELSEWHERE, "needs an SDL installed in /opt/my-sdl; the SDL releases stage builds against its own"),
    ("docs/sdl-releases.md", "prefix=$(bash scripts/build-sdl.sh sdl-2.32)"):
        (STAGE, ("scripts/test.sh", 'prefix=$(bash scripts/build-sdl.sh "$configuration")')),
    ("docs/sdl-releases.md", 'cmake -S . -B build/sdl-2.32 -DCMAKE_PREFIX_PATH="$prefix"'):
        (STAGE, ("scripts/test.sh", '-DCMAKE_PREFIX_PATH="$prefix"')),
}

# What the install from source puts under its prefix.
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
INSTALLED = (["bin/tilebloom", "libexec/tilebloom/tilebloom", "share/tilebloom/res/gfx/grassblock.png",
              "share/applications/org.tilebloom.tilebloom.desktop",
              "share/metainfo/org.tilebloom.tilebloom.metainfo.xml", "share/man/man6/tilebloom.6"]
             + ["share/icons/hicolor/%dx%d/apps/org.tilebloom.tilebloom.png" % (size, size)
                for size in ICON_SIZES])

STEP_TIMEOUT = 900  # seconds for one command (a first build on two cores)
DRAW_TIMEOUT = 60   # seconds for the started program to draw


def logical_lines(text):
    """The commands of a code block: lines joined at a trailing backslash,
    without comments after '  #' and without blank lines."""
    commands, current = [], ""
    for line in text.split("\n"):
        if line.endswith("\\"):
            current += line[:-1].strip() + " "
            continue
        current += line.strip()
        command = current.split("  #", 1)[0].split("   #", 1)[0].rstrip()
        if command.startswith("#"):
            command = ""
        if command:
            commands.append(command)
        current = ""
    return commands


def commands_of(root, name):
    """(line, command) of a document, in order; a block of text that is not
    commands yields only its first line (classified as TEXT)."""
    with open(os.path.join(root, name), encoding="utf-8") as document:
        tokens = MarkdownIt("commonmark").enable("table").parse(document.read())
    found = []
    for token in tokens:
        if token.type == "fence" and token.info.strip().split(" ")[0].lower() in NOT_COMMANDS:
            continue
        if token.type in ("code_block", "fence"):
            lines = logical_lines(token.content)
            if lines and TABLE.get((name, lines[0]), (None,))[0] == TEXT:
                lines = lines[:1]
            found += [(token.map[0] + 1, line) for line in lines]
        elif token.type == "inline" and name == "README.md":
            for child in token.children:
                if child.type == "code_inline" and child.content.startswith(SPAN_COMMANDS):
                    found.append((token.map[0] + 1, " ".join(child.content.split())))
    return found


def clean_copy(root, into):
    """The files git knows of or would add, as a clean clone has them."""
    listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                            stdin=subprocess.DEVNULL, capture_output=True, timeout=60, check=True)
    for name in listed.stdout.decode("utf-8").split("\0"):
        source = os.path.join(root, name)
        if not name or not os.path.lexists(source):
            continue
        target = os.path.join(into, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target, follow_symlinks=False)


class Copy:
    """The clean copy, its home folder, and the log that the commands'
    output goes to (read back in part on a failure)."""

    def __init__(self, work):
        self.dir = os.path.join(work, "tilebloom")
        self.home = os.path.join(work, "home")
        self.log = os.path.join(work, "commands.log")
        os.makedirs(self.home)
        clean_copy(ARGS.project_root, self.dir)
        self.environment = dict(os.environ, HOME=self.home)
        for name in ("SDL_VIDEODRIVER", "SDL_RENDER_DRIVER", "SDL_VIDEO_DUMMY_SAVE_FRAMES", "DISPLAY",
                     "WAYLAND_DISPLAY"):
            self.environment.pop(name, None)

    def tail(self):
        with open(self.log, "rb") as log:
            log.seek(max(0, os.path.getsize(self.log) - 4000))
            return log.read().decode(errors="replace")

    def start(self, command, environment):
        with open(self.log, "ab") as log:
            log.write(("$ %s\n" % command).encode())
            log.flush()
            return subprocess.Popen(["bash", "-c", command], cwd=self.dir, env=environment,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)

    def run(self, command):
        process = self.start(command, self.environment)
        try:
            return process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
            return "still running after %d s" % STEP_TIMEOUT

    def run_program(self, command, program):
        """Runs a command that starts Tilebloom, on SDL's dummy driver and
        its software renderer, until that program has drawn a frame (a
        saved BMP in the working folder), then stops it with SIGTERM: the
        status it exits with, or what went wrong."""
        environment = dict(self.environment, SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software",
                           SDL_VIDEO_DUMMY_SAVE_FRAMES="1")
        before = set(os.listdir(self.dir))
        process = self.start(command, environment)
        deadline = time.monotonic() + STEP_TIMEOUT
        drew = None
        try:
            while process.poll() is None and time.monotonic() < deadline:
                running = os.path.realpath("/proc/%d/exe" % process.pid) == os.path.join(self.dir, program)
                if running and drew is None:
                    deadline, drew = time.monotonic() + DRAW_TIMEOUT, False
                if running and any(name.endswith(".bmp") for name in set(os.listdir(self.dir)) - before):
                    drew = True
                    break
                time.sleep(0.2)
            if process.poll() is not None:
                return "ended with status %d before it drew" % process.returncode
            if not drew:
                return "%s did not draw in time" % program
            process.send_signal(signal.SIGTERM)
            return process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            return "did not stop on SIGTERM"
        finally:
            if process.poll() is None:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            for name in set(os.listdir(self.dir)) - before:
                if name.endswith(".bmp"):
                    os.remove(os.path.join(self.dir, name))


class TableOfCommands(unittest.TestCase):
    """Every command of the documents has its way of being tested, and the
    table names no command they no longer give."""

    def test_each_command_is_in_the_table(self):
        given = {(name, command) for name in DOCUMENTS for _, command in commands_of(ARGS.project_root, name)}
        self.assertEqual(sorted(given - set(TABLE)), [], "commands of the guides with no way to be tested")
        self.assertEqual(sorted(set(TABLE) - given), [], "commands the guides no longer give")

    def test_each_stage_runs_the_command(self):
        for (name, command), (kind, detail) in sorted(TABLE.items()):
            if kind != STAGE:
                continue
            script, text = detail if isinstance(detail, tuple) else (detail, command)
            with self.subTest(document=name, command=command):
                with open(os.path.join(ARGS.project_root, script), encoding="utf-8") as source:
                    self.assertIn(text, source.read(), "%s does not run it" % script)

    def test_the_package_named_is_the_one_built(self):
        with open(os.path.join(ARGS.project_root, "CMakeLists.txt"), encoding="utf-8") as cmake:
            version = cmake.read().split("project(Tilebloom VERSION ", 1)[1].split(" ", 1)[0]
        named = [command for (_, command) in TABLE if "build/debian/tilebloom_" in command]
        self.assertTrue(named)
        for command in named:
            self.assertIn("./build/debian/tilebloom_%s_amd64.deb" % version, command)

    def test_commands_are_read_as_a_user_types_them(self):
        cases = [
            ("bash scripts/run.sh     # build and start\n", ["bash scripts/run.sh"]),
            ("cmake -S . \\\n      -DX=\"$(a | b)\"\ncmake --build b\n", ['cmake -S . -DX="$(a | b)"',
                                                                    "cmake --build b"]),
            ("xargs -d '\\n' rm -f < m.txt\n\n# a comment\n", ["xargs -d '\\n' rm -f < m.txt"]),
        ]
        for text, commands in cases:
            with self.subTest(text=text):
                self.assertEqual(logical_lines(text), commands)


class CommandsRunAsWritten(unittest.TestCase):
    """The commands a user runs here, in a clean copy, in document order."""

    def test_commands_run_as_written(self):
        work = tempfile.mkdtemp(prefix="tilebloom-commands-")
        self.addCleanup(shutil.rmtree, work, True)
        copy = Copy(work)
        prefix = os.path.join(copy.home, ".local")
        ran = 0
        for name in DOCUMENTS:
            done = set()
            for line, command in commands_of(ARGS.project_root, name):
                kind, detail = TABLE[(name, command)]
                if kind == ELSEWHERE:
                    print("%s:%d: not run here, %s: %s" % (name, line, detail, command), flush=True)
                # A command the document gives again (in a table, say) runs once.
                if kind not in (RUN, PROGRAM) or command in done:
                    continue
                done.add(command)
                started = time.monotonic()
                status = copy.run_program(command, detail) if kind == PROGRAM else copy.run(command)
                print("%s:%d: %s: %s in %.1f s" % (name, line, command, status, time.monotonic() - started),
                      flush=True)
                self.assertEqual(status, 0, "%s:%d: %s\n%s" % (name, line, command, copy.tail()))
                ran += 1
                if command.startswith("cmake --install"):
                    missing = [path for path in INSTALLED if not os.path.isfile(os.path.join(prefix, path))]
                    self.assertEqual(missing, [], "%s:%d: not installed" % (name, line))
                if command.startswith("xargs") and "install_manifest" in command:
                    left = [path for path in INSTALLED if os.path.lexists(os.path.join(prefix, path))]
                    self.assertEqual(left, [], "%s:%d: left after the uninstall" % (name, line))
        self.assertGreater(ran, 0)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--project-root", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.project_root = os.path.abspath(ARGS.project_root)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
