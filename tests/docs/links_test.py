#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Every relative link of the project's documents (README.md and
docs/*.md) leads somewhere: to a file or folder of the tree, and, with a
#fragment, to a heading of that Markdown file, named as GitHub names its
headings' anchors. Links to other sites are not followed.

Plain Python 3, no modules beyond its own library:

    python3 tests/docs/links_test.py --project-root .
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import unittest
import urllib.parse

ARGS = None

FENCE = re.compile(r"^ {0,3}(`{3,}|~{3,})")
HEADING = re.compile(r"^ {0,3}(#{1,6})[ \t]+(.*?)(?:[ \t]+#+)?[ \t]*$")
SETEXT_UNDERLINE = re.compile(r"^ {0,3}(=+|-+)[ \t]*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
# [text](target "title") and ![alt](target), the target with no spaces or
# in angle brackets; the text may hold an image (a linked badge).
INLINE_LINK = re.compile(r"!?\[((?:[^\[\]]|\[[^\]]*\])*)\]\(\s*(<[^>]*>|[^\s)]*)(?:\s+(?:\"[^\"]*\"|'[^']*'))?\s*\)")
REFERENCE_DEFINITION = re.compile(r"^ {0,3}\[([^\]]+)\]:\s*(<[^>]*>|\S+)")
HTML_TARGET = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)\s*=\s*[\"']([^\"']*)[\"']", re.IGNORECASE)
HTML_ANCHOR = re.compile(r"<a\b[^>]*?\b(?:name|id)\s*=\s*[\"']([^\"']+)[\"']", re.IGNORECASE)
# Lines under which a row of = or - is no heading underline: list items,
# quotes, table rows.
NO_PARAGRAPH = re.compile(r"^\s*(([-*+]|\d+[.)])(\s|$)|>|\|)")
HTML_TAG = re.compile(r"<[^>]+>")
EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")  # https:, mailto:, ...


def github_anchor(text):
    """The anchor GitHub gives a heading of that rendered text: lower case,
    every character dropped that is neither a letter, a mark, a digit, a
    connector (the underscore), a space nor a hyphen, then each space a
    hyphen."""
    kept = "".join(c for c in text.lower()
                   if c in " -" or unicodedata.category(c)[0] in "LMN" or unicodedata.category(c) == "Pc")
    return kept.replace(" ", "-")


def rendered_text(markdown):
    """The text a heading's inline Markdown shows: links and images as
    their text, code spans as their content, no tags or emphasis marks."""
    # A code span's own asterisks and underscores are kept aside from the
    # emphasis marks taken out.
    text = CODE_SPAN.sub(lambda m: m.group(2).strip().replace("*", "\0").replace("_", "\1"), markdown)
    text = INLINE_LINK.sub(lambda m: m.group(1), text)
    text = HTML_TAG.sub("", text)
    text = re.sub(r"(\*+|(?<!\w)_+|_+(?!\w))", "", text)
    return text.replace("\0", "*").replace("\1", "_").strip()


def prose_lines(path):
    """The file's lines outside fenced code blocks, with their numbers."""
    with open(path, encoding="utf-8") as document:
        lines = document.read().split("\n")
    fence = None
    for number, line in enumerate(lines, 1):
        opened = FENCE.match(line)
        if fence is None and opened:
            fence = opened.group(1)
        elif fence is not None:
            if opened and opened.group(1)[0] == fence[0] and len(opened.group(1)) >= len(fence) \
                    and not line.strip()[len(opened.group(1)):].strip():
                fence = None
        else:
            yield number, line


def anchors(path):
    """The anchors of a Markdown file's headings (ATX and setext), a
    repeated one numbered -1, -2, ... as GitHub does, and those of its
    HTML anchors (<a name=...> or id=...)."""
    found, seen = set(), {}
    previous, previous_number = None, None
    for number, line in prose_lines(path):
        text = None
        heading = HEADING.match(line)
        if heading:
            text = heading.group(2)
        elif SETEXT_UNDERLINE.match(line) and previous_number == number - 1 and previous.strip() \
                and not HEADING.match(previous) and not NO_PARAGRAPH.match(previous):
            text = previous.strip()
        if text is not None:
            anchor = github_anchor(rendered_text(text))
            count = seen.get(anchor, 0)
            seen[anchor] = count + 1
            found.add(anchor if count == 0 else "%s-%d" % (anchor, count))
        found.update(HTML_ANCHOR.findall(line))
        previous, previous_number = line, number
    return found


def links(path):
    """(line number, target) of every link and image in a Markdown file's
    prose: inline, by reference definition, and HTML href and src; not
    those inside code."""
    for number, line in prose_lines(path):
        prose = CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line)
        definition = REFERENCE_DEFINITION.match(prose)
        if definition:
            yield number, definition.group(2).strip("<>")
            continue
        for match in INLINE_LINK.finditer(prose):
            yield number, match.group(2).strip("<>")
            for inner in INLINE_LINK.finditer(match.group(1)):  # an image inside a link's text
                yield number, inner.group(2).strip("<>")
        for target in HTML_TARGET.findall(prose):
            yield number, target


def tree_paths(root):
    """The files of the tree and the folders that hold them: those git
    keeps or would add (not what it ignores, such as build output), or
    every file where the root is no git checkout."""
    try:
        listed = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        listed = None
    if listed is not None and listed.returncode == 0:
        files = [name for name in listed.stdout.decode("utf-8").split("\0") if name]
        files = [name for name in files if os.path.lexists(os.path.join(root, name))]  # not deleted ones
    else:
        files = []
        for folder, _, names in os.walk(root):
            files += [os.path.relpath(os.path.join(folder, name), root) for name in names]
    paths = set()
    for name in files:
        name = name.replace(os.sep, "/")
        paths.add(name)
        while "/" in name:
            name = name.rsplit("/", 1)[0]
            paths.add(name + "/")
    return paths


def documents(root):
    """README.md and docs/*.md, as paths from the root."""
    found = ["README.md"] if os.path.isfile(os.path.join(root, "README.md")) else []
    docs = os.path.join(root, "docs")
    if os.path.isdir(docs):
        found += sorted("docs/" + name for name in os.listdir(docs) if name.endswith(".md"))
    return found


def broken_links(root, names):
    """What is wrong with the links of those documents: a list of
    'file:line: target: why'."""
    paths = tree_paths(root)
    anchor_cache = {}
    problems = []
    for name in names:
        for number, target in links(os.path.join(root, name)):
            if not target or EXTERNAL.match(target) or target.startswith("//"):
                continue
            where, _, fragment = target.partition("#")
            where = urllib.parse.unquote(where.split("?", 1)[0])
            fragment = urllib.parse.unquote(fragment)
            if where == "":
                resolved = name
            else:
                base = "" if where.startswith("/") else os.path.dirname(name)
                resolved = os.path.normpath(os.path.join(base, where.lstrip("/"))).replace(os.sep, "/")
            report = "%s:%d: %s: " % (name, number, target)
            if resolved == ".." or resolved.startswith("../"):
                problems.append(report + "leads out of the tree")
                continue
            if resolved == ".":
                is_folder = True
            elif resolved in paths:
                is_folder = False
            elif resolved + "/" in paths:
                is_folder = True
            else:
                problems.append(report + "no %s in the tree" % resolved)
                continue
            if not fragment:
                continue
            if is_folder or not resolved.lower().endswith(".md"):
                problems.append(report + "an anchor into %s, which is no Markdown file" % resolved)
                continue
            if resolved not in anchor_cache:
                anchor_cache[resolved] = anchors(os.path.join(root, resolved))
            if fragment not in anchor_cache[resolved]:
                problems.append(report + "no heading of %s has the anchor #%s" % (resolved, fragment))
    return problems


class AnchorRules(unittest.TestCase):
    """GitHub's anchor names, on headings of the kinds the guides have."""

    def test_headings_become_their_anchors(self):
        cases = [
            ("Set up", "set-up"),
            ("64-bit ARM Linux (Raspberry Pi)", "64-bit-arm-linux-raspberry-pi"),
            ("Start-up side by side: Tilebloom, direct SDL, SFML 2.5, Xlib+GLX",
             "start-up-side-by-side-tilebloom-direct-sdl-sfml-25-xlibglx"),
            ("X display :2, SDL's accelerated renderer", "x-display-2-sdls-accelerated-renderer"),
            ("The 1280×720 canvas", "the-1280720-canvas"),
            ("Running `ctest` in `build/test`", "running-ctest-in-buildtest"),
            ("The `TILEBLOOM_WEB_SITE` variable", "the-tilebloom_web_site-variable"),
            ("*Emphasis* and **strong** and _under_", "emphasis-and-strong-and-under"),
            ("A [linked](other.md) word", "a-linked-word"),
            ("Größe – ünïcode", "größe--ünïcode"),
        ]
        for heading, anchor in cases:
            with self.subTest(heading=heading):
                self.assertEqual(github_anchor(rendered_text(heading)), anchor)


class BrokenLinksAreFound(unittest.TestCase):
    """The checker, on a small tree of documents, finds what is broken and
    only that."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="tilebloom-links-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.makedirs(os.path.join(self.root, "docs"))
        os.makedirs(os.path.join(self.root, "res", "gfx"))
        self.write("res/gfx/tile.png", "")
        self.write("docs/guide.md", "# Guide\n\n## Building\n\n## Building\n\nSetext heading\n--------------\n\n"
                   "```\n# Not a heading\n```\n\nBack to [the README](../README.md#tilebloom).\n")

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="utf-8") as document:
            document.write(text)

    def check(self, readme):
        self.write("README.md", "# Tilebloom\n\n" + readme)
        return broken_links(self.root, documents(self.root))

    def test_links_that_resolve_pass(self):
        self.assertEqual(self.check(
            "![tile](res/gfx/tile.png) [guide](docs/guide.md) [again](docs/guide.md#building-1) "
            "[setext](docs/guide.md#setext-heading) [top](#tilebloom) [folder](res/gfx/) [root](/docs/guide.md) "
            "[site](https://example.org/x.md#nowhere) `[code](missing.md)`\n\n"
            "```\n[fenced](missing.md)\n```\n\n[ref]: docs/guide.md#guide\n"), [])

    def test_each_broken_link_is_reported(self):
        cases = [
            ("[gone](docs/missing.md)", "no docs/missing.md in the tree"),
            ("[case](docs/Guide.md)", "no docs/Guide.md in the tree"),
            ("[anchor](docs/guide.md#install)", "no heading of docs/guide.md has the anchor #install"),
            ("[third](docs/guide.md#building-2)", "no heading of docs/guide.md has the anchor #building-2"),
            ("[fenced](docs/guide.md#not-a-heading)", "no heading of docs/guide.md has the anchor #not-a-heading"),
            ("[own](#set-up)", "no heading of README.md has the anchor #set-up"),
            ("[out](../elsewhere.md)", "leads out of the tree"),
            ("[png](res/gfx/tile.png#top)", "an anchor into res/gfx/tile.png, which is no Markdown file"),
            ("<img src=\"docs/shot.png\">", "no docs/shot.png in the tree"),
            ("[ref]: docs/none.md", "no docs/none.md in the tree"),
        ]
        for readme, why in cases:
            with self.subTest(link=readme):
                problems = self.check("Text.\n\n" + readme + "\n")
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith("README.md:5: "), problems)
                self.assertTrue(problems[0].endswith(why), problems)

    def test_a_broken_link_in_a_guide_names_the_guide(self):
        self.write("docs/guide.md", "# Guide\n\nSee [the tile](../res/gfx/missing.png).\n")
        self.assertEqual(self.check("[guide](docs/guide.md)\n"),
                         ["docs/guide.md:3: ../res/gfx/missing.png: no res/gfx/missing.png in the tree"])


class ProjectDocuments(unittest.TestCase):
    def test_every_relative_link_resolves(self):
        names = documents(ARGS.project_root)
        self.assertIn("README.md", names)
        problems = broken_links(ARGS.project_root, names)
        if problems:
            self.fail("broken links:\n" + "\n".join(problems))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--project-root", required=True)
    ARGS, rest = parser.parse_known_args()
    ARGS.project_root = os.path.abspath(ARGS.project_root)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
