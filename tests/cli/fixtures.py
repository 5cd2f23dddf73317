#!/usr/bin/env python3
"""Small files for the zfhost command-line tests, written with the standard
library alone: BMP files that are sound, and files whose headers claim far
more than they hold; PNG files with alpha, 16-bit samples and a claimed size
no file of that length could hold.

usage: fixtures.py OUT_DIR   (prints nothing; writes the files listed in FILES)
"""
import os
import struct
import sys
import zlib


def bmp(width, height, bits, pixels, palette=(), compression=0, header=40, extra=b"", size_image=None,
        cs_type=b"DEBM", intent=4, ppm=2835):
    """A Windows BMP: the file header, an info header of `header` bytes, the
    colour table, the pixel bytes as given, then `extra` (a profile)."""
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    offset = 14 + header + len(table)
    info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression,
                       len(pixels) if size_image is None else size_image, ppm, ppm, len(palette), 0)
    if header == 124:
        # Masks, colour space 'MBED' (an embedded profile), endpoints, gamma,
        # intent, then the profile's offset from the info header and its size.
        v5 = struct.pack("<IIII", 0, 0, 0, 0) + cs_type + bytes(36) + bytes(12)
        v5 += struct.pack("<IIII", intent, header + len(table) + len(pixels) if extra else 0, len(extra), 0)
        info += v5
    assert len(info) == header
    body = info + table + pixels + extra
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, offset) + body


def chunk(kind, data):
    """One PNG chunk: length, kind, data and CRC."""
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, colour_type, bit_depth, rows, plte=b"", trns=b"", interlace=0, idat=None, extra=b""):
    """A PNG from raw rows (each without its filter byte: filter 0 is added);
    `extra`: chunks that go right after IHDR."""
    raw = b"".join(b"\0" + r for r in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, bit_depth, colour_type, 0, 0,
                                                            interlace)) + extra
    if plte:
        out += chunk(b"PLTE", plte)
    if trns:
        out += chunk(b"tRNS", trns)
    out += chunk(b"IDAT", zlib.compress(raw) if idat is None else idat) + chunk(b"IEND", b"")
    return out


def mono():
    # 19 x 5, one bit per pixel, black and white: a pattern that no shift of
    # whole bytes keeps (each row's bits differ from the next one's).
    rows = b"".join(bytes([(0x93 * (y + 1)) & 255, (0x5A + 37 * y) & 255, 0xE0 >> y & 0xE0, 0]) for y in range(5))
    return bmp(19, 5, 1, rows, palette=[(0, 0, 0), (255, 255, 255)])


def rle8_small():
    # 8 x 4, three colours: runs, an absolute run, end of line, end of bitmap.
    codes = bytes([8, 1, 0, 0,
                   4, 2, 4, 0, 0, 0,
                   0, 4, 0, 1, 2, 0, 4, 1, 0, 0,
                   8, 2, 0, 1])
    return bmp(8, 4, 8, codes, palette=[(0, 0, 0), (250, 30, 30), (30, 30, 250)], compression=1)


def v5_profile():
    # 4 x 2 True Color with a 124-byte header and a 64-byte profile behind the pixels.
    pixels = bytes(range(12)) + bytes(range(100, 112))
    return bmp(4, 2, 24, pixels, header=124, extra=bytes((7 * i) & 255 for i in range(64)))


def icc_profile(space=b"RGB "):
    """A small ICC profile that PNG readers take: a header (display class,
    `space`, XYZ connection space, D50) and one tag of 200 bytes that do
    not compress (libpng 1.6.39 reads no iCCP chunk of fewer than 92
    bytes)."""
    noise, x = bytearray(), 12345
    for _ in range(200):
        x = (x * 1103515245 + 12345) & 0x7FFFFFFF
        noise.append(x >> 16 & 255)
    tag = b"zfhx" + bytes(4) + bytes(noise)
    n = 128 + 4 + 12 + len(tag)
    header = struct.pack(">I4sI4s4s4s", n, b"zfh ", 0x02100000, b"mntr", space, b"XYZ ") + bytes(12) + b"acsp"
    header += bytes(24) + struct.pack(">I", 0) + struct.pack(">iii", 63190, 65536, 54061) + bytes(48)
    header = header[:128].ljust(128, b"\0")
    return header + struct.pack(">I", 1) + struct.pack(">4sII", b"zfhx", 144, len(tag)) + tag


