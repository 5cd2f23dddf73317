#!/usr/bin/env python3
"""Writes the project's own seed inputs for the fuzz targets.

    fuzz/make_seeds.py [CORPUS_DIR]      (default: fuzz/corpus beside this file)

Reading targets (probe, read, scale, props) get small BMP files of every kind
the probe accepts: OS/2 1.x and 2.x, Windows versions 1 to 5 headers; 1, 2,
4, 8, 16, 24, 32 and 64 bits per pixel; bit fields of several shapes; RLE8,
RLE4 and RLE24 streams with every code; Huffman 1D; bit fields in every
header that has them; every uncompressed layout top-down; special colour
tables (a one-entry one among them); files whose claimed size is far beyond
their data (tall run-length images, images without pixels); version 5 files
with an embedded profile. The write target gets one input per data type and choice of header,
compression, block kind and region (layout in write_fuzzer.cpp). Files are
named seed-*; inputs that found a fault live beside them under their fault's
name and are never rewritten here.
"""
import os
import struct
import sys


def file_header(total, offset):
    return b"BM" + struct.pack("<IHHI", total, 0, 0, offset)


def bmp(width, height, bits, pixels, palette=(), header=40, compression=0, masks=(), v5=None, colors_used=0):
    """A BMP file: palette entries as 0xRRGGBB, masks after a 40-byte header."""
    if header == 12:
        info = struct.pack("<IHHHH", 12, width & 0xFFFF, height & 0xFFFF, 1, bits)
        table = b"".join(struct.pack("<BBB", c & 255, (c >> 8) & 255, c >> 16) for c in palette)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                           colors_used, 0)
        if header == 124:
            m = list(masks) + [0] * (4 - len(masks))
            cs_type, profile_offset, profile_size = v5 or (0x73524742, 0, 0)
            info += struct.pack("<IIII", *m) + struct.pack("<I", cs_type) + bytes(36) + bytes(12)
            info += struct.pack("<IIII", 4, profile_offset, profile_size, 0)
            masks = ()
        elif header in (52, 56, 108):
            # Windows versions 2 to 4 hold their masks themselves.
            m = list(masks) + [0] * (4 - len(masks))
            info = (info + struct.pack("<IIII", *m) + bytes(header))[:header]
            masks = ()
        elif header != 40:
            # OS/2 2.x: the same fields, cut to (or padded to) the header's size.
            info = (info + bytes(64))[:header]
        table = b"".join(struct.pack("<I", c & 0xFFFFFF) for c in palette)
    extra = b"".join(struct.pack("<I", m) for m in masks)
    offset = 14 + len(info) + len(extra) + len(table)
    body = info + extra + table + pixels
    return file_header(14 + len(body), offset) + body


