// zf_bench_limit [--fresh] read FILE HOSTBYTES [LINEBYTES]
// zf_bench_limit [--fresh] rle FILE HOSTBYTES [LINEBYTES]
// zf_bench_limit write HOSTBYTES OUTBYTES OUT [LINEBYTES]
//
// The physical limits that the benchmark's figures are ratios to, measured
// in the same run as the figures:
//   read:  the file read in blocks (from the page cache) and HOSTBYTES, the
//          size of the decoded host lines, copied into a host buffer;
//   rle:   the floor of a run-length read (RLE8 or RLE4, from the file's
//          header): the read limit, and on every block read the walk from
//          code to code that no decoder can leave out, each code's length
//          found from its two bytes before the next can be found;
//   write: HOSTBYTES of host lines copied once, and OUTBYTES, the size of
//          the written file, written in blocks, each run into a new file (the
//          last kept as OUT), as zf_bench_write writes.
// The host lines are copied one by one, LINEBYTES each (default: all of
// HOSTBYTES as one), as a host's line callback copies them and as a writer
// takes them: a tall, narrow image costs one copy per line, not one copy of
// its whole area. The file's rows are bottom-up and the host's lines
// top-down, so the first row read or written is the host's last line.
// The host buffer of a read is reused, faulted in before the timing, or with
// --fresh allocated for every run as zf_bench_read --fresh allocates its
// image (malloc, not zeroed, freed after, mmap threshold held).
// Each is timed for blocks of 64 KiB, 256 KiB and 1 MiB, and the block size
// that did best is timed once more for the figure, so that it is the best of
// as many runs as the program it is compared with; the note names the block
// size. Prints one BENCH line
// (zf_bench_line.h) with w=0 h=0 crc=0.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zf_bench_line.h"

using namespace zfbench;

namespace {

int Usage(FILE* to, int status) {
  std::fprintf(to,
               "usage: zf_bench_limit [--fresh] read FILE HOSTBYTES [LINEBYTES]\n"
               "       zf_bench_limit [--fresh] rle FILE HOSTBYTES [LINEBYTES]\n"
               "       zf_bench_limit write HOSTBYTES OUTBYTES OUT [LINEBYTES]\n"
               "Times the copy-and-file limit of a read or a write, or the floor of a run-length\n"
               "read (the read limit and the walk from code to code); prints one BENCH line.\n"
               "--fresh: the host buffer of a read is allocated for each run, as zf_bench_read\n"
               "--fresh allocates its image.\n");
  return status;
}

// The walk from code to code through a run-length stream, as the blocks of
// the file arrive: each code's length comes from its first two bytes, so
// that every step waits for the one before, as in any decoder. No branch on
// the kind of code, which would mispredict on codes in no order. Stops at
// the end of the bitmap.
class CodeWalk {
 public:
  CodeWalk(uint64_t start, bool rle4) : at_(start), rle4_(rle4) {}

  // The bytes [offset, offset + n) of the file.
  void Feed(uint64_t offset, const uint8_t* block, size_t n) {
    if (done_ || n == 0 || offset + n <= at_) return;
    uint64_t at = at_;
    // A code whose first byte ended the last block.
    if (carried_ && at + 1 == offset) {
      carried_ = false;
      ++codes_;
      if (EndsBitmap(carry_, block[0])) {
        done_ = true;
        return;
      }
      at += rle4_ ? Length<true>(carry_, block[0]) : Length<false>(carry_, block[0]);
    }
    at = rle4_ ? Walk<true>(at, block - offset, offset + n) : Walk<false>(at, block - offset, offset + n);
    if (!done_ && at + 1 == offset + n) {
      carry_ = block[n - 1];
      carried_ = true;
    }
    at_ = at;
  }
  uint64_t codes() const { return codes_; }
  uint64_t end() const { return at_; }
  bool done() const { return done_; }

