// The writer's shared pieces: the header records as they go to the file, the
// layout that the frame computes, and the routines of the frame, the two pixel
// writers and the run-length encoder.
#pragma once
#include <cstdint>

#include "bmp_headers.h"
#include "safe_math.h"
#include "z32bmp.h"

// ---- the headers written -----------------------------------------------------------
// The writer's copy of the headers (bmp_headers.h). The file header and the
// info header are one 54-byte run, so that the run-length writer can put both
// back once it knows the encoded size. The info header is filled for both
// header kinds; only the Windows kind writes it.
struct BmpHeaders {
  BmpFileHeader file;
  BmpInfoHeader info;
  BmpCoreHeader core;
  uint32_t dwRowSize;  // bytes per file row, padded to a multiple of 4
};
static_assert(offsetof(BmpHeaders, info) == kFileHeaderSize, "info header follows the file header");

// Where the frame put the colour table and the pixels; copied into FileData
// after a successful write.
struct WriteLayout {
  uint32_t dwPaletteOffset;  // 54 or 26 with a colour table, else 0
  uint32_t dwBitsOffset;     // bfOffBits
  uint32_t dwColorCount;     // 2, 16, 256 or 0
};

// ---- layout rules ------------------------------------------------------------------
// Run-length output exists only for 16, 256 colours and greyscale with the
// Windows header kind: the core header has no compression field.
bool BmpWritesRle(const FileData* fd);

// ---- the frame and the pixel writers -------------------------------------------------
class WriterOutput;
// Results: 1 written, 0 failed (reported where detected, or the host's null
// line), -1 the host cancelled. Everything goes to the file through `out`,
// whose bytes the frame flushes after the pixel writer returns. The colour
// table reports nothing itself: its caller reports.
BOOL BmpWriteColorTable(WriterOutput& out, const FileData* fd, const WriteLayout* layout, BOOL bWindowsHeader);
LONG BmpWritePixels(WriterOutput& out, const FileData* fd, const WriteLayout* layout, const BmpHeaders* headers,
                    WriteRequest* request, WriteLineProc writeLine);
LONG BmpWriteRlePixels(WriterOutput& out, const FileData* fd, BmpHeaders* headers, WriteRequest* request,
                       WriteLineProc writeLine);

// The region of a request, checked against the image: the columns and rows
// that a writer asks the host for and puts into the file.
struct WriteRegion {
  uint32_t xStart, xCount, yStart, yCount;
};
bool BmpCheckRegion(const FileData* fd, const WriteRequest* request, WriteRegion* region);

// Copies count 3-byte pixels, exchanging the first and third byte of each:
// the fastest form this processor runs, and the plain loop it must agree
// with.
void CopySwapRedBlue(const BYTE* source, BYTE* destination, DWORD count);
void CopySwapRedBluePlain(const BYTE* source, BYTE* destination, DWORD count);
// Packs pairs × 2 host 16-colour pixels (index in the low 4 bits) into pairs
// bytes, left pixel in the high half: the fastest form this processor runs,
// and the plain loop it must agree with.
void BmpPackPixelPairs(const BYTE* line, BYTE* packed, uint32_t pairs);
void BmpPackPixelPairsPlain(const BYTE* line, BYTE* packed, uint32_t pairs);
// Every form of the packing this processor runs, the plain loop first and
// the one BmpPackPixelPairs uses last, so that tests hold each to the plain
// loop. Returns how many (at most 3).
using PackPairsFn = void (*)(const BYTE* line, BYTE* packed, uint32_t pairs);
uint32_t BmpPackPixelPairsForms(PackPairsFn (&forms)[3]);

// The forms of a writer's kernel that this processor runs, in the order the
// tests walk them: the plain loop, the SSE2 form (null where the target lacks
// SSE2), the AVX2 form (null where none is built), the last one kept being
// the fastest; returns how many were kept (at most 3).
template <class Fn>
uint32_t BmpKernelForms(Fn forms[3], Fn plain, Fn sse2, Fn avx2) {
  uint32_t n = 0;
  forms[n++] = plain;
  if (sse2 != nullptr) forms[n++] = sse2;
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  if (avx2 != nullptr && __builtin_cpu_supports("avx2")) forms[n++] = avx2;
#else
  (void)avx2;
#endif
  return n;
}

// The form a kernel runs with: the last that `list` (one of the ...Forms
// functions, whose array's size is part of its type) gives.
template <class Fn, size_t kMost>
Fn BmpFastestForm(uint32_t (*list)(Fn (&)[kMost])) {
  Fn forms[kMost];
  return forms[list(forms) - 1];
}

// Asks the host for one line. 1 with *line set, 0 when the host failed (null
// result or a null line address), -1 when it cancelled. Never reports.
inline LONG BmpFetchLine(WriteLineProc writeLine, WriteRequest* request, LONG x, LONG y, LONG count, LONG flags,
                         BYTE** line) {
  BYTE** cell = writeLine(request, x, y, count, 1, flags, -1, 7);
  if (cell == nullptr) return 0;
  if (cell == Z32_WRITE_CANCEL) return -1;
  // A cell without a line is a host failure like a null result.
  if (*cell == nullptr) return 0;
  *line = *cell;
  return 1;
}

