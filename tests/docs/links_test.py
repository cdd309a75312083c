#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""Every relative link of the project's documents (README.md, CHANGELOG.md
and docs/*.md) leads somewhere: to a file or folder of the tree, and, with
a #fragment, to a heading of that Markdown file, named as GitHub names its
headings' anchors. Links to other sites are not followed.

The documents are parsed as CommonMark with GitHub's tables by Debian's
markdown-it-py (python3-markdown-it), and their headings named by the
anchors plugin of mdit-py-plugins (python3-mdit-py-plugins), both of which
`scripts/install-deps.sh test` installs. Only what Debian 12's releases
(markdown-it-py 2.1, mdit-py-plugins 0.3) and Debian 13's (3.0, 0.4) have
alike is used: the block and inline tokens with their line maps, the id
the plugin gives each heading, and the reference definitions the parser
keeps in its env. Run with the Python that has Debian's modules:

    /usr/bin/python3 tests/docs/links_test.py --project-root .
"""

import argparse
import html.parser
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unicodedata
import unittest
import urllib.parse

try:
    from markdown_it import MarkdownIt
    from mdit_py_plugins.anchors import anchors_plugin
except ImportError as missing:
    sys.exit("The link check needs Debian's python3-markdown-it and python3-mdit-py-plugins "
             "(bash scripts/install-deps.sh test), run by /usr/bin/python3: %s" % missing)

ARGS = None

EXTERNAL = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")  # https:, mailto:, ...


def github_anchor(text):
    """The anchor GitHub gives a heading of that rendered text: lower case,
    every character dropped that is neither a letter, a mark, a digit, a
    connector (the underscore), a space nor a hyphen, then each space a
    hyphen."""
    kept = "".join(c for c in text.lower()
                   if c in " -" or unicodedata.category(c)[0] in "LMN" or unicodedata.category(c) == "Pc")
    return kept.replace(" ", "-")


def markdown_parser():
    """CommonMark with GitHub's tables, each heading of every level given
    its anchor from the text it shows (its text and code spans, without
    emphasis marks, links' targets or tags), a repeated one numbered -1,
    -2, ... as GitHub does."""
    parser = MarkdownIt("commonmark").enable("table")
    parser.use(anchors_plugin, min_level=1, max_level=6, slug_func=github_anchor)
    return parser


class HtmlTags(html.parser.HTMLParser):
    """The link targets (href and src of <a> and <img>) and the anchors
    (name and id of <a>) of a piece of HTML, each with its line in it,
    counted from 1."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.targets, self.anchors = [], []
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attrs):
        line = self.getpos()[0]
        for name, value in attrs:
            if value is None:
                continue
            if tag in ("a", "img") and name in ("href", "src"):
                self.targets.append((line, value))
            if tag == "a" and name in ("name", "id"):
                self.anchors.append(value)


class Document:
    """A Markdown text as markdown-it-py parses it: its block tokens, the
    reference definitions it found, and the text's lines."""

    def __init__(self, text):
        self.lines = text.split("\n")
        self.env = {}
        self.tokens = markdown_parser().parse(text, self.env)

    @classmethod
    def read(cls, path):
        with open(path, encoding="utf-8") as document:
            return cls(document.read())

    def anchors(self):
        """The anchors of the headings (ATX and setext) and those of the
        HTML anchors (<a name=...> or id=...), outside code."""
        found = set()
        for token in self.tokens:
            if token.type == "heading_open":
                found.add(token.attrGet("id"))
            elif token.type == "html_block":
                found.update(HtmlTags(token.content).anchors)
            elif token.type == "inline":
                for child in token.children:
                    if child.type == "html_inline":
                        found.update(HtmlTags(child.content).anchors)
        return found

    def links(self):
        """(line number, target) of every link and image: inline, by
        reference definition, and HTML href and src; not those inside
        code."""
        for token in self.tokens:
            if token.type == "html_block":
                for line, target in HtmlTags(token.content).targets:
                    yield token.map[0] + line, target
            elif token.type == "inline":
                yield from self.inline_links(token)
        references = list(self.env.get("references", {}).values()) + self.env.get("duplicate_refs", [])
        for definition in sorted(references, key=lambda found: found["map"][0]):
            yield definition["map"][0] + 1, definition["href"]

    def inline_links(self, inline):
        """(line number, target) of the links, images and HTML targets of a
        block's inline text."""
        breaks = 0
        for child in inline.children:
            if child.type in ("softbreak", "hardbreak"):
                breaks += 1
            elif child.type == "link_open":
                yield self.line_of(inline, breaks, child.attrGet("href")), child.attrGet("href")
            elif child.type == "image":
                yield self.line_of(inline, breaks, child.attrGet("src")), child.attrGet("src")
            elif child.type == "html_inline":
                for line, target in HtmlTags(child.content).targets:
                    yield self.line_of(inline, breaks + line - 1, target), target

    def line_of(self, inline, breaks, target):
        """The line, counted from 1, of a target in a block's inline text
        after that many line breaks. A code span that runs over lines
        holds breaks of its own that the parser does not count, so the
        target is looked for from there to the block's end."""
        first, end = inline.map
        earliest = min(first + breaks, end - 1)
        for number in range(earliest, end):
            line = self.lines[number]
            if target in line or urllib.parse.unquote(target) in line:
                return number + 1
        return earliest + 1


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
    """README.md, CHANGELOG.md and docs/*.md, as paths from the root."""
    found = [name for name in ("README.md", "CHANGELOG.md") if os.path.isfile(os.path.join(root, name))]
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
        for number, target in Document.read(os.path.join(root, name)).links():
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
                anchor_cache[resolved] = Document.read(os.path.join(root, resolved)).anchors()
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
            ("Cafe\u0301 au lait", "cafe\u0301-au-lait"),
        ]
        for heading, anchor in cases:
            for markdown in ("#### %s\n" % heading, "Text.\n\n%s\n===\n" % heading):
                with self.subTest(heading=markdown):
                    self.assertEqual(Document(markdown).anchors(), {anchor})

    def test_only_headings_and_html_anchors_are_anchors(self):
        cases = [
            ("# Guide\n\n# Guide\n\n# Guide\n", {"guide", "guide-1", "guide-2"}),
            ("<a name=\"here\"></a>\n\nText <a id=\"there\">x</a>.\n", {"here", "there"}),
            ("    # Indented code\n\n```\n# Fenced code\n```\n\n`<a name=\"span\">`\n", set()),
            ("- Item\n---\n\n> Quote\n---\n\n| a |\n|---|\n| b |\n", set()),
        ]
        for markdown, anchors in cases:
            with self.subTest(markdown=markdown):
                self.assertEqual(Document(markdown).anchors(), anchors)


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
            ("![shot](docs/shot.png)", "no docs/shot.png in the tree"),
            ("[ref]: docs/none.md", "no docs/none.md in the tree"),
        ]
        for readme, why in cases:
            with self.subTest(link=readme):
                problems = self.check("Text.\n\n" + readme + "\n")
                self.assertEqual(len(problems), 1, problems)
                self.assertTrue(problems[0].startswith("README.md:5: "), problems)
                self.assertTrue(problems[0].endswith(why), problems)

    def test_a_broken_link_is_reported_on_its_own_line(self):
        cases = [
            ("Text with `a code span\nover lines` then [gone](docs/missing.md).\n", 4),
            ("| a | b |\n|---|---|\n| x | [gone](docs/missing.md) |\n", 5),
            ("- item\n\n  > quoted\n  > [gone](docs/missing.md)\n", 6),
            ("<p>\nHTML\n<img src=\"docs/missing.md\">\n</p>\n", 5),
            ("[first]: docs/guide.md\n[first]: docs/missing.md\n", 4),
        ]
        for readme, line in cases:
            with self.subTest(markdown=readme):
                self.assertEqual(self.check(readme),
                                 ["README.md:%d: docs/missing.md: no docs/missing.md in the tree" % line])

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
