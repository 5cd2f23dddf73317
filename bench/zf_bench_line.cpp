/*
 * Runs a benchmark job repeatedly, reduces the run times to best and median, and prints the result
 * as one BENCH line on stdout. Time takes its run counts from the environment at each call and
 * fills a Timing that PrintOk formats. A write job draws a new file name from RunFiles inside each
 * run, and Keep is called once the timing is over.
 */
#include "zf_bench_line.h"

#include <malloc.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zfbench {

// Text that atoi reads as 0, and any negative count, falls back to 5.
int Reps() {
  const char* v = std::getenv("BENCH_REPS");
  const int n = v ? std::atoi(v) : 5;
  return n > 0 ? n : 5;
}

// Zero is accepted here, unlike in Reps: it turns off the extra runs.
double MinMs() {
  const char* v = std::getenv("BENCH_MIN_MS");
  const double ms = v ? std::atof(v) : kDefaultMinMs;
  return ms >= 0 ? ms : kDefaultMinMs;
}

namespace {

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

}  // namespace

bool Time(const std::function<bool()>& job, Timing* out) {
  if (!job()) return false;
  std::vector<double> ms;
  long faults = 0;
  double total = 0;
  const int reps = Reps();
  const double minMs = MinMs();
  // With 5 reps and a 20 ms minimum, a steady 3 ms job stops after 7 runs (21 ms). kMostRuns caps
  // just the extra runs, so a larger BENCH_REPS is still honoured.
  for (int i = 0; i < reps || (total < minMs && i < kMostRuns); ++i) {
    const long faultsBefore = MinorFaults();
    const auto start = std::chrono::steady_clock::now();
    if (!job()) return false;
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    total += ms.back();
    faults += MinorFaults() - faultsBefore;
  }
  out->faults = (double)faults / (double)ms.size();
  std::sort(ms.begin(), ms.end());
  out->reps = (int)ms.size();
  out->bestMs = ms.front();
  out->medianMs = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
  return true;
}

void PrintOk(const Timing& t, uint32_t w, uint32_t h, const std::string& out, uint32_t crc, const std::string& note) {
  std::printf("BENCH status=ok best_ms=%.3f median_ms=%.3f reps=%d w=%u h=%u out=%s crc=%08x faults=%.0f note=%s\n",
              t.bestMs, t.medianMs, t.reps, w, h, out.c_str(), crc, t.faults, note.c_str());
}

void PrintRefused(const std::string& note) { std::printf("BENCH status=refused note=%s\n", note.c_str()); }

int PrintError(const std::string& note) {
  std::printf("BENCH status=error note=%s\n", note.c_str());
  return 1;
}

int PeerCommand(int argc, char** argv, const char* program, const char* what, bool* read) {
  *read = argc == 3 && !std::strcmp(argv[1], "read");
  if (*read || (argc == 4 && !std::strcmp(argv[1], "write"))) return -1;
  const bool help = argc == 2 && !std::strcmp(argv[1], "--help");
  std::fprintf(help ? stdout : stderr, "usage: %s read FILE.bmp | write SRC.bmp OUT.bmp\nTimes %s; prints one BENCH line.\n",
               program, what);
  return help ? 0 : 2;
}

RunFiles::~RunFiles() {
  for (const std::string& f : made_) std::remove(f.c_str());
}

// The warm-up takes .run0, so the timed runs start at .run1. The reference returned lasts until
// the next call, which may move the strings.
const std::string& RunFiles::Next() {
  made_.push_back(path_ + ".run" + std::to_string(made_.size()));
  return made_.back();
}

bool RunFiles::Keep() {
  if (made_.empty()) return false;
  const bool kept = std::rename(made_.back().c_str(), path_.c_str()) == 0;
  // The last run's name leaves the list first, so the loop removes just the earlier files.
  made_.pop_back();
  for (const std::string& f : made_) std::remove(f.c_str());
  made_.clear();
  return kept;
}

void HoldMmapThreshold() { mallopt(M_MMAP_THRESHOLD, (int)kFreshMmapThreshold); }

uint32_t Crc32(const uint8_t* data, size_t n) {
  uLong crc = crc32(0L, Z_NULL, 0);
  while (n > 0) {
    // zlib takes its length as a uInt, so larger data goes in pieces of at most 1 GiB, with the
    // crc carried on: 2.5 GiB takes three calls.
    const uInt piece = n > (1u << 30) ? (1u << 30) : (uInt)n;
    crc = crc32(crc, data, piece);
    data += piece;
    n -= piece;
  }
  return (uint32_t)crc;
}

}  // namespace zfbench
