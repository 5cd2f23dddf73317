#!/usr/bin/python3
"""The side-by-side benchmark: our reads and writes beside the physical
limits and the peers, in one run. scripts/bench.sh builds the programs and
calls this; see the README's Benchmarks section.

usage: bench.py --bin DIR --work DIR [--out DIR] [--rounds N] [--reps N] [--only TEXT] [--quick]

--bin     the folder of Z32BMP.fio and the zf_bench_* programs (a Release build)
--work    where the image set and the written files go (the image set stays,
          about 270 MB; each job's written files are deleted after it)
--out     where results.md, results.json and chart.svg go (default: --work)
--rounds  rounds over every job; each figure is the best of its rounds (default 3)
--reps    timed runs of a job in each round, after one warm-up (BENCH_REPS, default 5;
          a job that takes less than 20 ms in all runs more often, at most 100 times)
--only    run only the jobs whose name contains TEXT
--quick   a first look: one round of at least 3 timed runs over a smaller set of jobs
          (one of each kind); --rounds, --reps and --only still apply

Every program speaks one line, BENCH status=ok best_ms=F median_ms=F reps=N
w=W h=H out=FMT crc=HEX faults=N note=TEXT (or status=refused /
status=error). A reader's pixels are checked by the CRC-32 of its image as
top-down RGB8 rows against ours; a writer's file is read back by our reader
and checked against the source's CRC.

Reads are timed both ways: into the same host image in every run (reused)
and into one allocated for each read as a host makes a new document
(fresh), each against a limit measured the same way; run-length reads
against the RLE floor (the limit and the walk from code to code). Every
peer allocates its picture for each decode, so its figure goes with the
fresh ones. Fresh memory follows one rule in every program: glibc's mmap
threshold held at FRESH_MMAP_THRESHOLD, so that no image comes back warm
from the heap (zf_bench_line.h).
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import time
import zlib

PEERS = ["stb", "Pillow", "ImageMagick", "GdkPixbuf"]

# The mmap threshold that every program reading into fresh memory holds
# (zf_bench_line.h's kFreshMmapThreshold, which our programs and the stb and
# GdkPixbuf peers set themselves): the Python of the Pillow peer and
# ImageMagick's convert get it through glibc's environment.
FRESH_MMAP_THRESHOLD = 160 * 1024
FRESH_ENV = {"MALLOC_MMAP_THRESHOLD_": str(FRESH_MMAP_THRESHOLD)}

# Goals: a figure over its limit (run-length jobs: over the RLE floor for a
# read, the limit for a write), and ahead of every peer doing the same job.
GOAL_PLAIN, GOAL_RLE = 1.5, 3.0

READS = [
    ("1-bit", "bw1.bmp"), ("4-bit cartoon", "c4.bmp"), ("4-bit photo", "p4.bmp"),
    ("8-bit cartoon", "c8.bmp"), ("8-bit photo", "p8.bmp"), ("16-bit 5-5-5", "rgb555.bmp"),
    ("16-bit 5-6-5", "rgb565.bmp"), ("24-bit", "rgb24.bmp"), ("32-bit", "rgb32.bmp"),
    ("RLE8 cartoon", "c8-rle8.bmp"), ("RLE4 cartoon", "c4-rle4.bmp"), ("RLE8 photo", "p8-rle8.bmp"),
    ("64 × 65535 8-bit", "tall8.bmp"), ("16384 × 256 24-bit", "wide24.bmp"),
]
# Our scaled read and preview: no peer does the same job.
SCALED = [
    ("24-bit scaled read to 1024²", "rgb24.bmp", "--scale", "1024x1024"),
    ("8-bit photo scaled read to 1024²", "p8.bmp", "--scale", "1024x1024"),
    ("24-bit preview to 256²", "rgb24.bmp", "--preview", "256x256"),
]
# --quick: one job of each kind.
QUICK = {("read", "1-bit"), ("read", "8-bit photo"), ("read", "24-bit"), ("read", "RLE8 photo"),
         ("read", "RLE4 cartoon"), ("read", "16384 × 256 24-bit"), ("scaled", "8-bit photo scaled read to 1024²"),
         ("write", "8-bit"), ("write", "24-bit"), ("write", "RLE8 photo"), ("write", "RLE4 photo")}
WRITES = [
    ("1-bit", "bw1.bmp", "none"), ("4-bit", "c4.bmp", "none"), ("8-bit", "p8.bmp", "none"),
    ("16-bit 5-5-5", "rgb555.bmp", "none"), ("24-bit", "rgb24.bmp", "none"),
    ("RLE8 cartoon", "c8.bmp", "rle"), ("RLE8 photo", "p8.bmp", "rle"),
    ("RLE4 cartoon", "c4.bmp", "rle"), ("RLE4 photo", "p4.bmp", "rle"),
    ("64 × 65535 8-bit", "tall8.bmp", "none"), ("16384 × 256 24-bit", "wide24.bmp", "none"),
]
# ImageMagick's options for writing each kind (it writes no RLE4).
MAGICK_WRITE = {
    1: ["-type", "Bilevel", "-compress", "None", "BMP3:"], 4: ["-compress", "None", "BMP3:"],
    8: ["-type", "Palette", "-compress", "None", "BMP3:"],
    16: ["-define", "bmp:subtype=RGB555", "-compress", "None", "BMP:"],
    24: ["-type", "TrueColor", "-compress", "None", "BMP3:"], "rle8": ["-compress", "RLE", "BMP3:"],
}


def parse(line):
    out = {}
    text = line.strip()
    if not text.startswith("BENCH "):
        return {"status": "error", "note": text[:200] or "no output"}
    rest = text[6:]
    note = ""
    if " note=" in rest or rest.startswith("note="):
        rest, _, note = rest.partition("note=")
    for field in rest.split():
        key, _, value = field.partition("=")
        out[key] = value
    out["note"] = note.strip()
    for key in ("best_ms", "median_ms"):
        if key in out:
            out[key] = float(out[key])
    return out


# Timed runs go on while they have taken less than this in all, up to
# MOST_RUNS (every program of a job alike; BENCH_MIN_MS).
MIN_MS = 20
MOST_RUNS = 100


def run(cmd, reps, env=None):
    e = dict(os.environ, BENCH_REPS=str(reps), BENCH_MIN_MS=str(MIN_MS))
    if env:
        e.update(env)
    p = subprocess.run(cmd, capture_output=True, text=True, env=e)
    lines = [l for l in p.stdout.splitlines() if l.startswith("BENCH ")]
    if not lines:
        return {"status": "error", "note": (p.stderr or p.stdout).strip().replace("\n", " ")[:200]}
    return parse(lines[-1])


def file_kind(path):
    """(bits, compression name) from a BMP's headers."""
    with open(path, "rb") as f:
        h = f.read(34)
    bits, comp = h[28] | h[29] << 8, h[30] | h[31] << 8
    return bits, {1: "BI_RLE8", 2: "BI_RLE4", 3: "BI_BITFIELDS"}.get(comp, "BI_RGB")


