#!/usr/bin/python3
"""The side-by-side benchmark: our reads and writes beside the physical
limits and the peers, in one run. scripts/bench.sh builds the programs and
calls this; see the README's Benchmarks section.

usage: bench.py --bin DIR --work DIR [--out DIR] [--rounds N] [--reps N] [--only TEXT]

--bin     the folder of Z32BMP.fio and the zf_bench_* programs (a Release build)
--work    where the image set and the written files go (about 700 MB)
--out     where results.md, results.json and chart.svg go (default: --work)
--rounds  rounds over every job; each figure is the best of its rounds (default 3)
--reps    timed runs of a job in each round, after one warm-up (BENCH_REPS, default 5)
--only    run only the jobs whose name contains TEXT

Every program speaks one line, BENCH status=ok best_ms=F median_ms=F reps=N
w=W h=H out=FMT crc=HEX note=TEXT (or status=refused / status=error). A
reader's pixels are checked by the CRC-32 of its image as top-down RGB8 rows
against ours; a writer's file is read back by our reader and checked against
the source's CRC.
"""
import argparse
import json
import math
import os
import shutil
import subprocess
import sys
import zlib

PEERS = ["stb", "Pillow", "ImageMagick", "GdkPixbuf"]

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


def run(cmd, reps, env=None):
    e = dict(os.environ, BENCH_REPS=str(reps))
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


def magick_ms(args, reps):
    """ImageMagick's mean time of one iteration of -bench, one thread."""
    p = subprocess.run(["convert", "-limit", "thread", "1", "-bench", str(reps)] + args,
                       capture_output=True, text=True)
    for line in (p.stdout + p.stderr).splitlines():
        line = line.strip()
        if line.startswith("Performance[1]:"):
            ips = float(line.split()[2].rstrip("ips"))
            return 1000.0 / ips if ips > 0 else None
    return None


