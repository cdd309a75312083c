#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib
"""Web pages of Tilebloom's frame side by side in headless chromium, in
interleaved rounds: each round loads each page once, with the browser's
cache disabled so that every load fetches its files again (from
127.0.0.1, served as harness.StaticSite serves them: stored compressed
files sent with their Content-Encoding), then

  - takes the bytes that the page's load fetched: as sent, and the same
    files plain, gzipped (NAME.gz) and in brotli (NAME.br), a file without
    such a copy counted as it is;
  - the time from the start of the navigation to the page's first frame
    (its first WebGL clear);
  - checks that the canvas shows the frame pixel for pixel;
  - after those rounds, the same loads over an emulated phone connection
    (chromium's Fast 3G), with the time to the first frame;
  - counts, over a few seconds, the frames the page presents, the frames
    the browser shows, and the CPU time of all of the browser's processes
    (every process below chromedriver: the page's, and the GPU process's,
    where SwiftShader draws), per presented frame.

    web.py --project-root . --page NAME=FOLDER [--page NAME=FOLDER ...] [--rounds N]

With --engines, the pages are set side by side in each browser engine
instead, chromium (headless, SwiftShader), Firefox ESR and WebKitGTK (in
windows on Xvfb, WebGL on Mesa's llvmpipe), all three open at once, in
interleaved rounds of a load of each page in each engine: the bytes sent,
the first frame, the presents a second and the CPU time of the engine's
processes per present, while the other engines show a blank page. Each
load is of a folder name of its own, so that
no engine's cache serves it (WebKitWebDriver cannot turn the cache off).

The first page is the one the others are set beside; a page named "floor"
is the bare WebGL page of bench/web_floor, the fastest the frame can be.
"""

import argparse
import contextlib
import itertools
import os
import shutil
import signal
import statistics
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "windowsystems"))
import harness  # noqa: E402

RATE_SECONDS = 5
# A phone's connection as chromium's DevTools emulate it ("Fast 3G"):
# 1.6 Mbit/s down, 750 kbit/s up, 150 ms of round trip on each request.
PHONE = {"offline": False, "latency": 150, "downloadThroughput": 1.6e6 / 8, "uploadThroughput": 750e3 / 8}
UNTHROTTLED = {"offline": False, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1}


def cpu_seconds(pids):
    """User and system CPU seconds of those processes so far."""
    ticks = os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue  # gone
        total += int(fields[11]) + int(fields[12])
    return total / ticks


