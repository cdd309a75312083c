# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Tilebloom installed, started as a desktop starts it.

Two ways in (options of pytest, see conftest.py):
  --build-dir DIR  installs that build with `cmake --install` into a fresh
                   prefix whose name has a space, quotes and a dollar sign,
                   and checks what was installed (the files of the layout,
                   the tile image, the icons: the tile scaled by nearest
                   neighbour to each hicolor size) before starting it;
  --root DIR       a Debian root where the package is installed: the
                   program is started inside it with chroot, as a user of
                   its own whose home folder is in the root.

Either way the desktop entry's Exec line is read and split as
freedesktop.org's desktop entry rules say, and its command is started in
the home folder, which holds a decoy res/gfx/grassblock.png of another colour, in an X
server of our own (Xvfb). The window must show the scene drawn from the
installed tile, pixel for pixel; closed the way a window manager closes
it, the program must end with status 0 within a few seconds, having
written nothing on standard output.
"""

import os
import subprocess

import pytest
from PIL import Image

import harness
from harness import Failure

APP_ID = "org.tilebloom.tilebloom"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# The player in a Debian root: a user of its own, as a desktop's user is.
ROOT_USER, ROOT_UID = "player", 1000
ROOT_PATH = "/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games"


def exec_argv(value):
    """The arguments that a desktop entry's Exec value stands for: the
    string value's escapes undone, then the words split, with double quotes
    and the backslash escapes inside them; field codes dropped and %%
    read as %."""
    unescaped, i = "", 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            unescaped += {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}.get(value[i + 1], "\\" + value[i + 1])
            i += 2
        else:
            unescaped += value[i]
            i += 1
    words, word, quoted, in_word, i = [], "", False, False, 0
    while i < len(unescaped):
        c = unescaped[i]
        if quoted:
            if c == "\\" and i + 1 < len(unescaped) and unescaped[i + 1] in "\"`$\\":
                word += unescaped[i + 1]
                i += 1
            elif c == '"':
                quoted = False
            else:
                word += c
        elif c == '"':
            quoted, in_word = True, True
        elif c == " ":
            if in_word:
                words.append(word)
            word, in_word = "", False
        else:
            word += c
            in_word = True
        i += 1
    if quoted:
        raise Failure("unterminated quote in Exec=%s" % value)
    if in_word:
        words.append(word)
    argv = []
    for word in words:
        if len(word) == 2 and word[0] == "%" and word[1] != "%":
            continue  # a field code standing alone: no files or URLs are passed
        argv.append(word.replace("%%", "%"))
    return argv


def desktop_entry(path):
    """The keys of the [Desktop Entry] group."""
    entry, group = {}, None
    with open(path, encoding="utf-8") as file:
        for line in file.read().splitlines():
            if line.startswith("[") and line.endswith("]"):
                group = line[1:-1]
            elif group == "Desktop Entry" and "=" in line and not line.startswith("#"):
                key, value = line.split("=", 1)
                entry[key.strip()] = value.strip()
    return entry


def decoy_image(path):
    """A tile image of another colour where the program would look for one
    relative to the folder it is started in."""
    os.makedirs(os.path.dirname(path))
    Image.new("RGB", (24, 24), (200, 30, 160)).save(path)


def installed_files(prefix):
    found = set()
    for directory, _, files in os.walk(prefix):
        for name in files:
            found.add(os.path.relpath(os.path.join(directory, name), prefix))
    return found


def check_prefix_install(prefix):
    """What `cmake --install` put under the prefix: the layout's files, the tile, the icons."""
    expected = {"bin/tilebloom", "libexec/tilebloom/tilebloom", "share/tilebloom/res/gfx/grassblock.png",
                "share/applications/%s.desktop" % APP_ID, "share/metainfo/%s.metainfo.xml" % APP_ID,
                "share/man/man6/tilebloom.6"}
    expected |= {"share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID) for size in ICON_SIZES}
    found = installed_files(prefix)
    if found != expected:
        raise Failure("installed %s; missing %s" % (sorted(found - expected) or "nothing else",
                                                     sorted(expected - found) or "nothing"))
    for path in ("bin/tilebloom", "libexec/tilebloom/tilebloom"):
        if not os.access(os.path.join(prefix, path), os.X_OK):
            raise Failure("%s is not executable" % path)
    with open(os.path.join(prefix, "share/tilebloom/res/gfx/grassblock.png"), "rb") as installed:
        if installed.read() != harness.tile_image():
            raise Failure("the installed tile image is not the project's res/gfx/grassblock.png")
    with Image.open(os.path.join(harness.project_root(), harness.IMAGE)) as image:
        tile = image.convert("RGB")
    for size in ICON_SIZES:
        path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (size, size, APP_ID))
        with Image.open(path) as icon:
            if icon.size != (size, size):
                raise Failure("the %d-pixel icon is %dx%d" % (size, *icon.size))
            if list(icon.convert("RGB").getdata()) != list(tile.resize((size, size), Image.NEAREST).getdata()):
                raise Failure("the %d-pixel icon is not the tile scaled by nearest neighbour" % size)
    return "%d files in the layout, the tile, %d icons scaled by nearest neighbour" % (len(expected), len(ICON_SIZES))