ICC_RGB = icc_profile()


def grey_ramp(width, height, rows):
    return bmp(width, height, 8, rows, palette=[(i, i, i) for i in range(256)])


def four_bit():
    # 5 x 3, 4 bits per pixel, four colours.
    rows = bytes([0x01, 0x23, 0x00, 0, 0x32, 0x10, 0x20, 0, 0x11, 0x22, 0x30, 0])
    return bmp(5, 3, 4, rows, palette=[(0, 0, 0), (255, 255, 255), (200, 0, 0), (0, 160, 0)])


def claims_rows(height):
    # One pixel wide, 24 bits, `height` rows claimed, about 1 KB of pixel data.
    return bmp(1, height, 24, bytes(1024), size_image=0)


def wraps_32_bits():
    # RLE8, 65536 x 21846: width x height x 3 is 2^32 + 128 KiB, so a 32-bit
    # size of the RGB picture wraps to 128 KiB. The data ends the bitmap at once.
    return bmp(65536, 21846, 8, bytes([0, 1]) + bytes(1080 - 14 - 40 - 8 - 2),
               palette=[(0, 0, 0), (255, 255, 255)], compression=1)


def header_100():
    # A 100-byte info header: a size no BMP variant has.
    f = bytearray(bmp(2, 2, 24, bytes(16)))
    struct.pack_into("<I", f, 14, 100)
    return bytes(f) + bytes(60)


def truncated():
    # 16 x 16 at 24 bits with only 100 of the 768 bytes of pixel data.
    f = bmp(16, 16, 24, bytes(768))
    return f[:54 + 100]


def png_rgba():
    # Alpha of every kind over colours that a blend would change.
    rows = [bytes([48, 47, 45, 128, 200, 10, 10, 0, 10, 200, 10, 255]),
            bytes([255, 255, 255, 1, 0, 0, 0, 255, 90, 91, 92, 64])]
    return png(3, 2, 6, 8, rows)


def png_grey16():
    # 16-bit grey samples: 0x1234 and 0xFEDC must come out as 0x12 and 0xFE.
    return png(2, 1, 0, 16, [bytes([0x12, 0x34, 0xFE, 0xDC])])


def png_palette_trns():
    # Four palette entries, one transparent: colours stay as stored.
    return png(4, 1, 3, 8, [bytes([0, 1, 2, 3])], plte=bytes([10, 20, 30, 200, 0, 0, 0, 200, 0, 5, 5, 5]),
               trns=bytes([255, 0]))


# A 5 x 3 RGB picture, stored with Adam7 interlacing: read back, its top row
# (as a BMP stores it: blue, green, red, padded to 4 bytes) must be this.
INTERLACED_PIXELS = [[(10 * x + 40 * y, 200 - 10 * x, 7 * y) for x in range(5)] for y in range(3)]
INTERLACED_TOP_ROW_BMP = b"".join(bytes((b, g, r)) for r, g, b in INTERLACED_PIXELS[0]) + bytes(1)


def png_interlaced():
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
    raw = b""
    for x0, y0, dx, dy in passes:
        for y in range(y0, 3, dy):
            row = b"".join(bytes(INTERLACED_PIXELS[y][x]) for x in range(x0, 5, dx))
            if row:
                raw += b"\0" + row
    return png(5, 3, 2, 8, [], interlace=1, idat=zlib.compress(raw))


def png_bomb():
    # 100000 x 100000 RGB claimed by a 74-byte file.
    f = png(100000, 100000, 2, 8, [], idat=zlib.compress(b""))
    return f


