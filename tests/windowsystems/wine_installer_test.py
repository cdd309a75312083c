# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
"""Tilebloom's Windows installer under Wine, on a virtual X server.

In a fresh Wine prefix, with the installer (--windows-installer) made from
the same build as the ZIP (--windows-package), by default those of
build/windows, checks:

- the installer asks for no administrator rights (its manifest's level is
  asInvoker) and, run with /S, installs without a question into the user's
  own programs folder (%LOCALAPPDATA%\\Programs\\Tilebloom); the files it
  installs are the ZIP's, byte for byte, with the uninstaller beside them;
- it registers its uninstaller under the user's Uninstall key, with the
  name, version, publisher, icon, home page, size and the commands that
  uninstall;
- the Start-menu shortcut Tilebloom.lnk starts the installed tilebloom.exe
  in the install folder and shows the program's icon;
- tilebloom.exe carries one icon, the tile at every size it holds;
- the install folder holds the licences of Tilebloom and of what it ships;
- started as the shortcut starts it (its target, in its working folder)
  from a folder that holds a tile image of another colour, the program
  shows the frame of the installed tile pixel for pixel and exits with
  status 0 at the close;
- the uninstaller, run with /S as the Uninstall key says, leaves no file,
  folder, shortcut or registry entry of Tilebloom.

Each check after the install needs the install; every wait is bounded.
"""

import io
import os
import re
import struct
import subprocess
import types
import zipfile

import pytest
from PIL import Image

import harness
from harness import Failure

UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tilebloom"
SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders"
SHORTCUT = "Tilebloom.lnk"
UNINSTALLER = "Uninstall.exe"
# The icon sizes Windows shows a program's icon at, on screens of every
# scale: the shortcut and the list of programs (16, 32, 48) and the large
# icons of Explorer (256).
ICON_SIZES = {16, 32, 48, 256}
# A silent installer that stops on a question never ends: it fails here.
INSTALL_SECONDS = 60
UNINSTALL_SECONDS = 60
CLOSE_SECONDS = 5.0
DECOY_COLOUR = (255, 0, 255)

# The class identifier that opens every shell link (.lnk) file.
SHELL_LINK_CLSID = bytes.fromhex("0114020000000000c000000000000046")


def read_shortcut(path):
    """The fields of a shell link (.lnk) that starting it needs: the target
    (from its link information), working folder, arguments and icon
    location with the icon's index."""
    with open(path, "rb") as file:
        data = file.read()
    if len(data) < 0x4C or struct.unpack_from("<I", data, 0)[0] != 0x4C or data[4:20] != SHELL_LINK_CLSID:
        raise Failure("%s is no shell link" % path)
    flags = struct.unpack_from("<I", data, 0x14)[0]
    icon_index = struct.unpack_from("<i", data, 0x38)[0]
    offset = 0x4C
    if flags & 0x01:  # HasLinkTargetIDList: skipped, the link information names the target
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if flags & 0x02:  # HasLinkInfo
        size, header_size, info_flags, _, base_offset = struct.unpack_from("<5I", data, offset)
        if info_flags & 0x01:  # VolumeIDAndLocalBasePath
            if header_size >= 0x24:  # the base path in UTF-16 too
                start = offset + struct.unpack_from("<I", data, offset + 28)[0]
                end = start
                while data[end:end + 2] != b"\0\0":
                    end += 2
                target = data[start:end].decode("utf-16-le")
            else:
                start = offset + base_offset
                target = data[start:data.index(b"\0", start)].decode("cp1252")
        offset += size
    if target is None:
        raise Failure("%s names no local target path" % path)
    fields = {"target": target, "icon_index": icon_index}
    width = 2 if flags & 0x80 else 1  # IsUnicode
    for bit, name in ((0x04, "name"), (0x08, "relative_path"), (0x10, "working_dir"), (0x20, "arguments"),
                      (0x40, "icon_location")):
        if flags & bit:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            text = data[offset:offset + count * width]
            offset += count * width
            # Some writers count a closing NUL, others do not.
            fields[name] = text.decode("utf-16-le" if width == 2 else "cp1252").rstrip("\0")
    return fields


