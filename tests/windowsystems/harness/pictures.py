# SPDX-FileCopyrightText: 2026 The Tilebloom developers
# SPDX-License-Identifier: Zlib

"""The picture the program must show, and how a capture is compared with
it: pixel for pixel, or as the frame scaled without smoothing."""

import io
import os
import tempfile

from PIL import Image, ImageChops

from .program import HEIGHT, WIDTH, Failure, wait_for


def _opened(png):
    """A PNG file's path or its bytes, opened."""
    return Image.open(io.BytesIO(png) if isinstance(png, bytes) else png)


def expected_frame(tile_png):
    """The picture the program must show: on black, ten copies of the 24x24
    top-left cell of the tile image (a PNG file's path or its bytes)
    enlarged four times, side by side at y=400. With no image (None), the
    black background alone."""
    frame = Image.new("RGB", (WIDTH, HEIGHT), (0, 0, 0))
    if tile_png is not None:
        with _opened(tile_png) as image:
            tile = image.convert("RGBA").crop((0, 0, 24, 24)).resize((96, 96), Image.NEAREST)
        for i in range(10):
            frame.paste(tile, (96 * i, 400), tile)
    return frame


def tile_as_icon(tile_png):
    """The tile image as the window's icon must show it: all of it, as
    RGBA, unscaled."""
    with _opened(tile_png) as image:
        return image.convert("RGBA")


def same_picture(one, other):
    """Whether two pictures have the same size, mode and pixels."""
    return one.size == other.size and one.mode == other.mode and one.tobytes() == other.tobytes()


def expect_picture(what, capture, expected, seconds=10, save_as=None, describe=None):
    """Captures until the picture equals `expected` pixel for pixel (the
    first frames may not be shown yet); on failure, saves the last capture
    and says where the two differ. When no capture could be read at all,
    `describe()`, if given, says what the server showed instead."""
    shot = None

    def matches():
        nonlocal shot
        shot = capture()
        return (shot is not None and shot.size == expected.size
                and ImageChops.difference(shot, expected).getbbox() is None)

    try:
        wait_for(what, seconds, matches, interval=0.1)
    except Failure:
        if shot is None:
            raise Failure("%s: no capture could be read within %g s (the window was not viewable)%s"
                          % (what, seconds, "; " + describe() if describe else ""))
        saved = os.path.join(tempfile.mkdtemp(prefix="tilebloom-capture-"), "window.png")
        shot.save(saved)
        where = ImageChops.difference(shot, expected).getbbox() if shot.size == expected.size else shot.size
        raise Failure("%s: the capture differs from the expected frame within %s; saved as %s"
                      % (what, where, saved))
    finally:
        if save_as and shot is not None:
            shot.save(save_as)
    return shot


def scaling_faults(shot, frame, shift):
    """What in `shot` cannot come from `frame` scaled to the shot's size
    without smoothing (each pixel a copy of the nearest one), or None. Each
    pixel must have a colour of the frame (smoothing blends neighbours into
    new ones), and the colour the frame scaled by nearest neighbour has
    there, or within `shift` pixels of there: at a scale that is no whole
    number, where a scaled pixel's edge falls between the shot's pixels is
    a matter of rounding."""
    palette = {colour for _, colour in frame.getcolors(WIDTH * HEIGHT)}
    colours = shot.getcolors(shot.size[0] * shot.size[1])
    foreign = [(count, colour) for count, colour in colours if colour not in palette]
    if foreign:
        return ("%d colours that the frame does not have (it has %d), in %d pixels, such as %s"
                % (len(foreign), len(palette), sum(count for count, _ in foreign),
                   ", ".join("#%02x%02x%02x" % colour for _, colour in sorted(foreign, reverse=True)[:3])))
    unexplained = nearest_misses(shot, frame, shift)
    wrong = unexplained.histogram()[255]
    if wrong:
        return ("%d pixels differ from the frame scaled by nearest neighbour%s, within %s"
                % (wrong, " by more than %d pixel" % shift if shift else "", unexplained.getbbox()))
    return None


def nearest_misses(shot, frame, shift):
    """A mask (255) of the pixels of `shot` whose colour the frame scaled
    to the shot's size by nearest neighbour has neither there nor within
    `shift` pixels of there."""
    reference = frame.resize(shot.size, Image.NEAREST)
    explained = Image.new("L", shot.size, 0)
    for dy in range(-shift, shift + 1):
        for dx in range(-shift, shift + 1):
            moved = reference.copy()
            moved.paste(reference, (dx, dy))
            # 255 where every channel of the two is the same.
            difference = ImageChops.difference(shot, moved).split()
            largest = ImageChops.lighter(ImageChops.lighter(difference[0], difference[1]), difference[2])
            explained = ImageChops.lighter(explained, largest.point(lambda v: 255 if v == 0 else 0))
    return ImageChops.invert(explained)


def expect_scaled_picture(what, capture, frame, shift, seconds=10):
    """Captures until the picture is `frame` scaled without smoothing (see
    scaling_faults); on failure, saves the last capture and says what is
    wrong with it. Returns the capture."""
    shot, faults = None, None

    def matches():
        nonlocal shot, faults
        shot = capture()
        faults = scaling_faults(shot, frame, shift)
        return faults is None

    try:
        wait_for(what, seconds, matches, interval=0.1)
    except Failure:
        saved = os.path.join(tempfile.mkdtemp(prefix="tilebloom-capture-"), "scaled.png")
        shot.save(saved)
        raise Failure("%s: %s; saved as %s" % (what, faults, saved))
    return shot
