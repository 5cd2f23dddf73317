#!/usr/bin/env python3
"""zfhost as a person or a script runs it: a table of command lines, each
with the exit status, the first line (or the whole) of standard output and
standard error, and the files it must leave behind.

usage: cli_test.py --zfhost PATH --source DIR --work DIR [--wine] [--record]

The expected outputs of the command lines that scripts outside the project
rely on were recorded from the harness as it stood before its rewrite
(--record writes them again into expected/): the rewrite must give the same
standard output and the same pixels for every one of them. PNG files are
compared by their decoded pixels, since the encoder's settings may change.

With --wine the Windows zfhost.exe runs under Wine (the caller sets up the
Wine session); rows marked for one platform run only there. Prints one line
per row and 'N passed, N failed, N skipped' at the end; exits 1 on a failure.
"""
import argparse
import hashlib
import json
import os
import re
import resource
import shlex
import shutil
import signal
import socket
import stat
import struct
import subprocess
import sys
import threading
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
EXPECTED = os.path.join(HERE, "expected")
sys.path.insert(0, HERE)
import fixtures  # noqa: E402


def png_chunks(data):
    """The chunks of a PNG as (type, body) pairs, in order."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, out = 8, []
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        out.append((kind.decode("latin-1"), data[pos + 8:pos + 8 + n]))
        pos += 12 + n
    return out


def png_pixels(data):
    """Decodes a non-interlaced PNG of 8 bits or fewer (grey, RGB, palette,
    alpha) into (width, height, channels, raw rows), grey and palette as
    RGB: enough for what zfhost writes, whatever kind it chose."""
    idat, plte = b"", b""
    for kind, body in png_chunks(data):
        if kind == "IHDR":
            w, h, depth, ctype, _, _, lace = struct.unpack(">IIBBBBB", body)
        elif kind == "IDAT":
            idat += body
        elif kind == "PLTE":
            plte = body
    assert depth <= 8 and lace == 0, "only non-interlaced PNG of at most 8 bits is decoded here"
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bpp = max(1, channels * depth // 8)
    stride = (w * channels * depth + 7) // 8
    raw, out, prev = zlib.decompress(idat), bytearray(), bytearray(stride)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b, c = prev[i], prev[i - bpp] if i >= bpp else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        if depth < 8:
            per = 8 // depth
            line = bytearray((line[x // per] >> (8 - depth * (1 + x % per))) & ((1 << depth) - 1) for x in range(w))
            if ctype == 0:
                line = bytearray(v * 255 // ((1 << depth) - 1) for v in line)
        out += line
    if ctype == 3:
        out = bytearray(b"".join(plte[3 * i:3 * i + 3] for i in out))
        channels = 3
    elif ctype == 0:
        out = bytearray(b"".join(bytes((v, v, v)) for v in out))
        channels = 3
    return w, h, channels, bytes(out)


def same_png(a, b):
    """Whether two PNG files hold the same chunks (the profile's compressed
    bytes and the image data aside: encoders differ there) and pixels."""
    def summary(path):
        data = open(path, "rb").read()
        chunks = [(k, zlib.decompress(body[body.index(b"\0") + 2:]) if k == "iCCP" else body)
                  for k, body in png_chunks(data) if k != "IDAT"]
        return chunks, png_pixels(data)
    return summary(a) == summary(b)


def png_problems(data, want):
    """What in a PNG differs from `want` (see the table's png key)."""
    chunks = png_chunks(data)
    got = {}
    for kind, body in chunks:
        if kind == "IHDR":
            got["IHDR"] = struct.unpack(">IIBB", body[:10])
        elif kind == "PLTE":
            got["PLTE"] = len(body) // 3
        elif kind == "pHYs":
            got["pHYs"] = struct.unpack(">IIB", body)
        elif kind == "sRGB":
            got["sRGB"] = body[0]
        elif kind == "iCCP":
            got["iCCP"] = zlib.decompress(body[body.index(b"\0") + 2:])
    kinds = [k for k, _ in chunks]
    got["chunks"] = ",".join(k for i, k in enumerate(kinds) if k != "IDAT" or kinds[i - 1] != "IDAT")
    problems = []
    for key, value in want.items():
        if got.get(key) != value:
            problems.append(f"PNG {key}: {str(got.get(key))[:80]}, expected {str(value)[:80]}")
    return problems


def digest(path):
    """What a file must keep across the rewrite: the bytes, or for a PNG its
    size and pixels."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] == b"\x89PNG\r\n\x1a\n":
        w, h, ch, px = png_pixels(data)
        data = b"%dx%dx%d\n" % (w, h, ch) + px
    return hashlib.sha256(data).hexdigest()[:24]


MISSING = "(missing)"


def json_at(value, path):
    """The member of a JSON value at a path of names and indexes ("a/0/b")."""
    for key in path.split("/"):
        if isinstance(value, list) and key.isdigit() and int(key) < len(value):
            value = value[int(key)]
        elif isinstance(value, dict) and key in value:
            value = value[key]
        else:
            return MISSING
    return value


# ---- the table ---------------------------------------------------------------
# args: the command line; {S} the samples folder, {F} the fixtures, {W} the
# row's own work folder, {P} the plug-in.
# status: the exit status. out / err: a regular expression that the first line
# of standard output / error must match (None: anything; "" : must be empty).
# stdout: "@NAME" compares the whole output with expected/NAME.txt (recorded);
# prefix: "@NAME" only its beginning (the command prints more since).
# files: {path: "@NAME"} digests recorded in expected/digests.json,
# "absent", or literal bytes that the file must hold.
# before: {path: bytes} files made before the run.
# settings: the settings file's text before the run (None: no file).
# only: "linux" or "windows". rss_mb: a bound on peak memory (Linux).
# stdin: a file to give on standard input. stdout_digest: "@NAME", the
# digest of standard output. contains: a regular expression searched in
# standard output and error together. width: no output line is longer.
# single_blank: standard output has no two blank lines in a row.
# stdout_text: a regular expression that the whole standard output matches.
# json: fields that the JSON on standard output must have, each named by its
# path ("file/size", "entries/0/id", "0/dwWidth" in an array). tails: {path:
# bytes} the file must end with. matches: {path: regex} on its text.
# modes: {path: mode} set before the run and expected after it. clean: no
# temporary file of zfhost is left in the work folder. fsize_kb: the
# process's file-size limit (a full disk). no_settings_file: the default
# settings file must not have been made. links: {path: target} symbolic
# links made before the run, which must still be links after it.
# full_disk_kb: {W}/full is a file system of that size (a full disk; the row
# is skipped where no such mount can be made).
# today: the row is a command line that worked before the rewrite, recorded.
# nodes: {path: kind} special files made before the run, which must be of
# that kind after it: "char" (a null device; the row is skipped where mknod
# is not permitted), "fifo" (nobody at the other end), "fifo-out" and
# "socket-out" (read by the test into PATH.got), ("fifo-in", data) (the
# data written into it, "@sunrise" the sample). stdin_pipe: standard input
# is a pipe that the test fills with the `stdin` file. shell: a bash line
# run instead of args ({Z} zfhost; Linux). signal: (seconds, "TERM"|"INT")
# sent after that long, standard input a pipe that stays open. tmp_clean:
# TMPDIR is {W}/tmp, which must be empty after the run.
# png: {path: {"chunks": "IHDR,PLTE,...", "IHDR": (w, h, bits, colour type),
# "PLTE": entries, "pHYs": (x, y, unit), "sRGB": intent, "iCCP": profile
# bytes}} what a written PNG holds. at: {path: {offset: bytes}} bytes of a
# written file. as_pam: {path: "@NAME"} a PNG whose pixels, written as a
# PAM, give the recorded PAM's digest.
class Skip(Exception):
    pass


def row(name, args, status=0, **kw):
    return dict(name=name, args=args, status=status, **kw)


SUNRISE = "{S}/sunrise.bmp"
PNG16 = "{S}/sunrise-16.png"
PNG256 = "{S}/sunrise-256.png"

CASES = [
    # -- command lines of today: the same output after the rewrite -------------
    row("formats", ["formats"], stdout="@formats", today=True),
    row("plugin before the command", ["--plugin", "{P}", "formats"], stdout="@formats", today=True),
    row("help", ["--help"], out=r"^usage: zfhost", today=True),
    row("info", ["info", SUNRISE], prefix="@info-sunrise", today=True),
    row("info rle8", ["info", "{F}/rle8.bmp"], prefix="@info-rle8", today=True),
    row("info four-bit", ["info", "{F}/four-bit.bmp"], prefix="@info-four-bit", today=True),
    row("info v5", ["info", "{F}/v5profile.bmp"], prefix="@info-v5profile", today=True),
    row("read png", ["read", SUNRISE, "-o", "{W}/o.png"], out="", files={"{W}/o.png": "@read-sunrise"},
        today=True),
    row("read pam", ["read", SUNRISE, "-o", "{W}/o.pam"], files={"{W}/o.pam": "@read-sunrise-pam"}, today=True),
    row("read -o first", ["read", "-o", "{W}/o.pam", SUNRISE], files={"{W}/o.pam": "@read-sunrise-pam"},
        today=True),
    row("read band", ["read", SUNRISE, "-o", "{W}/o.pam", "--band", "8,16"], files={"{W}/o.pam": "@band-8-16"},
        today=True),
    row("read rle8", ["read", "{F}/rle8.bmp", "-o", "{W}/o.pam"], files={"{W}/o.pam": "@read-rle8"}, today=True),
    row("read four-bit", ["read", "{F}/four-bit.bmp", "-o", "{W}/o.png"], files={"{W}/o.png": "@read-four-bit"},
        today=True),
    row("read rle8 band", ["read", "{F}/rle8.bmp", "-o", "{W}/o.pam", "--band", "1,2"],
        files={"{W}/o.pam": "@band-rle8"}, today=True),
    row("scale", ["scale", SUNRISE, "23x11", "-o", "{W}/o.pam"], files={"{W}/o.pam": "@scale-23x11"}, today=True),
    row("scale png", ["scale", SUNRISE, "200x100", "-o", "{W}/o.png"], files={"{W}/o.png": "@scale-200x100"},
        today=True),
    row("preview", ["preview", SUNRISE, "17x9", "-o", "{W}/o.pam"], files={"{W}/o.pam": "@preview-17x9"},
        today=True),
    row("convert bmp", ["convert", SUNRISE, "{W}/o.bmp"], files={"{W}/o.bmp": "@convert-sunrise"}, today=True),
    row("convert --os2", ["convert", SUNRISE, "{W}/o.bmp", "--os2"], files={"{W}/o.bmp": "@convert-sunrise-os2"},
        today=True),
    row("convert --windows --no-rle", ["convert", SUNRISE, "{W}/o.bmp", "--windows", "--no-rle"],
        files={"{W}/o.bmp": "@convert-sunrise"}, today=True),
    row("convert region", ["convert", SUNRISE, "{W}/o.bmp", "--region", "3,2,17,9"],
        files={"{W}/o.bmp": "@convert-region"}, today=True),
    row("convert rle8 carried", ["convert", "{F}/rle8.bmp", "{W}/o.bmp"], files={"{W}/o.bmp": "@convert-rle8"},
        today=True),
    row("convert rle8 --no-rle", ["convert", "{F}/rle8.bmp", "{W}/o.bmp", "--no-rle"],
        files={"{W}/o.bmp": "@convert-rle8-plain"}, today=True),
    row("convert png16", ["convert", PNG16, "{W}/o.bmp"], files={"{W}/o.bmp": "@convert-png16"}, today=True),
    row("convert png16 rle", ["convert", PNG16, "{W}/o.bmp", "--rle"], files={"{W}/o.bmp": "@convert-png16-rle"},
        today=True),
    row("convert png256 os2", ["convert", PNG256, "{W}/o.bmp", "--os2"],
        files={"{W}/o.bmp": "@convert-png256-os2"}, today=True),
    row("convert png256 settings rle", ["convert", PNG256, "{W}/o.bmp"], settings="[ZF_BMP]\nRLECompress=1\n",
        files={"{W}/o.bmp": "@convert-png256-rle"}, today=True),
    row("convert png settings os2", ["convert", PNG16, "{W}/o.bmp"], settings="[ZF_BMP]\nWindowsBmp=0\n",
        files={"{W}/o.bmp": "@convert-png16-os2"}, today=True),
    # Changed on purpose: a transparent palette entry kept its colour (it was
    # blended onto black).
    row("convert palette png", ["convert", "{F}/palette-trns.png", "{W}/o.bmp"],
        files={"{W}/o.bmp": "@convert-palette-trns-kept"}),
    row("options cancel", ["options", SUNRISE, "--click", "32,2"], stdout="@options-cancel", today=True),
    row("options os2 ok", ["options", SUNRISE, "--click", "32,1"], stdout="@options-os2", today=True),
    row("options rle ok", ["options", "{F}/rle8.bmp", "--click", "33 1"], stdout="@options-none", today=True),
    row("info dialog", ["info", SUNRISE, "--dialog", "--click", "201,close"], stdout="@info-dialog", today=True),
    row("options svg", ["options", SUNRISE, "--click", "32,2", "--svg", "{W}/d.svg"], stdout="@options-cancel",
        files={"{W}/d.svg": "@options-svg"}, only="linux", today=True),
    row("svg that cannot be written", ["options", SUNRISE, "--click", "32,2", "--svg", "{W}/no/dir/d.svg"], status=1,
        err=r"d\.svg: cannot create: No such file or directory", only="linux"),
    row("props none", ["props", SUNRISE], stdout="@props-none", today=True),
    # Changed on purpose: the payloads' lengths follow (the recorded output is
    # kept as the beginning).
    row("props v5", ["props", "{F}/v5profile.bmp", "--icc", "{W}/p.icc", "--v5", "{W}/h.bin"],
        prefix="@props-v5", files={"{W}/p.icc": "@props-icc", "{W}/h.bin": "@props-v5-header"}, today=True,
        contains=r"\nentry1\.length=128\nentry0\.payloadLength=64\nentry1\.payloadLength=124\n$"),
    row("convert options ok", ["convert", SUNRISE, "{W}/o.bmp", "--options", "--click", "32,1"],
        files={"{W}/o.bmp": "@convert-sunrise-os2"}, today=True),
    # Wrong usage: 2; a failure of the work: 1 (today's statuses).
    row("no command", [], status=2, today=True),
    row("unknown command", ["no-such-command"], status=2, today=True),
    row("unknown global option", ["--frobnicate", "formats"], status=2, today=True),
    row("read without -o", ["read", SUNRISE], status=2, today=True),
    row("read two files", ["read", SUNRISE, SUNRISE, "-o", "{W}/o.png"], status=2, today=True),
    row("read bad band", ["read", SUNRISE, "-o", "{W}/o.png", "--band", "1"], status=2, today=True),
    # Changed on purpose: a wrong output kind is wrong usage (it exited 1).
    row("read bad output kind", ["read", SUNRISE, "-o", "{W}/o.gif"], status=2),
    row("scale bad size", ["scale", SUNRISE, "10", "-o", "{W}/o.png"], status=2, today=True),
    row("convert no output", ["convert", PNG16], status=2, today=True),
    row("convert output not bmp", ["convert", PNG16, "{W}/o.png"], status=2, today=True),
    row("convert os2 and windows", ["convert", PNG16, "{W}/o.bmp", "--os2", "--windows"], status=2, today=True),
    row("convert short region", ["convert", PNG16, "{W}/o.bmp", "--region", "1,2"], status=2, today=True),
    row("convert region outside", ["convert", PNG16, "{W}/o.bmp", "--region", "90,0,10,1"], status=1,
        today=True),
    row("formats takes nothing", ["formats", "x"], status=2, today=True),
    row("info no file", ["info"], status=2, today=True),
    row("bad click", ["options", SUNRISE, "--click", "31,bogus"], status=2, today=True),
    row("props no file", ["props"], status=2, today=True),
    row("read not a bmp", ["read", "{S}/../README.md", "-o", "{W}/o.png"], status=1,
        err=r"^zfhost: 811/\d+/\d+ Unknown file format\.$", today=True),
    row("read truncated", ["read", "{F}/truncated.bmp", "-o", "{W}/o.png"], status=1,
        err=r"^zfhost: 812/\d+/\d+ File reading error\.$", today=True),
    row("convert missing input", ["convert", "{W}/nosuch.bmp", "{W}/o.bmp"], status=1, today=True),

    # -- the faults that lost data or memory ----------------------------------
    # A header's word never sizes an allocation: a file that claims 2^30 rows
    # costs what it holds, and without --max-pixels it is refused first.
    row("claims 1g rows: refused by the pixel limit", ["read", "{F}/claims-1g-rows.bmp", "-o", "{W}/o.pam"],
        status=1, err=r"claims-1g-rows\.bmp: 1 x 1073741823 pixels is more than zfhost holds", rss_mb=64,
        files={"{W}/o.pam": "absent"}),
    row("claims 1g rows: costs what it holds", ["--max-pixels", "0", "read", "{F}/claims-1g-rows.bmp", "-o",
                                                 "{W}/o.pam"],
        status=1, err=r"^zfhost: 81\d/\d+/\d+ ", rss_mb=64, files={"{W}/o.pam": "absent"}, clean=True),
    row("height -2^31", ["--max-pixels", "0", "read", "{F}/height-min.bmp", "-o", "{W}/o.pam"], status=1,
        err=r"^zfhost: 81\d/\d+/\d+ ", rss_mb=64),
    row("32-bit wrap: refused by the pixel limit", ["read", "{F}/wraps-32-bits.bmp", "-o", "{W}/o.pam"], status=1,
        err=r"65536 x 21846 pixels is more than zfhost holds", rss_mb=64),
    # The Windows build once sized the picture in 32 bits: 2^32 + 128 KiB
    # became 128 KiB. Changed on purpose: it ran out of memory holding the
    # RGB picture; the host lines of its indices (1.4 GB) fit, and the PNG
    # is written whole.
    row("32-bit wrap: no limit", ["--max-pixels", "0", "read", "{F}/wraps-32-bits.bmp", "-o", "{W}/o.png"],
        png={"{W}/o.png": {"IHDR": (65536, 21846, 1, 3)}}, only="windows", timeout=300),
    row("scale to a wrapping size", ["scale", SUNRISE, "65536x21846", "-o", "{W}/o.pam"], status=1,
        err=r"65536x21846: 65536 x 21846 pixels is more than zfhost holds"),
    # Changed on purpose: a size without pixels is wrong usage (the plug-in
    # refused it, status 1).
    row("scale 0 x 2^32-1", ["scale", SUNRISE, "0x4294967295", "-o", "{W}/o.pam"], status=2, rss_mb=64),
    row("preview 0 x 2^32-1", ["preview", SUNRISE, "0x4294967295", "-o", "{W}/o.pam"], status=2, rss_mb=64),
    row("preview 1 x 2*10^8 over a limit", ["--max-pixels", "1000000", "preview", SUNRISE, "1x200000000", "-o",
                                            "{W}/o.pam"], status=1, err=r"pixels is more than zfhost holds",
        rss_mb=64),
    row("png bomb: refused by the pixel limit", ["convert", "{F}/bomb.png", "{W}/o.bmp"], status=1,
        err=r"bomb\.png: 100000 x 100000 pixels is more than", rss_mb=64),
    row("png bomb: no limit", ["--max-pixels", "0", "convert", "{F}/bomb.png", "{W}/o.bmp"], status=1,
        err=r"bomb\.png: a file of 65 bytes cannot hold the 100000 x 100000 pixels its header claims", rss_mb=64),
    # Outputs are replaced whole or not at all.
    row("failed convert keeps its input", ["convert", "{W}/s.bmp", "{W}/s.bmp", "--region", "0,0,100000,5"],
        status=1, before={"{W}/s.bmp": "@sunrise"}, files={"{W}/s.bmp": "@sunrise"}, clean=True),
    row("full disk keeps the old file", ["convert", SUNRISE, "{W}/o.bmp"], status=1, fsize_kb=8,
        before={"{W}/o.bmp": b"old"}, files={"{W}/o.bmp": b"old"}, err=r"^zfhost: 813/\d+/\d+ File writing error",
        clean=True, only="linux"),
    row("full disk keeps the old picture", ["read", SUNRISE, "-o", "{W}/o.png"], status=1, fsize_kb=1,
        before={"{W}/o.png": b"old"}, files={"{W}/o.png": b"old"}, err=r"o\.png: cannot write: File too large",
        clean=True, only="linux"),
    row("failed read keeps the old pam", ["read", "{F}/truncated.bmp", "-o", "{W}/x.pam"], status=1,
        before={"{W}/x.pam": b"old"}, files={"{W}/x.pam": b"old"}, clean=True),
    row("convert in place", ["convert", "{W}/s.bmp", "{W}/s.bmp", "--os2"], before={"{W}/s.bmp": "@sunrise"},
        files={"{W}/s.bmp": "@convert-sunrise-os2"}, clean=True),
    row("the mode carries over", ["convert", SUNRISE, "{W}/o.bmp"], before={"{W}/o.bmp": b"old"},
        modes={"{W}/o.bmp": 0o640}, files={"{W}/o.bmp": "@convert-sunrise"}, only="linux"),
    row("a link is written through", ["read", SUNRISE, "-o", "{W}/o.pam"], before={"{W}/real.pam": b"old"},
        links={"{W}/o.pam": "real.pam"}, files={"{W}/real.pam": "@read-sunrise-pam"}, clean=True, only="linux"),
    # -- outputs that are not regular files are written straight through -------
    row("a device is written through, never replaced", ["read", SUNRISE, "-o", "{W}/mynull"],
        nodes={"{W}/mynull": "char"}, clean=True, only="linux"),
    row("a fifo is written through", ["read", SUNRISE, "-o", "{W}/ff.png"], nodes={"{W}/ff.png": "fifo-out"},
        files={"{W}/ff.png.got": "@read-sunrise"}, clean=True, only="linux"),
    row("a fifo takes a bmp that is rewritten at its end", ["convert", "{F}/rle8.bmp", "{W}/ff.bmp"],
        nodes={"{W}/ff.bmp": "fifo-out"}, files={"{W}/ff.bmp.got": "@convert-rle8"}, clean=True, only="linux"),
    row("a socket is written through", ["read", SUNRISE, "-o", "{W}/s.sock", "--format", "pam"],
        nodes={"{W}/s.sock": "socket-out"}, files={"{W}/s.sock.got": "@read-sunrise-pam"}, only="linux"),
    row("/dev/stdout is the descriptor, not its file", ["read", SUNRISE, "-o", "/dev/stdout", "--format", "pam"],
        stdout_digest="@read-sunrise-pam", only="linux"),
    row("process substitution", ["read", SUNRISE, "-o", ">(cat > o.png)"],
        shell="{Z} read {S}/sunrise.bmp -o >(cat > {W}/o.png); wait $!", files={"{W}/o.png": "@read-sunrise"},
        only="linux"),
    row("a dangling link's file is made where it points", ["read", SUNRISE, "-o", "{W}/o.pam"],
        links={"{W}/o.pam": "real.pam"}, files={"{W}/real.pam": "@read-sunrise-pam"}, clean=True, only="linux"),
    row("a link loop is refused", ["read", SUNRISE, "-o", "{W}/o.pam"], status=1,
        links={"{W}/o.pam": "p.pam", "{W}/p.pam": "o.pam"}, err=r"o\.pam: cannot write: Too many levels of symbolic links$",
        clean=True, only="linux"),
    # -- PNG of any size PNG can hold --------------------------------------------
    row("png 1 x 1000001", ["read", "{F}/tall.bmp", "-o", "{W}/o.png"], png={"{W}/o.png": {"IHDR": (1, 1000001, 1, 3)}}),
    row("png 1000001 x 1", ["read", "{F}/wide.bmp", "-o", "{W}/o.png"], png={"{W}/o.png": {"IHDR": (1000001, 1, 1, 3)}}),
    # -- what a picture keeps: the same pixels, smaller ---------------------------
    row("png keeps the resolution", ["read", SUNRISE, "-o", "{W}/o.png"],
        png={"{W}/o.png": {"chunks": "IHDR,pHYs,IDAT,IEND", "pHYs": (2835, 2835, 1)}}),
    row("png keeps the colour table", ["read", "{F}/rle8.bmp", "-o", "{W}/o.png"],
        png={"{W}/o.png": {"chunks": "IHDR,PLTE,pHYs,IDAT,IEND", "IHDR": (8, 4, 2, 3), "PLTE": 3}},
        as_pam={"{W}/o.png": "@read-rle8"}),
    row("png keeps a 16-colour table", ["read", "{F}/four-bit.bmp", "-o", "{W}/o.png"],
        png={"{W}/o.png": {"IHDR": (5, 3, 2, 3), "PLTE": 4}}, files={"{W}/o.png": "@read-four-bit"}),
    row("png of a table longer than 256 entries", ["read", "{F}/long-table.bmp", "-o", "{W}/o.png"],
        png={"{W}/o.png": {"IHDR": (2, 1, 8, 3), "PLTE": 256}}),
    row("png grey as grey", ["read", "{F}/grey8.bmp", "-o", "{W}/o.png"], png={"{W}/o.png": {"IHDR": (4, 2, 8, 0)}}),
    row("png black and white as 1 bit", ["read", "{F}/bw.bmp", "-o", "{W}/o.png"],
        png={"{W}/o.png": {"IHDR": (9, 2, 1, 0), "pHYs": (3937, 3937, 1)}}),
    row("png keeps the profile", ["read", "{F}/v5icc.bmp", "-o", "{W}/o.png"], err="",
        png={"{W}/o.png": {"chunks": "IHDR,iCCP,pHYs,IDAT,IEND", "iCCP": fixtures.ICC_RGB}}),
    row("png sRGB where the header says", ["read", "{F}/v5srgb.bmp", "-o", "{W}/o.png"],
        png={"{W}/o.png": {"chunks": "IHDR,sRGB,pHYs,IDAT,IEND", "sRGB": 1}}),
    row("png grey under a colour profile as a palette", ["read", "{F}/v5grey-rgb-icc.bmp", "-o", "{W}/o.png"],
        png={"{W}/o.png": {"IHDR": (4, 1, 8, 3), "PLTE": 256, "iCCP": fixtures.ICC_RGB}}),
    row("png without a profile that is none", ["read", "{F}/v5profile.bmp", "-o", "{W}/o.png"],
        err=r"o\.png: the colour profile of .*v5profile\.bmp is not kept: it is not an ICC profile$",
        png={"{W}/o.png": {"chunks": "IHDR,pHYs,IDAT,IEND"}}),
    row("convert takes the png's resolution", ["convert", "{F}/phys-icc.png", "{W}/o.bmp", "--windows"],
        at={"{W}/o.bmp": {38: struct.pack("<II", 3937, 3937)}},
        err=r"o\.bmp: the ICC profile \(iCCP\) of .*phys-icc\.png is not kept: the BMP header written \(40 or 12 "
            r"bytes\) has no room for a colour profile$"),
    row("convert from a bmp says its profile is not kept", ["convert", "{F}/v5icc.bmp", "{W}/o.bmp"],
        err=r"o\.bmp: the colour profile of .*v5icc\.bmp is not kept"),
    # -- several files in one run -------------------------------------------------
    row("read several into a folder", ["read", SUNRISE, "{F}/rle8.bmp", "-O", "{W}"], err="",
        files={"{W}/sunrise.png": "@read-sunrise"}, as_pam={"{W}/rle8.png": "@read-rle8"}),
    row("read several as pam", ["read", SUNRISE, "{F}/rle8.bmp", "-O", "{W}", "--format", "pam"],
        files={"{W}/sunrise.pam": "@read-sunrise-pam", "{W}/rle8.pam": "@read-rle8"}),
    row("one failing file does not stop the others", ["read", "{F}/truncated.bmp", SUNRISE, "-O", "{W}"], status=1,
        files={"{W}/sunrise.png": "@read-sunrise", "{W}/truncated.png": "absent"},
        contains=r"zfhost: 1 of 2 files failed\n", clean=True),
    row("convert several into a folder", ["convert", SUNRISE, "{F}/rle8.bmp", PNG16, "-O", "{W}"],
        files={"{W}/sunrise.bmp": "@convert-sunrise", "{W}/rle8.bmp": "@convert-rle8",
               "{W}/sunrise-16.bmp": "@convert-png16"}),
    row("convert goes on after a failure", ["convert", "{W}/nosuch.bmp", SUNRISE, "-O", "{W}"], status=1,
        err=r"nosuch\.bmp: No such file or directory$", files={"{W}/sunrise.bmp": "@convert-sunrise"}),
    row("two inputs of one name", ["read", SUNRISE, "{W}/sunrise.bmp", "-O", "{W}"], status=2,
        before={"{W}/sunrise.bmp": "@sunrise"}, err=r"would both write .*sunrise\.png$"),
    row("-O and standard input", ["read", "-", "-O", "{W}"], status=2, err=r"- has no name"),
    row("-O of no folder", ["read", SUNRISE, "-O", "{W}/nosuch"], status=1, err=r"nosuch: No such file or directory$"),
    row("-o and -O", ["read", SUNRISE, "-o", "{W}/o.png", "-O", "{W}"], status=2),
    row("convert several without -O", ["convert", SUNRISE, PNG16, "{W}/o.bmp"], status=2,
        err=r"several images are written to a folder: -O DIR$"),
    # -- inputs from any pipe ------------------------------------------------------
    row("input from a fifo", ["read", "{W}/in.bmp", "-o", "{W}/o.pam"], nodes={"{W}/in.bmp": ("fifo-in", "@sunrise")},
        files={"{W}/o.pam": "@read-sunrise-pam"}, only="linux"),
    row("input /dev/stdin from a pipe", ["info", "/dev/stdin"], stdin=SUNRISE, stdin_pipe=True,
        prefix="@info-sunrise", only="linux"),
    row("convert from /dev/stdin", ["convert", "/dev/stdin", "{W}/o.bmp"], stdin=PNG16, stdin_pipe=True,
        files={"{W}/o.bmp": "@convert-png16"}, only="linux"),
    row("input by process substitution", ["read", "<(cat sunrise.bmp)", "-o", "{W}/o.pam"],
        shell="{Z} read <(cat {S}/sunrise.bmp) -o {W}/o.pam", files={"{W}/o.pam": "@read-sunrise-pam"},
        only="linux"),
    # -- no spool outlives a killed zfhost -------------------------------------------
    row("SIGTERM while standard input is spooled", ["read", "-", "-o", "-"], stdin=SUNRISE, signal=(0.5, "TERM"),
        status=-15, tmp_clean=True, only="linux"),
    row("SIGINT while standard input is spooled", ["read", "-", "-o", "-"], stdin=SUNRISE, signal=(0.5, "INT"),
        status=-2, tmp_clean=True, only="linux"),
    row("SIGTERM while a fifo waits for its reader", ["read", SUNRISE, "-o", "{W}/ff.png"], stdin=SUNRISE,
        signal=(0.5, "TERM"), nodes={"{W}/ff.png": "fifo"}, status=-15, tmp_clean=True, clean=True, only="linux"),
    # PNG values: the high byte of 16-bit samples; alpha dropped, colours kept.
    row("png 16-bit grey", ["convert", "{F}/grey16.png", "{W}/o.bmp"], tails={"{W}/o.bmp": bytes([0x12, 0xFE, 0, 0])}),
    row("png rgba", ["convert", "{F}/rgba.png", "{W}/o.bmp"],
        tails={"{W}/o.bmp": bytes([45, 47, 48, 10, 10, 200, 10, 200, 10, 0, 0, 0])}),
    row("png interlaced", ["convert", "{F}/interlaced.png", "{W}/o.bmp"],
        tails={"{W}/o.bmp": fixtures.INTERLACED_TOP_ROW_BMP}),
    # -- the command line -----------------------------------------------------
    row("--band=Y,COUNT", ["read", SUNRISE, "-o", "{W}/o.pam", "--band=8,16"], files={"{W}/o.pam": "@band-8-16"}),
    row("-- before a file", ["read", "-o", "{W}/o.pam", "--", SUNRISE], files={"{W}/o.pam": "@read-sunrise-pam"}),
    row("--output=OUT", ["read", SUNRISE, "--output={W}/o.pam"], files={"{W}/o.pam": "@read-sunrise-pam"}),
    row("plugin after the command", ["formats", "--plugin", "{P}"], stdout="@formats"),
    row("standard input", ["read", "-", "-o", "{W}/o.pam"], stdin=SUNRISE, files={"{W}/o.pam": "@read-sunrise-pam"}),
    row("standard output pam", ["read", SUNRISE, "-o", "-", "--format", "pam"], stdout_digest="@read-sunrise-pam"),
    row("standard output png", ["read", SUNRISE, "-o", "-"], stdout_digest="@read-sunrise"),
    row("--format over the name", ["read", SUNRISE, "-o", "{W}/o.img", "--format=pam"],
        files={"{W}/o.img": "@read-sunrise-pam"}),
    row("png level 9", ["read", SUNRISE, "-o", "{W}/o.png", "--png-level", "9"], files={"{W}/o.png": "@read-sunrise"}),
    row("convert stdin to stdout", ["convert", "-", "-"], stdin=PNG16, stdout_digest="@convert-png16"),
    row("convert bmp to stdout", ["convert", SUNRISE, "-"], stdout_digest="@convert-sunrise"),
    row("version", ["--version"], out=r"^zfhost 3\.0\.0\.0$", contains=r"Z32BMP\.fio 3\.0\.0\.0, BMP File I/O"),
    row("help read", ["help", "read"], out=r"^usage: zfhost read FILE", width=80),
    row("help unknown", ["help", "nosuch"], status=2),
    row("bad png level", ["read", SUNRISE, "-o", "{W}/o.png", "--png-level", "12"], status=2),
    row("rle and no-rle", ["convert", PNG16, "{W}/o.bmp", "--rle", "--no-rle"], status=2),
    row("unknown option", ["info", "--bogus", SUNRISE], status=2),
    row("bad size", ["preview", SUNRISE, "10x", "-o", "{W}/o.png"], status=2),
    # -- messages that say what and where -------------------------------------
    row("no such file", ["info", "{W}/nosuch.bmp"], status=1, err=r"nosuch\.bmp: No such file or directory$"),
    row("a folder", ["info", "{W}"], status=1, err=r": Is a directory$"),
    row("no such png", ["convert", "{W}/nosuch.png", "{W}/o.bmp"], status=1,
        err=r"nosuch\.png: No such file or directory$"),
    row("output folder missing", ["read", SUNRISE, "-o", "{W}/no/such/o.png"], status=1,
        err=r"o\.png: cannot create: No such file or directory$"),
    row("not a bmp says why", ["info", "{S}/sunrise-16.png"], status=1,
        contains=r"sunrise-16\.png: the file does not start with \"BM\", the BMP signature, but with 89 50 4E 47 "
                 r"\(a PNG file\)"),
    row("header size says why", ["info", "{F}/header-100.bmp"], status=1,
        contains=r"header-100\.bmp: its info header is 100 bytes long, a size the plug-in does not read"),
    row("truncation says where", ["read", "{F}/truncated.bmp", "-o", "{W}/o.pam"], status=1,
        contains=r"truncated\.bmp: the file ends at byte 154, after 2 of its 16 rows of 48 bytes"),
    row("plug-in missing", ["--plugin", "{W}/nosuch.fio", "formats"], status=1,
        err=r"nosuch\.fio: cannot load: .+"),
    row("plug-in not a module", ["--plugin", "{S}/sunrise.bmp", "formats"], status=1,
        err=r"sunrise\.bmp: cannot load: .+"),
    # zfhost's own failures say why.
    row("a write cut by the file-size limit says so", ["convert", SUNRISE, "{W}/o.bmp"], status=1, fsize_kb=8,
        err=r"^zfhost: 813/5/704 File writing error\.$", contains=r"o\.bmp: cannot write: File too large\n",
        only="linux"),
    row("a write cut by a full disk says so", ["convert", SUNRISE, "{W}/full/o.bmp"], status=1, full_disk_kb=8,
        err=r"^zfhost: 813/5/704 File writing error\.$", contains=r"o\.bmp: cannot write: No space left on device\n",
        only="linux"),
    row("an os2 header too tall names --windows", ["convert", "{F}/tall.png", "{W}/o.bmp", "--os2"], status=1,
        err=r"^zfhost: 813/3/258 Invalid parameter\.$",
        contains=r"o\.bmp: the OS/2 header holds at most 65535 columns and 65535 rows, and the image is 1 x 70000: "
                 r"write it with the Windows header \(--windows\)", files={"{W}/o.bmp": "absent"}),
    row("a region outside the image says so", ["convert", PNG16, "{W}/o.bmp", "--region", "90,0,10,1"], status=1,
        contains=r"o\.bmp: the region 90,0,10,1 does not lie inside the image of 96 x 64 pixels"),
    row("max-pixels -1", ["--max-pixels", "-1", "formats"], status=2,
        err=r"--max-pixels: needs a count of pixels \(0 for no limit\), not -1"),
    row("version is no command", ["version"], status=2, err=r"^zfhost: unknown command version$",
        contains=r"\nthe commands are: convert, formats, help, info, options, preview, props, read, scale\n"),
    # An image without pixels makes no picture (the plug-in's preview left the
    # lines as they were and zfhost wrote them, status 0).
    row("preview of an empty image", ["preview", "{F}/empty-width.bmp", "3x3", "-o", "{W}/o.png"], status=1,
        err=r"empty-width\.bmp: the image has no pixels: its width is 0$", files={"{W}/o.png": "absent"}),
    row("read of an empty image", ["read", "{F}/empty-width.bmp", "-o", "{W}/o.png"], status=1,
        err=r"empty-width\.bmp: the image has no pixels: its width is 0$", files={"{W}/o.png": "absent"}),
    row("read of an empty run-length image", ["read", "{F}/empty-rle8.bmp", "-o", "{W}/o.pam"], status=1,
        err=r"empty-rle8\.bmp: the image has no pixels: its height is 0$"),
    row("scale of an empty image", ["scale", "{F}/empty-width.bmp", "4x4", "-o", "{W}/o.png"], status=1,
        err=r"empty-width\.bmp: the image has no pixels: its width is 0$"),
    # -- info for people and for programs --------------------------------------
    row("info raw", ["info", SUNRISE, "--raw"], stdout="@info-sunrise"),
    row("info decoded rle8", ["info", "{F}/rle8.bmp"], contains=r"\nfile\.compression=RLE8\n"),
    row("info decoded four-bit", ["info", "{F}/four-bit.bmp"],
        contains=r"\nfile\.bitsPerPixel=4\n(.*\n)*host\.dataType=Indexed 16-Color \(4-bit\)\nhost\.bitsPerPixel=8\n"),
    row("info decoded resolution", ["info", SUNRISE], contains=r"\nhost\.resolution=72\.01 dpi x 72\.01 dpi\n"),
    # Changed on purpose: groups are nested objects (it was "file.compression").
    row("info json", ["info", SUNRISE, "--json"], json={"dwWidth": 96, "dwCompression": 0, "file/compression": "none"}),
    row("formats json", ["formats", "--json"], json={"formats": 1, "szShortName": "BMP"}),
    # Changed on purpose: the entries are an array (it was "entry0.length").
    row("props json", ["props", "{F}/v5profile.bmp", "--json"],
        json={"count": 2, "entries/0/length": 68, "entries/0/payloadLength": 64, "entries/1/payloadLength": 124}),
    row("info json: numbers, flags, nulls", ["info", SUNRISE, "--json"],
        json={"bRle": False, "bWindowsHeader": True, "hPalette": False, "dwField692": -1, "file/size": 18486,
              "file/colourTable": None, "file/pixelData/offset": 54, "host/size/width": 96,
              "host/size/height": 64, "host/resolution/x": 72.009, "host/changes": None}),
    row("info json: a colour table and a change", ["info", "{F}/four-bit.bmp", "--json"],
        json={"file/colourTable/entries": 4, "file/colourTable/offset": 54, "hPalette": True,
              "host/changes": "4-bit pixels handed over one index a byte"}),
    row("info json: a profile", ["info", "{F}/v5profile.bmp", "--json"],
        json={"file/profile/size": 64, "file/profile/offset": 162, "carriesProfile": True}),
    row("options json: flags and absent keys", ["options", SUNRISE, "--click", "32,2", "--json"],
        json={"result": 0, "bWindowsHeader": True, "bRle": False, "WindowsBmp": None, "RLECompress": None}),
    row("options json: a key's number", ["options", SUNRISE, "--click", "32,2", "--json"],
        settings="[ZF_BMP]\nWindowsBmp=0\n", json={"WindowsBmp": 0, "RLECompress": None}),
    row("list controls json", ["options", "--list-controls", "--json"],
        json={"controls/0/id": 1, "controls/0/label": "OK"}),
    # -- several files and one line a file --------------------------------------
    row("info of several files: a line each", ["info", SUNRISE, "{F}/rle8.bmp", "{F}/four-bit.bmp"],
        out=r"sunrise\.bmp: Windows info header \(40 bytes\), 96 x 64, 24 bits, uncompressed, RGB True Color "
            r"\(24-bit\), 18486 bytes$",
        contains=r"\n[^\n]*rle8\.bmp: Windows info header \(40 bytes\), 8 x 4, 8 bits, RLE8, Indexed 256-Color "
                 r"\(8-bit\), 90 bytes\n[^\n]*four-bit\.bmp: [^\n]*, 5 x 3, 4 bits, uncompressed, Indexed 16-Color "
                 r"\(4-bit\), 82 bytes\n"),
    row("info: a failing file does not stop the others", ["info", "{F}/depth-7.bmp", "{W}/nosuch.bmp", SUNRISE],
        status=1, out=r"sunrise\.bmp: Windows info header", err=r"^zfhost: 811/1/272 ",
        contains=r"nosuch\.bmp: No such file or directory"),
    row("info --brief of one file", ["info", "--brief", "{F}/mono.bmp"],
        stdout_text=r"^[^\n]*mono\.bmp: Windows info header \(40 bytes\), 19 x 5, 1 bit, uncompressed, Black & "
                    r"White \(1-bit\), 82 bytes\n$"),
    row("info --json of several files: an array", ["info", SUNRISE, "{F}/rle8.bmp", "--json"],
        json={"0/dwWidth": 96, "0/file/size": 18486, "1/dwWidth": 8, "1/file/compression": "RLE8"}),
    row("info --json with a failing file", ["info", SUNRISE, "{F}/depth-7.bmp", "--json"], status=1,
        json={"0/dwWidth": 96, "1/error": "811/1/272 Unknown file format or file contains unsupported "
              "characteristics.", "1/why": "7 bits per pixel, a depth the plug-in does not read (it reads 1, 2, 4, "
                                           "8, 16, 24, 32 and 64)"}),
    row("info --brief --json", ["info", "--brief", "--json", SUNRISE, "{F}/rle8.bmp"],
        json={"0/file/bitsPerPixel": 24, "0/host/size/width": 96, "1/file/compression": "RLE8",
              "1/host/dataType": "Indexed 256-Color (8-bit)", "0/dwWidth": MISSING}),
    row("info --raw of several files", ["info", "--raw", SUNRISE, "{F}/rle8.bmp"], status=2,
        err=r"--raw prints the fields of one FILE \(--raw --json gives those of several\)"),
    row("info --dialog of several files", ["info", "--dialog", SUNRISE, "{F}/rle8.bmp"], status=2,
        err=r"--dialog shows the Properties dialog of one FILE"),
    # -- crop and fit -----------------------------------------------------------
    row("crop", ["convert", SUNRISE, "{W}/o.bmp", "--crop", "10,5,20,7"], files={"{W}/o.bmp": "@crop-10-5-20-7"}),
    row("crop from a png, run-length", ["convert", PNG16, "{W}/o.bmp", "--crop", "3,1,13,50", "--rle"],
        files={"{W}/o.bmp": "@crop-png16-rle"}),
    row("crop of packed bits inside a byte", ["convert", "{F}/mono.bmp", "{W}/o.bmp", "--crop", "3,1,10,3"],
        files={"{W}/o.bmp": "@crop-mono-3-1-10-3"}),
    row("crop outside the image", ["convert", SUNRISE, "{W}/o.bmp", "--crop", "90,5,20,7"], status=1,
        err=r"sunrise\.bmp: the crop 90,5,20,7 does not lie inside the image of 96 x 64 pixels$",
        files={"{W}/o.bmp": "absent"}),
    row("crop of no pixels", ["convert", SUNRISE, "{W}/o.bmp", "--crop", "1,1,0,5"], status=2,
        err=r"the crop is at least 1x1, not 1,1,0,5"),
    row("crop and region", ["convert", SUNRISE, "{W}/o.bmp", "--crop", "1,1,2,2", "--region", "1,1,2,2"], status=2,
        err=r"--region excludes --crop"),
    row("region help says what it writes", ["convert", "--help"],
        contains=r"--region X,Y,W,H\s+the plug-in's region write: a file of the image's\s+size with only the\s+"
                 r"rectangle's\s+pixels,\s+black\s+elsewhere"),
    row("scale 50x33", ["scale", SUNRISE, "50x33", "-o", "{W}/o.pam"], files={"{W}/o.pam": "@scale-50x33"}),
    row("scale --fit", ["scale", SUNRISE, "--fit", "50x50", "-o", "{W}/o.pam"], files={"{W}/o.pam": "@scale-50x33"}),
    row("scale --fit enlarges", ["scale", SUNRISE, "--fit", "1000x1000", "-o", "{W}/o.pam"],
        matches={"{W}/o.pam": r"^P7\nWIDTH 1000\nHEIGHT 667\n"}),
    row("scale --fit a wide box", ["scale", SUNRISE, "--fit", "100x10", "-o", "{W}/o.pam"],
        matches={"{W}/o.pam": r"^P7\nWIDTH 15\nHEIGHT 10\n"}),
    row("scale --fit a narrow image", ["scale", "{F}/column.bmp", "--fit", "10x10", "-o", "{W}/o.pam"],
        matches={"{W}/o.pam": r"^P7\nWIDTH 1\nHEIGHT 10\n"}),
    row("preview --fit", ["preview", SUNRISE, "--fit", "7x7", "-o", "{W}/o.pam"],
        matches={"{W}/o.pam": r"^P7\nWIDTH 7\nHEIGHT 5\n"}),
    row("preview --fit of an empty image", ["preview", "{F}/empty-width.bmp", "--fit", "7x7", "-o", "{W}/o.pam"],
        status=1, err=r"empty-width\.bmp: the image has no pixels: its width is 0$"),
    row("fit and a size", ["scale", SUNRISE, "5x5", "--fit", "5x5", "-o", "{W}/o.pam"], status=2,
        err=r"WxH excludes --fit"),
    row("no size", ["preview", SUNRISE, "-o", "{W}/o.pam"], status=2, err=r"the size is missing: give WxH or --fit WxH"),
    # -- help and manual -----------------------------------------------------------
    row("usage of scale names its picture options", ["scale", "--help"],
        out=r"^usage: zfhost scale FILE WxH\|--fit WxH -o OUT\.png\|OUT\.pam \[--format png\|pam\]$",
        contains=r"\n +\[--png-level N\]\n"),
    row("usage of preview names its picture options", ["preview", "--help"],
        out=r"^usage: zfhost preview FILE WxH\|--fit WxH -o OUT\.png\|OUT\.pam \[--format png\|pam\]$",
        contains=r"\n +\[--png-level N\]\n"),
    row("usage of options names --json", ["options", "--help"],
        contains=r"^usage: zfhost options FILE [^\n]*\n[^\n]*\[--json\] \| --list-controls \[--json\]\n"),
    row("help names the guide", ["--help"],
        contains=r"The guide:\s+docs/zfhost\.md\s+in\s+the\s+source,\s+share/doc/z32bmp/docs/zfhost\.md\s+where\s+"
                 r"installed"),
    row("help lists commands", ["--help"], contains=r"\n\nCommands:\n  convert "),
    row("manual page", ["help", "--man"], out=r"^\.TH ZFHOST 1 ",
        contains=r"\n\.SS convert\n(.*\n)*\\fB\\-\\-crop\\fR \\fIX,Y,W,H\\fR\n(.*\n)*\.SS scale\n"),
    # -- settings that can be seen ----------------------------------------------
    # Changed on purpose: the note says where each choice came from (it said
    # "as the settings file says" of a file that was not there).
    row("the settings file is named", ["convert", PNG16, "{W}/o.bmp"],
        err=r"o\.bmp: written with the Windows header and uncompressed, the defaults, since there is no settings "
            r"file .*VANTOR32\.INI \(--windows/--os2 and --rle/--no-rle choose instead\)$"),
    row("a bmp's own layout needs no note", ["convert", SUNRISE, "{W}/o.bmp"], err=""),
    row("convert --settings", ["convert", PNG16, "{W}/o.bmp", "--settings", "{W}/my.ini"],
        before={"{W}/my.ini": b"[ZF_BMP]\nWindowsBmp=0\n"}, files={"{W}/o.bmp": "@convert-png16-os2"},
        err=r"written with the OS/2 header \(WindowsBmp=0 in the settings file .*my\.ini\) and uncompressed \(the "
            r"default: the settings file .*my\.ini has no RLECompress\)"),
    row("the settings note: one flag, the other choice from the file", ["convert", PNG256, "{W}/o.bmp", "--no-rle"],
        settings="[ZF_BMP]\nWindowsBmp=0\n", files={"{W}/o.bmp": "@convert-png256-os2"},
        err=r"o\.bmp: written with the OS/2 header \(WindowsBmp=0 in the settings file .*VANTOR32\.INI\) and "
            r"uncompressed \(--no-rle\) \(--windows/--os2 chooses instead\)$"),
    row("the settings note: a key that does not apply", ["convert", PNG256, "{W}/o.bmp", "--os2"],
        settings="[ZF_BMP]\nRLECompress=1\n", files={"{W}/o.bmp": "@convert-png256-os2"},
        err=r"written with the OS/2 header \(--os2\) and uncompressed \(RLECompress=1 in the settings file "
            r".*VANTOR32\.INI, which applies to 16-colour, 256-colour and greyscale images with the Windows header "
            r"only\)"),
    row("the settings note: a file that cannot be read", ["convert", PNG16, "{W}/o.bmp", "--settings", "{W}"],
        files={"{W}/o.bmp": "@convert-png16"},
        err=r"written with the Windows header and uncompressed, the defaults, since the settings file .* cannot be "
            r"read: Is a directory"),
    row("options --settings", ["options", SUNRISE, "--click", "32,1", "--settings", "{W}/my.ini"],
        stdout="@options-os2", settings=None, matches={"{W}/my.ini": r"WindowsBmp=0"}, no_settings_file=True),
    row("click labels", ["options", SUNRISE, "--click", "OS/2,OK"], stdout="@options-os2"),
    row("click labels with blanks", ["options", "{F}/rle8.bmp", "--click", "Run length; None, ok"],
        stdout="@options-none"),
    row("click unknown label", ["options", SUNRISE, "--click", "Bogus"], status=2, err=r"no control \"Bogus\""),
    row("list controls", ["options", "--list-controls"], contains=r"\ncontrol\.32=OS/2\n(.*\n)*control\.34=Run length\n"),
    row("rle where there is none", ["convert", SUNRISE, "{W}/o.bmp", "--rle"], files={"{W}/o.bmp": "@convert-sunrise"},
        err=r"o\.bmp: --rle ignored: run-length compression is for 16-colour, 256-colour and greyscale images"),
    row("rle with os2", ["convert", PNG256, "{W}/o.bmp", "--os2", "--rle"], files={"{W}/o.bmp": "@convert-png256-os2"},
        err=r"--rle ignored"),
    # Changed on purpose: with one flag the note says where the other choice
    # came from (it said nothing).
    row("rle where it applies", ["convert", PNG256, "{W}/o.bmp", "--rle"],
        err=r"o\.bmp: written with the Windows header \(the default: there is no settings file .*\) and RLE8 \(--rle\)",
        files={"{W}/o.bmp": "@convert-png256-rle"}),
]

# A size without pixels is wrong usage.
for _command in ("scale", "preview"):
    for _size in ("0x0", "0x5", "5x0"):
        CASES.append(row(f"{_command} {_size}", [_command, SUNRISE, _size, "-o", "{W}/o.png"], status=2,
                         err=r"the size is at least 1x1, not " + _size))

# Every refusal of the probe, the readers and the property list: the
# plug-in's report line as it was, then what in the file caused it and where.
REFUSALS = [
    ("short file header", ["info", "{F}/short-file-header.bmp"], "811/1/93",
     r"short-file-header\.bmp: the file is 5 bytes long, shorter than the 14-byte BMP file header"),
    ("short info header", ["info", "{F}/short-info-header.bmp"], "811/1/105",
     r"short-info-header\.bmp: the file ends at byte 22, inside its info header \(from byte 14\)"),
    ("bit count", ["info", "{F}/depth-7.bmp"], "811/1/272",
     r"depth-7\.bmp: 7 bits per pixel, a depth the plug-in does not read \(it reads 1, 2, 4, 8, 16, 24, 32 and 64\)"),
    ("compression of another depth", ["info", "{F}/rle8-at-24-bits.bmp"], "811/1/274",
     r"its compression is RLE8 \(1\), which a file of 24 bits per pixel with a Windows header cannot have: it may "
     r"be only uncompressed \(0\)"),
    ("bit fields of an indexed file", ["info", "{F}/bit-fields-at-8-bits.bmp"], "811/1/274",
     r"its compression is bit fields \(3\), which a file of 8 bits per pixel with a Windows header cannot have: it "
     r"may be uncompressed \(0\) or RLE8 \(1\)"),
    ("negative width", ["info", "{F}/width-minus-5.bmp"], "811/1/276",
     r"width-minus-5\.bmp: its width is -5 \(at byte 18\); a width cannot be negative"),
    ("host lines of 2^32 bytes", ["info", "{F}/beyond-host-memory.bmp"], "811/1/278",
     r"its 100000 x 20000 pixels make 6000000000 bytes of host lines \(24 bits a pixel\), more than the 4 GiB"),
    ("a mask not contiguous", ["info", "{F}/masks-not-contiguous.bmp"], "811/1/279",
     r"its red mask 0xF0F0 is not contiguous"),
    ("a mask beyond the pixel", ["info", "{F}/masks-beyond-pixel.bmp"], "811/1/279",
     r"its green mask 0x1FFFF has bits beyond the 16 bits of a pixel"),
    ("a mask of the whole pixel", ["info", "{F}/masks-whole-pixel.bmp"], "811/1/279",
     r"its red mask 0xFFFFFFFF takes the whole pixel"),
    ("masks all zero", ["info", "{F}/masks-zero.bmp"], "811/1/279",
     r"its red, green and blue masks are all 0: no channel"),
    ("masks beyond the file", ["info", "{F}/masks-cut.bmp"], "811/1/279",
     r"its bit-field masks \(bytes 54 to 65\) lie beyond the end of the file at byte 60"),
    ("colour table cut by the file's end", ["info", "{F}/table-cut.bmp"], "811/1/329",
     r"its colour table \(256 entries of 4 bytes from byte 54\) would end at byte 1078, but the file ends at "
     r"byte 300"),
    ("colour table beyond a palette", ["info", "{F}/table-too-long.bmp"], "811/1/329",
     r"its colour count 70000 is more than a palette holds \(65535 entries\)"),
    ("read of 2^31 rows", ["--max-pixels", "0", "read", "{F}/height-min-1-bit.bmp", "-o", "{W}/o.pam"], "811/1/280",
     r"its height -2147483648 is 2147483648 rows, more than a reader hands over \(at most 2147483647\)"),
    ("run-length data ends between rows", ["read", "{F}/rle8-cut-at-row.bmp", "-o", "{W}/o.png"], "815/2/3",
     r"its RLE8 data \(from byte 66\) ends at byte 70, the file's end, after 1 of its 4 rows"),
    ("run-length data beyond the file", ["read", "{F}/rle8-data-beyond.bmp", "-o", "{W}/o.png"], "815/2/3",
     r"its pixel data would start at byte 5000, but the file is 90 bytes long"),
    ("run-length data ends inside a row", ["read", "{F}/rle8-cut-in-row.bmp", "-o", "{W}/o.png"], "815/2/4",
     r"its RLE8 data \(from byte 66\) ends at byte 72, the file's end, inside the 2nd of its 4 rows \(counted "
     r"from the bottom, as stored\), at column 4"),
    ("RLE4 data ends inside a run", ["read", "{F}/rle4-cut-in-run.bmp", "-o", "{W}/o.png"], "815/2/4",
     r"its RLE4 data \(from byte 118\) ends at byte 121, the file's end, inside the 1st of its 2 rows"),
    ("Huffman 1D data ends", ["read", "{F}/huffman-cut.bmp", "-o", "{W}/o.png"], "815/2/4",
     r"its Huffman 1D data \(from byte 42 to the file's end at byte 43\) ends, or holds a code that is no run, "
     r"before its 2 rows are complete"),
    ("scaled read of 2^31 rows", ["scale", "{F}/height-min-1-bit.bmp", "4x4", "-o", "{W}/o.png"], "811/1/280",
     r"its height -2147483648 is 2147483648 rows, more than a reader hands over"),
    ("scaled read cut short", ["scale", "{F}/truncated.bmp", "4x4", "-o", "{W}/o.png"], "814/2/486",
     r"truncated\.bmp: the file ends at byte 154, after 2 of its 16 rows of 48 bytes"),
    ("preview of 2^31 rows", ["preview", "{F}/height-min-1-bit.bmp", "4x4", "-o", "{W}/o.png"], "811/1/280",
     r"its height -2147483648 is 2147483648 rows, more than a reader hands over"),
    ("preview cut short", ["preview", "{F}/truncated.bmp", "4x4", "-o", "{W}/o.png"], "814/2/251",
     r"truncated\.bmp: the file ends at byte 154, after 2 of its 16 rows of 48 bytes"),
    ("profile beyond the file", ["props", "{F}/profile-beyond.bmp"], "811/1/940",
     r"its colour profile \(4064 bytes from byte 162\) would end at byte 4226, but the file ends at byte 226"),
    ("version 5 header cut", ["props", "{F}/v5-header-cut.bmp"], "811/1/962",
     r"its version 5 header \(124 bytes from byte 14\) would end at byte 138, but the file ends at byte 136"),
    ("top-down run-length data", ["read", "{F}/rle8-top-down.bmp", "-o", "{W}/o.png"], "811/1/277",
     r"rle8-top-down\.bmp: its height is -4, a negative height \(rows stored top-down\) with compressed pixel "
     r"data \(RLE8\), whose rows are stored bottom-up"),
]
for _name, _args, _site, _why in REFUSALS:
    CASES.append(row(f"refusal says why: {_name}", _args, status=1, err=rf"^zfhost: {_site} [A-Z].*\.$",
                     contains=r"\nzfhost: .*" + _why))

# Every command's help, in 80 columns.
for _name in ("convert", "formats", "help", "info", "options", "preview", "props", "read", "scale"):
    CASES.append(row(f"help of {_name}", [_name, "--help"], out=rf"^usage: zfhost {_name}\b", width=80,
                     single_blank=True))
CASES.append(row("help of zfhost", ["--help"], out=r"^usage: zfhost ", width=80, single_blank=True))


# ---- running -------------------------------------------------------------------
class Runner:
    def __init__(self, opts):
        self.opts = opts
        self.fixtures = os.path.join(opts.work, "fixtures")
        fixtures.main(self.fixtures)
        if opts.wine:
            prefix = os.environ.get("WINEPREFIX")
            if not prefix:
                sys.exit("--wine needs WINEPREFIX (the Wine session of the tests)")
            self.settings_file = os.path.join(prefix, "drive_c", "windows", "VANTOR32.INI")
        self.plugin = os.path.join(os.path.dirname(os.path.abspath(opts.zfhost)), "Z32BMP.fio")

    def expand(self, text, work):
        return (text.replace("{S}", os.path.join(self.opts.source, "samples")).replace("{F}", self.fixtures)
                .replace("{W}", work).replace("{P}", self.plugin))

    def run(self, case):
        work = os.path.join(self.opts.work, re.sub(r"[^a-z0-9]+", "-", case["name"].lower()))
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        env = dict(os.environ)
        settings_file = self.settings_file if self.opts.wine else os.path.join(work, "windir", "VANTOR32.INI")
        if not self.opts.wine:
            env["ZPLAT_WINDIR"] = os.path.dirname(settings_file)
            os.makedirs(env["ZPLAT_WINDIR"])
        if os.path.exists(settings_file):
            os.remove(settings_file)
        if case.get("settings") is not None:
            with open(settings_file, "w") as f:
                f.write(case["settings"])
        for path, data in case.get("before", {}).items():
            if data == "@sunrise":
                with open(os.path.join(self.opts.source, "samples", "sunrise.bmp"), "rb") as f:
                    data = f.read()
            with open(self.expand(path, work), "wb") as f:
                f.write(data)
        for path, mode in case.get("modes", {}).items():
            os.chmod(self.expand(path, work), mode)
        for path, target in case.get("links", {}).items():
            os.symlink(target, self.expand(path, work))
        helpers = self.make_nodes(case, work)
        if case.get("tmp_clean"):
            env["TMPDIR"] = os.path.join(work, "tmp")
            os.makedirs(env["TMPDIR"])
        args = [self.expand(a, work) for a in case["args"]]
        cmd = ["wine"] if self.opts.wine else shlex.split(self.opts.emulator)
        cmd += [self.opts.zfhost] + args
        if case.get("shell"):
            zfhost = " ".join(shlex.quote(c) for c in cmd[:len(cmd) - len(args)])
            cmd = ["bash", "-c", self.expand(case["shell"], work).replace("{Z}", zfhost)]
        piped = case.get("stdin_pipe") or case.get("signal")
        stdin = open(self.expand(case["stdin"], work), "rb") if case.get("stdin") else subprocess.DEVNULL
        if piped:
            feed, stdin = stdin, subprocess.PIPE
        # Standard output and error go to files, so that the child can be
        # reaped with wait4, which gives its peak memory.
        limit = None
        if case.get("fsize_kb"):
            limit = lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (case["fsize_kb"] * 1024,) * 2)  # noqa: E731

        if case.get("full_disk_kb"):
            # A file system of its own, in a mount namespace of the process.
            full = os.path.join(work, "full")
            os.makedirs(full)
            cmd = ["unshare", "-r", "-m", "sh", "-c", f'mount -t tmpfs -o size={case["full_disk_kb"]}k none "{full}" '
                   '&& exec "$@"', "sh"] + cmd
        with open(os.path.join(work, ".stdout"), "wb") as fo, open(os.path.join(work, ".stderr"), "wb") as fe:
            proc = subprocess.Popen(cmd, stdin=stdin, stdout=fo, stderr=fe, env=env, preexec_fn=limit,
                                    cwd=os.path.dirname(os.path.abspath(self.opts.zfhost)))
            timer = threading.Timer(case.get("timeout", 120), proc.kill)
            timer.start()
            if case.get("signal"):
                # Part of the input, then the signal while zfhost waits for
                # the rest (or for a reader).
                proc.stdin.write(feed.read(100))
                proc.stdin.flush()
                seconds, name = case["signal"]
                threading.Timer(seconds, lambda: proc.send_signal(getattr(signal, "SIG" + name))).start()
            elif piped:
                def pump(src=feed, dst=proc.stdin):
                    try:
                        shutil.copyfileobj(src, dst)
                    finally:
                        dst.close()
                threading.Thread(target=pump, daemon=True).start()
            _, wait_status, usage = os.wait4(proc.pid, 0)
            timer.cancel()
            if piped:
                proc.stdin = None
                feed.close()
        if stdin not in (subprocess.DEVNULL, subprocess.PIPE):
            stdin.close()
        for h, release in helpers:
            h.join(0.5)
            if h.is_alive():
                release()  # zfhost never came to the other end
            h.join(10)
        status = os.waitstatus_to_exitcode(wait_status)
        with open(os.path.join(work, ".stdout"), "rb") as f:
            out = f.read()
        with open(os.path.join(work, ".stderr"), "rb") as f:
            err = f.read()
        rss_kb = usage.ru_maxrss
        self.settings_file_now = settings_file
        return work, status, out, err, rss_kb

    def make_nodes(self, case, work):
        """The row's special files, with the threads that serve them."""
        helpers = []
        for path, kind in case.get("nodes", {}).items():
            p = self.expand(path, work)
            if kind == "char":
                try:
                    os.mknod(p, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
                except PermissionError:
                    raise Skip("mknod is not permitted here")
            elif kind == "socket-out":
                server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                server.bind(p)
                server.listen(1)
                server.settimeout(60)

                def serve(server=server, p=p):
                    try:
                        conn, _ = server.accept()
                        with conn, open(p + ".got", "wb") as f:
                            while True:
                                data = conn.recv(1 << 16)
                                if not data:
                                    break
                                f.write(data)
                    except OSError:
                        pass
                    finally:
                        server.close()
                helpers.append((threading.Thread(target=serve, daemon=True), server.close))
            else:
                os.mkfifo(p)
                def release(p=p, flags=os.O_WRONLY if kind == "fifo-out" else os.O_RDONLY):
                    try:
                        os.close(os.open(p, flags | os.O_NONBLOCK))
                    except OSError:
                        pass
                if kind == "fifo-out":
                    def drain(p=p):
                        with open(p, "rb") as f, open(p + ".got", "wb") as out:
                            shutil.copyfileobj(f, out)
                    helpers.append((threading.Thread(target=drain, daemon=True), release))
                elif kind != "fifo":
                    data = kind[1]
                    if data == "@sunrise":
                        with open(os.path.join(self.opts.source, "samples", "sunrise.bmp"), "rb") as f:
                            data = f.read()

                    def fill(p=p, data=data):
                        try:
                            with open(p, "wb") as f:
                                f.write(data)
                        except OSError:
                            pass
                    helpers.append((threading.Thread(target=fill, daemon=True), release))
        for h, _ in helpers:
            h.start()
        return helpers

    def check(self, case, expected, digests):
        work, status, out, err, rss_kb = self.run(case)
        problems = []
        kinds = {"char": stat.S_ISCHR, "socket-out": stat.S_ISSOCK}
        for path, kind in case.get("nodes", {}).items():
            p = self.expand(path, work)
            if not os.path.lexists(p) or not kinds.get(kind if isinstance(kind, str) else "", stat.S_ISFIFO)(
                    os.lstat(p).st_mode):
                problems.append(f"{os.path.basename(p)} is no longer a {kind if isinstance(kind, str) else kind[0]}")
        for path, want in case.get("png", {}).items():
            p = self.expand(path, work)
            try:
                problems += png_problems(open(p, "rb").read(), want)
            except (OSError, AssertionError, struct.error) as e:
                problems.append(f"{os.path.basename(p)}: {e}")
        for path, want in case.get("as_pam", {}).items():
            p = self.expand(path, work)
            try:
                w, h, _, px = png_pixels(open(p, "rb").read())
                pam = b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n" % (w, h) + px
                if hashlib.sha256(pam).hexdigest()[:24] != digests.get(want[1:]):
                    problems.append(f"{os.path.basename(p)}: its pixels are not those of {want}")
            except (OSError, AssertionError, struct.error) as e:
                problems.append(f"{os.path.basename(p)}: {e}")
        for path, want in case.get("at", {}).items():
            p = self.expand(path, work)
            data = open(p, "rb").read() if os.path.exists(p) else b""
            for offset, b in want.items():
                if data[offset:offset + len(b)] != b:
                    problems.append(f"{os.path.basename(p)}: bytes {data[offset:offset + len(b)].hex()} at {offset}, "
                                    f"expected {b.hex()}")
        if case.get("tmp_clean"):
            left = os.listdir(os.path.join(work, "tmp"))
            if left:
                problems.append(f"files left in TMPDIR: {left}")
        if status != case["status"]:
            problems.append(f"exit status {status}, expected {case['status']}")
        text_out = out.decode("utf-8", "replace")
        text_err = err.decode("utf-8", "replace")
        for key, text in (("out", text_out), ("err", text_err)):
            want = case.get(key)
            if want is None:
                continue
            first = text.split("\n", 1)[0]
            if want == "" and text != "":
                problems.append(f"std{key} not empty: {first!r}")
            elif want and not re.search(want, first):
                problems.append(f"first line of std{key} {first!r} does not match {want!r}")
        if "contains" in case and not re.search(case["contains"], text_out + "\n" + text_err):
            problems.append(f"no match for {case['contains']!r} in the output")
        if "stdout_text" in case and not re.search(case["stdout_text"], text_out):
            problems.append(f"standard output does not match {case['stdout_text']!r}: {text_out!r}")
        if case.get("single_blank") and "\n\n\n" in text_out:
            problems.append("two blank lines in a row in standard output")
        if "width" in case:
            for line in text_out.split("\n"):
                if len(line) > case["width"]:
                    problems.append(f"line longer than {case['width']} columns: {line!r}")
        if "json" in case:
            try:
                got = json.loads(text_out)
                for k, v in case["json"].items():
                    at = json_at(got, k)
                    if at != v or type(at) is not type(v):
                        problems.append(f"JSON {k}: {at!r}, expected {v!r}")
            except ValueError as e:
                problems.append(f"standard output is not JSON: {e}")
        if "stdout_digest" in case:
            with open(os.path.join(work, ".stdout"), "rb") as f:
                data = f.read()
            tmp = os.path.join(work, ".stdout.bin")
            with open(tmp, "wb") as f:
                f.write(data)
            got = digest(tmp) if data else "empty"
            if digests.get(case["stdout_digest"][1:]) != got:
                problems.append(f"standard output: digest {got}, expected {digests.get(case['stdout_digest'][1:])}")
        if case.get("rss_mb") and not self.opts.wine and rss_kb > case["rss_mb"] * 1024 * self.opts.rss_scale:
            problems.append(f"peak memory {rss_kb // 1024} MiB, more than {case['rss_mb'] * self.opts.rss_scale} MiB")
        for path, tail in case.get("tails", {}).items():
            p = self.expand(path, work)
            data = open(p, "rb").read() if os.path.exists(p) else b""
            if not data.endswith(tail):
                problems.append(f"{os.path.basename(p)} ends with {data[-len(tail):].hex()}, expected {tail.hex()}")
        for path, pattern in case.get("matches", {}).items():
            p = self.expand(path, work)
            text = open(p, encoding="latin-1").read() if os.path.exists(p) else ""
            if not re.search(pattern, text):
                problems.append(f"{os.path.basename(p)} does not match {pattern!r}")
        for path, mode in case.get("modes", {}).items():
            got = os.stat(self.expand(path, work)).st_mode & 0o7777
            if got != mode:
                problems.append(f"mode {oct(got)}, expected {oct(mode)}")
        for path in case.get("links", {}):
            if not os.path.islink(self.expand(path, work)):
                problems.append(f"{os.path.basename(path)} is no longer a symbolic link")
        if case.get("clean"):
            left = [n for n in os.listdir(work) if ".zfhost-" in n]
            if left:
                problems.append(f"temporary files left: {left}")
        if case.get("no_settings_file") and os.path.exists(self.settings_file_now):
            problems.append("the default settings file was written")
        for key in ("stdout", "prefix"):
            if key in case:
                name = case[key][1:]
                if self.opts.record:
                    expected[name] = text_out
                elif name not in expected:
                    problems.append(f"no recorded output {name}")
                elif (key == "stdout" and text_out != expected[name]) or (
                        key == "prefix" and not text_out.startswith(expected[name])):
                    problems.append(f"standard output differs from expected/{name}.txt:\n{text_out}")
        for path, want in case.get("files", {}).items():
            p = self.expand(path, work)
            if want == "absent":
                if os.path.exists(p):
                    problems.append(f"{os.path.basename(p)} exists")
                continue
            if not os.path.exists(p):
                problems.append(f"{os.path.basename(p)} was not written")
                continue
            if isinstance(want, bytes):
                with open(p, "rb") as f:
                    if f.read() != want:
                        problems.append(f"{os.path.basename(p)} changed")
                continue
            got = digest(p)
            if self.opts.record:
                digests[want[1:]] = got
            elif digests.get(want[1:]) != got:
                problems.append(f"{os.path.basename(p)}: digest {got}, expected {digests.get(want[1:])}")
        if problems and text_err:
            problems.append("stderr: " + text_err.strip().replace("\n", "\n    "))
        return problems


def can_mount():
    """Whether a small file system can be mounted for one process (a user
    and mount namespace of its own), for the full-disk rows."""
    if not hasattr(can_mount, "answer"):
        try:
            can_mount.answer = subprocess.run(["unshare", "-r", "-m", "sh", "-c", "mount -t tmpfs none /mnt"],
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
        except OSError:
            can_mount.answer = False
    return can_mount.answer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zfhost", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--wine", action="store_true")
    ap.add_argument("--emulator", default="", help="words that start zfhost, as a cross build's emulator")
    ap.add_argument("--record", action="store_true")
    ap.add_argument("-k", dest="only", help="run the rows whose name contains this")
    ap.add_argument("--rss-scale", type=int, default=1, help="multiply the memory bounds (sanitizer builds)")
    opts = ap.parse_args()
    opts.zfhost = os.path.abspath(opts.zfhost)
    os.makedirs(opts.work, exist_ok=True)
    runner = Runner(opts)
    expected = {}
    digests = {}
    if not opts.record:
        for name in os.listdir(EXPECTED):
            if name.endswith(".txt"):
                with open(os.path.join(EXPECTED, name), encoding="utf-8") as f:
                    expected[name[:-4]] = f.read()
        with open(os.path.join(EXPECTED, "digests.json")) as f:
            digests = json.load(f)
        digests["sunrise"] = digest(os.path.join(opts.source, "samples", "sunrise.bmp"))
    platform = "windows" if opts.wine else "linux"
    passed = failed = skipped = 0
    for case in CASES:
        if opts.only and opts.only not in case["name"]:
            continue
        if opts.record and not case.get("today"):
            continue
        if case.get("full_disk_kb") and not opts.wine and not can_mount():
            print(f"SKIP {case['name']} (no file system of its own can be mounted here: unshare -r -m)")
            skipped += 1
            continue
        if case.get("only", platform) != platform:
            print(f"SKIP {case['name']} ({case['only']} only)")
            skipped += 1
            continue
        try:
            problems = runner.check(case, expected, digests)
        except Skip as why:
            print(f"SKIP {case['name']} ({why})")
            skipped += 1
            continue
        if problems:
            failed += 1
            print(f"FAIL {case['name']}: zfhost {' '.join(case['args'])}")
            for p in problems:
                print("    " + p)
        else:
            passed += 1
            print(f"ok   {case['name']}")
    if opts.record:
        os.makedirs(EXPECTED, exist_ok=True)
        for name, text in expected.items():
            with open(os.path.join(EXPECTED, name + ".txt"), "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(EXPECTED, "digests.json"), "w") as f:
            json.dump(digests, f, indent=1, sort_keys=True)
            f.write("\n")
    print(f"zfhost command lines: {passed} passed, {failed} failed, {skipped} skipped")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
