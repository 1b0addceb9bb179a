#!/usr/bin/env python3
"""Writes the picture fuzz target's seed corpus: small valid and broken PNG and PPM files."""
import os
import struct
import sys
import zlib


def chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, bit_depth, colour_type, rows, interlace=0, extra=b""):
    header = struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0, interlace)
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + extra +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main(out):
    os.makedirs(out, exist_ok=True)
    files = {}
    files["rgb_3x2.png"] = png(3, 2, 8, 2, [bytes(range(9)), bytes(range(100, 109))])
    files["rgba_2x2.png"] = png(2, 2, 8, 6, [bytes(range(8)), bytes(range(50, 58))])
    files["gray1_9x1.png"] = png(9, 1, 1, 0, [b"\xa5\x80"])
    files["gray16_2x1.png"] = png(2, 1, 16, 0, [b"\x12\x34\xff\xff"])
    files["palette_trns_2x2.png"] = png(2, 2, 8, 3, [b"\x00\x01", b"\x01\x00"],
                                        extra=chunk(b"PLTE", b"\xff\x00\x00\x00\xff\x00") +
                                        chunk(b"tRNS", b"\x80"))
    files["interlaced_5x5.png"] = png(5, 5, 8, 2, [bytes(range(i, i + 15)) for i in range(5)], 1)
    good = files["rgb_3x2.png"]
    files["truncated.png"] = good[:len(good) - 20]
    broken_crc = bytearray(good)
    broken_crc[30] ^= 0xFF
    files["bad_crc.png"] = bytes(broken_crc)
    files["huge_declared.png"] = png(16384, 16384, 8, 2, [b"\x00\x00\x00"])
    files["signature_only.png"] = b"\x89PNG\r\n\x1a\n"
    files["rgb_2x2.ppm"] = b"P6\n2 2\n255\n" + bytes(range(12))
    files["maxval_1.ppm"] = b"P6 1 1 1 " + b"\x01\x00\x02"
    files["comments.ppm"] = b"P6\n# a comment\n2 1 # more\n100\n" + bytes([0, 50, 100, 150, 1, 7])
    files["truncated.ppm"] = b"P6\n4 4\n255\n" + bytes(10)
    files["zero_size.ppm"] = b"P6\n0 5\n255\n"
    files["too_large.ppm"] = b"P6\n99999999999999999999 1\n255\n"
    files["maxval_256.ppm"] = b"P6\n1 1\n256\n\x00\x00\x00\x00\x00\x00"
    files["sixteen_bit.ppm"] = b"P6\n2 1\n65535\n" + bytes(range(12))
    files["no_header_end.ppm"] = b"P6\n1 1\n255"
    files["empty"] = b""
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "picture"))
