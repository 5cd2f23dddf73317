// zf_bench_limit read FILE HOSTBYTES [LINEBYTES]
// zf_bench_limit write HOSTBYTES OUTBYTES OUT [LINEBYTES]
//
// The physical limits that the benchmark's figures are ratios to, measured
// in the same run as the figures:
//   read:  the file read in blocks (from the page cache) and HOSTBYTES, the
//          size of the decoded host lines, copied into a host buffer;
//   write: HOSTBYTES of host lines copied once, and OUTBYTES, the size of
//          the written file, written to OUT in blocks.
// The host lines are copied one by one, LINEBYTES each (default: all of
// HOSTBYTES as one), as a host's line callback copies them and as a writer
// takes them: a tall, narrow image costs one copy per line, not one copy of
// its whole area. The file's rows are bottom-up and the host's lines
// top-down, so the first row read or written is the host's last line.
// Each is timed for blocks of 64 KiB, 256 KiB and 1 MiB; the line reports
// the best of those, with the block size in the note. Prints one BENCH line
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
               "usage: zf_bench_limit read FILE HOSTBYTES [LINEBYTES]\n"
               "       zf_bench_limit write HOSTBYTES OUTBYTES OUT [LINEBYTES]\n"
               "Times the copy-and-file limit of a read or a write; prints one BENCH line.\n");
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(stdout, 0);
  const bool read = (argc == 4 || argc == 5) && !std::strcmp(argv[1], "read");
  const bool write = (argc == 5 || argc == 6) && !std::strcmp(argv[1], "write");
  if (!read && !write) return Usage(stderr, 2);
  const std::string path = read ? argv[2] : argv[4];
  const size_t hostBytes = std::strtoull(read ? argv[3] : argv[2], nullptr, 10);
  const size_t outBytes = write ? std::strtoull(argv[3], nullptr, 10) : 0;
  const int lineArg = read ? 4 : 5;
  size_t lineBytes = argc > lineArg ? std::strtoull(argv[lineArg], nullptr, 10) : 0;
  if (lineBytes == 0 || lineBytes > hostBytes) lineBytes = hostBytes ? hostBytes : 1;
  // The host's lines lie top-down and the file's rows bottom-up: the k-th
  // line of the stream is the host's line (lines - 1 - k), as a reader hands
  // lines to the host and a writer asks for them. `at` counts the stream's
  // bytes; a line's part at a time goes between the stream's block and its
  // place among the host's lines.
  const size_t lines = (hostBytes + lineBytes - 1) / lineBytes;
  auto hostAt = [lineBytes, lines](size_t at) { return (lines - 1 - at / lineBytes) * lineBytes + at % lineBytes; };
  // Stream bytes [at, at + n) from `from` into the host's lines at `host`.
  auto toHost = [&](uint8_t* host, const uint8_t* from, size_t at, size_t n) {
    while (n > 0) {
      const size_t inLine = lineBytes - at % lineBytes, take = n < inLine ? n : inLine;
      std::memcpy(host + hostAt(at), from, take);
      at += take, from += take, n -= take;
    }
  };
  // Stream bytes [at, at + n) from the host's lines at `host` into `to`.
  auto fromHost = [&](uint8_t* to, const uint8_t* host, size_t at, size_t n) {
    while (n > 0) {
      const size_t inLine = lineBytes - at % lineBytes, take = n < inLine ? n : inLine;
      std::memcpy(to, host + hostAt(at), take);
      at += take, to += take, n -= take;
    }
  };

  // Host lines, touched before timing so that no page fault is counted.
  std::vector<uint8_t> host(hostBytes ? hostBytes : 1), other(hostBytes ? hostBytes : 1);
  for (size_t i = 0; i < host.size(); ++i) host[i] = (uint8_t)(i * 131 + (i >> 12));
  std::memset(other.data(), 1, other.size());

  Timing best;
  size_t bestBlock = 0;
  for (size_t block : {64u << 10, 256u << 10, 1u << 20}) {
    std::vector<uint8_t> buf(block);
    Timing t;
    const bool ok = Time(
        [&] {
          if (read) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd < 0) return false;
            size_t copied = 0;
            for (;;) {
              const ssize_t n = ::read(fd, buf.data(), block);
              if (n <= 0) break;
              const size_t take = copied + (size_t)n <= hostBytes ? (size_t)n : hostBytes - copied;
              toHost(other.data(), buf.data(), copied, take);
              copied += take;
            }
            ::close(fd);
            // A decoded image larger than its file (RLE) still fills every line.
            if (copied < hostBytes) toHost(other.data(), host.data() + copied, copied, hostBytes - copied);
            return true;
          }
          const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) return false;
          size_t done = 0, copied = 0;
          bool good = true;
          while (done < outBytes) {
            const size_t n = outBytes - done < block ? outBytes - done : block;
            const size_t take = copied + n <= hostBytes ? n : hostBytes - copied;
            if (take) fromHost(buf.data(), host.data(), copied, take);
            copied += take;
            good = good && ::write(fd, buf.data(), n) == (ssize_t)n;
            done += n;
          }
          ::close(fd);
          // Host lines not yet copied (an encoded file smaller than its image).
          for (; copied < hostBytes; copied += block)
            fromHost(buf.data(), host.data(), copied, hostBytes - copied < block ? hostBytes - copied : block);
          return good;
        },
        &t);
    if (!ok) return PrintError("cannot " + std::string(read ? "read " : "write ") + path);
    if (bestBlock == 0 || t.bestMs < best.bestMs) best = t, bestBlock = block;
  }
  PrintOk(best, 0, 0, read ? "limit-read" : "limit-write", 0,
          "best of blocks 64 KiB to 1 MiB: " + std::to_string(bestBlock >> 10) + " KiB");
  return 0;
}