def tall_rle8(width, height):
    # RLE8 that ends its bitmap at once: every row is delivered, black.
    return bmp(width, height, 8, bytes([0, 1]), palette=[(0, 0, 0), (255, 255, 255)], compression=1)


def png_phys_icc():
    # 2 x 1 RGB at 3937 pixels per metre (100 dpi), with a profile.
    extra = chunk(b"iCCP", b"icc\0\0" + zlib.compress(ICC_RGB)) + chunk(b"pHYs", struct.pack(">IIB", 3937, 3937, 1))
    return png(2, 1, 2, 8, [bytes([1, 2, 3, 4, 5, 6])], extra=extra)


FILES = {
    "rle8.bmp": rle8_small,
    "v5profile.bmp": v5_profile,
    "four-bit.bmp": four_bit,
    "mono.bmp": mono,
    "column.bmp": lambda: bmp(1, 100, 24, bytes(range(100)) * 4),
    # 2^30 rows: host lines that a 32-bit host could still address.
    "claims-1g-rows.bmp": lambda: claims_rows(0x3FFFFFFF),
    "height-min.bmp": lambda: claims_rows(-0x80000000),
    "wraps-32-bits.bmp": wraps_32_bits,
    "header-100.bmp": header_100,
    "truncated.bmp": truncated,
    "rgba.png": png_rgba,
    "grey16.png": png_grey16,
    "palette-trns.png": png_palette_trns,
    "bomb.png": png_bomb,
    "interlaced.png": png_interlaced,
    # What a PNG keeps: palette, grey, black and white, profile, sRGB.
    "grey8.bmp": lambda: grey_ramp(4, 2, bytes([0, 64, 128, 255, 10, 20, 30, 40])),
    "bw.bmp": lambda: bmp(9, 2, 1, bytes([0xA5, 0x80, 0, 0, 0x0F, 0x00, 0, 0]), palette=[(0, 0, 0), (255, 255, 255)],
                          ppm=3937),
    "v5icc.bmp": lambda: bmp(2, 2, 24, bytes(range(6)) + bytes(2) + bytes(range(50, 56)) + bytes(2), header=124,
                             extra=ICC_RGB),
    "v5srgb.bmp": lambda: bmp(2, 1, 24, bytes(range(6)) + bytes(2), header=124, cs_type=b"BGRs", intent=2),
    "v5grey-rgb-icc.bmp": lambda: bmp(4, 1, 8, bytes([0, 1, 2, 255]), palette=[(i, i, i) for i in range(256)],
                                      header=124, extra=ICC_RGB),
    # 300 colour-table entries (the header says so) for 8-bit pixels.
    "long-table.bmp": lambda: bmp(2, 1, 8, bytes([0, 255, 0, 0]), palette=[(i % 256, 0, i // 256) for i in range(300)]),
    # Sides beyond libpng's default limit of a million.
    "tall.bmp": lambda: tall_rle8(1, 1000001),
    "wide.bmp": lambda: tall_rle8(1000001, 1),
    "phys-icc.png": png_phys_icc,
}


# ---- refusals: one file for each way a file makes the probe or a reader
# refuse it, each as small as shows the cause.

def masked16(masks, cut=None):
    # 2 x 2 at 16 bits, bit fields: the three masks after the 40-byte header.
    f = bmp(2, 2, 16, struct.pack("<III", *masks) + bytes(8), compression=3)
    return f[:cut] if cut else f


def masked32(masks):
    return bmp(2, 2, 32, struct.pack("<III", *masks) + bytes(16), compression=3)


def colour_count(count):
    # 8 bits per pixel whose header claims `count` colours; the file holds four.
    f = bytearray(bmp(2, 2, 8, bytes(8), palette=[(0, 0, 0)] * 4))
    struct.pack_into("<I", f, 14 + 32, count)
    return bytes(f)


def rle8_codes(codes, height=4):
    return bmp(8, height, 8, bytes(codes), palette=[(0, 0, 0), (250, 30, 30), (30, 30, 250)], compression=1)


def rle8_offset(offset):
    f = bytearray(rle8_small())
    struct.pack_into("<I", f, 10, offset)
    return bytes(f)


def huffman_cut():
    # 8 x 2, one bit per pixel, OS/2 2.x header of 20 bytes with compression 3
    # (Huffman 1D), two colours, and a single byte of codes.
    info = struct.pack("<IiiHHI", 20, 8, 2, 1, 1, 3)
    table = bytes([0, 0, 0, 0, 255, 255, 255, 0])
    body = info + table + bytes([0x35])
    return b"BM" + struct.pack("<IHHI", 14 + len(body), 0, 0, 14 + 20 + len(table)) + body


def v5_profile_beyond():
    # The profile's size claims 4000 bytes more than the file holds.
    f = bytearray(v5_profile())
    struct.pack_into("<I", f, 14 + 116, 64 + 4000)
    return bytes(f)


def png_tall():
    # 1 x 70000 grey: more rows than an OS/2 header holds.
    return png(1, 70000, 0, 8, [bytes([i & 255]) for i in range(70000)])


REFUSALS = {
    "short-file-header.bmp": lambda: b"BM\x10\x00\x00",
    "short-info-header.bmp": lambda: bmp(2, 2, 24, bytes(16))[:22],
    "depth-7.bmp": lambda: bmp(2, 2, 7, bytes(8)),
    "rle8-at-24-bits.bmp": lambda: bmp(2, 2, 24, bytes(16), compression=1),
    "bit-fields-at-8-bits.bmp": lambda: bmp(2, 2, 8, bytes(8), palette=[(0, 0, 0)] * 2, compression=3),
    "width-minus-5.bmp": lambda: bmp(-5, 2, 24, bytes(32)),
    "beyond-host-memory.bmp": lambda: bmp(100000, 20000, 24, bytes(16)),
    "masks-not-contiguous.bmp": lambda: masked16((0xF0F0, 0x000F, 0)),
    "masks-beyond-pixel.bmp": lambda: masked16((0x7C00, 0x1FFFF, 0x1F)),
    "masks-whole-pixel.bmp": lambda: masked32((0xFFFFFFFF, 0, 0)),
    "masks-zero.bmp": lambda: masked16((0, 0, 0)),
    "masks-cut.bmp": lambda: masked16((0x7C00, 0x3E0, 0x1F), cut=60),
    "table-cut.bmp": lambda: bmp(4, 4, 8, bytes(16), palette=[(i, i, i) for i in range(256)])[:300],
    "table-too-long.bmp": lambda: colour_count(70000),
    "empty-width.bmp": lambda: bmp(0, 4, 24, b""),
    # 2^31 rows of one bit: host lines a 32-bit host holds, more rows than
    # a signed row count carries (the probe refuses it).
    "height-min-1-bit.bmp": lambda: bmp(1, -0x80000000, 1, bytes(64), palette=[(0, 0, 0), (255, 255, 255)]),
    "empty-rle8.bmp": lambda: rle8_codes([0, 1], height=0),
    "rle8-cut-at-row.bmp": lambda: rle8_codes([8, 1, 0, 0]),
    "rle8-cut-in-row.bmp": lambda: rle8_codes([8, 1, 0, 0, 4, 2]),
    "rle8-data-beyond.bmp": lambda: rle8_offset(5000),
    "rle8-top-down.bmp": lambda: rle8_codes([8, 1, 0, 0, 8, 2, 0, 1], height=-4),
    "rle4-cut-in-run.bmp": lambda: bmp(8, 2, 4, bytes([0, 8, 0x12]), palette=[(0, 0, 0)] * 16, compression=2),
    "huffman-cut.bmp": huffman_cut,
    "profile-beyond.bmp": v5_profile_beyond,
    "v5-header-cut.bmp": lambda: v5_profile()[:136],
    "tall.png": png_tall,
}
FILES.update(REFUSALS)


def main(out):
    os.makedirs(out, exist_ok=True)
    for name, make in FILES.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(make())


if __name__ == "__main__":
    main(sys.argv[1])
