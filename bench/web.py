#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Tilebloom's web page in headless chromium: the size of its files, plain
and gzipped; the time from navigation to the program's first frame, with
the browser's cache disabled so that every load fetches the files again
(from 127.0.0.1); and the frames a second that the page presents next to
the frames the browser shows.

    web.py --site build/web --project-root .
"""

import argparse
import gzip
import os
import shutil
import signal
import statistics
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windowsystems"))
import harness  # noqa: E402

LOADS = 20
RATE_SECONDS = 10


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--project-root", required=True)
    args = parser.parse_args()
    harness.set_project_root(args.project_root)
    site = os.path.abspath(args.site)

    print("Web page files (gzip -9 for the compressed size)\n")
    print("| file | bytes | gzipped |")
    print("|---|---|---|")
    for name in ("tilebloom.wasm", "tilebloom.js", "tilebloom.data", "index.html"):
        with open(os.path.join(site, name), "rb") as file:
            data = file.read()
        print("| %s | %d | %d |" % (name, len(data), len(gzip.compress(data, 9))))
    print()

    work = harness.scratch_dir("tilebloom-web-bench-")
    try:
        with harness.StaticSite(site) as server, harness.HeadlessChromium(work) as browser:
            browser.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            browser.open_page(server.url)  # the first start of the browser's own machinery
            firsts = [browser.open_page(server.url) for _ in range(LOADS)]
            presented, shown = browser.frame_rates(RATE_SECONDS)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("Headless chromium, WebGL on SwiftShader (%d loads after one of warm-up; rates over %d s)\n"
          % (LOADS, RATE_SECONDS))
    print("| measure | value |")
    print("|---|---|")
    print("| navigation to first frame, median | %.0f ms |" % (statistics.median(firsts) * 1000))
    print("| navigation to first frame, fastest / slowest | %.0f / %.0f ms |"
          % (min(firsts) * 1000, max(firsts) * 1000))
    print("| frames presented a second | %.1f |" % presented)
    print("| frames the browser showed a second | %.1f |" % shown)


if __name__ == "__main__":
    # SIGTERM becomes an ordinary exit, so that the browser is still ended
    # and the files removed; a failed wait ends the run with its text.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    try:
        main()
    except harness.Failure as failure:
        sys.exit("FAIL: %s" % failure)