def magick_crc(path):
    p = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True)
    return "%08x" % (zlib.crc32(p.stdout) & 0xFFFFFFFF) if p.returncode == 0 and p.stdout else None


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

    def tool(self, name):
        return os.path.join(self.bin, name)

    def img(self, name):
        return os.path.join(self.images, name)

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
        if self.have_magick:
            for _, src, _ in WRITES:
                mpc = os.path.join(self.written, src[:-4] + ".mpc")
                # Debian's policy for ImageMagick refuses sides above 16384.
                if not os.path.exists(mpc):
                    subprocess.run(["convert", self.img(src), mpc], capture_output=True)

    # ---- one round of one job: every tool's BENCH result -------------------------------
    def read_job(self, name, file):
        path = self.img(file)
        res = {"ours": run([self.tool("zf_bench_read"), path], self.reps)}
        ours = res["ours"]
        if ours.get("status") == "ok":
            w, h = int(ours["w"]), int(ours["h"])
            host = host_bytes(ours["out"], w, h)
            res["limit"] = run([self.tool("zf_bench_limit"), "read", path, str(host), str(host // max(h, 1))],
                               self.reps)
        res["stb"] = run([self.tool("zf_bench_stb"), "read", path], self.reps)
        res["Pillow"] = run(self.pillow + ["read", path], self.reps)
        if self.have_magick:
            if ("magick", path) not in self.crcs:
                self.crcs[("magick", path)] = magick_crc(path)
            crc = self.crcs[("magick", path)]  # None where ImageMagick refuses the file
            ms = magick_ms([path, "null:"], self.reps) if crc else None
            res["ImageMagick"] = ({"status": "ok", "best_ms": ms, "median_ms": ms, "crc": crc,
                                   "note": "mean of -bench"} if ms else {"status": "refused"})
        if self.have_gdk:
            res["GdkPixbuf"] = run([self.tool("zf_bench_gdk"), "read", path], self.reps)
        return res

    def scaled_job(self, name, file, flag, size):
        path = self.img(file)
        res = {"ours": run([self.tool("zf_bench_read"), path, flag, size], self.reps)}
        ours = res["ours"]
        if ours.get("status") == "ok":
            w, h = (int(v) for v in size.split("x"))
            out = ours["out"] if flag == "--scale" else ("rgb24" if ours["out"] in ("rgb24", "rgb555") else "idx8")
            res["limit"] = run([self.tool("zf_bench_limit"), "read", path, str(host_bytes(out, w, h)),
                                str(host_bytes(out, w, 1))], self.reps)
        return res

    def write_job(self, name, file, mode):
        src = self.img(file)
        base = os.path.join(self.written, "%s-%s" % (file[:-4], mode))
        res = {"ours": run([self.tool("zf_bench_write"), src, base + "-ours.bmp", mode], self.reps)}
        ours = res["ours"]
        if ours.get("status") != "ok":
            return res
        bits = int(ours["out"].rpartition("-")[2])
        w, h = int(ours["w"]), int(ours["h"])
        rle = ours["out"].startswith("BI_RLE")
        # The bytes the job writes: the uncompressed file, or the encoded file
        # our writer made (an RLE file of a cartoon is far smaller than its
        # uncompressed file, one of a dithered photo larger).
        out_bytes = os.path.getsize(base + "-ours.bmp") if rle else plain_file_bytes(bits, w, h)
        res["limit"] = run([self.tool("zf_bench_limit"), "write", str(write_host_bytes(bits, w, h)),
                            str(out_bytes), base + "-limit.bmp", str(write_host_bytes(bits, w, 1))], self.reps)
        # Each peer only where it writes this kind.
        if bits == 24 and not rle:
            res["stb"] = run([self.tool("zf_bench_stb"), "write", src, base + "-stb.bmp"], self.reps)
            if self.have_gdk:
                res["GdkPixbuf"] = run([self.tool("zf_bench_gdk"), "write", src, base + "-gdk.bmp"], self.reps)
        if bits in (1, 8, 24) and not rle:
            res["Pillow"] = run(self.pillow + ["write", src, base + "-pillow.bmp"], self.reps)
        key = "rle8" if ours["out"].startswith("BI_RLE8") else (None if rle else bits)
        mpc = os.path.join(self.written, file[:-4] + ".mpc")
        if self.have_magick and key in MAGICK_WRITE and not os.path.exists(mpc):
            res["ImageMagick"] = {"status": "refused", "note": "ImageMagick did not read the source"}
        elif self.have_magick and key in MAGICK_WRITE:
            opts = MAGICK_WRITE[key]
            out = base + "-magick.bmp"
            total = magick_ms([mpc] + opts[:-1] + [opts[-1] + out], self.reps)
            load = magick_ms([mpc, "null:"], self.reps)
            if total and load is not None:
                k = file_kind(out)
                res["ImageMagick"] = {"status": "ok", "best_ms": max(total - load, 0.0), "out": "%s-%d" % (k[1], k[0]),
                                      "note": "mean of -bench, less reading its MPC copy", "file": out}
        # Every peer's file read back by our reader, against the source's
        # pixels (once: the files are the same in every round).
        src_crc = self.our_crc(src)
        for peer in PEERS + ["ours"]:
            r = res.get(peer)
            if r and r.get("status") == "ok":
                written = r.get("file") or {"ours": base + "-ours.bmp", "stb": base + "-stb.bmp",
                                            "GdkPixbuf": base + "-gdk.bmp", "Pillow": base + "-pillow.bmp"}[peer]
                if ("back", written) not in self.crcs:
                    self.crcs[("back", written)] = run([self.tool("zf_bench_read"), written], 1).get("crc")
                r["readback_crc"] = self.crcs[("back", written)]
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


def summarise(kind, name, results, ours_crc_key="crc"):
    ours, limit = results.get("ours"), results.get("limit")
    row = {"kind": kind, "name": name, "peers": {}}
    if not ours or ours.get("status") != "ok":
        row["error"] = (ours or {}).get("note", "no result")
        return row
    row["ours_ms"] = ours["best_ms"]
    row["out"] = ours.get("out")
    if limit and limit.get("status") == "ok":
        row["limit_ms"] = limit["best_ms"]
        row["ours_x_limit"] = ours["best_ms"] / limit["best_ms"]
    for peer in PEERS:
        r = results.get(peer)
        if not r:
            continue
        cell = {"status": r.get("status"), "note": r.get("note", "")}
        if r.get("status") == "ok":
            cell["ms"] = r["best_ms"]
            if "limit_ms" in row:
                cell["x_limit"] = r["best_ms"] / row["limit_ms"]
            if kind == "read":
                cell["crc_ok"] = r.get("crc") == ours.get("crc")
            else:
                cell["out"] = r.get("out")
                cell["same_kind"] = same_kind(r.get("out"), ours.get("out"))
                cell["crc_ok"] = r.get("crc_ok")
        row["peers"][peer] = cell
    comparable = [c["ms"] for c in row["peers"].values()
                  if "ms" in c and (kind == "read" or c.get("same_kind"))]
    if comparable:
        row["best_peer_ms"] = min(comparable)
        row["ours_x_best_peer"] = ours["best_ms"] / row["best_peer_ms"]
    if kind == "write":
        row["ours_crc_ok"] = ours.get("crc_ok")
        rle = (row["out"] or "").startswith("BI_RLE")
        bound = 3.0 if rle else 1.5
        row["goal"] = "≤ %.1f× limit, faster than every peer of the kind" % bound
        row["holds"] = (row.get("ours_x_limit", 99) <= bound and row.get("ours_x_best_peer", 0) < 1.0)
    return row


def fmt_ms(ms):
    return "%.1f" % ms if ms >= 10 else "%.2f" % ms


def markdown(rows, rounds, reps):
    out = ["| Job | Ours ms | × limit | × best peer | Limit ms | " + " | ".join(PEERS) + " |",
           "|---|---:|---:|---:|---:|" + "---:|" * len(PEERS)]
    for row in rows:
        label = "%s %s" % ("Read" if row["kind"] == "read" else "Write" if row["kind"] == "write" else "", row["name"])
        if "error" in row:
            out.append("| %s | error: %s |" % (label.strip(), row["error"]))
            continue
        cells = [label.strip(), fmt_ms(row["ours_ms"]),
                 "%.2f×" % row["ours_x_limit"] if "ours_x_limit" in row else "—",
                 "%.2f×" % row["ours_x_best_peer"] if "ours_x_best_peer" in row else "—",
                 fmt_ms(row["limit_ms"]) if "limit_ms" in row else "—"]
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
        out.append("| " + " | ".join(cells) + " |")
    out.append("")
    out.append("Milliseconds, best of %d rounds of %d timed runs each (after a warm-up), all in one run; "
               "× limit: the figure over the physical limit measured in the same run; × best peer: ours over "
               "the fastest peer doing the same job. '≠ pixels': the peer's image differs from ours (CRC-32 of "
               "top-down RGB8 rows). Peers appear where they read or write the kind." % (rounds, reps))
    return "\n".join(out)


def svg_chart(rows):
    """Horizontal bars of each figure's ratio to its limit, log scale."""
    colours = {"ours": "#1f77b4", "stb": "#ff7f0e", "Pillow": "#2ca02c", "ImageMagick": "#d62728",
               "GdkPixbuf": "#9467bd"}
    bars = []
    for row in rows:
        if "ours_x_limit" not in row:
            continue
        group = [("ours", row["ours_x_limit"])]
        for peer in PEERS:
            c = row["peers"].get(peer)
            if c and "x_limit" in c and (row["kind"] != "write" or c.get("same_kind")):
                group.append((peer, c["x_limit"]))
        bars.append(("%s %s" % (row["kind"], row["name"]), group))
    left, width, bar, gap, top = 260, 560, 9, 8, 40
    height = top + sum(len(g) * bar + gap for _, g in bars) + 40
    low, high = 0.25, 128.0

    def x(ratio):
        r = max(min(ratio, high), low)
        return left + width * (math.log2(r) - math.log2(low)) / (math.log2(high) - math.log2(low))

    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" font-family="sans-serif" '
             'font-size="11">' % (left + width + 140, height),
             '<rect width="100%" height="100%" fill="white"/>',
             '<text x="%d" y="18" font-size="13">Time over the physical limit measured in the same run '
             '(log scale; 1× is the limit)</text>' % left]
    for k in range(-2, 8):
        r = 2.0 ** k
        parts.append('<line x1="%.1f" y1="%d" x2="%.1f" y2="%d" stroke="%s"/>'
                     % (x(r), top - 6, x(r), height - 30, "#888" if k == 0 else "#ddd"))
        parts.append('<text x="%.1f" y="%d" text-anchor="middle">%g×</text>' % (x(r), height - 16, r))
    y = top
    for label, group in bars:
        parts.append('<text x="%d" y="%d" text-anchor="end">%s</text>' % (left - 6, y + bar, label))
        for tool, ratio in group:
            parts.append('<rect x="%d" y="%d" width="%.1f" height="%d" fill="%s"><title>%s %.2f×</title></rect>'
                         % (left, y, max(x(ratio) - left, 1), bar - 1, colours[tool], tool, ratio))
            y += bar
        y += gap
    for i, tool in enumerate(["ours"] + PEERS):
        parts.append('<rect x="%d" y="%d" width="10" height="10" fill="%s"/><text x="%d" y="%d">%s</text>'
                     % (left + width + 20, top + i * 16, colours[tool], left + width + 34, top + i * 16 + 9, tool))
    parts.append("</svg>")
    return "\n".join(parts)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--out")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--only", default="")
    args = ap.parse_args()
    b = Bench(args)
    b.prepare()
    jobs = ([("read", name, lambda n=name, f=file: b.read_job(n, f)) for name, file in READS] +
            [("scaled", name, lambda n=name, f=file, fl=flag, s=size: b.scaled_job(n, f, fl, s))
             for name, file, flag, size in SCALED] +
            [("write", name, lambda n=name, f=file, m=mode: b.write_job(n, f, m)) for name, file, mode in WRITES])
    jobs = [j for j in jobs if args.only in "%s %s" % (j[0], j[1])]
    collected = {(kind, name): {} for kind, name, _ in jobs}
    for r in range(args.rounds):
        for i, (kind, name, job) in enumerate(jobs):
            sys.stderr.write("\r== round %d/%d, job %d/%d: %s %s          " % (r + 1, args.rounds, i + 1, len(jobs),
                                                                             kind, name))
            sys.stderr.flush()
            for tool, result in job().items():
                collected[(kind, name)].setdefault(tool, []).append(result)
    sys.stderr.write("\n")
    rows = []
    for kind, name, _ in jobs:
        best = {tool: best_of(results) for tool, results in collected[(kind, name)].items()}
        rows.append(summarise(kind, name, best))
    out_dir = args.out or args.work
    os.makedirs(out_dir, exist_ok=True)
    table = markdown(rows, args.rounds, args.reps)
    with open(os.path.join(out_dir, "results.md"), "w") as f:
        f.write(table + "\n")
    with open(os.path.join(out_dir, "results.json"), "w") as f:
        json.dump({"rounds": args.rounds, "reps": args.reps, "rows": rows}, f, indent=1, ensure_ascii=False)
    with open(os.path.join(out_dir, "chart.svg"), "w") as f:
        f.write(svg_chart(rows) + "\n")
    print(table)
    print("\nwrote %s/results.md, results.json and chart.svg" % out_dir)
    held = [r for r in rows if r["kind"] == "write" and "holds" in r]
    failing = [r["name"] for r in held if not r["holds"]]
    if held:
        print("writes within their goal: %d of %d%s" % (len(held) - len(failing), len(held),
                                                       "; not: " + ", ".join(failing) if failing else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
