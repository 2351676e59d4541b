#!/usr/bin/python3
"""What a rectangle of the screen shows, read from the frame buffer of an X server started with
`Xvfb -fbdir DIR` (the file DIR/Xvfb_screen0, in X window dump format, which the server keeps
up to date): no screenshot tool is needed.

    screen_region.py FRAME-BUFFER-FILE X Y WIDTH HEIGHT

Prints "<colours> <most common colour as rrggbb> <digest>": the number of distinct colours in
the rectangle, its most common colour, and a digest of its pixels that tells two pictures apart.
"""

import collections
import hashlib
import struct
import sys

HEADER_FIELDS = 25  # the dump header's 32-bit fields, big-endian
COLOUR_ENTRY_SIZE = 12


def main():
    path = sys.argv[1]
    x, y, width, height = (int(value) for value in sys.argv[2:6])
    with open(path, "rb") as dump:
        data = dump.read()
    fields = struct.unpack(">%dI" % HEADER_FIELDS, data[: HEADER_FIELDS * 4])
    header_size, screen_width, screen_height = fields[0], fields[4], fields[5]
    bits_per_pixel, bytes_per_line, colour_entries = fields[11], fields[12], fields[19]
    if bits_per_pixel != 32:
        sys.exit("screen_region: %d bits a pixel; the test server runs at 24 (32) bits" %
                 bits_per_pixel)
    if x < 0 or y < 0 or x + width > screen_width or y + height > screen_height:
        sys.exit("screen_region: %dx%d+%d+%d lies outside the screen" % (width, height, x, y))
    pixels = header_size + colour_entries * COLOUR_ENTRY_SIZE
    digest = hashlib.sha1()
    counts = collections.Counter()
    for row in range(y, y + height):
        start = pixels + row * bytes_per_line + x * 4
        line = data[start : start + width * 4]
        # Blue, green, red and a byte the server leaves unused.
        colours = [line[i : i + 3] for i in range(0, len(line), 4)]
        counts.update(colours)
        digest.update(b"".join(colours))
    common = counts.most_common(1)[0][0]
    print("%d %02x%02x%02x %s" % (len(counts), common[2], common[1], common[0],
                                  digest.hexdigest()[:16]))


if __name__ == "__main__":
    main()
