// The host side shared by the fuzz targets: Z32BMP.fio loaded from the
// program's folder as a host loads it, a counting error sink, the fuzzed
// bytes in a file of this process, the request choices drawn from the
// input's hash, and the checks that end every input (nothing left alive,
// every failure reported exactly once).
//
// A broken promise is a finding: Violation() prints what was seen and aborts,
// which libFuzzer records as a crash and the replay program as a failure.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "z32bmp.h"

namespace fuzz {

// Loads the plug-in once per process and installs the sink; every target
// calls it first. Returns the exports.
const PluginExports& Plugin();

// Reports received since the last ClearReports.
struct ReportTally {
  unsigned count = 0;
  DWORD module = 0, routine = 0, location = 0, messageId = 0;
};
const ReportTally& Reports();
void ClearReports();

[[noreturn]] void Violation(const char* what);
#define FUZZ_CHECK(cond, what) \
  do {                         \
    if (!(cond)) ::fuzz::Violation(what); \
  } while (0)

// FNV-1a over the input: the source of every choice that is not in the file
// itself, so that a saved input replays the same request.
uint32_t Hash(const uint8_t* data, size_t size);
// Successive choices from one hash (a small xorshift stream).
class Choices {
 public:
  explicit Choices(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
  uint32_t Next();
  // A value in [0, n) (0 for n == 0).
  uint32_t Below(uint32_t n) { return n ? Next() % n : 0; }
  bool OneIn(uint32_t n) { return Below(n) == 0; }

 private:
  uint32_t s_;
};

// A per-process path for the fuzzed file (or the written one, by suffix).
std::string ScratchPath(const char* suffix);
// Writes the bytes and opens the file for reading through the platform's
// _lopen family; HFILE_ERROR when either fails.
HFILE WriteAndOpen(const std::string& path, const uint8_t* data, size_t size);

// The live-resource counters of the platform layer at construction; Check()
// aborts when any differs afterwards.
class LiveCheck {
 public:
  LiveCheck();
  void Check() const;

 private:
  long counts_[8];
};

// What a host does with a block it is done with: its palettes deleted, the
// block freed.
void FreeBlock(HGLOBAL block);

// The probe's handle for a refused file: null, or -1 after a memory or
// palette failure.
inline bool ProbeRefused(HGLOBAL h) { return h == nullptr || h == (HGLOBAL)(intptr_t)-1; }

// A locked copy of the block's fields (FileData is what the host reads).
FileData Fields(HGLOBAL block);

// Host line bytes that a reader hands over for `width` pixels at column x.
// Black and white and 16-colour lines start at the line's first pixel (the
// pointer is not advanced by x), every other layout at pixel x.
uint64_t HostLineBytes(uint32_t dataType, uint64_t x, uint64_t width);
// Bytes of one unpadded host line of `width` pixels (the scaled image's lines).
uint64_t HostRowBytes(uint32_t dataType, uint64_t width);

// The largest run-length image the fuzzing host reads whole. Above it the
// harness declines, as a host with little time would: a whole read hands
// over every line, and run-length lines cost no file bytes, so a tiny file
// can describe millions of zero lines. Widths are not otherwise capped:
// every other buffer the readers take must be bounded by what the file
// holds, and libFuzzer's 1 GiB memory limit shows any that is not.
constexpr uint64_t kMaxRlePixels = 1u << 18;
bool WithinReadCaps(const FileData& fd);
// A scaled read or a preview costs what the codes and the rows it picks
// cost, whatever the height the file claims (a test of its own here: a
// tall file must not be slow), so for them only the width of a run-length
// image is capped, each picked row being converted whole.
constexpr uint64_t kMaxScaledRleWidth = 1u << 12;
bool WithinScaleCaps(const FileData& fd);

// Reads every byte of [p, p + n) so that the sanitizers see a buffer that is
// shorter than the layout promises; returns a digest to keep the loads alive.
uint32_t Touch(const BYTE* p, uint64_t n);

}  // namespace fuzz
