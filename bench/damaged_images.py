#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Start-up of Tilebloom with damaged tile images: for each, the time from
process start to the first presented frame, the lines on standard output,
the peak resident memory and what was written to standard error.

Each run ends right after its first presented frame (exit_after_first_frame,
preloaded); one that presents none within 10 s is killed and reported so.
Runs on SDL's dummy driver with the software renderer; extra NAME=VALUE
arguments go into the environment (LD_LIBRARY_PATH for another SDL2_image).

    damaged_images.py --tilebloom BIN --preload SO [--image-cases-writer BIN] [NAME=VALUE ...]

With --image-cases-writer (build/test/tests/write_image_cases), the files of
the suite's table of damaged and odd PNGs are measured too.
"""

import argparse
import os
import resource
import struct
import subprocess
import sys
import tempfile
import time
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
TIMEOUT = 10


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


HEADER = SIGNATURE + chunk(b"IHDR", struct.pack(">IIBBBBB", 24, 24, 8, 2, 0, 0, 0))  # 24x24 RGB


def ancillary_claiming_past_the_end(kind):
    """57 bytes: the header, then a chunk that claims far more than the file holds."""
    return HEADER + struct.pack(">I", 0x7ffffff0) + kind + b"\0" * 16


def image_data_claiming_2gb():
    """1800 bytes: the header, then image data that claims 2,000,000,000 bytes."""
    rows = b"".join(b"\0" + bytes(range(y, y + 72)) for y in range(24))
    data = zlib.compress(rows, 9)
    return HEADER + struct.pack(">I", 2_000_000_000) + b"IDAT" + data + b"\0" * (1800 - len(HEADER) - 8 - len(data))


CASES = [(kind.decode() + " claims past the end", ancillary_claiming_past_the_end(kind))
         for kind in (b"bKGD", b"cHRM", b"gAMA", b"pHYs", b"sRGB", b"tEXt", b"tIME", b"zTXt",
                      b"iTXt", b"pCAL", b"sCAL", b"sPLT")] + [("IDAT claims 2 GB", image_data_claiming_2gb())]


def start(program, preload, png, extra):
    """Seconds to the first frame (None when there was none), output lines, peak KiB, bytes on stderr."""
    with tempfile.TemporaryDirectory() as work:
        os.makedirs(os.path.join(work, "res/gfx"))
        with open(os.path.join(work, "res/gfx/grassblock.png"), "wb") as f:
            f.write(png)
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_RENDER_DRIVER="software", LD_PRELOAD=preload,
                           **extra)
        out_path, err_path = os.path.join(work, "out"), os.path.join(work, "err")
        limit = (8 << 20, 8 << 20)  # libpng's endless warnings stop at 8 MiB
        with open(out_path, "wb") as out, open(err_path, "wb") as err:
            began = time.monotonic()
            child = subprocess.Popen([program], cwd=work, env=environment, stdout=out, stderr=err,
                                     preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, limit))
            elapsed = None
            while time.monotonic() - began < TIMEOUT:
                pid, _, usage = os.wait4(child.pid, os.WNOHANG)
                if pid:
                    elapsed = time.monotonic() - began
                    break
                time.sleep(0.001)
            else:
                child.kill()
                _, _, usage = os.wait4(child.pid, 0)
            child.returncode = 0  # reaped by wait4 above: Popen must not wait for it again
        with open(out_path, "rb") as f:
            lines = f.read().decode(errors="replace").splitlines()
        return elapsed, lines, usage.ru_maxrss, os.path.getsize(err_path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tilebloom", required=True)
    parser.add_argument("--preload", required=True)
    parser.add_argument("--image-cases-writer")
    parser.add_argument("environment", nargs="*")
    args = parser.parse_args()
    extra = dict(setting.split("=", 1) for setting in args.environment)
    cases = list(CASES)
    if args.image_cases_writer:
        with tempfile.TemporaryDirectory() as work:
            subprocess.run([args.image_cases_writer, work], check=True, timeout=120)
            with open(os.path.join(work, "cases.tsv"), encoding="utf-8") as table:
                for line in table:
                    name = line.split("\t")[0]
                    with open(os.path.join(work, name + ".png"), "rb") as file:
                        cases.append((name, file.read()))

    print("| file | size | to first frame | lines | peak resident | standard error | first line |")
    print("|---|---|---|---|---|---|---|")
    for name, png in cases:
        elapsed, lines, peak, errors = start(os.path.abspath(args.tilebloom), os.path.abspath(args.preload), png,
                                             extra)
        shown = "none in %d s" % TIMEOUT if elapsed is None else "%.0f ms" % (elapsed * 1000)
        print("| %s | %d B | %s | %d | %d KiB | %d B | %s |" % (name, len(png), shown, len(lines), peak, errors,
                                                              lines[0] if lines else ""), flush=True)


if __name__ == "__main__":
    sys.exit(main())
