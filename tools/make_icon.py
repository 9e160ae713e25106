#!/usr/bin/env python3
"""Draws qelvaris.exe's icon, a white pi on a red rounded square, and writes it as a .ico.

    python3 tools/make_icon.py app/windows/qelvaris.ico          the icon the build embeds
    python3 tools/make_icon.py --png DIR [--scale N]         each size as DIR/pi-SIZE.png,
                                                             N times larger, to look at

Each size is drawn on its own pixel grid: the stems and the bar have whole-pixel widths and
start on pixel edges at 16, 32 and 48 pixels alike, so that they stay sharp where a scaled
drawing would blur them; only the curved feet and the square's corners are shaded, from
16 x 16 samples a pixel. Every coordinate is a whole number of samples and every test an
integer comparison, so the same script writes the same bytes on any machine. It needs only
Python's standard library.
"""

import argparse
import pathlib
import struct
import sys
import zlib

# Samples along each side of a pixel; coordinates in the shapes below are in pixels.
SAMPLES = 16

BACKGROUND = (0xC6, 0x28, 0x28)  # a Chinese red
GLYPH = (0xFF, 0xFF, 0xFF)

# Per size, in pixels: the rounded square's corner radius; the bar's left, right, top and
# thickness; the stems' width, the left stem's left edge and its straight part's bottom;
# the right stem's left edge and its straight part's bottom; each foot's inner radius.
LAYOUTS = {
    16: dict(corner=3, bar_left=2, bar_right=14, bar_top=3, bar=2, stem=2,
             left_stem=5, left_bottom=10, right_stem=9, right_bottom=11, foot=1),
    32: dict(corner=6, bar_left=5, bar_right=27, bar_top=7, bar=3, stem=3,
             left_stem=10, left_bottom=20, right_stem=19, right_bottom=21, foot=3),
    48: dict(corner=9, bar_left=8, bar_right=40, bar_top=10, bar=5, stem=5,
             left_stem=15, left_bottom=30, right_stem=28, right_bottom=32, foot=4),
}


def in_rectangle(x, y, left, top, right, bottom):
    return left <= x < right and top <= y < bottom


def in_ring(x, y, centre_x, centre_y, inner, outer):
    distance = (x - centre_x) ** 2 + (y - centre_y) ** 2
    return inner * inner <= distance < outer * outer


def in_rounded_square(x, y, size, radius):
    """Inside the square of SIZE samples with corners of RADIUS samples."""
    nearest_x = min(max(x, radius), size - radius)
    nearest_y = min(max(y, radius), size - radius)
    return (x - nearest_x) ** 2 + (y - nearest_y) ** 2 < radius * radius


def in_pi(x, y, layout):
    """Inside the pi of LAYOUT (in pixels), at the sample X, Y (in samples, y downwards)."""
    s = SAMPLES
    stem = layout["stem"] * s
    bar_top = layout["bar_top"] * s
    bar_bottom = bar_top + layout["bar"] * s
    if in_rectangle(x, y, layout["bar_left"] * s, bar_top, layout["bar_right"] * s, bar_bottom):
        return True
    inner = layout["foot"] * s
    outer = inner + stem
    # The left stem comes down and bends to the lower left: a quarter ring around a centre
    # left of the stem, from where it meets the stem (due east of the centre) to 45 degrees
    # below due east.
    left = layout["left_stem"] * s
    left_bottom = layout["left_bottom"] * s
    if in_rectangle(x, y, left, bar_bottom, left + stem, left_bottom):
        return True
    centre_x, centre_y = left - inner, left_bottom
    dx, dy = x - centre_x, y - centre_y
    if dy >= 0 and dx > 0 and dy <= dx and in_ring(x, y, centre_x, centre_y, inner, outer):
        return True
    # The right stem comes down and turns up to the right: half a ring around a centre right
    # of the stem, from due west of the centre, through due south, to 20 degrees below due
    # east (tan 20 = 0.36, taken as 4/11).
    right = layout["right_stem"] * s
    right_bottom = layout["right_bottom"] * s
    if in_rectangle(x, y, right, bar_bottom, right + stem, right_bottom):
        return True
    centre_x, centre_y = right + stem + inner, right_bottom
    dx, dy = x - centre_x, y - centre_y
    if dy >= 0 and (dx <= 0 or 11 * dy >= 4 * dx) and in_ring(x, y, centre_x, centre_y, inner, outer):
        return True
    return False


def coverage(inside, px, py):
    """How many of the pixel's SAMPLES x SAMPLES samples INSIDE takes, 0 to SAMPLES ** 2."""
    covered = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            # The sample at the middle of its cell: 2 * sample + 1 in half-samples, so
            # coordinates stay whole; inside() is given them doubled, as are its shapes below.
            if inside(2 * (px * SAMPLES + sx) + 1, 2 * (py * SAMPLES + sy) + 1):
                covered += 1
    return covered


def draw(size):
    """The icon at SIZE pixels: rows from the top, each pixel (red, green, blue, alpha)."""
    layout = LAYOUTS[size]
    full = SAMPLES * SAMPLES
    doubled = {key: 2 * value for key, value in layout.items()}
    square = lambda x, y: in_rounded_square(x, y, 2 * size * SAMPLES, doubled["corner"] * SAMPLES)
    glyph = lambda x, y: in_pi(x, y, doubled)
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            ground = coverage(square, px, py)
            ink = coverage(glyph, px, py)
            colour = tuple((b * (full - ink) + g * ink + full // 2) // full
                           for b, g in zip(BACKGROUND, GLYPH))
            row.append(colour + ((255 * ground + full // 2) // full,))
        rows.append(row)
    return rows


def bitmap_image(rows):
    """A .ico's image: a BITMAPINFOHEADER, 32-bit BGRA rows from the bottom, then the mask
    (1 where the pixel is wholly transparent), each of its rows padded to 4 bytes."""
    size = len(rows)
    mask_row_bytes = (size + 31) // 32 * 4
    pixels = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, (red, green, blue, alpha) in enumerate(row):
            pixels += bytes((blue, green, red, alpha))
            if alpha == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, len(pixels) + len(mask),
                         0, 0, 0, 0)
    return header + pixels + mask


def ico(images):
    """The .ico file of IMAGES, a list of (size, image bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries = bytearray()
    data = bytearray()
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image),
                               offset + len(data))
        data += image
    return directory + entries + data


def png(rows, scale):
    """A PNG of ROWS, each pixel SCALE x SCALE, in 8-bit RGBA."""
    raw = bytearray()
    for row in rows:
        line = b"".join(bytes(pixel) * scale for pixel in row)
        raw += (b"\x00" + line) * scale
    side = len(rows) * scale

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("ico", nargs="?", type=pathlib.Path, help="the .ico file to write")
    parser.add_argument("--png", type=pathlib.Path, metavar="DIR",
                        help="write each size as DIR/pi-SIZE.png")
    parser.add_argument("--scale", type=int, default=1, help="pixels per icon pixel in the PNGs")
    arguments = parser.parse_args()
    if arguments.ico is None and arguments.png is None:
        parser.error("give the .ico file to write, or --png DIR")
    drawings = {size: draw(size) for size in sorted(LAYOUTS)}
    if arguments.ico is not None:
        arguments.ico.write_bytes(ico([(size, bitmap_image(rows)) for size, rows in drawings.items()]))
    if arguments.png is not None:
        arguments.png.mkdir(parents=True, exist_ok=True)
        for size, rows in drawings.items():
            (arguments.png / f"pi-{size}.png").write_bytes(png(rows, arguments.scale))
    return 0


if __name__ == "__main__":
    sys.exit(main())
