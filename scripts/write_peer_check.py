#!/usr/bin/python3
"""Round trips of the writer against independent readers.

Every BMP Suite file that the plug-in reads is written again through
`zfhost convert` with each header kind and, where the data type allows it,
with run length; each written file must decode in ImageMagick and in Pillow
to the pixels that the plug-in read from the original (`zfhost read`).
Pillow 9.4 decodes RLE4 wrongly by itself, so RLE4 files are judged by
ImageMagick alone. HiColor pixels are compared on their five significant
bits per channel, since readers expand five bits to eight differently.

usage: scripts/write_peer_check.py [BUILD_DIR] [CORPUS_DIR]
Exit status 0 when every file decodes alike, 1 otherwise.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "native")
CORPUS = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "..", "shared", "corpus", "bmpsuite")
ZFHOST = os.path.join(BUILD, "bin", "zfhost")

VARIANTS = [("windows", ["--windows", "--no-rle"]), ("os2", ["--os2"]), ("rle", ["--windows", "--rle"])]
RLE_TYPES = {"4", "8", "32"}


def zfhost(*args, env):
    return subprocess.run([ZFHOST, *args], capture_output=True, text=True, env=env)


def info(path, env):
    out = zfhost("info", path, env=env)
    return dict(line.split("=", 1) for line in out.stdout.splitlines() if "=" in line) if out.returncode == 0 else None


def magick_rgb(path, size):
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True)
    return out.stdout if out.returncode == 0 and len(out.stdout) == size[0] * size[1] * 3 else None


def pillow_rgb(path):
    try:
        return Image.open(path).convert("RGB").tobytes()
    except Exception:  # a reader that refuses the file counts as a mismatch
        return None


def same(expected, got, hicolor):
    if got is None or len(got) != len(expected):
        return False
    if hicolor:
        return all((a >> 3) == (b >> 3) for a, b in zip(expected, got))
    return expected == got


def main():
    if not os.access(ZFHOST, os.X_OK):
        print(f"zfhost not found at {ZFHOST}; build first", file=sys.stderr)
        return 1
    if not os.path.isdir(CORPUS):
        print(f"corpus folder {CORPUS} is absent; nothing to check")
        return 0
    files = sorted(os.path.join(d, f) for d, _, fs in os.walk(CORPUS) for f in fs if f.lower().endswith(".bmp"))
    checked = failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, ZPLAT_WINDIR=tmp)
        for src in files:
            fields = info(src, env)
            if fields is None:
                continue  # the plug-in refuses it: nothing to write back
            ref_png = os.path.join(tmp, "ref.png")
            if zfhost("read", src, "-o", ref_png, env=env).returncode != 0:
                continue  # refused by the reader (for example a scaled-only layout)
            ref = Image.open(ref_png).convert("RGB")
            expected = ref.tobytes()
            dtype = fields["dwDataType"]
            for name, flags in VARIANTS:
                if name == "rle" and dtype not in RLE_TYPES:
                    continue
                out = os.path.join(tmp, f"out-{name}.bmp")
                result = zfhost("convert", src, out, *flags, env=env)
                label = f"{os.path.relpath(src, CORPUS)} --{name}"
                if result.returncode != 0:
                    print(f"FAIL {label}: convert: {result.stderr.strip()}")
                    failures += 1
                    continue
                checked += 1
                size = os.path.getsize(out)
                with open(out, "rb") as f:
                    head = f.read(6)
                if int.from_bytes(head[2:6], "little") != size:
                    print(f"FAIL {label}: file is {size} bytes, its header says {int.from_bytes(head[2:6], 'little')}")
                    failures += 1
                hicolor = dtype == "16"
                rle4 = name == "rle" and dtype == "8"
                peers = [("ImageMagick", magick_rgb(out, ref.size))]
                if not rle4:
                    peers.append(("Pillow", pillow_rgb(out)))
                for peer, got in peers:
                    if not same(expected, got, hicolor):
                        print(f"FAIL {label}: {peer} decodes other pixels")
                        failures += 1
    print(f"{checked} written files checked, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