 private:
  static bool EndsBitmap(uint32_t count, uint32_t value) { return (count | (value ^ 1)) == 0; }
  // 2 bytes, and after an escape (first byte 0) the second byte's data
  // padded to an even length: an absolute run's (RLE8: one byte a pixel,
  // RLE4: two pixels a byte); for the end of a line (0) and a delta (2) the
  // same rule gives 0 and the delta's 2 bytes.
  template <bool kRle4>
  static uint32_t Length(uint32_t count, uint32_t value) {
    const uint32_t data = kRle4 ? (value + 1) / 2 : value;
    return 2 + ((0u - (uint32_t)(count == 0)) & ((data + 1) & ~1u));
  }
  // Codes from `at` while their two bytes lie before `end`; the byte at a
  // file offset is at base + offset. Returns where the walk stopped.
  template <bool kRle4>
  uint64_t Walk(uint64_t at, const uint8_t* base, uint64_t end) {
    uint64_t codes = 0;
    while (at + 2 <= end) {
      const uint32_t count = base[at], value = base[at + 1];
      ++codes;
      if (EndsBitmap(count, value)) {
        done_ = true;
        at += 2;
        break;
      }
      at += Length<kRle4>(count, value);
    }
    codes_ += codes;
    return at;
  }

  uint64_t at_;
  bool rle4_;
  bool done_ = false;
  bool carried_ = false;
  uint8_t carry_ = 0;
  uint64_t codes_ = 0;
};

// The bits offset and the compression (1 RLE8, 2 RLE4) from a BMP's
// headers; an empty text, or why not.
std::string StreamOf(const std::string& path, uint64_t* bitsOffset, uint32_t* compression) {
  uint8_t h[34] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return "cannot open " + path;
  const size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  *bitsOffset = (uint64_t)h[10] | (uint64_t)h[11] << 8 | (uint64_t)h[12] << 16 | (uint64_t)h[13] << 24;
  *compression = (uint32_t)h[30] | (uint32_t)h[31] << 8;
  if (n < sizeof h || h[0] != 'B' || h[1] != 'M' || (*compression != 1 && *compression != 2))
    return path + " is not a run-length BMP (RLE8 or RLE4)";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(stdout, 0);
  const bool fresh = argc >= 2 && !std::strcmp(argv[1], "--fresh");
  if (fresh) --argc, ++argv;
  const bool rle = (argc == 4 || argc == 5) && !std::strcmp(argv[1], "rle");
  const bool read = rle || ((argc == 4 || argc == 5) && !std::strcmp(argv[1], "read"));
  const bool write = !fresh && (argc == 5 || argc == 6) && !std::strcmp(argv[1], "write");
  if (!read && !write) return Usage(stderr, 2);
  if (fresh) HoldMmapThreshold();
  const std::string path = read ? argv[2] : argv[4];
  const size_t hostBytes = std::strtoull(read ? argv[3] : argv[2], nullptr, 10);
  const size_t outBytes = write ? std::strtoull(argv[3], nullptr, 10) : 0;
  const int lineArg = read ? 4 : 5;
  size_t lineBytes = argc > lineArg ? std::strtoull(argv[lineArg], nullptr, 10) : 0;
  if (lineBytes == 0 || lineBytes > hostBytes) lineBytes = hostBytes ? hostBytes : 1;
  uint64_t bitsOffset = 0;
  uint32_t compression = 0;
  if (rle) {
    const std::string why = StreamOf(path, &bitsOffset, &compression);
    if (!why.empty()) return PrintError(why);
  }
  // The host's lines lie top-down and the file's rows bottom-up: the k-th
  // line of the stream is the host's line (lines - 1 - k), as a reader hands
  // lines to the host and a writer asks for them. A cursor walks the
  // stream's bytes through the host's lines, a line's part at a time between
  // the stream's block and its place, with no division per line (a reader's
  // callback knows its line as well).
  const size_t lines = (hostBytes + lineBytes - 1) / lineBytes;
  struct Cursor {
    uint8_t* place;   // where the next byte goes in the host's lines
    size_t left;      // bytes of its line from there on
  };
  auto start = [&](uint8_t* host) { return Cursor{host + (lines - 1) * lineBytes, lineBytes}; };
  // n stream bytes from `from` into the host's lines (into), or from the
  // host's lines into `to` (out of), from the cursor on.
  auto move = [&](Cursor& c, uint8_t* bytes, size_t n, bool into) {
    while (n > 0) {
      const size_t take = n < c.left ? n : c.left;
      if (into)
        std::memcpy(c.place, bytes, take);
      else
        std::memcpy(bytes, c.place, take);
      bytes += take, n -= take, c.place += take, c.left -= take;
      if (c.left == 0) c.place -= 2 * lineBytes, c.left = lineBytes;  // the line above
    }
  };

  // Host lines, touched before timing so that no page fault is counted; the
  // read's destination too unless it is fresh for each run.
  const size_t hostSize = hostBytes ? hostBytes : 1;
  std::vector<uint8_t> host(hostSize), other;
  for (size_t i = 0; i < host.size(); ++i) host[i] = (uint8_t)(i * 131 + (i >> 12));
  if (!fresh) other.assign(hostSize, 1);

  Timing best;
  size_t bestBlock = 0;
  uint64_t codes = 0, streamEnd = 0;
  bool walked = true;
  // One timing of the job with blocks of `block` bytes; false, with `why`
  // saying why, when it cannot run.
  std::string why;
  RunFiles files(path);  // a write's files, one for each run
  auto timeBlocks = [&](size_t block, Timing* t) {
    std::vector<uint8_t> buf(block);
    const bool ok = Time(
        [&] {
          if (read) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) return false;
            uint8_t* dst = fresh ? static_cast<uint8_t*>(std::malloc(hostSize)) : other.data();
            if (dst == nullptr) {
              ::close(fd);
              return false;
            }
            CodeWalk walk(bitsOffset, compression == 2);
            Cursor cursor = start(dst);
            size_t copied = 0;
            uint64_t offset = 0;
            for (;;) {
              const ssize_t n = ::read(fd, buf.data(), block);
              if (n <= 0) break;
              if (rle) walk.Feed(offset, buf.data(), (size_t)n);
              offset += (uint64_t)n;
              const size_t take = copied + (size_t)n <= hostBytes ? (size_t)n : hostBytes - copied;
              move(cursor, buf.data(), take, true);
              copied += take;
            }
            ::close(fd);
            // A decoded image larger than its file (RLE, 4 bits a pixel) still
            // fills every line, each from one line of its own that stays in
            // the cache, as a decoder's row does.
            while (copied < hostBytes) {
              const size_t n = cursor.left < hostBytes - copied ? cursor.left : hostBytes - copied;
              move(cursor, host.data(), n, true);
              copied += n;
            }
            if (fresh) std::free(dst);
            codes = walk.codes();
            streamEnd = walk.end();
            walked = !rle || walk.done();
            return true;
          }
          const int fd = ::open(files.Next().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) return false;
          Cursor cursor = start(host.data());
          size_t done = 0, copied = 0;
          bool good = true;
          while (done < outBytes) {
            const size_t n = outBytes - done < block ? outBytes - done : block;
            const size_t take = copied + n <= hostBytes ? n : hostBytes - copied;
            move(cursor, buf.data(), take, false);
            copied += take;
            good = good && ::write(fd, buf.data(), n) == (ssize_t)n;
            done += n;
          }
          ::close(fd);
          // Host lines not yet copied (an encoded file smaller than its image).
          for (; copied < hostBytes; copied += block)
            move(cursor, buf.data(), hostBytes - copied < block ? hostBytes - copied : block, false);
          return good;
        },
        t);
    if (!ok) why = "cannot " + std::string(read ? "read " : "write ") + path;
    // A walk that never met the end of the bitmap has stepped wrong, or the
    // file is cut short: no floor either way.
    else if (!walked) why = "the codes of " + path + " run past its end without the end of the bitmap";
    return ok && walked;
  };
  // The block size that does best, then its own timing again: the figure
  // is the best of as many runs as any other program's, not of three times
  // as many.
  for (size_t block : {64u << 10, 256u << 10, 1u << 20}) {
    Timing t;
    if (!timeBlocks(block, &t)) return PrintError(why);
    if (bestBlock == 0 || t.bestMs < best.bestMs) best = t, bestBlock = block;
  }
  if (!timeBlocks(bestBlock, &best)) return PrintError(why);
  if (write && !files.Keep()) return PrintError("cannot rename the last run's file to " + path);
  std::string note = "blocks of 64 KiB to 1 MiB tried, the best timed again: " + std::to_string(bestBlock >> 10) + " KiB";
  if (rle)
    note += "; " + std::to_string(codes) + " codes walked, " + std::to_string(streamEnd - bitsOffset) + " bytes";
  if (fresh) note += "; a fresh host buffer for each run";
  PrintOk(best, 0, 0, rle ? "floor-rle" : read ? "limit-read" : "limit-write", 0, note);
  return 0;
}
