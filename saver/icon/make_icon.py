#!/usr/bin/python3
"""Writes the saver's icon file from its editable source.

zorvan_icon.txt holds 32 lines of 32 characters, top row first: "0" to "9" and "a" to "f" are the
16 colours of the standard Windows palette, "." is transparent. The result is a .ico with one
32x32 16-colour image of 744 bytes: BITMAPINFOHEADER, palette, colour rows and mask rows, both
bottom row first.

  make_icon.py [SOURCE [OUTPUT]]   write OUTPUT (default: zorvan.ico next to this script)
  make_icon.py --check [SOURCE [ICO]]   exit 1 unless ICO is exactly what SOURCE gives
"""
import os
import struct
import sys

SIZE = 32
# The standard 16-colour palette of Windows, as red, green, blue.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
TRANSPARENT = "."
IMAGE_BYTES = 40 + 16 * 4 + SIZE * SIZE // 2 + SIZE * SIZE // 8  # 744


def read_source(path):
    with open(path, encoding="ascii") as source:
        rows = source.read().splitlines()
    if len(rows) != SIZE or any(len(row) != SIZE for row in rows):
        raise ValueError(f"{path}: want {SIZE} lines of {SIZE} characters")
    for number, row in enumerate(rows, 1):
        for char in row:
            if char != TRANSPARENT and char not in "0123456789abcdef":
                raise ValueError(f"{path}:{number}: unknown colour {char!r}")
    return rows


def icon_image(rows):
    """The 744-byte image: header, palette, colour rows and mask rows, bottom row first."""
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, 2 * SIZE, 1, 4, 0,
                         SIZE * SIZE // 2 + SIZE * SIZE // 8, 0, 0, 0, 0)
    palette = b"".join(bytes((blue, green, red, 0)) for red, green, blue in PALETTE)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        indices = [0 if char == TRANSPARENT else int(char, 16) for char in row]
        colour += bytes(indices[i] << 4 | indices[i + 1] for i in range(0, SIZE, 2))
        bits = 0
        for char in row:
            bits = bits << 1 | (char == TRANSPARENT)
        mask += bits.to_bytes(SIZE // 8, "big")
    image = header + palette + bytes(colour) + bytes(mask)
    assert len(image) == IMAGE_BYTES
    return image


def icon_file(rows):
    """The .ico: its directory of one entry, then the image."""
    image = icon_image(rows)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main(arguments):
    here = os.path.dirname(os.path.abspath(__file__))
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    source = arguments[0] if arguments else os.path.join(here, "zorvan_icon.txt")
    output = arguments[1] if len(arguments) > 1 else os.path.join(here, "zorvan.ico")
    wanted = icon_file(read_source(source))
    if check:
        with open(output, "rb") as existing:
            if existing.read() != wanted:
                print(f"{output} is not what {source} gives: run {__file__}", file=sys.stderr)
                return 1
        return 0
    with open(output, "wb") as ico:
        ico.write(wanted)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
