# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Tilebloom's Windows package under Wine, on a virtual X server.

Takes the package (the ZIP a Windows user unpacks; --windows-package, by
default build/windows/Tilebloom-win64.zip), unpacks it into a
directory of its own and checks:

- it carries in licenses/ Tilebloom's licence and those of what it ships;
- tilebloom.exe is a console program, and imports no DLL beyond Windows'
  own (those a fresh Wine prefix provides in system32) and the SDL2 and
  SDL2_image DLLs shipped beside it;
- started from its folder in a fresh Wine prefix, it maps one window titled
  "Tilebloom" with a 1280x720 client area showing the frame the packaged
  tile image gives, pixel for pixel; closed the way a user closes it (a
  WM_DELETE_WINDOW client message), it exits with status 0 and has written
  nothing on standard output;
- started without the image, it writes exactly one line, the texture
  failure with SDL's text (ended by CRLF on Wine's console), keeps showing
  its black background, and exits with status 0 at the close;
- given each file of the suite's table of damaged, odd and well-formed
  PNG files (written by the suite's own writer, --image-cases-writer), it
  shows the frame of the pixels the table gives and writes nothing, or
  writes the one line the table gives for the file and shows its black
  background: the same outcome as every other build;
- given a PNG that passes the reader's checks and that stb_image refuses,
  it writes one line with a reason.

Without a window manager SDL_DestroyWindow takes about 2 s under Wine, so
the close is allowed 5 s.
"""

import os
import shutil
import struct
import threading
import time
import types
import zipfile
import zlib

import pytest

import conftest
import harness
from harness import Failure

CLOSE_SECONDS = 5.0
SHIPPED_DLLS = {"sdl2.dll", "sdl2_image.dll"}
CONSOLE_SUBSYSTEM = 3  # IMAGE_SUBSYSTEM_WINDOWS_CUI
# The package ships its own SDL, so these are the words of that one SDL for
# a file it cannot open.
TEXTURE_LINE = b"Failed to load texture. Error: Couldn't open res/gfx/grassblock.png\r\n"
# The start of the line for a PNG that the reader lets through and that
# SDL2_image's stb loader refuses: the decoder's reason follows, or the
# reader's "... could not be decoded" when the decoder gives none.
TEXTURE_LINE_START = b"Failed to load texture. Error: "


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def undecodable():
    """A 2x2 palette image whose palette chunk holds four bytes, no whole number of colours."""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 2, 2, 8, 3, 0, 0, 0))
            + chunk(b"PLTE", b"\x10\x20\x30\x40") + chunk(b"IDAT", zlib.compress(bytes(6))) + chunk(b"IEND", b""))


def pe_subsystem_and_imports(path):
    """The subsystem of a PE image and the names of the DLLs it imports."""
    with open(path, "rb") as file:
        data = file.read()
    if data[:2] != b"MZ":
        raise Failure("%s is not a PE image" % path)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise Failure("%s has no PE signature" % path)
    sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    if magic != 0x20B:
        raise Failure("%s is not a 64-bit (PE32+) image: magic %#x" % (path, magic))
    subsystem = struct.unpack_from("<H", data, optional + 68)[0]
    import_rva = struct.unpack_from("<I", data, optional + 112 + 8)[0]  # data directory 1

    table = optional + optional_size
    section_list = [struct.unpack_from("<8xIIII", data, table + 40 * i) for i in range(sections)]

    def offset(rva):
        for virtual_size, address, raw_size, raw_offset in section_list:
            if address <= rva < address + max(virtual_size, raw_size):
                return rva - address + raw_offset
        raise Failure("%s: address %#x lies in no section" % (path, rva))

    names = []
    descriptor = offset(import_rva) if import_rva else None
    while descriptor is not None:
        name_rva = struct.unpack_from("<12xI", data, descriptor)[0]
        if name_rva == 0:
            break
        start = offset(name_rva)
        names.append(data[start:data.index(b"\0", start)].decode("ascii"))
        descriptor += 20
    return subsystem, names


def unpack(package, into):
    """Unpacks the ZIP and returns the folder that holds tilebloom.exe."""
    try:
        with zipfile.ZipFile(package) as archive:
            archive.extractall(into)
    except (OSError, zipfile.BadZipFile) as error:
        raise Failure("cannot unpack %s: %s" % (package, error))
    for directory, _, files in os.walk(into):
        if "tilebloom.exe" in files:
            return directory
    raise Failure("%s holds no tilebloom.exe" % package)


def check_imports(folder, wine):
    subsystem, imports = pe_subsystem_and_imports(os.path.join(folder, "tilebloom.exe"))
    if subsystem != CONSOLE_SUBSYSTEM:
        raise Failure("tilebloom.exe has subsystem %d, not the console (%d)" % (subsystem, CONSOLE_SUBSYSTEM))
    shipped = {name.lower() for name in os.listdir(folder)} & SHIPPED_DLLS
    foreign = [name for name in imports if name.lower() not in wine.system_dlls() | shipped]
    if foreign:
        raise Failure("tilebloom.exe imports DLLs that are neither Windows' own nor shipped: %s" % foreign)
    if not SHIPPED_DLLS <= {name.lower() for name in imports}:
        raise Failure("tilebloom.exe does not import both SDL DLLs: %s" % imports)
    return "console subsystem; imports %s" % ", ".join(imports)


def run_once(wine, folder, image, expected_output, check_output=None):
    return harness.wine_shows_the_scene(wine, wine.start(folder), image, expected_output, check_output,
                                        close_seconds=CLOSE_SECONDS)


def one_line_from_the_decoder(output):
    if not (output.startswith(TEXTURE_LINE_START) and output.endswith(b"\r\n") and output.count(b"\n") == 1
            and len(output) > len(TEXTURE_LINE_START) + 2):
        raise Failure("wrote %r on standard output, expected one line %r followed by a reason"
                      % (output, TEXTURE_LINE_START))


def table_case(wine, folder, case):
    with open(os.path.join(folder, harness.IMAGE), "wb") as file:
        file.write(case.data)
    return run_once(wine, folder, case.drawn_as,
                    case.texture_line(harness.IMAGE.replace(os.sep, "/"), b"\r\n"))


def run_table(package_folder, work, cases):
    """Each case of the table in turn, on a few X servers and Wine prefixes
    side by side (a run spends most of its seconds waiting on Wine): the
    outcome of each, a text or a Failure, by its name."""
    slots = min(4, max(2, len(os.sched_getaffinity(0))))
    outcomes = {}
    errors = []

    def slot(number, assigned):
        try:
            folder = os.path.join(work, "slot-%d" % number)
            os.mkdir(folder)
            case_folder = os.path.join(folder, "case")
            shutil.copytree(package_folder, case_folder)
            with harness.Xvfb() as server, harness.Wine(folder, server) as wine:
                for case in assigned:
                    started = time.monotonic()
                    try:
                        summary = table_case(wine, case_folder, case)
                        outcomes[case.name] = "%s (%.1f s)" % (summary, time.monotonic() - started)
                    except Failure as failure:
                        outcomes[case.name] = failure
                    except Exception as error:  # any other fault fails this case, not the rest of the slot
                        outcomes[case.name] = Failure("%s: %r" % (type(error).__name__, error))
        except Failure as failure:
            errors.append(failure)

    threads = [threading.Thread(target=slot, args=(number, cases[number::slots])) for number in range(slots)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    if errors:
        raise errors[0]
    return outcomes


def pytest_generate_tests(metafunc):
    if "case" in metafunc.fixturenames:
        metafunc.parametrize("case", conftest.image_case_params(metafunc.config))


@pytest.fixture(scope="module")
def package(given_or_built):
    return given_or_built("windows_package", "build/windows/Tilebloom-win64.zip", "Windows package",
                          "bash scripts/package-windows.sh builds it")


@pytest.fixture(scope="module")
def folders(package, work):
    """The package unpacked (`folder`, with its tile `image`), and copies of
    it without the image and with an image the decoder refuses."""
    folder = unpack(package, os.path.join(work, "package"))
    image_path = os.path.join(folder, harness.IMAGE)
    if not os.path.isfile(image_path):
        raise Failure("the package holds no %s" % harness.IMAGE)
    with open(image_path, "rb") as file:
        image = file.read()
    without_image = os.path.join(work, "without-image")
    shutil.copytree(folder, without_image, ignore=shutil.ignore_patterns("res"))
    with_undecodable = os.path.join(work, "undecodable")
    shutil.copytree(folder, with_undecodable)
    with open(os.path.join(with_undecodable, harness.IMAGE), "wb") as file:
        file.write(undecodable())
    return types.SimpleNamespace(folder=folder, image=image, without_image=without_image,
                                 with_undecodable=with_undecodable)


@pytest.fixture(scope="module")
def wine(folders, work, xvfb):
    """A fresh Wine prefix on the module's X server."""
    with harness.Wine(work, xvfb) as prefix:
        yield prefix


@pytest.fixture(scope="module")
def table_outcomes(folders, work, request):
    """The outcome of every case of the table, run side by side once for
    all of them (see run_table): a text or a Failure, by the case's name."""
    cases = [param.values[0] for param in conftest.image_case_params(request.config)]
    table = os.path.join(work, "table")
    os.mkdir(table)
    return run_table(folders.folder, table, [case for case in cases if case is not None])


@pytest.mark.timeout(300)
def test_the_program_is_a_console_program_importing_only_windows_own_and_the_shipped_dlls(folders, wine, summary):
    summary(check_imports(folders.folder, wine))


@pytest.mark.timeout(60)
def test_the_licences_of_tilebloom_and_of_what_it_ships(folders, summary):
    summary(harness.windows_licences(folders.folder))


@pytest.mark.timeout(300)
def test_one_window_shows_the_scene_and_closes_like_any_window(folders, wine, summary):
    summary(run_once(wine, folders.folder, folders.image, b""))


@pytest.mark.timeout(300)
def test_no_image_one_line_the_black_background_closed_like_any_window(folders, wine, summary):
    summary(run_once(wine, folders.without_image, None, TEXTURE_LINE))


@pytest.mark.timeout(300)
def test_an_image_that_the_reader_lets_through_and_the_decoder_refuses_one_line_with_a_reason(folders, wine,
                                                                                              summary):
    summary(run_once(wine, folders.with_undecodable, None, None, one_line_from_the_decoder))


# The first case runs the whole table (table_outcomes), on its slots side
# by side; every wait in it is bounded, and this timeout bounds them all.
@pytest.mark.timeout(1200)
def test_image_case(table_outcomes, case, summary):
    outcome = table_outcomes.get(case.name, Failure("not run"))
    if isinstance(outcome, Failure):
        raise outcome
    summary(outcome)
