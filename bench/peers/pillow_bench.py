#!/usr/bin/python3
"""Pillow as a peer of the benchmark: the BENCH line and timing rule of
zf_bench_read and zf_bench_write (one untimed warm-up, BENCH_REPS timed runs
and more while they have taken less than BENCH_MIN_MS in all, at most 100;
best and median), timed inside the interpreter so that its start-up is not
counted.

  pillow_bench.py read FILE.bmp        Image.open and load (from a file object,
                                       so that the pixels are decoded, not mapped)
  pillow_bench.py write SRC.bmp OUT.bmp  save as BMP (Pillow writes 1, 8 and
                                       24-bit files, uncompressed), each run
                                       into a new file, the last kept as OUT

crc: zlib's CRC-32 of the image (for a write: the file written, decoded by
Pillow) as top-down RGB8 rows.
"""
import os
import resource
import statistics
import struct
import sys
import time
import zlib


FAULTS = [0.0]  # minor page faults of a timed run, the mean, as the C++ programs count them


def bench(job):
    job()
    times = []
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    reps = max(1, int(os.environ.get("BENCH_REPS", "5")))
    min_ms = float(os.environ.get("BENCH_MIN_MS", "20"))
    if min_ms < 0:
        min_ms = 20.0  # as the C++ programs take it
    while len(times) < reps or (sum(times) < min_ms and len(times) < 100):
        start = time.perf_counter()
        job()
        times.append((time.perf_counter() - start) * 1000.0)
    FAULTS[0] = (resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults) / len(times)
    return min(times), statistics.median(times), len(times)


def file_format(path):
    with open(path, "rb") as f:
        head = f.read(34)
    bits, compression = struct.unpack("<H", head[28:30])[0], struct.unpack("<I", head[30:34])[0]
    return {1: "BI_RLE8", 2: "BI_RLE4", 3: "BI_BITFIELDS"}.get(compression, "BI_RGB") + "-%d" % bits


def main(argv):
    if len(argv) >= 2 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    try:
        from PIL import Image
    except ImportError:
        print("BENCH status=refused note=Pillow is not installed (python3-pil)")
        return 0
    if len(argv) == 3 and argv[1] == "read":
        path = argv[2]

        # From a file object: with a file name Pillow maps an uncompressed
        # file into memory and decodes nothing until the pixels are used.
        def job():
            with open(path, "rb") as f, Image.open(f) as im:
                im.load()

        try:
            best, median, reps = bench(job)
            with Image.open(path) as im:
                rgb = im.convert("RGB")
        except Exception as e:  # Pillow's refusal of a kind it cannot read
            print("BENCH status=refused note=Pillow: %s" % str(e).replace("\n", " "))
            return 0
        out, note = "rgb24", "Image.open of a file object and load"
    elif len(argv) == 4 and argv[1] == "write":
        src, path = argv[2], argv[3]
        try:
            with Image.open(src) as im:
                im.load()
                image = im.copy()
        except Exception as e:
            print("BENCH status=refused note=Pillow: %s" % str(e).replace("\n", " "))
            return 0
        # Each run into a new file, as our writer's runs are (replacing the
        # file the run before wrote waits for the kernel to write it back).
        runs = []

        def save():
            runs.append("%s.run%d" % (path, len(runs)))
            image.save(runs[-1], "BMP")

        try:
            best, median, reps = bench(save)
            os.replace(runs.pop(), path)
        finally:
            for f in runs:
                os.remove(f)
        with Image.open(path) as im:
            rgb = im.convert("RGB")
        out, note = file_format(path), "save as BMP (%s mode)" % image.mode
    else:
        sys.stderr.write("usage: pillow_bench.py read FILE.bmp | write SRC.bmp OUT.bmp\n")
        return 2
    crc = zlib.crc32(rgb.tobytes()) & 0xFFFFFFFF
    print("BENCH status=ok best_ms=%.3f median_ms=%.3f reps=%d w=%d h=%d out=%s crc=%08x faults=%.0f note=%s"
          % (best, median, reps, rgb.width, rgb.height, out, crc, FAULTS[0], note))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
