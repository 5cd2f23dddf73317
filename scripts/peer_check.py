#!/usr/bin/python3
"""Cross-check of the reader against other programs' BMP files.

Pillow and ImageMagick each write BMP files of every kind they can (1, 4 and
8 bits with palettes, greyscale, RLE8 and RLE4, 5-5-5 and 5-6-5, 24 and
32 bits, Windows, version 5 and OS/2 headers); zfhost reads each one at full
resolution to a PNG, and the pixels are compared with what Pillow and
ImageMagick themselves decode from the same file.

  scripts/peer_check.py [--emulator WORDS] ZFHOST [WORKDIR]

--emulator runs zfhost behind those words (a cross build's emulator, e.g.
"qemu-i386 -L DIR" for the 32-bit Linux build).

Exit status 0 when every file reads to its peers' pixels (16-bit files in
their 5-bit channels, which programs widen to 8 bits in different ways; of
5-6-5 green the five bits the host's 5-5-5 line holds), 1 when a file
differs, 77 when Pillow or ImageMagick is missing. Run with Debian's own
interpreter (/usr/bin/python3), which has python3-pil.
"""
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    print("peer_check: Pillow is not installed (python3-pil)", file=sys.stderr)
    sys.exit(77)

CONVERT = shutil.which("convert")
if not CONVERT:
    print("peer_check: ImageMagick's convert is not installed", file=sys.stderr)
    sys.exit(77)

W, H = 61, 37  # odd sizes: row padding and odd nibble counts


def source_image():
    """A picture with smooth areas (runs for RLE) and detail."""
    im = Image.new("RGB", (W, H))
    px = im.load()
    for y in range(H):
        for x in range(W):
            if (x // 8 + y // 6) % 3 == 0:
                px[x, y] = (200, 40 + 3 * y, 30)  # flat-ish bands
            else:
                px[x, y] = ((x * 37) % 256, (y * 59) % 256, ((x + y) * 23) % 256)
    return im


def make_files(work):
    src = source_image()
    src_png = os.path.join(work, "source.png")
    src.save(src_png)
    files = []

    def pillow(name, image):
        path = os.path.join(work, "pil-" + name + ".bmp")
        image.save(path, format="BMP")
        files.append(path)

    pillow("1", src.convert("1"))
    pillow("L", src.convert("L"))
    pillow("P256", src.quantize(256))
    pillow("P16", src.quantize(16))
    pillow("RGB", src)
    pillow("RGBA", src.convert("RGBA"))

    def magick(name, *args):
        path = os.path.join(work, "im-" + name + ".bmp")
        prefix = args[-1]
        subprocess.run([CONVERT, src_png, *args[:-1], prefix + path], check=True)
        files.append(path)

    magick("mono", "-monochrome", "BMP3:")
    magick("pal256", "-type", "Palette", "-colors", "200", "BMP3:")
    magick("pal16", "-type", "Palette", "-colors", "16", "BMP3:")
    magick("gray", "-colorspace", "Gray", "-type", "Grayscale", "BMP3:")
    magick("rle8", "-type", "Palette", "-colors", "200", "-compress", "RLE", "BMP3:")
    magick("rle4", "-type", "Palette", "-colors", "16", "-compress", "RLE", "BMP3:")
    magick("rgb24", "-type", "TrueColor", "BMP3:")
    magick("rgb24-v5", "-type", "TrueColor", "BMP:")
    magick("rgb24-os2", "-type", "TrueColor", "BMP2:")
    magick("pal256-os2", "-type", "Palette", "-colors", "200", "BMP2:")
    magick("rgb555", "-type", "TrueColor", "-define", "bmp:subtype=RGB555", "BMP:")
    magick("rgb565", "-type", "TrueColor", "-define", "bmp:subtype=RGB565", "BMP:")
    magick("argb32", "-type", "TrueColorAlpha", "-define", "bmp:subtype=ARGB8888", "BMP:")
    return files


def pixels(path):
    with Image.open(path) as im:
        return list(im.convert("RGB").getdata()), im.size


def main():
    args = sys.argv[1:]
    launcher = shlex.split(args[1]) if args[:1] == ["--emulator"] and len(args) > 1 else []
    args = args[2:] if launcher else args
    if not args or args[0] in ("-h", "--help"):
        print(__doc__, file=sys.stderr if not args else sys.stdout)
        return 2 if not args else 0
    zfhost = [*launcher, args[0]]
    work = args[1] if len(args) > 1 else tempfile.mkdtemp(prefix="z32bmp_peer_")
    os.makedirs(work, exist_ok=True)
    failures = 0
    for bmp in make_files(work):
        name = os.path.basename(bmp)
        ours_png = bmp[:-4] + ".zfhost.png"
        im_png = bmp[:-4] + ".magick.png"
        run = subprocess.run([*zfhost, "read", bmp, "-o", ours_png], capture_output=True, text=True)
        if run.returncode != 0:
            print(f"FAIL {name}: zfhost read: {run.stderr.strip()}")
            failures += 1
            continue
        subprocess.run([CONVERT, bmp, "PNG24:" + im_png], check=True)
        ours, size = pixels(ours_png)
        for peer, ref_path in (("Pillow", bmp), ("ImageMagick", im_png)):
            theirs, peer_size = pixels(ref_path)
            if size != peer_size:
                print(f"FAIL {name}: {size} but {peer} decodes {peer_size}")
                failures += 1
                continue
            if "rgb5" in name:
                # 16-bit files: the host holds 5-bit channels, and programs
                # widen them to 8 bits differently (bit replication, or
                # v * 255 / 31 rounded), so compare the 5 bits themselves. Of
                # a 5-6-5 file's green only the upper five bits reach the host
                # line, which is what the top 5 bits of the peers' values hold.
                bad = sum(1 for a, b in zip(ours, theirs) if any((a[c] >> 3) != (b[c] >> 3) for c in range(3)))
            else:
                bad = sum(1 for a, b in zip(ours, theirs) if a != b)
            status = "ok  " if bad == 0 else "FAIL"
            if bad:
                failures += 1
            print(f"{status} {name:<22} vs {peer:<11} {bad} of {len(ours)} pixels differ")
    print(f"files in {work}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
