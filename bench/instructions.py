#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Instructions per frame pass, counted by valgrind's callgrind, which gives
the same count on every run of the same binary: the window object's pass
against the same SDL calls made directly, and Tilebloom's own instructions
in its pass (the functions of GameWindow and Sprite, without the SDL calls
they make).

    instructions.py --pass-bench BIN --image PNG

Run it in the environment to measure (SDL_VIDEODRIVER=dummy
SDL_RENDER_DRIVER=software for the software renderer).
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

PASSES = 1100  # pass_bench's warm-up and counted passes, for each kind of pass
LINE = re.compile(r"^\s*([\d,]+)\s+\(\s*[\d.]+%\)\s+\S*?:(.+?) \[")


def costs(profile, inclusive):
    listing = subprocess.run(["callgrind_annotate", "--threshold=100", "--inclusive=" + ("yes" if inclusive else "no"),
                              profile], check=True, capture_output=True, text=True).stdout
    result = {}
    for line in listing.splitlines():
        match = LINE.match(line)
        if match:
            result[match.group(2)] = int(match.group(1).replace(",", ""))
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pass-bench", required=True)
    parser.add_argument("--image", required=True)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "callgrind.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile,
                        os.path.abspath(args.pass_bench), os.path.abspath(args.image)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        inclusive = costs(profile, True)
        own = costs(profile, False)

    def total(name):
        return next(cost for function, cost in inclusive.items() if function.startswith(name + "("))

    ours = total("(anonymous namespace)::tilebloomPass") / PASSES
    direct = total("(anonymous namespace)::directSdlPass") / PASSES
    own_per_pass = sum(cost for function, cost in own.items()
                       if function.startswith(("GameWindow::clearFrame", "GameWindow::drawSprite",
                                               "GameWindow::presentFrame", "Sprite::get"))) / PASSES
    print("Instructions per frame pass, counted by callgrind over %d passes of each\n" % PASSES)
    print("| pass | instructions per pass | ratio |")
    print("|---|---|---|")
    print("| Tilebloom | %.0f | %.5f |" % (ours, ours / direct))
    print("| direct SDL | %.0f | |" % direct)
    print("| Tilebloom's own code in its pass | %.0f | %.5f of the pass |" % (own_per_pass, own_per_pass / ours))


if __name__ == "__main__":
    sys.exit(main())