def same_kind(a, b):
    """Two written files' formats (e.g. BI_RGB-24) are the same kind: the same
    bits per pixel and both uncompressed (plain or bit fields) or the same RLE."""
    if not a or not b:
        return False
    (ca, _, ba), (cb, _, bb) = a.rpartition("-"), b.rpartition("-")
    plain = ("BI_RGB", "BI_BITFIELDS")
    return ba == bb and (ca == cb or (ca in plain and cb in plain))


def magick_ms(args, reps, env=None):
    """ImageMagick's mean time of one iteration of -bench, one thread; a job
    whose iterations take less than MIN_MS in all is run again with as many
    as make MIN_MS (at most MOST_RUNS), as the other programs are."""
    def bench(iterations):
        p = subprocess.run(["convert", "-limit", "thread", "1", "-bench", str(iterations)] + args,
                           capture_output=True, text=True, env=dict(os.environ, **(env or {})))
        for line in (p.stdout + p.stderr).splitlines():
            line = line.strip()
            if line.startswith("Performance[1]:"):
                ips = float(line.split()[2].rstrip("ips"))
                return 1000.0 / ips if ips > 0 else None
        return None
    ms = bench(reps)
    if ms is not None and ms * reps < MIN_MS:
        ms = bench(min(MOST_RUNS, math.ceil(MIN_MS / ms)))
    return ms


