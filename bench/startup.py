#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Start-up time and peak memory of Tilebloom against the minimal program
that makes the same SDL calls with no classes.

Each run ends right after its first presented frame (exit_after_first_frame,
preloaded), so the time of a run is the time from process start to the first
frame. hyperfine times the runs; /usr/bin/time -v gives each run's peak
resident memory; with --instructions, callgrind also counts the
instructions of one run, the same on every run. Both programs run from the project root, in the
environment this script is given (the video driver included).

    startup.py --tilebloom BIN --minimal BIN --preload SO --project-root DIR
"""

import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile

RUNS = 100
MEMORY_RUNS = 15


def start_to_first_frame(commands, root):
    with tempfile.TemporaryDirectory() as work:
        report = os.path.join(work, "hyperfine.json")
        subprocess.run(["hyperfine", "--shell=none", "--warmup", "10", "--runs", str(RUNS), "--style", "none",
                        "--export-json", report] + commands, cwd=root, check=True, stdout=subprocess.DEVNULL)
        with open(report) as f:
            return [statistics.median(result["times"]) for result in json.load(f)["results"]]


def peak_resident_kib(command, root):
    peaks = []
    for _ in range(MEMORY_RUNS):
        run = subprocess.run(["/usr/bin/time", "-v"] + command, cwd=root, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE, text=True, check=True)
        peaks.append(int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", run.stderr).group(1)))
    return statistics.median(peaks)


def instructions_to_first_frame(program, preload, root):
    with tempfile.TemporaryDirectory() as work:
        profile = os.path.join(work, "callgrind.out")
        environment = dict(os.environ, LD_PRELOAD=preload)
        subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + profile, program], cwd=root,
                       env=environment, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(profile) as f:
            whole = int(re.search(r"^(?:summary|totals): (\d+)", f.read(), re.M).group(1))
        listing = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", profile],
                                 check=True, capture_output=True, text=True).stdout
        in_main = int(re.search(r"^\s*([\d,]+) .*\?\?\?:main \[", listing, re.M).group(1).replace(",", ""))
        return whole, in_main


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tilebloom", required=True)
    parser.add_argument("--minimal", required=True)
    parser.add_argument("--preload", required=True)
    parser.add_argument("--project-root", required=True)
    parser.add_argument("--label", default="")
    parser.add_argument("--instructions", action="store_true",
                        help="also count the instructions to the first frame with callgrind")
    args = parser.parse_args()

    programs = [os.path.abspath(args.tilebloom), os.path.abspath(args.minimal)]
    preload = "LD_PRELOAD=" + os.path.abspath(args.preload)
    commands = [["env", preload, program] for program in programs]

    seconds = start_to_first_frame([" ".join(command) for command in commands], args.project_root)
    peaks = [peak_resident_kib(command, args.project_root) for command in commands]
    counted = [instructions_to_first_frame(program, os.path.abspath(args.preload), args.project_root)
               if args.instructions else (0, 0) for program in programs]

    print("Start-up to the first presented frame, and peak resident memory%s (medians of %d and %d runs)\n"
          % (" " + args.label if args.label else "", RUNS, MEMORY_RUNS))
    if args.instructions:
        print("| program | start to first frame | instructions to first frame: process / in main "
              "| peak resident memory |")
        print("|---|---|---|---|")
        for name, second, (whole, in_main), peak in zip(("tilebloom", "minimal SDL program"), seconds, counted, peaks):
            print("| %s | %.1f ms | %d / %d | %d KiB |" % (name, second * 1000, whole, in_main, peak))
        print("| ratio | %.3f | %.4f / %.4f | %.3f |" % (seconds[0] / seconds[1], counted[0][0] / counted[1][0],
                                                     counted[0][1] / counted[1][1], peaks[0] / peaks[1]))
    else:
        print("| program | start to first frame | peak resident memory |")
        print("|---|---|---|")
        print("| tilebloom | %.1f ms | %d KiB |" % (seconds[0] * 1000, peaks[0]))
        print("| minimal SDL program | %.1f ms | %d KiB |" % (seconds[1] * 1000, peaks[1]))
        print("| ratio | %.3f | %.3f |" % (seconds[0] / seconds[1], peaks[0] / peaks[1]))


if __name__ == "__main__":
    sys.exit(main())