def start_from_desktop_entry(server, entry_path, home, in_root=None, hostile=False, save_as=None):
    """Starts the entry's command in `home` (in_root: a chroot's path,
    inside the root), checks the window and closes it."""
    entry = desktop_entry(entry_path)
    argv = exec_argv(entry.get("Exec", ""))
    if not argv or not argv[0].startswith("/"):
        raise Failure("Exec=%s names no program by its full path" % entry.get("Exec"))
    if in_root is None:
        environment = {"HOME": home, "PATH": "/usr/local/bin:/usr/bin:/bin", "DISPLAY": server.name}
        if hostile:
            # What a shell script could be steered by: none of it may matter.
            environment.update(PATH="/nonexistent", CDPATH="/:..", ENV="/nonexistent/env",
                               BASH_ENV="/nonexistent/env", IFS="/", PWD="/")
        program = harness.Program(argv, cwd=home, env=environment)
    else:
        # chroot and env both exec what follows, so the process started is the program's.
        program = harness.Program(["chroot", "--userspec=%d:%d" % (ROOT_UID, ROOT_UID), in_root,
                                   "/usr/bin/env", "-i", "--chdir=" + home, "HOME=" + home, "USER=" + ROOT_USER,
                                   "PATH=" + ROOT_PATH, "DISPLAY=" + server.name] + argv,
                                  cwd="/", env=harness.clean_environment())
    expected = harness.expected_frame(harness.tile_image())
    try:
        # While SDL sets up its renderer it may replace its window: the one
        # window there must come to show the scene.
        def shown():
            program.check_running("before its window showed the scene")
            windows = harness.x_windows_titled(server.connection, harness.TITLE)
            if len(windows) != 1:
                return None
            try:
                harness.expect_picture("the window", lambda: harness.x_capture(windows[0]), expected, seconds=0.5,
                                       save_as=save_as)
            except Failure:
                return None
            return windows[0]
        try:
            window = harness.wait_for("one window titled %s showing the scene from the installed tile"
                                      % harness.TITLE, 30, shown, interval=0.2)
        except Failure:
            windows = harness.x_windows_titled(server.connection, harness.TITLE)
            if len(windows) == 1:
                harness.expect_picture("the window", lambda: harness.x_capture(windows[0]), expected, seconds=1)
            raise
        program.check_running("while its window was shown")
        # A dock pairs the window with its entry by the window's class: the
        # entry's id, which StartupWMClass names too.
        entry_id = os.path.basename(entry_path)[:-len(".desktop")]
        if entry.get("StartupWMClass") != entry_id:
            raise Failure("StartupWMClass=%s, expected the entry's id %s" % (entry.get("StartupWMClass"), entry_id))
        found_class = window.get_wm_class()
        if found_class is None or found_class[1] != entry_id:
            raise Failure("the window's WM_CLASS is %r, expected the class %r" % (found_class, entry_id))
        harness.x_close(server.connection, window)
        took = program.expect_clean_exit(5.0, "WM_DELETE_WINDOW", output=b"")
        return ("Exec=%s from the home folder: pixel-exact frame, class %s, status 0 %.0f ms after WM_DELETE_WINDOW"
                % (entry["Exec"], entry_id, took * 1000))
    except Failure as failure:
        program.stop()
        raise Failure("%s; the program wrote %r on standard output and on standard error: %s"
                      % (failure, program.output(), program.stderr_text()))
    finally:
        program.stop()