def magick_crc(path):
    p = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True)
    return "%08x" % (zlib.crc32(p.stdout) & 0xFFFFFFFF) if p.returncode == 0 and p.stdout else None


def remove(paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass


def folder_bytes(path):
    total = 0
    for top, _, files in os.walk(path):
        for f in files:
            try:
                total += os.path.getsize(os.path.join(top, f))
            except OSError:
                pass
    return total


class Bench:
    def __init__(self, args):
        self.bin = os.path.abspath(args.bin)
        self.work = os.path.abspath(args.work)
        self.images = os.path.join(self.work, "images")
        self.written = os.path.join(self.work, "written")
        self.reps = args.reps
        self.pillow = [sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "peers",
                                                    "pillow_bench.py")]
        self.have_magick = shutil.which("convert") is not None
        self.crcs = {}  # CRCs that do not change between rounds, by what they are of
        self.have_gdk = os.path.exists(self.tool("zf_bench_gdk"))
        self.peak_bytes = 0  # the most the work folder held, measured after each job

    def tool(self, name):
        return os.path.join(self.bin, name)

    def img(self, name):
        return os.path.join(self.images, name)

    def note_disk(self):
        self.peak_bytes = max(self.peak_bytes, folder_bytes(self.work))

    def prepare(self):
        os.makedirs(self.images, exist_ok=True)
        os.makedirs(self.written, exist_ok=True)
        if not os.path.exists(self.img("wide24.bmp")):
            print("== generating the image set in", self.images, flush=True)
            subprocess.run([self.tool("zf_bench_gen"), self.images], check=True, stdout=subprocess.DEVNULL)
        # The run-length sources, written by our writer (their pixels are
        # checked against every peer's reading of them).
        for src, dst in (("c8.bmp", "c8-rle8.bmp"), ("c4.bmp", "c4-rle4.bmp"), ("p8.bmp", "p8-rle8.bmp")):
            if not os.path.exists(self.img(dst)):
                r = run([self.tool("zf_bench_write"), self.img(src), self.img(dst), "rle"], 1)
                if r.get("status") != "ok":
                    sys.exit("bench: cannot make %s: %s" % (dst, r.get("note")))
        self.note_disk()

    # ---- one round of one job: every tool's BENCH result -------------------------------
    def read_job(self, name, file):
        path = self.img(file)
        res = {"ours": run([self.tool("zf_bench_read"), path], self.reps),
               "ours_fresh": run([self.tool("zf_bench_read"), "--fresh", path], self.reps)}
        ours = res["ours"]
        rle = file_kind(path)[1] in ("BI_RLE8", "BI_RLE4")
        if ours.get("status") == "ok":
            w, h = int(ours["w"]), int(ours["h"])
            host = host_bytes(ours["out"], w, h)
            # A run-length read against its floor: the limit and the code walk.
            mode = "rle" if rle else "read"
            for key, fresh in (("limit", []), ("limit_fresh", ["--fresh"])):
                res[key] = run([self.tool("zf_bench_limit")] + fresh + [mode, path, str(host), str(host // max(h, 1))],
                               self.reps)
        # The peers allocate their pictures for every decode: stb's and
        # GdkPixbuf's programs hold the threshold themselves. Each peer only
        # where it reads the kind: stb reads no run-length file.
        if not rle:
            res["stb"] = run([self.tool("zf_bench_stb"), "read", path], self.reps)
        res["Pillow"] = run(self.pillow + ["read", path], self.reps, FRESH_ENV)
        if self.have_magick:
            if ("magick", path) not in self.crcs:
                self.crcs[("magick", path)] = magick_crc(path)
            crc = self.crcs[("magick", path)]  # None where ImageMagick refuses the file
            ms = magick_ms([path, "null:"], self.reps, FRESH_ENV) if crc else None
            res["ImageMagick"] = ({"status": "ok", "best_ms": ms, "median_ms": ms, "crc": crc,
                                   "note": "mean of -bench"} if ms else {"status": "refused"})
        if self.have_gdk:
            res["GdkPixbuf"] = run([self.tool("zf_bench_gdk"), "read", path], self.reps)
        return res

    def scaled_job(self, name, file, flag, size):
        path = self.img(file)
        res = {"ours": run([self.tool("zf_bench_read"), path, flag, size], self.reps),
               "ours_fresh": run([self.tool("zf_bench_read"), "--fresh", path, flag, size], self.reps)}
        ours = res["ours"]
        if ours.get("status") == "ok":
            w, h = (int(v) for v in size.split("x"))
            out = ours["out"] if flag == "--scale" else ("rgb24" if ours["out"] in ("rgb24", "rgb555") else "idx8")
            for key, fresh in (("limit", []), ("limit_fresh", ["--fresh"])):
                res[key] = run([self.tool("zf_bench_limit")] + fresh + ["read", path, str(host_bytes(out, w, h)),
                                                                        str(host_bytes(out, w, 1))], self.reps)
        return res

    def write_job(self, name, file, mode):
        src = self.img(file)
        base = os.path.join(self.written, "%s-%s" % (file[:-4], mode))
        files = {"ours": base + "-ours.bmp", "limit": base + "-limit.bmp", "stb": base + "-stb.bmp",
                 "GdkPixbuf": base + "-gdk.bmp", "Pillow": base + "-pillow.bmp", "ImageMagick": base + "-magick.bmp"}
        try:
            return self.write_job_files(src, mode, files)
        finally:
            # Every round writes them again: nothing of a job stays on disk.
            self.note_disk()
            remove(files.values())

    def write_job_files(self, src, mode, files):
        res = {"ours": run([self.tool("zf_bench_write"), src, files["ours"], mode], self.reps)}
        ours = res["ours"]
        if ours.get("status") != "ok":
            return res
        bits = int(ours["out"].rpartition("-")[2])
        w, h = int(ours["w"]), int(ours["h"])
        rle = ours["out"].startswith("BI_RLE")
        # The bytes the job writes: the uncompressed file, or the encoded file
        # our writer made (an RLE file of a cartoon is far smaller than its
        # uncompressed file, one of a dithered photo larger).
        out_bytes = os.path.getsize(files["ours"]) if rle else plain_file_bytes(bits, w, h)
        res["limit"] = run([self.tool("zf_bench_limit"), "write", str(write_host_bytes(bits, w, h)),
                            str(out_bytes), files["limit"], str(write_host_bytes(bits, w, 1))], self.reps)
        # Each peer only where it writes this kind.
        if bits == 24 and not rle:
            res["stb"] = run([self.tool("zf_bench_stb"), "write", src, files["stb"]], self.reps)
            if self.have_gdk:
                res["GdkPixbuf"] = run([self.tool("zf_bench_gdk"), "write", src, files["GdkPixbuf"]], self.reps)
        if bits in (1, 8, 24) and not rle:
            res["Pillow"] = run(self.pillow + ["write", src, files["Pillow"]], self.reps)
        key = "rle8" if ours["out"].startswith("BI_RLE8") else (None if rle else bits)
        if self.have_magick and key in MAGICK_WRITE:
            # ImageMagick's copy of the source in its own pixel cache (160 MB
            # for 4096 × 4096), made for the job and deleted after it.
            mpc = files["ImageMagick"][:-4] + ".mpc"
            cache = mpc[:-4] + ".cache"
            files["mpc"], files["cache"] = mpc, cache
            # Debian's policy for ImageMagick refuses sides above 16384.
            subprocess.run(["convert", src, mpc], capture_output=True)
            if not os.path.exists(mpc):
                res["ImageMagick"] = {"status": "refused", "note": "ImageMagick did not read the source"}
            else:
                opts = MAGICK_WRITE[key]
                out = files["ImageMagick"]
                total = magick_ms([mpc] + opts[:-1] + [opts[-1] + out], self.reps)
                load = magick_ms([mpc, "null:"], self.reps)
                if total and load is not None:
                    k = file_kind(out)
                    res["ImageMagick"] = {"status": "ok", "best_ms": max(total - load, 0.0),
                                          "out": "%s-%d" % (k[1], k[0]),
                                          "note": "mean of -bench, less reading its MPC copy"}
        # Every peer's file read back by our reader, against the source's
        # pixels. The files are the same in every round: the CRC is kept by
        # the file's name and size.
        src_crc = self.our_crc(src)
        for peer in PEERS + ["ours"]:
            r = res.get(peer)
            if r and r.get("status") == "ok":
                written = files[peer]
                key = ("back", written, os.path.getsize(written) if os.path.exists(written) else -1)
                if key not in self.crcs:
                    self.crcs[key] = run([self.tool("zf_bench_read"), written], 1).get("crc")
                r["readback_crc"] = self.crcs[key]
                r["crc_ok"] = r["readback_crc"] == src_crc
        return res

    def our_crc(self, path):
        if ("ours", path) not in self.crcs:
            self.crcs[("ours", path)] = run([self.tool("zf_bench_read"), path], 1).get("crc")
        return self.crcs[("ours", path)]


def host_bytes(layout, w, h):
    per = {"bw1": (w + 7) // 8, "idx4": w, "idx8": w, "gray8": w, "rgb555": 2 * w, "rgb24": 3 * w}
    return per.get(layout, 3 * w) * h


def write_host_bytes(bits, w, h):
    per = {1: (w + 31) // 32 * 4, 4: w, 8: w, 16: 2 * w, 24: 3 * w}
    return per[bits] * h


def plain_file_bytes(bits, w, h):
    entries = 1 << bits if bits <= 8 else 0
    return 54 + 4 * entries + (w * bits + 31) // 32 * 4 * h


def best_of(rounds):
    """The best of the rounds' results of one tool (first one if none is ok)."""
    ok = [r for r in rounds if r and r.get("status") == "ok" and r.get("best_ms") is not None]
    if not ok:
        return rounds[0] if rounds else None
    best = dict(min(ok, key=lambda r: r["best_ms"]))
    best["rounds"] = len(ok)
    return best


def ok_ms(result):
    return result["best_ms"] if result and result.get("status") == "ok" and result.get("best_ms") else None


def summarise(kind, name, results):
    ours = results.get("ours")
    row = {"kind": kind, "name": name, "peers": {}}
    if not ours or ours.get("status") != "ok":
        row["error"] = (ours or {}).get("note", "no result")
        return row
    row["ours_ms"] = ours["best_ms"]
    row["out"] = ours.get("out")
    row["ours_faults"] = float(ours.get("faults", 0))
    rle = (results.get("limit") or {}).get("out") == "floor-rle" or (kind == "write" and row["out"].startswith("BI_RLE"))
    row["limit_kind"] = "floor" if kind == "read" and rle else "limit"
    if ok_ms(results.get("limit")):
        row["limit_ms"] = results["limit"]["best_ms"]
        row["ours_x_limit"] = row["ours_ms"] / row["limit_ms"]
    if ok_ms(results.get("ours_fresh")):
        row["ours_fresh_ms"] = results["ours_fresh"]["best_ms"]
        row["ours_fresh_faults"] = float(results["ours_fresh"].get("faults", 0))
    if ok_ms(results.get("limit_fresh")):
        row["limit_fresh_ms"] = results["limit_fresh"]["best_ms"]
        if "ours_fresh_ms" in row:
            row["ours_fresh_x_limit"] = row["ours_fresh_ms"] / row["limit_fresh_ms"]
    # The peers go with the fresh figures of a read: they allocate their
    # pictures for every decode.
    peer_limit = row.get("limit_fresh_ms") if kind == "read" else row.get("limit_ms")
    for peer in PEERS:
        r = results.get(peer)
        if not r:
            continue
        cell = {"status": r.get("status"), "note": r.get("note", "")}
        if r.get("status") == "ok":
            cell["ms"] = r["best_ms"]
            if "faults" in r:
                cell["faults"] = float(r["faults"])
            if peer_limit:
                cell["x_limit"] = r["best_ms"] / peer_limit
            if kind == "read":
                cell["crc_ok"] = r.get("crc") == ours.get("crc")
            else:
                cell["out"] = r.get("out")
                cell["same_kind"] = same_kind(r.get("out"), ours.get("out"))
                cell["crc_ok"] = r.get("crc_ok")
        row["peers"][peer] = cell
    comparable = {p: c["ms"] for p, c in row["peers"].items()
                  if "ms" in c and (kind == "read" or c.get("same_kind"))}
    ours_vs_peers = row.get("ours_fresh_ms") if kind == "read" else row["ours_ms"]
    if comparable and ours_vs_peers:
        best = min(comparable, key=comparable.get)
        row["best_peer"] = best
        row["best_peer_ms"] = comparable[best]
        row["ours_x_best_peer"] = ours_vs_peers / row["best_peer_ms"]
    if kind == "write":
        row["ours_crc_ok"] = ours.get("crc_ok")
    judge(row, GOAL_RLE if rle else GOAL_PLAIN)
    return row


def judge(row, bound):
    """The row's goal and what keeps it from holding (row["misses"], empty when it holds)."""
    two_ways = row["kind"] != "write"
    row["goal"] = "≤ %.1f× %s%s%s" % (bound, row["limit_kind"], " both ways" if two_ways else "",
                                      ", ahead of every peer" if row["kind"] != "scaled" else "")
    misses = []
    for key, what in (("ours_x_limit", row["limit_kind"]), ("ours_fresh_x_limit", "fresh " + row["limit_kind"])):
        if key == "ours_fresh_x_limit" and not two_ways:
            continue
        if key not in row:
            misses.append("no %s" % what)
        elif row[key] > bound:
            misses.append("%.2f× %s" % (row[key], what))
    if row.get("ours_x_best_peer", 0) >= 1.0:
        misses.append("behind %s" % row["best_peer"])
    row["misses"] = misses
    row["holds"] = not misses


def fmt_ms(ms):
    return "%.1f" % ms if ms >= 10 else "%.2f" % ms


def label(row):
    return {"read": "Read ", "write": "Write ", "scaled": ""}[row["kind"]] + row["name"]


def markdown(rows, rounds, reps):
    out = ["| Job | Ours ms | × limit | Fresh ms | × fresh limit | × best peer | Limit ms | Fresh limit ms | "
           + " | ".join(PEERS) + " | Goal |",
           "|---|---:|---:|---:|---:|---:|---:|---:|" + "---:|" * len(PEERS) + "---|"]
    for row in rows:
        if "error" in row:
            out.append("| %s | error: %s |" % (label(row), row["error"]))
            continue
        floor = " floor" if row["limit_kind"] == "floor" else ""
        cells = [label(row), fmt_ms(row["ours_ms"]),
                 "%.2f×" % row["ours_x_limit"] if "ours_x_limit" in row else "—",
                 fmt_ms(row["ours_fresh_ms"]) if "ours_fresh_ms" in row else "—",
                 "%.2f×" % row["ours_fresh_x_limit"] if "ours_fresh_x_limit" in row else "—",
                 "%.2f×" % row["ours_x_best_peer"] if "ours_x_best_peer" in row else "—",
                 fmt_ms(row["limit_ms"]) + floor if "limit_ms" in row else "—",
                 fmt_ms(row["limit_fresh_ms"]) + floor if "limit_fresh_ms" in row else "—"]
        if row["kind"] == "write" and row.get("ours_crc_ok") is False:
            cells[1] += " (read back differs)"
        for peer in PEERS:
            c = row["peers"].get(peer)
            if not c:
                cells.append("")
            elif c["status"] != "ok":
                cells.append("refused")
            else:
                text = "%s (%.1f×)" % (fmt_ms(c["ms"]), c.get("x_limit", float("nan")))
                if row["kind"] == "write" and not c.get("same_kind"):
                    text = "(writes %s)" % c.get("out")
                elif c.get("crc_ok") is False:
                    text += " ≠ pixels"
                cells.append(text)
        cells.append("holds" if row["holds"] else "misses: " + ", ".join(row["misses"]))
        out.append("| " + " | ".join(cells) + " |")
    out.append("")
    out.append("Milliseconds, best of %d rounds of %d timed runs each (after a warm-up; a job that takes "
               "less than %d ms in all runs more often, at most %d times), all in one run. "
               "Ours: the read into the same host image every time; fresh: into one allocated for each read "
               "(malloc, not zeroed, freed after; glibc's mmap threshold held at %d KiB, so that it is new "
               "pages each time). × limit, × fresh limit: over the physical limit measured in the same run the "
               "same way (run-length reads: over the RLE floor, the limit with the walk from code to code). "
               "× best peer: ours (a read's fresh figure) over the fastest peer doing the same job; a peer's "
               "figure is over the fresh limit for a read, as it allocates its picture for each decode under "
               "the same threshold. Blank: the peer does not read or write the kind; refused: it was asked "
               "and refused the file; '≠ pixels': its image differs from ours (CRC-32 of top-down RGB8 rows). "
               "Goal: %.1f× its limit (%.1f× for run-length jobs), both ways for a read, and ahead of every "
               "peer." % (rounds, reps, MIN_MS, MOST_RUNS, FRESH_MMAP_THRESHOLD >> 10, GOAL_PLAIN, GOAL_RLE))
    return "\n".join(out)


def svg_chart(rows):
    """Horizontal bars of each figure's ratio to its limit, log scale."""
    colours = {"ours": "#1f77b4", "ours, fresh": "#7fb2dc", "stb": "#ff7f0e", "Pillow": "#2ca02c",
               "ImageMagick": "#d62728", "GdkPixbuf": "#9467bd"}
    groups = []
    for row in rows:
        if "ours_x_limit" not in row:
            continue
        # (tool, ratio or None, mark): None draws no bar but the mark (refused).
        group = [("ours", row["ours_x_limit"], "")]
        if "ours_fresh_x_limit" in row:
            group.append(("ours, fresh", row["ours_fresh_x_limit"], ""))
        for peer in PEERS:
            c = row["peers"].get(peer)
            if not c:
                continue  # the peer does not do this job
            if c["status"] != "ok":
                group.append((peer, None, "refused"))
            elif row["kind"] == "write" and not c.get("same_kind"):
                group.append((peer, None, "writes %s" % c.get("out")))
            elif "x_limit" in c:
                group.append((peer, c["x_limit"], "≠ pixels" if c.get("crc_ok") is False else ""))
        groups.append((label(row), group))
    left, width, bar, gap, top = 230, 560, 9, 8, 40
    height = top + sum(len(g) * bar + gap for _, g in groups) + 40
    low, high = 0.25, 128.0

    def x(ratio):
        r = max(min(ratio, high), low)
        return left + width * (math.log2(r) - math.log2(low)) / (math.log2(high) - math.log2(low))

    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
             'font-size="11">' % (left + width + 190, height),
             '<rect width="100%" height="100%" fill="white"/>',
             '<text x="%d" y="18" font-size="13">Time over the limit measured in the same run the same way '
             '(log scale; 1× is the limit; run-length reads: the RLE floor)</text>' % 10]
    for k in range(-2, 8):
        r = 2.0 ** k
        parts.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="%s"/>'
                     % (x(r), top - 6, x(r), height - 30, "#888" if k == 0 else "#ddd"))
        parts.append('<text x="%.1f" y="%d" text-anchor="middle">%g×</text>' % (x(r), height - 16, r))
    y = top
    for name, group in groups:
        parts.append('<text x="%d" y="%d" text-anchor="end">%s</text>' % (left - 6, y + bar, name))
        for tool, ratio, mark in group:
            if ratio is None:
                parts.append('<text x="%d" y="%d" font-size="9" fill="%s">%s: %s</text>'
                             % (left + 4, y + bar - 1, colours[tool], tool, mark))
                y += bar
                continue
            end = max(x(ratio), left + 1)
            parts.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"><title>%s %.2f×</title></rect>'
                         % (left, y, end - left, bar - 1, colours[tool], tool, ratio))
            # A bar beyond either end of the scale is cut there: an arrow and
            # its figure say so.
            notes = []
            if ratio > high:
                parts.append('<path d="M%.1f %d l6 %.1f l-6 %.1f z" fill="%s"/>'
                             % (end + 1, y, (bar - 1) / 2, (bar - 1) / 2, colours[tool]))
                notes.append("%.0f×" % ratio)
            elif ratio < low:
                notes.append("◂ %.2f×" % ratio)
            if mark:
                notes.append(mark)
            if notes:
                parts.append('<text x="%.1f" y="%d" font-size="9">%s</text>'
                             % (end + (9 if ratio > high else 3), y + bar - 1, ", ".join(notes)))
            y += bar
        y += gap
    for i, tool in enumerate(["ours", "ours, fresh"] + PEERS):
        parts.append('<rect x="%d" y="%d" width="10" height="10" fill="%s"/><text x="%d" y="%d">%s</text>'
                     % (left + width + 60, top + i * 16, colours[tool], left + width + 74, top + i * 16 + 9, tool))
    parts.append('<text x="%d" y="%d" font-size="9">peers: over the fresh limit</text>'
                 % (left + width + 60, top + 6 * 16 + 9))
    parts.append("</svg>")
    return "\n".join(parts)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--out")
    ap.add_argument("--rounds", type=int)
    ap.add_argument("--reps", type=int)
    ap.add_argument("--only", default="")
    ap.add_argument("--quick", action="store_true")
    args = ap.parse_args()
    if args.rounds is None:
        args.rounds = 1 if args.quick else 3
    if args.reps is None:
        args.reps = 3 if args.quick else 5
    started = time.time()
    load_start = os.getloadavg()[0]
    b = Bench(args)
    b.prepare()
    jobs = ([("read", name, lambda n=name, f=file: b.read_job(n, f)) for name, file in READS] +
            [("scaled", name, lambda n=name, f=file, fl=flag, s=size: b.scaled_job(n, f, fl, s))
             for name, file, flag, size in SCALED] +
            [("write", name, lambda n=name, f=file, m=mode: b.write_job(n, f, m)) for name, file, mode in WRITES])
    jobs = [j for j in jobs if args.only in "%s %s" % (j[0], j[1]) and (not args.quick or (j[0], j[1]) in QUICK)]
    collected = {(kind, name): {} for kind, name, _ in jobs}
    for r in range(args.rounds):
        for i, (kind, name, job) in enumerate(jobs):
            sys.stderr.write("\r== round %d/%d, job %d/%d: %s %s          " % (r + 1, args.rounds, i + 1, len(jobs),
                                                                             kind, name))
            sys.stderr.flush()
            for tool, result in job().items():
                collected[(kind, name)].setdefault(tool, []).append(result)
            b.note_disk()
    sys.stderr.write("\n")
    rows = []
    for kind, name, _ in jobs:
        best = {tool: best_of(results) for tool, results in collected[(kind, name)].items()}
        rows.append(summarise(kind, name, best))
    run_facts = {"rounds": args.rounds, "reps": args.reps, "quick": args.quick,
                 "minutes": (time.time() - started) / 60, "peak_work_mb": b.peak_bytes / 1e6,
                 "load_start": load_start, "load_end": os.getloadavg()[0]}
    out_dir = args.out or args.work
    os.makedirs(out_dir, exist_ok=True)
    table = markdown(rows, args.rounds, args.reps)
    with open(os.path.join(out_dir, "results.md"), "w") as f:
        f.write(table + "\n")
    with open(os.path.join(out_dir, "results.json"), "w") as f:
        json.dump(dict(run_facts, rows=rows), f, indent=1, ensure_ascii=False)
    with open(os.path.join(out_dir, "chart.svg"), "w") as f:
        f.write(svg_chart(rows) + "\n")
    print(table)
    print("\nwrote %s/results.md, results.json and chart.svg" % out_dir)
    print("%.1f minutes; the work folder held at most %.0f MB; load average %.1f at the start, %.1f at the end"
          % (run_facts["minutes"], run_facts["peak_work_mb"], load_start, run_facts["load_end"]))
    judged = [r for r in rows if "holds" in r]
    failing = [label(r) for r in judged if not r["holds"]]
    if judged:
        print("rows within their goal: %d of %d%s" % (len(judged) - len(failing), len(judged),
                                                     "; not: " + ", ".join(failing) if failing else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