def descendants(root):
    """The processes below `root` (chromedriver): the browser and every
    process it started, the GPU process among them."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as stat:
                    parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            children.setdefault(parent, []).append(int(entry))
    found, waiting = [], [root]
    while waiting:
        for child in children.get(waiting.pop(), []):
            found.append(child)
            waiting.append(child)
    return found


def sizes(sent):
    """The bytes of the files sent: as sent, plain, gzipped and in brotli."""
    totals = [0, 0, 0, 0]
    for path, _, size in sent:
        plain = os.path.getsize(path)
        totals[0] += size
        totals[1] += plain
        for index, suffix in ((2, ".gz"), (3, ".br")):
            totals[index] += os.path.getsize(path + suffix) if os.path.isfile(path + suffix) else plain
    return totals


def spread(values, form="%.0f"):
    return (form + " (" + form + "–" + form + ")") % (statistics.median(values), min(values), max(values))


def engine_processes(browser):
    """The processes of a driven browser: those below its driver (chromium,
    WebKitGTK) or Firefox and those below it."""
    if isinstance(browser, harness.FirefoxESR):
        return [browser.process.pid] + descendants(browser.process.pid)
    return descendants(browser.service.process.pid)


def engines(args, pages, frame):
    """The pages in each engine, in interleaved rounds: a table row for
    each engine and page."""
    work = harness.scratch_dir("tilebloom-web-bench-")
    kinds = ((harness.HeadlessChromium, "chromium, headless, WebGL on SwiftShader"),
             (harness.FirefoxESR, "Firefox ESR on Xvfb, WebGL on llvmpipe"),
             (harness.WebKitGTK, "WebKitGTK's MiniBrowser on Xvfb, WebGL on llvmpipe"))
    results = {}
    try:
        served = os.path.join(work, "served")
        os.mkdir(served)
        with harness.Xvfb() as xvfb, harness.StaticSite(served) as server, contextlib.ExitStack() as stack:
            browsers = []
            for kind, what in kinds:
                browser = stack.enter_context(kind(work) if kind is harness.HeadlessChromium
                                              else kind(work, xvfb.name))
                browsers.append((browser, what))
            loads = itertools.count()

            def load(browser, name, folder):
                # A folder name of its own for each load: nothing comes from a cache.
                fresh = "%s-%d" % (name.replace(" ", "-"), next(loads))
                os.symlink(os.path.abspath(folder), os.path.join(served, fresh))
                server.take_sent()
                first = browser.open_page(browser.page_url(server, fresh + "/")) * 1000
                return first, server.take_sent()
            for browser, _ in browsers:  # each engine's first start of its machinery and of each page
                for name, folder in pages:
                    load(browser, name, folder)
            for _ in range(args.rounds):
                for browser, what in browsers:
                    for name, folder in pages:
                        result = results.setdefault((what, browser.version, name),
                                                    {"first": [], "rate": [], "shown": [], "cpu": [], "sent": 0})
                        first, sent = load(browser, name, folder)
                        result["first"].append(first)
                        result["sent"] = sum(size for _, _, size in sent)
                        capture = lambda: browser.capture("canvas")  # noqa: E731
                        harness.expect_picture("the canvas of %s in %s" % (name, what), capture, frame)
                        processes = engine_processes(browser)
                        before, cpu_before, started = browser.probe(), cpu_seconds(processes), time.monotonic()
                        time.sleep(RATE_SECONDS)
                        after, cpu_after, took = browser.probe(), cpu_seconds(processes), time.monotonic() - started
                        presents = after["clears"] - before["clears"]
                        result["rate"].append(presents / took)
                        result["shown"].append((after["browserFrames"] - before["browserFrames"]) / took)
                        result["cpu"].append((cpu_after - cpu_before) * 1000 / max(presents, 1))
                        harness.expect_picture("the canvas of %s in %s" % (name, what), capture, frame)
                        # Nothing left drawing while the other engines are measured.
                        browser.navigate("about:blank")
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("Web pages in each browser engine, all three open at once: %d interleaved rounds of a load of each page "
          "in each engine, each load of a folder no cache has seen, then %d s of frames; medians (ranges); every "
          "canvas pixel-exact before and after its frames in every round\n" % (args.rounds, RATE_SECONDS))
    base = pages[0][0]
    header = ["engine", "version", "page", "bytes as sent", "first frame, ms", "/ " + base, "presents/s",
              "browser frames/s", "CPU ms per present (the engine's processes)"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for (what, version, name), result in results.items():
        ratios = [ours / theirs for ours, theirs in zip(result["first"], results[(what, version, base)]["first"])]
        print("| " + " | ".join([what, version, name, "%d" % result["sent"], spread(result["first"]),
                                 spread(ratios, "%.2f"), spread(result["rate"], "%.1f"),
                                 spread(result["shown"], "%.1f"), spread(result["cpu"], "%.2f")]) + " |")
    print("\nRatios of the first frame's time are taken within each round and engine. The X server's own CPU "
          "time (Firefox's and WebKit's windows) is not counted.")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--project-root", required=True)
    parser.add_argument("--page", action="append", required=True, metavar="NAME=FOLDER")
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--engines", action="store_true", help="the pages in each browser engine")
    args = parser.parse_args()
    harness.set_project_root(args.project_root)
    pages = [tuple(entry.split("=", 1)) for entry in args.page]
    if args.engines:
        engines(args, pages, harness.expected_frame(harness.tile_image()))
        return
    frame = harness.expected_frame(harness.tile_image())

    work = harness.scratch_dir("tilebloom-web-bench-")
    results = {name: {"first": [], "phone": [], "sent": None, "encodings": None, "rate": [], "shown": [], "cpu": []}
               for name, _ in pages}
    try:
        served = os.path.join(work, "served")
        os.mkdir(served)
        for name, folder in pages:
            os.symlink(os.path.abspath(folder), os.path.join(served, name))
        with harness.StaticSite(served) as server, harness.HeadlessChromium(work) as browser:
            browser.driver.execute_cdp_cmd("Network.enable", {})
            browser.driver.execute_cdp_cmd("Network.setCacheDisabled", {"cacheDisabled": True})
            for name, _ in pages:  # the first start of the browser's own machinery, and of each page
                browser.open_page(server.url + name + "/")
            for _ in range(args.rounds):
                for name, _ in pages:
                    result = results[name]
                    server.take_sent()
                    result["first"].append(browser.open_page(server.url + name + "/") * 1000)
                    sent = [(os.path.realpath(path), encoding, size) for path, encoding, size in server.take_sent()]
                    result["sent"] = sizes(sent)
                    result["encodings"] = sorted(set("%s: %s" % (os.path.basename(path), encoding or "as it is")
                                                     for path, encoding, _ in sent))
                    harness.expect_picture("the canvas of %s" % name, lambda: browser.capture("canvas"), frame)
                    processes = descendants(browser.service.process.pid)
                    before, cpu_before, started = browser.probe(), cpu_seconds(processes), time.monotonic()
                    time.sleep(RATE_SECONDS)
                    after, cpu_after, took = browser.probe(), cpu_seconds(processes), time.monotonic() - started
                    presents = after["clears"] - before["clears"]
                    result["rate"].append(presents / took)
                    result["shown"].append((after["browserFrames"] - before["browserFrames"]) / took)
                    result["cpu"].append((cpu_after - cpu_before) * 1000 / max(presents, 1))
                    harness.expect_picture("the canvas of %s" % name, lambda: browser.capture("canvas"), frame)
            # The same loads over the emulated phone connection.
            browser.driver.execute_cdp_cmd("Network.emulateNetworkConditions", PHONE)
            for _ in range(args.rounds):
                for name, _ in pages:
                    results[name]["phone"].append(browser.open_page(server.url + name + "/") * 1000)
                    harness.expect_picture("the canvas of %s" % name, lambda: browser.capture("canvas"), frame)
            browser.driver.execute_cdp_cmd("Network.emulateNetworkConditions", UNTHROTTLED)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    base = pages[0][0]
    floor = "floor" if "floor" in results else None
    print("Web pages in headless chromium, WebGL on SwiftShader: %d interleaved rounds of a load each with the "
          "cache disabled, then %d s of frames; medians (ranges); every page's canvas pixel-exact before and "
          "after its frames in every round\n" % (args.rounds, RATE_SECONDS))
    header = ["page", "bytes fetched: plain", "gzip -9", "brotli", "as sent", "first frame, ms",
              "/ " + base] + (["/ floor"] if floor else []) + ["presents/s", "browser frames/s",
                                                               "CPU ms per present (all of chromium)"]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for name, _ in pages:
        result = results[name]
        ratios = [ours / theirs for ours, theirs in zip(result["first"], results[base]["first"])]
        row = [name] + ["%d" % value for value in (result["sent"][1], result["sent"][2], result["sent"][3],
                                                    result["sent"][0])]
        row += [spread(result["first"]), spread(ratios, "%.2f")]
        if floor:
            row.append(spread([ours / theirs for ours, theirs in zip(result["first"], results[floor]["first"])],
                              "%.2f"))
        row += [spread(result["rate"], "%.1f"), spread(result["shown"], "%.1f"), spread(result["cpu"], "%.2f")]
        print("| " + " | ".join(row) + " |")
    print("\nRatios of the first frame's time are taken within each round, then their median and range.")
    print("\nThe same pages over an emulated phone connection (chromium's Fast 3G: 1.6 Mbit/s down, 150 ms of "
          "round trip), %d interleaved rounds of a load each, the canvas pixel-exact after each\n" % args.rounds)
    header = ["page", "first frame, ms", "/ " + base] + (["/ floor"] if floor else [])
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for name, _ in pages:
        phone = results[name]["phone"]
        row = [name, spread(phone), spread([a / b for a, b in zip(phone, results[base]["phone"])], "%.2f")]
        if floor:
            row.append(spread([a / b for a, b in zip(phone, results[floor]["phone"])], "%.2f"))
        print("| " + " | ".join(row) + " |")
    print("\nFiles as sent:")
    for name, _ in pages:
        print("- %s: %s" % (name, "; ".join(results[name]["encodings"])))


if __name__ == "__main__":
    # SIGTERM becomes an ordinary exit, so that the browser is still ended
    # and the files removed; a failed wait ends the run with its text.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    try:
        main()
    except harness.Failure as failure:
        sys.exit("FAIL: %s" % failure)