def resources(path, *options):
    """wrestool's output for the PE file `path` (bytes)."""
    try:
        done = subprocess.run(["wrestool", *options, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=30)
    except FileNotFoundError:
        raise Failure("no wrestool (install Debian's icoutils)")
    except subprocess.TimeoutExpired:
        raise Failure("wrestool %s: still running after 30 s" % " ".join(options))
    if done.returncode != 0:
        raise Failure("wrestool %s %s: status %d: %s" % (" ".join(options), path, done.returncode,
                                                         done.stderr.decode(errors="replace")))
    return done.stdout


def same_path(a, b):
    """Whether two Windows paths name the same file (Windows paths ignore case)."""
    return a.rstrip("\\").lower() == b.rstrip("\\").lower()


def project_setting(name, pattern):
    """What the project's CMake file `name` sets by `pattern` (its group 1)."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    with open(os.path.join(root, name)) as file:
        found = re.search(pattern, file.read())
    if not found:
        raise Failure("%s does not hold %s" % (name, pattern))
    return found.group(1)


class Installed:
    """What the install left, for the checks that follow it."""

    def __init__(self):
        self.windows_folder = None  # the install folder, as Windows names it
        self.folder = None  # the same, as a Unix path
        self.key = None
        self.shortcut_path = None
        self.shortcut = None

    def need(self, what):
        if getattr(self, what) is None:
            raise Failure("not checked: the %s was not found" % what.replace("_", " "))
        return getattr(self, what)


def install(wine, installer, zip_package, work, installed):
    manifest = resources(installer, "--extract", "--raw", "--type=24")
    if b'level="asInvoker"' not in manifest:
        raise Failure("the installer's manifest asks for more than the user's rights: %r" % manifest[:600])
    program = wine.launch([installer, "/S"], cwd=work)
    try:
        status, took = program.wait_exit(INSTALL_SECONDS, "the start of the silent install")
    finally:
        program.stop()
    if status != 0:
        raise Failure("the silent install ended with status %d: %s" % (status, program.stderr_text()))

    folders = wine.registry_values(SHELL_FOLDERS) or {}
    if "Local AppData" not in folders:
        raise Failure("the prefix names no Local AppData folder")
    expected = folders["Local AppData"][1] + r"\Programs\Tilebloom"
    installed.key = wine.registry_values(UNINSTALL_KEY)
    if installed.key is None:
        raise Failure("no key %s" % UNINSTALL_KEY)
    location = installed.key.get("InstallLocation", ("", ""))[1]
    if not same_path(location, expected):
        raise Failure("installed into %r, expected the user's programs folder %r" % (location, expected))
    installed.windows_folder = location
    installed.folder = wine.unix_path(location)

    files = {}
    for directory, _, names in os.walk(installed.folder):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as file:
                files[os.path.relpath(path, installed.folder).replace(os.sep, "/")] = file.read()
    if UNINSTALLER not in files:
        raise Failure("no %s in the install folder" % UNINSTALLER)
    del files[UNINSTALLER]
    with zipfile.ZipFile(zip_package) as archive:
        zipped = {info.filename: archive.read(info) for info in archive.infolist() if not info.is_dir()}
    if files != zipped:
        differ = sorted(name for name in set(files) | set(zipped) if files.get(name) != zipped.get(name))
        raise Failure("the installed files differ from the ZIP's: %s" % differ)
    return "asInvoker; %d files as in the ZIP, in %s, %.1f s" % (len(files), location, took)


def check_key(installed):
    key = installed.need("key")
    folder = installed.windows_folder
    program = folder + r"\tilebloom.exe"
    uninstaller = '"%s\\%s"' % (folder, UNINSTALLER)
    version = project_setting("CMakeLists.txt", r"project\(Tilebloom VERSION ([0-9.]+)")
    homepage = project_setting(os.path.join("cmake", "project_identity.cmake"), r'TILEBLOOM_HOMEPAGE "([^"]+)"')
    expected = {"DisplayName": ("REG_SZ", "Tilebloom"), "DisplayVersion": ("REG_SZ", version),
                "DisplayIcon": ("REG_SZ", program), "URLInfoAbout": ("REG_SZ", homepage),
                "UninstallString": ("REG_SZ", uninstaller), "QuietUninstallString": ("REG_SZ", uninstaller + " /S")}
    wrong = ["%s is %s, expected %s" % (name, key.get(name), value)
             for name, value in sorted(expected.items()) if key.get(name) != value]
    if not key.get("Publisher", ("", ""))[1]:
        wrong.append("no Publisher")
    kind, size = key.get("EstimatedSize", (None, "0"))
    total = sum(os.path.getsize(os.path.join(directory, name))
                for directory, _, names in os.walk(installed.folder) for name in names)
    if kind != "REG_DWORD" or abs(int(size, 16) - total / 1024) > 16:
        wrong.append("EstimatedSize is %s %s, the folder holds %d KiB" % (kind, size, total // 1024))
    if wrong:
        raise Failure("; ".join(wrong))
    return "%s %s by %s, %d KiB" % (key["DisplayName"][1], key["DisplayVersion"][1], key["Publisher"][1],
                                    int(size, 16))


def check_shortcut(wine, installed):
    folder = installed.need("windows_folder")
    folders = wine.registry_values(SHELL_FOLDERS) or {}
    if "Programs" not in folders:
        raise Failure("the prefix names no Start-menu Programs folder")
    path = os.path.join(wine.unix_path(folders["Programs"][1]), SHORTCUT)
    if not os.path.isfile(path):
        raise Failure("no %s in the Start menu's %s" % (SHORTCUT, folders["Programs"][1]))
    shortcut = read_shortcut(path)
    # Started as it is, right or wrong, by the check that starts it.
    installed.shortcut_path, installed.shortcut = path, shortcut
    program = folder + r"\tilebloom.exe"
    wrong = []
    if not same_path(shortcut["target"], program):
        wrong.append("its target is %r, expected %r" % (shortcut["target"], program))
    if not same_path(shortcut.get("working_dir", ""), folder):
        wrong.append("its working folder is %r, expected the install folder %r"
                     % (shortcut.get("working_dir"), folder))
    if shortcut.get("arguments"):
        wrong.append("it passes arguments %r" % shortcut["arguments"])
    # With no icon location a shortcut shows its target's first icon.
    icon = shortcut.get("icon_location") or shortcut["target"]
    if not same_path(icon, program) or shortcut["icon_index"] != 0:
        wrong.append("its icon is %r, number %d, not the program's first" % (icon, shortcut["icon_index"]))
    if wrong:
        raise Failure("%s: %s" % (SHORTCUT, "; ".join(wrong)))
    return "starts %s in %s, with its icon" % (shortcut["target"], shortcut["working_dir"])


def check_icon(installed):
    program = os.path.join(installed.need("folder"), "tilebloom.exe")
    groups = resources(program, "--list", "--type=14").decode(errors="replace").splitlines()
    if len(groups) != 1:
        raise Failure("tilebloom.exe holds %d icons, expected one: %s" % (len(groups), groups))
    with Image.open(io.BytesIO(resources(program, "--extract", "--type=14"))) as icon, \
            Image.open(os.path.join(installed.folder, harness.IMAGE)) as tile:
        sizes = {width for width, height in icon.ico.sizes() if width == height}
        if not ICON_SIZES <= sizes:
            raise Failure("the icon has sizes %s, lacking %s" % (sorted(sizes), sorted(ICON_SIZES - sizes)))
        tile = tile.convert("RGBA")
        wrong = []
        for size in sorted(sizes):
            painted = icon.ico.getimage((size, size)).convert("RGBA")
            if list(painted.getdata()) != list(tile.resize((size, size), Image.NEAREST).getdata()):
                wrong.append(size)
        if wrong:
            raise Failure("the icon at %s pixels is not the tile scaled to that size" % wrong)
    return "one icon, the tile at %s pixels" % ", ".join(str(size) for size in sorted(sizes))


def decoy_folder(work):
    """A folder whose res/gfx/grassblock.png is a tile of another colour."""
    tile = io.BytesIO()
    Image.new("RGB", (24, 24), DECOY_COLOUR).save(tile, "PNG")
    return harness.working_dir(work, tile.getvalue())


def start_from_shortcut(wine, installed, work):
    shortcut = installed.need("shortcut")
    with open(os.path.join(installed.folder, harness.IMAGE), "rb") as file:
        image = file.read()
    # As the shell starts a shortcut: its target, in its working folder,
    # from a process of a folder of its own (here, one with the decoy).
    program = wine.launch(["start", "/wait", "/b", "/d", shortcut["working_dir"], shortcut["target"]],
                          cwd=decoy_folder(work))
    return harness.wine_shows_the_scene(wine, program, image, b"", close_seconds=CLOSE_SECONDS)


def leftovers(wine, installed):
    """What of Tilebloom is still there: its install folder, its shortcut,
    its Uninstall key, and any other file, folder or registry entry of the
    user's that bears its name."""
    found = []
    if os.path.exists(installed.folder):
        found.append("the install folder, holding %s" % sorted(os.listdir(installed.folder)))
    if installed.shortcut_path and os.path.exists(installed.shortcut_path):
        found.append("the shortcut")
    if wine.registry_values(UNINSTALL_KEY) is not None:
        found.append("the Uninstall key")
    drive = os.path.join(wine.prefix, "drive_c")
    for directory, folders, names in os.walk(drive):
        found += [os.path.relpath(os.path.join(directory, name), drive)
                  for name in folders + names if "tilebloom" in name.lower()]
    status, registry = wine.run(["wine", "reg", "query", r"HKCU\Software", "/s"], "wine reg query HKCU\\Software")
    if status != 0:
        raise Failure("wine reg query HKCU\\Software: status %d" % status)
    found += ["registry: " + line.strip() for line in registry.splitlines() if "tilebloom" in line.lower()]
    return found


def uninstall(wine, installed, work):
    installed.need("folder")
    command = installed.need("key").get("QuietUninstallString", ("", ""))[1]
    parts = re.fullmatch(r'"([^"]+)"((?: +\S+)*)', command)
    if not parts:
        raise Failure("QuietUninstallString %r is no quoted program and arguments" % command)
    program = wine.launch([parts.group(1)] + parts.group(2).split(), cwd=work)
    try:
        status, _ = program.wait_exit(UNINSTALL_SECONDS, "the start of the silent uninstall")
    finally:
        program.stop()
    if status != 0:
        raise Failure("the silent uninstall ended with status %d: %s" % (status, program.stderr_text()))
    # NSIS's uninstaller runs on from a copy of itself in the temporary
    # folder, so that it can remove itself: its work ends a moment later.
    remaining = []

    def gone():
        remaining[:] = leftovers(wine, installed)
        return not remaining
    try:
        harness.wait_for("the end of the uninstall", UNINSTALL_SECONDS, gone, interval=0.5)
    except Failure as failure:
        raise Failure("%s; left: %s" % (failure, "; ".join(remaining)))
    return "nothing of Tilebloom left"


@pytest.fixture(scope="module")
def inputs(given_or_built):
    """The installer and the ZIP made from the same build."""
    how = "bash scripts/package-windows.sh builds it"
    return types.SimpleNamespace(
        installer=given_or_built("windows_installer", "build/windows/Tilebloom-win64-setup.exe",
                                 "Windows installer", how),
        zip=given_or_built("windows_package", "build/windows/Tilebloom-win64.zip", "Windows package", how))


@pytest.fixture(scope="module")
def wine(inputs, work, xvfb):
    """A fresh Wine prefix on the module's X server."""
    with harness.Wine(work, xvfb) as prefix:
        yield prefix


@pytest.fixture(scope="module")
def installed():
    """What the install left, for the tests that follow it (they run in this file's order)."""
    return Installed()


@pytest.mark.timeout(300)
def test_asks_no_administrator_rights_and_installs_silently_into_the_users_programs_folder(
        wine, inputs, work, installed, summary):
    summary(install(wine, inputs.installer, inputs.zip, work, installed))


@pytest.mark.timeout(60)
def test_the_uninstall_key_names_the_program_its_version_publisher_icon_home_page_size_and_uninstaller(
        installed, summary):
    summary(check_key(installed))


@pytest.mark.timeout(120)
def test_the_start_menu_shortcut_starts_the_program_in_its_install_folder_with_its_icon(wine, installed, summary):
    summary(check_shortcut(wine, installed))


@pytest.mark.timeout(60)
def test_the_programs_icon_is_the_tile(installed, summary):
    summary(check_icon(installed))


@pytest.mark.timeout(60)
def test_the_licences_of_tilebloom_and_of_what_it_ships(installed, summary):
    summary(harness.windows_licences(installed.need("folder")))


@pytest.mark.timeout(180)
def test_started_as_the_shortcut_starts_it_beside_a_decoy_tile_shows_the_scene_closed_like_any_window(
        wine, installed, work, summary):
    summary(start_from_shortcut(wine, installed, work))


@pytest.mark.timeout(300)
def test_uninstalls_silently_and_leaves_nothing(wine, installed, work, summary):
    summary(uninstall(wine, installed, work))