def rows(width, height, bits, value):
    """Stored rows, padded to 4 bytes; value(x, y) gives the pixel."""
    out = b""
    for y in range(height):
        if bits < 8:
            acc, n, line = 0, 0, b""
            for x in range(width):
                acc = (acc << bits) | (value(x, y) & ((1 << bits) - 1))
                n += bits
                if n == 8:
                    line += bytes([acc])
                    acc, n = 0, 0
            if n:
                line += bytes([acc << (8 - n)])
        else:
            line = b"".join(struct.pack("<I", value(x, y) & 0xFFFFFFFF)[: bits // 8] for x in range(width))
        out += line + bytes(-len(line) % 4)
    return out


def grey(n):
    return [i * 255 // (n - 1) * 0x010101 for i in range(n)]


def colours(n):
    return [(i * 73 % 256) << 16 | (255 - i) % 256 << 8 | (i * 151) % 256 for i in range(n)]


def reading_seeds():
    w, h = 7, 5
    pat = lambda x, y: (x * 37 + y * 11) * 0x01030507  # noqa: E731
    s = {}
    s["bw"] = bmp(w, h, 1, rows(w, h, 1, pat), [0x000000, 0xFFFFFF])
    s["bw-inverted"] = bmp(w, h, 1, rows(w, h, 1, pat), [0xFFFFFF, 0x000000])
    s["bw-colour"] = bmp(w, h, 1, rows(w, h, 1, pat), [0x123456, 0xABCDEF])
    s["c16"] = bmp(w, h, 4, rows(w, h, 4, pat), colours(16))
    s["c16-grey"] = bmp(w, h, 4, rows(w, h, 4, pat), grey(16))
    s["c256"] = bmp(w, h, 8, rows(w, h, 8, pat), colours(256))
    s["c256-short-table"] = bmp(w, h, 8, rows(w, h, 8, lambda x, y: x), colours(12), colors_used=12)
    s["grey256"] = bmp(w, h, 8, rows(w, h, 8, pat), grey(256))
    s["rgb555"] = bmp(w, h, 16, rows(w, h, 16, pat))
    s["rgb565"] = bmp(w, h, 16, rows(w, h, 16, pat), compression=3, masks=(0xF800, 0x07E0, 0x001F))
    s["rgb24"] = bmp(w, h, 24, rows(w, h, 24, pat))
    s["rgb24-topdown"] = bmp(w, -h, 24, rows(w, h, 24, pat))
    s["rgb32"] = bmp(w, h, 32, rows(w, h, 32, pat))
    s["rgb32-fields"] = bmp(w, h, 32, rows(w, h, 32, pat), compression=3, masks=(0xFF0000, 0xFF00, 0xFF))
    s["os2-bw"] = bmp(w, h, 1, rows(w, h, 1, pat), [0, 0xFFFFFF], header=12)
    s["os2-c16"] = bmp(w, h, 4, rows(w, h, 4, pat), colours(16), header=12)
    s["os2-c256"] = bmp(w, h, 8, rows(w, h, 8, pat), colours(256), header=12)
    s["os2-rgb24"] = bmp(w, h, 24, rows(w, h, 24, pat), header=12)
    s["v5-rgb24"] = bmp(w, h, 24, rows(w, h, 24, pat), header=124)
    s["v5-c256"] = bmp(w, h, 8, rows(w, h, 8, pat), colours(256), header=124)
    # RLE8: encoded run, absolute run with its pad byte, a same-line delta, a
    # delta to the next lines, end of line, end of bitmap.
    rle8 = bytes([3, 5, 0, 3, 1, 2, 3, 0, 0, 0,
                  0, 2, 1, 0, 2, 9, 0, 0,
                  7, 4, 0, 0,
                  0, 2, 2, 1, 1, 6, 0, 0,
                  0, 1])
    s["rle8"] = bmp(w, h, 8, rle8, colours(256), compression=1)
    s["rle8-grey"] = bmp(w, h, 8, bytes([7, 200, 0, 0] * h + [0, 1]), grey(256), compression=1)
    rle4 = bytes([5, 0xAB, 0, 0,
                  0, 3, 0x12, 0x30, 0, 0,
                  0, 5, 0x12, 0x34, 0x50, 0, 0, 0,
                  0, 2, 3, 2, 2, 0x11, 0, 0,
                  0, 1])
    s["rle4"] = bmp(w, h, 4, rle4, colours(16), compression=2)
    s["c4"] = bmp(w, h, 2, rows(w, h, 2, pat), colours(4))
    s["rgba64"] = bmp(w, h, 64, b"".join(struct.pack("<hhhh", (x * 1500) - 900, y * 2100, 8192 - x * 700, 8192)
                                         for y in range(h) for x in range(w)))
    s["rgb444"] = bmp(w, h, 16, rows(w, h, 16, pat), header=124, compression=3, masks=(0xF00, 0xF0, 0xF, 0xF000))
    s["xbgr32"] = bmp(w, h, 32, rows(w, h, 32, pat), header=56, compression=3, masks=(0xFF000000, 0xFF0000, 0xFF00))
    s["rgb101010"] = bmp(w, h, 32, rows(w, h, 32, pat), compression=3, masks=(0x3FF00000, 0xFFC00, 0x3FF))
    s["v2-rgb32"] = bmp(w, h, 32, rows(w, h, 32, pat), header=52, compression=3, masks=(0xFF0000, 0xFF00, 0xFF))
    s["v4-c256"] = bmp(w, h, 8, rows(w, h, 8, pat), colours(256), header=108)
    s["os2v2-16-c256"] = bmp(w, h, 8, rows(w, h, 8, pat), colours(256), header=16)
    s["os2v2-c16"] = bmp(w, h, 4, rows(w, h, 4, pat), colours(16), header=64)
    # RLE24 (OS/2 2.x): a run, an absolute run with its pad byte, a delta,
    # end of line, end of bitmap.
    rle24 = bytes([2, 1, 2, 3, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0,
                   0, 2, 1, 1, 1, 9, 9, 9, 0, 0, 0, 1])
    s["rle24"] = bmp(w, h, 24, rle24, header=64, compression=4)
    # Huffman 1D (OS/2 2.x): three rows of 21 pixels as libtiff's
    # one-dimensional Group 3 encoder writes them, an end-of-line code first.
    huffman = bytes([0x00, 0x13, 0x57, 0x82, 0x40, 0x00, 0x97, 0x00, 0x13, 0x54, 0x3E, 0x38, 0x60, 0x70])
    s["huffman1d"] = bmp(21, 3, 1, huffman, [0xFFFFFF, 0], header=64, compression=3)
    s["huffman1d-os2v2-24"] = bmp(21, 3, 1, huffman, [0xFFFFFF, 0], header=24, compression=3)
    s["rle24-os2v2-20"] = bmp(w, h, 24, rle24, header=20, compression=4)
    # Bit fields in every header that has them, 16 and 32 bits, with and
    # without an alpha mask (compression 6).
    fields = {
        "565": (16, 3, (0xF800, 0x07E0, 0x001F)),
        "4444": (16, 6, (0x0F00, 0x00F0, 0x000F, 0xF000)),
        "101010": (32, 3, (0x3FF00000, 0xFFC00, 0x3FF)),
        "8888": (32, 6, (0xFF, 0xFF00, 0xFF0000, 0xFF000000)),
    }
    for header in (40, 52, 56, 108, 124):
        for name, (bits, compression, masks) in fields.items():
            s[f"fields{name}-{header}"] = bmp(w, h, bits, rows(w, h, bits, pat), header=header,
                                            compression=compression, masks=masks)
    # Every uncompressed layout stored top-down.
    topdown = {
        "bw": (1, [0x000000, 0xFFFFFF], 0, ()),
        "c4": (2, colours(4), 0, ()),
        "c16": (4, colours(16), 0, ()),
        "c256": (8, colours(256), 0, ()),
        "rgb555": (16, [], 0, ()),
        "rgb565": (16, [], 3, (0xF800, 0x07E0, 0x001F)),
        "rgb32": (32, [], 0, ()),
        "rgb101010": (32, [], 3, (0x3FF00000, 0xFFC00, 0x3FF)),
    }
    for name, (bits, table, compression, masks) in topdown.items():
        s[f"{name}-topdown"] = bmp(w, -h, bits, rows(w, h, bits, pat), table, compression=compression, masks=masks)
    s["rgba64-topdown"] = bmp(w, -h, 64, s["rgba64"][14 + 40:])
    # OS/2 2.x headers cut after other fields.
    for header in (20, 24, 36):
        s[f"os2v2-{header}-c256"] = bmp(w, h, 8, rows(w, h, 8, pat), colours(256), header=header)
        s[f"os2v2-{header}-rgb24"] = bmp(w, h, 24, rows(w, h, 24, pat), header=header)
    # Files the readers serve at a cost that follows their data: 2^31 - 1
    # rows of run-length codes that end after the first (62 bytes), a
    # top-down stream of codes (refused), images without pixels that claim
    # many rows; and the colours the preview must show as the full read does:
    # a one-entry table, 5-5-5 white.
    s["rle8-tall"] = bmp(1, 0x7FFFFFFF, 8, bytes([1, 0, 0, 1]), [0xFF0000], compression=1, colors_used=1)
    s["rle8-deltas-tall"] = bmp(2, 0x7FFFFFFF, 8, bytes([0, 2, 1, 255] * 8 + [2, 7, 0, 1]), colours(256),
                                compression=1)
    s["rle8-topdown"] = bmp(w, -h, 8, rle8, colours(256), compression=1)
    s["c256-no-columns"] = bmp(0, 0x7FFFFFFF, 8, b"", colours(256))
    s["rle4-no-columns"] = bmp(0, 0x7FFFFFFF, 4, bytes([0, 1]), colours(16), compression=2)
    s["rgb24-no-rows"] = bmp(w, 0, 24, b"")
    s["bw-one-entry"] = bmp(w, h, 1, rows(w, h, 1, pat), [0x4080C0], colors_used=1)
    s["rgb555-white"] = bmp(w, h, 16, rows(w, h, 16, lambda x, y: 0x7FFF if (x + y) % 2 else 0x03E0))
    return s


def profile_seeds():
    w, h = 3, 2
    px = rows(w, h, 24, lambda x, y: x * 0x102030 + y)
    profile = b"\x00\x00\x00\x40" + b"acsp" + bytes(56)
    # The profile offset counts from the start of the info header (file offset 14).
    header_bytes = 124
    pixel_offset = 14 + header_bytes
    prof_at = header_bytes + len(px)
    s = {}
    s["v5-embedded-profile"] = bmp(w, h, 24, px + profile, header=124, v5=(0x4D424544, prof_at, len(profile)))
    s["v5-linked-profile"] = bmp(w, h, 24, px + b"C:\\x.icc\x00", header=124, v5=(0x4C494E4B, prof_at, 9))
    s["v5-profile-past-end"] = bmp(w, h, 24, px, header=124, v5=(0x4D424544, prof_at, 4096))
    assert pixel_offset > 0
    return s


def write_seed(type_index, options, width, height, region=(0, 0, 255, 255), fail_at=0, pixels=b""):
    return bytes([type_index, options]) + struct.pack("<HH", width, height) + bytes(region) + bytes([fail_at]) + pixels


def write_seeds():
    s = {}
    noise = bytes((i * 151 + 7) % 256 for i in range(96))
    runs = bytes([1] * 20 + [2] * 3 + [7, 8, 9] + [0] * 10)
    names = ["bw", "c16", "c256", "grey", "hicolor", "truecolor"]
    for t, name in enumerate(names):
        s[f"{name}-windows"] = write_seed(t, 1, 13, 7, pixels=noise)
        s[f"{name}-os2"] = write_seed(t, 0, 13, 7, pixels=noise)
        s[f"{name}-host-block"] = write_seed(t, 4, 5, 3, pixels=noise)
        s[f"{name}-region"] = write_seed(t, 1 | 8, 17, 9, region=(60, 80, 128, 100), pixels=noise)
        if name in ("c16", "c256", "grey"):
            s[f"{name}-rle"] = write_seed(t, 1 | 2, 21, 6, pixels=runs)
            s[f"{name}-rle-cancel"] = write_seed(t, 1 | 2 | 16 | 32, 21, 6, fail_at=2, pixels=runs)
    s["truecolor-host-fails"] = write_seed(5, 1 | 16, 4, 4, fail_at=1, pixels=noise)
    s["c256-one-pixel"] = write_seed(2, 1, 1, 1, pixels=b"\x05")
    s["hicolor-empty"] = write_seed(4, 1, 0, 0)
    return s


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "corpus")
    reading = reading_seeds()
    sets = {
        "probe": reading,
        "read": reading,
        "scale": reading,
        "props": {**reading, **profile_seeds()},
        "write": write_seeds(),
    }
    for target, seeds in sets.items():
        folder = os.path.join(root, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, f"seed-{name}" + (".bmp" if target != "write" else "")), "wb") as f:
                f.write(data)
    print(f"seeds written under {root}")


if __name__ == "__main__":
    main()
