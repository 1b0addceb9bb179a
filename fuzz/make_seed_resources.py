#!/usr/bin/env python3
"""Writes the resource fuzz target's seed corpus from a compiled .res: the file itself, each of
its records' bytes on their own, and broken forms (truncated, lengths too large, odd padding)."""
import os
import struct
import sys


def records(res):
    """(type ordinal or None, header bytes, data bytes) of every record."""
    offset = 0
    while offset + 8 <= len(res):
        data_size, header_size = struct.unpack_from("<II", res, offset)
        header = res[offset:offset + header_size]
        data = res[offset + header_size:offset + header_size + data_size]
        kind = struct.unpack_from("<HH", header, 8)
        yield (kind[1] if kind[0] == 0xFFFF else None), header, data
        offset += header_size + data_size
        offset += (4 - offset % 4) % 4


def main(res_path, out):
    os.makedirs(out, exist_ok=True)
    res = open(res_path, "rb").read()
    files = {"zorvan.res": res, "truncated.res": res[:len(res) // 2], "header_only.res": res[:32]}
    names = {3: "icon", 5: "dialog", 6: "strings", 14: "icon_group"}
    for kind, header, data in records(res):
        if kind in names:
            files[names[kind] + ".bin"] = data
            files[names[kind] + "_truncated.bin"] = data[:len(data) * 2 // 3]
    # A record that claims more data than the file holds.
    grown = bytearray(res)
    first = struct.unpack_from("<I", res, 4)[0]  # the empty opening record's size
    struct.pack_into("<I", grown, first, 0x7FFFFFF0)
    files["data_size_too_large.res"] = bytes(grown)
    # A header size smaller than its own fields.
    shrunk = bytearray(res)
    struct.pack_into("<I", shrunk, first + 4, 8)
    files["header_size_too_small.res"] = bytes(shrunk)
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1], sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "corpus", "resources"))