// The writers ask for the rows bottom row first, which runs backwards
// through a host image stored top-down: the processor's prefetcher follows a
// row forwards but does not find the row before it, so each row would start
// cold. Hosts lay the rows of an image at one distance from each other, so
// the line after this one is guessed at the distance between the last two
// and prefetched while this one is worked on. A prefetch never faults: a
// wrong guess costs the prefetch and nothing else.
class HostLinePrefetch {
 public:
  explicit HostLinePrefetch(size_t bytes) : bytes_(bytes < kMostBytes ? bytes : kMostBytes) {}
  void Saw(const BYTE* line) {
    const uintptr_t now = (uintptr_t)line;
    if (last_ != 0) {
      const uintptr_t next = now + (now - last_);
      for (size_t k = 0; k < bytes_; k += 64) __builtin_prefetch((const void*)(next + k));
    }
    last_ = now;
  }

 private:
  static constexpr size_t kMostBytes = 16 * 1024;
  size_t bytes_;
  uintptr_t last_ = 0;
};

// Line flags of call number index (0-based) out of total calls.
inline LONG BmpLineFlags(uint32_t index, uint32_t total) {
  LONG flags = kLineAny;
  if (index == 0) flags |= kLineFirst;
  if (index + 1 == total) flags |= kLineLast;
  return flags;
}

// ---- run-length encoder -------------------------------------------------------------
// Encode one row of `width` pixels, one a byte, into out (no end code);
// return the bytes emitted, at most 2 × width. The RLE4 encoder first packs
// the pixels into `packed` ((width + 1) / 2 bytes), two a byte, left pixel
// high. Neither writes into `line`: it is the host's. The row is cut into
// maximal runs of equal bytes; two or more runs of one byte in a row make a
// literal stretch (absolute runs), every other run is encoded alone.
// `scan` is working memory of BmpRleScanBytes(n) bytes, 8-byte aligned, for
// rows of n bytes (RLE8: width; RLE4: (width + 1) / 2, once packed): the
// row's map and the list of its edges.
uint32_t BmpRle8EncodeLine(const BYTE* line, BYTE* out, uint64_t* scan, uint32_t width);
uint32_t BmpRle4EncodeLine(const BYTE* line, BYTE* packed, BYTE* out, uint64_t* scan, uint32_t width);
SafeSize BmpRleScanBytes(uint32_t n);
// The scan's map of a row of n bytes: bit i of word i / 64 is set when byte i
// equals byte i + 1; it takes the first n / 64 + 3 words of a scan of
// BmpRleScanBytes(n) bytes, and its words past the row are 0. The plain
// loop, and every form this processor runs, the plain loop first and the one
// the encoders use last, so that tests hold each to the plain loop; returns
// how many (at most 3).
void BmpRlePairMapPlain(const BYTE* bytes, uint32_t n, uint64_t* map);
using PairMapFn = void (*)(const BYTE* bytes, uint32_t n, uint64_t* map);
uint32_t BmpRlePairMapForms(PairMapFn (&forms)[3]);
// The places where a row's map changes (bit i differs from bit i - 1, bit
// -1 being 0), in order, then n; returns how many places came before n.
// `list` holds n + 65 entries: the vector form stores 64 at a time. The plain
// loop, and every form this processor runs, the plain loop first and the one
// the encoders use last; returns how many (at most 2).
uint32_t BmpRleEdgeListPlain(const uint64_t* map, uint32_t n, uint32_t* list);
using EdgeListFn = uint32_t (*)(const uint64_t* map, uint32_t n, uint32_t* list);
uint32_t BmpRleEdgeListForms(EdgeListFn (&forms)[2]);

// The same encoders in their plain, table-driven form, which tests hold the
// ones above to. The run table of a row: entry k is where run k starts,
// entry R is the row's byte count; a row of n bytes needs n + 1 entries.
uint32_t BmpRle8EncodeLinePlain(uint32_t* table, const BYTE* line, BYTE* out, uint32_t width);
uint32_t BmpRle4EncodeLinePlain(uint32_t* table, const BYTE* line, BYTE* packed, BYTE* out, uint32_t width);
uint32_t BmpRleRunTable(uint32_t* table, const BYTE* bytes, uint32_t n);
// The first run after the group that starts at run k.
uint32_t BmpRleNextGroup(const uint32_t* table, uint32_t k, uint32_t runs);
// Append the codes of runs k..j-1 (first byte at source) at out; return the new end.
BYTE* BmpRle8EmitGroup(const uint32_t* table, uint32_t k, uint32_t j, const BYTE* source, BYTE* out);
BYTE* BmpRle4EmitGroup(const uint32_t* table, uint32_t k, uint32_t j, const BYTE* source, BYTE* out,
                       bool lastOdd);