def add_player(root):
    """The root's user for the desktop, with a home folder holding the decoy."""
    home = "/home/" + ROOT_USER
    with open(os.path.join(root, "etc/passwd"), "a") as passwd:
        passwd.write("%s:x:%d:%d::%s:/bin/sh\n" % (ROOT_USER, ROOT_UID, ROOT_UID, home))
    with open(os.path.join(root, "etc/group"), "a") as group:
        group.write("%s:x:%d:\n" % (ROOT_USER, ROOT_UID))
    decoy_image(os.path.join(root, home.lstrip("/"), harness.IMAGE))
    for directory, _, files in os.walk(os.path.join(root, home.lstrip("/"))):
        for path in [directory] + [os.path.join(directory, name) for name in files]:
            os.chown(path, ROOT_UID, ROOT_UID)
    return home


@pytest.fixture(scope="module")
def debian_root(pytestconfig):
    """The Debian root given with --root, with its player added; None when the test installs a build."""
    given = pytestconfig.getoption("root")
    if not given:
        return None
    root = os.path.abspath(given)
    if not os.path.isdir(root):
        pytest.fail("--root %s: no such folder" % root, pytrace=False)
    return root, add_player(root)


@pytest.fixture(scope="module")
def build_dir(given_or_built, debian_root):
    if debian_root is not None:
        pytest.skip("--root given: the package installed in that Debian root is tested instead of a build")
    return given_or_built("build_dir", "build/test", "build to install")


@pytest.fixture(scope="module")
def prefix(work):
    return os.path.join(work, "a prefix with 'quotes', \"quotes\" and $HOME")


@pytest.fixture(scope="module")
def home(work):
    """The home folder the desktop entry's command is started in, with the decoy."""
    path = os.path.join(work, "home")
    decoy_image(os.path.join(path, harness.IMAGE))
    return path


@pytest.fixture(scope="module")
def screenshot(pytestconfig):
    """Where to save the capture of the window (--save-screenshot), or None."""
    return pytestconfig.getoption("save_screenshot")


@pytest.fixture(scope="module")
def installed_entry(build_dir, prefix):
    """The desktop entry of the build installed into the prefix (checked by the first test)."""
    done = subprocess.run(["cmake", "--install", build_dir, "--prefix", prefix],
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    if done.returncode != 0:
        raise Failure("cmake --install: status %d: %s" % (done.returncode, done.stderr.decode()))
    return os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)


@pytest.mark.timeout(180)
def test_cmake_install_into_a_prefix_with_quotes_a_space_and_a_dollar_sign(installed_entry, prefix, summary):
    summary(check_prefix_install(prefix))


@pytest.mark.timeout(120)
@pytest.mark.parametrize("hostile", [False, True],
                         ids=["as a desktop starts it", "with an environment that would steer a shell script"])
def test_started_from_its_desktop_entry_in_the_home_folder(xvfb, installed_entry, home, hostile, screenshot,
                                                          summary):
    summary(start_from_desktop_entry(xvfb, installed_entry, home, hostile=hostile,
                                     save_as=None if hostile else screenshot))


@pytest.mark.timeout(120)
def test_started_from_its_desktop_entry_in_the_home_folder_as_a_user_of_the_debian_root(
        xvfb, debian_root, screenshot, summary):
    if debian_root is None:
        pytest.skip("no --root given: the build is installed and tested instead")
    root, home = debian_root
    entry = os.path.join(root, "usr/share/applications/%s.desktop" % APP_ID)
    summary(start_from_desktop_entry(xvfb, entry, home, in_root=root, save_as=screenshot))
