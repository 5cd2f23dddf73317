// Run-length pixel data (RLE8 for 256 colours and greyscale, RLE4 for 16
// colours): every row of the image, bottom row first, cut into runs of equal
// bytes, emitted as encoded and absolute runs straight into the output
// stage's block, then the headers rewritten with the encoded size. The
// region's pixels go to their own rows and columns; the rest of the image is
// index 0, as the uncompressed writer leaves it in a new file.
#include <cstring>

#include "bmp_write.h"
#include "data_types.h"
#include "write_output.h"
#include "report.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define Z32_RLE_AVX2 1
#endif

namespace {

inline uint32_t RunLength(const uint32_t* table, uint32_t k) { return table[k + 1] - table[k]; }

// No row needs more than 2 code bytes a pixel (an encoded run of one costs
// 2, every other code less) plus its end code.
SafeSize MaxCodedRow(uint32_t width) { return SafeSize(2) * SafeSize(width) + SafeSize(32); }

// ---- emission: one run or one literal stretch into codes ------------------------

// RLE8, a run of count equal pixels: pieces of at most 255.
BYTE* Rle8Run(BYTE* out, BYTE v, uint32_t count) {
  while (count > 0) {
    const uint32_t n = count <= 255 ? count : 255;
    *out++ = (BYTE)n;
    *out++ = v;
    count -= n;
  }
  return out;
}

// RLE8, count pixels that differ from their neighbours.
BYTE* Rle8Literal(BYTE* out, const BYTE* source, uint32_t count) {
  while (count > 0) {
    if (count > 255) {
      *out++ = 0;
      *out++ = 255;
      std::memcpy(out, source, 255);
      out += 255;
      source += 255;
      *out++ = 0;  // 255 data bytes: pad to a 16-bit boundary
      count -= 255;
    } else if (count <= 2) {
      // An absolute run needs at least 3 pixels: one or two encoded runs of one.
      for (; count > 0; --count) {
        *out++ = 1;
        *out++ = *source++;
      }
    } else {
      *out++ = 0;
      *out++ = (BYTE)count;
      std::memcpy(out, source, count);
      out += count;
      if (count & 1) *out++ = 0;
      count = 0;
    }
  }
  return out;
}

// RLE4, a run of packed bytes v covering `pixels` pixels. Pieces of 254 are
// even, so each piece starts on the high half again.
BYTE* Rle4Run(BYTE* out, BYTE v, uint32_t pixels) {
  while (pixels > 0) {
    const uint32_t n = pixels <= 255 ? pixels : 254;
    *out++ = (BYTE)n;
    *out++ = v;
    pixels -= n;
  }
  return out;
}

// RLE4, packed bytes that differ from their neighbours, `pixels` pixels.
BYTE* Rle4Literal(BYTE* out, const BYTE* source, uint32_t pixels) {
  while (pixels > 0) {
    if (pixels > 255) {
      *out++ = 0;
      *out++ = 254;
      std::memcpy(out, source, 127);
      out += 127;
      source += 127;
      *out++ = 0;  // 127 data bytes: pad to a 16-bit boundary
      pixels -= 254;
    } else if (pixels <= 2) {
      *out++ = (BYTE)pixels;  // one byte holds both pixels (or the last one)
      *out++ = *source++;
      pixels = 0;
    } else {
      const uint32_t bytes = (pixels + 1) / 2;
      *out++ = 0;
      *out++ = (BYTE)pixels;
      std::memcpy(out, source, bytes);
      out += bytes;
      if (bytes & 1) *out++ = 0;
      pixels = 0;
    }
  }
  return out;
}

// ---- the row scan --------------------------------------------------------------------
// The row's structure is read from a map with one bit a byte: bit i is set
// when byte i equals byte i + 1, i.e. where a run of two or more goes on.
// The map is built without branches (thirty-two bytes a step with AVX2 where
// the processor has it, sixteen with SSE2, eight with plain 64-bit words);
// the places where its bit changes are then taken one by one, lowest set
// bit first, so that the branches the data decides come once per run or
// literal stretch, never once per byte.

inline uint64_t Load64(const BYTE* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Copy32(BYTE* to, const BYTE* from) {
#if defined(__SSE2__)
  _mm_storeu_si128((__m128i*)to, _mm_loadu_si128((const __m128i*)from));
  _mm_storeu_si128((__m128i*)(to + 16), _mm_loadu_si128((const __m128i*)(from + 16)));
#else
  std::memcpy(to, from, 32);
#endif
}

// Words of the map of a row of n bytes, and two spare (zero), so that a
// window of 64 bits may start at any bit of the row.
inline uint32_t PairMapWords(uint32_t n) { return n / 64 + 3; }

// Bits of 8 bytes of x that are zero (exactly, byte by byte): 0x80 in each
// zero byte, then the eight flags gathered into eight bits by one
// multiplication.
inline uint64_t ZeroBytes8(uint64_t x) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t zero = ~(((x & kLow7) + kLow7) | x | kLow7);
  return ((zero >> 7) * 0x0102040810204080ull) >> 56;
}

// The bytes of a row's map from byte i on that whole words did not take: 8
// bytes a step, then byte by byte.
inline void PairMapTail(const BYTE* b, uint32_t i, uint32_t n, uint64_t* map) {
  for (; i + 9 <= n; i += 8) map[i >> 6] |= ZeroBytes8(Load64(b + i) ^ Load64(b + i + 1)) << (i & 63);
  for (; i + 1 < n; ++i) map[i >> 6] |= (uint64_t)(b[i] == b[i + 1]) << (i & 63);
}

// The map of a row, whole words first: `word(b + i)` gives the 64 bits
// from b[i] on, for i + 65 <= n.
template <uint64_t (*Word)(const BYTE*)>
void PairMap(const BYTE* b, uint32_t n, uint64_t* map) {
  std::memset(map, 0, PairMapWords(n) * sizeof *map);
  uint32_t i = 0;
  // Whole words in registers, each stored once.
  for (; i + 65 <= n; i += 64) map[i >> 6] = Word(b + i);
  PairMapTail(b, i, n, map);
}

inline uint64_t PlainWord(const BYTE* b) {
  uint64_t word = 0;
  for (uint32_t k = 0; k < 64; k += 8) word |= ZeroBytes8(Load64(b + k) ^ Load64(b + k + 1)) << k;
  return word;
}

#if defined(__SSE2__)
// Sixteen bytes a step where SSE2 is part of the target (x86-64).
inline uint64_t Sse2Word(const BYTE* b) {
  uint64_t word = 0;
  for (uint32_t k = 0; k < 64; k += 16) {
    const __m128i now = _mm_loadu_si128((const __m128i*)(b + k));
    const __m128i next = _mm_loadu_si128((const __m128i*)(b + k + 1));
    word |= (uint64_t)(uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(now, next)) << k;
  }
  return word;
}
#endif

#ifdef Z32_RLE_AVX2
// Thirty-two bytes a step with AVX2, chosen at run time.
__attribute__((target("avx2"))) inline uint64_t Avx2Word(const BYTE* b) {
  const __m256i low = _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)b), _mm256_loadu_si256((const __m256i*)(b + 1)));
  const __m256i high =
      _mm256_cmpeq_epi8(_mm256_loadu_si256((const __m256i*)(b + 32)), _mm256_loadu_si256((const __m256i*)(b + 33)));
  return (uint64_t)(uint32_t)_mm256_movemask_epi8(low) | (uint64_t)(uint32_t)_mm256_movemask_epi8(high) << 32;
}
// (The loop of PairMap, written out: a template would not take the AVX2
// word inline.)
__attribute__((target("avx2"))) void PairMapAvx2(const BYTE* b, uint32_t n, uint64_t* map) {
  std::memset(map, 0, PairMapWords(n) * sizeof *map);
  uint32_t i = 0;
  for (; i + 65 <= n; i += 64) map[i >> 6] = Avx2Word(b + i);
  PairMapTail(b, i, n, map);
}
#endif

// The widest form of the map this processor runs, chosen once.
void BuildPairMap(const BYTE* b, uint32_t n, uint64_t* map) {
  static const PairMapFn build = BmpFastestForm(&BmpRlePairMapForms);
  build(b, n, map);
}

// ---- the row's edges -------------------------------------------------------------
// Where the map's bit changes: bit i of the edges of word w is set when bit i
// of the map differs from the bit before it (0 before the row). The list
// holds every such place in order and then n, and lies behind the map's
// words in the scan's memory, with room for n + 1 places and the 64 that a
// vector step may write past the last.

// The edges of a word of the map, given the word before it (0 before the
// first).
inline uint64_t EdgeWord(uint64_t word, uint64_t before) { return word ^ ((word << 1) | (before >> 63)); }
// Words that hold the row's edges: a run that reaches the row's end ends at
// bit n - 1, and the map is 0 from there on.
inline uint32_t EdgeWords(uint32_t n) { return n == 0 ? 0 : (n - 1) / 64 + 1; }
inline uint32_t* EdgeListOf(uint64_t* map, uint32_t n) { return (uint32_t*)(map + PairMapWords(n)); }
constexpr uint32_t kEdgeListSpare = 64;

#ifdef Z32_RLE_AVX2
// A word a step. A word without edges (most of a flat picture's) is passed
// over; any other goes without a branch: the places 0 to 63 that its bits
// pick, packed to the front of one vector of bytes, then widened sixteen at
// a time to the row's places and stored whole, four times, so that a word
// of many edges costs no more branches than one of few; the end moves on by
// as many as were picked.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) uint32_t EdgeListAvx512(const uint64_t* map, uint32_t n,
                                                                                       uint32_t* list) {
  uint32_t* p = list;
  alignas(64) BYTE picked[64];
  const __m512i places =
      _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43, 42, 41, 40,
                      39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16,
                      15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
  uint64_t before = 0;
  for (uint32_t w = 0; w < EdgeWords(n); ++w) {
    const uint64_t e = EdgeWord(map[w], before);
    before = map[w];
    if (e == 0) continue;
    _mm512_store_si512(picked, _mm512_maskz_compress_epi8((__mmask64)e, places));
    const __m512i base = _mm512_set1_epi32((int)(64 * w));
    // (The masked form of the widening, every lane kept, leaves no lane
    // undefined.)
    for (uint32_t k = 0; k < 64; k += 16)
      _mm512_storeu_si512(p + k, _mm512_add_epi32(base, _mm512_maskz_cvtepu8_epi32(
                                                            0xFFFF, _mm_load_si128((const __m128i*)(picked + k)))));
    p += __builtin_popcountll(e);
  }
  *p = n;
  return (uint32_t)(p - list);
}
#endif

// The fastest form this processor runs, chosen once.
void ListEdges(const uint64_t* map, uint32_t n, uint32_t* list) {
  static const EdgeListFn form = BmpFastestForm(&BmpRleEdgeListForms);
  form(map, n, list);
}

// The codes of a row of n bytes (pixels for RLE8, packed pairs for RLE4),
// grouped exactly as the run table and BmpRleNextGroup group them: a run of
// two or more alone; between two such runs, the single bytes, which are one
// encoded run of one when there is one of them and a literal stretch when
// there are more. kOdd: the row's last byte holds one pixel (RLE4 of an odd
// width), so the stretch that ends the row has one pixel less. The common
// codes are written without branches: the absolute run with its data is
// stored, then replaced by the short form where the stretch is that short,
// and the end moves on by the length that applies.
template <bool kRle4>
__attribute__((noinline)) BYTE* LiteralCodes(BYTE* o, const BYTE* b, uint32_t count, uint32_t pixels) {
  return kRle4 ? Rle4Literal(o, b, pixels) : Rle8Literal(o, b, count);
}
template <bool kRle4>
__attribute__((noinline)) BYTE* RunCodes(BYTE* o, BYTE v, uint32_t pixels) {
  return kRle4 ? Rle4Run(o, v, pixels) : Rle8Run(o, v, pixels);
}

// The bytes of the codes of a stretch of up to one 32-byte step, by its
// byte count: an absolute run (0, the count, the data, padded to an even
// length), or for the shortest stretches the encoded runs of one (RLE8: one
// a byte for one or two; RLE4: one code for one byte).
constexpr uint32_t kStepBytes = 32;
template <bool kRle4>
constexpr uint32_t kShortStretch = kRle4 ? 1 : 2;
struct StretchBytes {
  BYTE at[kStepBytes + 1];
};
template <bool kRle4>
constexpr StretchBytes MakeStretchBytes() {
  StretchBytes t{};
  for (uint32_t c = 0; c <= kStepBytes; ++c) t.at[c] = (BYTE)(c <= kShortStretch<kRle4> ? 2 * c : (c + 3) & ~1u);
  return t;
}
template <bool kRle4>
constexpr StretchBytes kStretchBytes = MakeStretchBytes<kRle4>();

template <bool kRle4, bool kOdd>
uint32_t EncodeScanned(const BYTE* b, uint32_t n, BYTE* out, uint64_t* map) {
  static_assert(kRle4 || !kOdd, "only RLE4 rows end with half a byte");
  if (n == 0) return 0;
  BuildPairMap(b, n, map);
  // The places where the map's bit changes, in order: where a run of two or
  // more starts (0 to 1) and where it ends (1 to 0), alternately, then n.
  // Listed beforehand, so that the loop below has no branch on where the
  // map's words end.
  uint32_t* const list = EdgeListOf(map, n);
  ListEdges(map, n, list);
  const uint32_t* edge = list;
  auto next = [&]() -> uint32_t { return *edge++; };
  // Pixels of `bytes` bytes of the row that end at `end`.
  auto pixelsOf = [n](uint32_t bytes, uint32_t end) {
    return kRle4 ? 2 * bytes - (uint32_t)(kOdd && end == n) : bytes;
  };
  BYTE* o = out;
  uint32_t pos = 0;
  // The list ends with n, so that a run that reaches the row's end is
  // followed by an empty stretch at n, which ends the loop.
  for (;;) {
    const uint32_t q = next();
    const uint32_t count = q - pos;
    if (count > kStepBytes || q + kStepBytes > n) {
      // Stretches longer than one 32-byte step, and those near the row's
      // end, where that step would read past the row (an empty one emits
      // nothing).
      if (count > 0) o = LiteralCodes<kRle4>(o, b + pos, count, pixelsOf(count, q));
      if (q >= n) break;
    } else {
      // The absolute run: 0, the count and the data, one 32-byte step, read
      // inside the row (32 bytes past the stretch are still the row's) and
      // written inside the output area, which has room for the excess; an
      // odd number of data bytes padded with 0. A shorter stretch writes its
      // codes over the first bytes (RLE8: one or two encoded runs of one in
      // four; RLE4: one code of one or two pixels in two), chosen without a
      // branch, and the end moves on by the length that applies.
      const uint32_t pixels = kRle4 ? 2 * count : count;
      Copy32(o + 2, b + pos);
      o[2 + count] = 0;
      const uint32_t first = b[pos];
      const uint32_t isShort = 0u - (uint32_t)(count <= kShortStretch<kRle4>);
      if (kRle4) {
        // The data already stands behind the head: two bytes, 0 and the
        // count, or the one code of one or two pixels.
        const uint32_t absolute = pixels << 8, shortCode = pixels | first << 8;
        const uint16_t head = (uint16_t)(absolute ^ ((absolute ^ shortCode) & isShort));
        std::memcpy(o, &head, 2);
      } else {
        const uint32_t second = b[pos + 1];
        const uint32_t absolute = pixels << 8 | first << 16 | second << 24;
        const uint32_t shortCodes = 1 | first << 8 | 1u << 16 | second << 24;
        const uint32_t head = absolute ^ ((absolute ^ shortCodes) & isShort);
        std::memcpy(o, &head, 4);
      }
      o += kStretchBytes<kRle4>.at[count];
    }
    const uint32_t end = next() + 1;
    const uint32_t run = pixelsOf(end - q, end);
    if (run <= 255) {
      o[0] = (BYTE)run;
      o[1] = b[q];
      o += 2;
    } else {
      o = RunCodes<kRle4>(o, b[q], run);
    }
    pos = end;
  }
  return (uint32_t)(o - out);
}

// The packed RLE4 row: two pixels a byte, left pixel high. An odd last pixel
// borrows the low half of the byte before it, so that a repeating pair keeps
// one run; that half is never emitted.
void PackRle4(const BYTE* line, BYTE* packed, uint32_t width) {
  const uint32_t pairs = width / 2;
  BmpPackPixelPairs(line, packed, pairs);

  if (width & 1) packed[pairs] = (BYTE)(((line[width - 1] & 0x0F) << 4) | (pairs ? (packed[pairs - 1] & 0x0F) : 0));
}

// A row of index 0: one run, whatever the width.
uint32_t EncodeBlankLine(BYTE* out, uint32_t width, bool rle4) {
  const BYTE* end = rle4 ? Rle4Run(out, 0, width) : Rle8Run(out, 0, width);
  return (uint32_t)(end - out);
}

}  // namespace

// ---- the table-driven encoder: the plain form the scan is held to -----------------

uint32_t BmpRleRunTable(uint32_t* table, const BYTE* bytes, uint32_t n) {
  if (n == 0) return 0;
  uint32_t runs = 0;
  table[runs++] = 0;
  for (uint32_t i = 1; i < n; ++i)
    if (bytes[i] != bytes[i - 1]) table[runs++] = i;
  table[runs] = n;
  return runs;
}

uint32_t BmpRleNextGroup(const uint32_t* table, uint32_t k, uint32_t runs) {
  // Two or more single bytes in a row make a literal stretch; a single byte
  // before a longer run stays an encoded run of one.
  if (RunLength(table, k) == 1 && k + 1 < runs && RunLength(table, k + 1) == 1) {
    uint32_t j = k + 2;
    while (j < runs && RunLength(table, j) == 1) ++j;
    return j;
  }
  return k + 1;
}

BYTE* BmpRle8EmitGroup(const uint32_t* table, uint32_t k, uint32_t j, const BYTE* source, BYTE* out) {
  const uint32_t count = table[j] - table[k];
  return j == k + 1 ? Rle8Run(out, source[0], count) : Rle8Literal(out, source, count);
}

BYTE* BmpRle4EmitGroup(const uint32_t* table, uint32_t k, uint32_t j, const BYTE* source, BYTE* out,
                       bool lastOdd) {
  const uint32_t pixels = 2 * (table[j] - table[k]) - (lastOdd ? 1 : 0);
  return j == k + 1 ? Rle4Run(out, source[0], pixels) : Rle4Literal(out, source, pixels);
}

uint32_t BmpRle8EncodeLinePlain(uint32_t* table, const BYTE* line, BYTE* out, uint32_t width) {
  const uint32_t runs = BmpRleRunTable(table, line, width);
  BYTE* end = out;
  for (uint32_t k = 0; k < runs;) {
    const uint32_t j = BmpRleNextGroup(table, k, runs);
    end = BmpRle8EmitGroup(table, k, j, line + table[k], end);
    k = j;
  }
  return (uint32_t)(end - out);
}

uint32_t BmpRle4EncodeLinePlain(uint32_t* table, const BYTE* line, BYTE* packed, BYTE* out, uint32_t width) {
  PackRle4(line, packed, width);
  const uint32_t runs = BmpRleRunTable(table, packed, (width + 1) / 2);
  BYTE* end = out;
  for (uint32_t k = 0; k < runs;) {
    const uint32_t j = BmpRleNextGroup(table, k, runs);
    end = BmpRle4EmitGroup(table, k, j, packed + table[k], end, j == runs && (width & 1));
    k = j;
  }
  return (uint32_t)(end - out);
}

// ---- the encoders the writer uses ----------------------------------------------------

SafeSize BmpRleScanBytes(uint32_t n) {
  return (SafeSize(PairMapWords(n)) * SafeSize(8) + (SafeSize(n) + SafeSize(1 + kEdgeListSpare)) * SafeSize(4))
      .RoundUp(8);
}

void BmpRlePairMapPlain(const BYTE* bytes, uint32_t n, uint64_t* map) { PairMap<&PlainWord>(bytes, n, map); }

uint32_t BmpRlePairMapForms(PairMapFn (&forms)[3]) {
  PairMapFn sse2 = nullptr, avx2 = nullptr;
#if defined(__SSE2__)
  sse2 = &PairMap<&Sse2Word>;
#endif
#ifdef Z32_RLE_AVX2
  avx2 = &PairMapAvx2;
#endif
  return BmpKernelForms<PairMapFn>(forms, &BmpRlePairMapPlain, sse2, avx2);
}

// Lowest set bit first.
uint32_t BmpRleEdgeListPlain(const uint64_t* map, uint32_t n, uint32_t* list) {
  uint32_t* p = list;
  uint64_t before = 0;
  for (uint32_t w = 0; w < EdgeWords(n); before = map[w++])
    for (uint64_t e = EdgeWord(map[w], before); e != 0; e &= e - 1) *p++ = 64 * w + (uint32_t)__builtin_ctzll(e);
  *p = n;
  return (uint32_t)(p - list);
}

uint32_t BmpRleEdgeListForms(EdgeListFn (&forms)[2]) {
  uint32_t count = 0;
  forms[count++] = &BmpRleEdgeListPlain;
#ifdef Z32_RLE_AVX2
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt"))
    forms[count++] = &EdgeListAvx512;
#endif
  return count;
}

uint32_t BmpRle8EncodeLine(const BYTE* line, BYTE* out, uint64_t* scan, uint32_t width) {
  return EncodeScanned<false, false>(line, width, out, scan);
}

uint32_t BmpRle4EncodeLine(const BYTE* line, BYTE* packed, BYTE* out, uint64_t* scan, uint32_t width) {
  PackRle4(line, packed, width);
  return width & 1 ? EncodeScanned<true, true>(packed, (width + 1) / 2, out, scan)
                   : EncodeScanned<true, false>(packed, width / 2, out, scan);
}

LONG BmpWriteRlePixels(WriterOutput& out, const FileData* fd, BmpHeaders* headers, WriteRequest* request,
                       WriteLineProc writeLine) {
  const uint32_t width = fd->dwWidth, height = fd->dwHeight;
  const bool rle4 = FactsOf(fd->dwDataType)->rleCompression == kBiRle4;

  WriteRegion reg;
  if (!BmpCheckRegion(fd, request, &reg)) {
    out.Report(site::kRleEncoderBadRegion);
    return 0;
  }

  // One allocation: the row's scan, a row of the image when the region
  // is narrower than it (the region's pixels at their own columns, zero
  // around them), the packed row for RLE4, and the output block that each
  // encoded row goes into.
  const bool wholeWidth = reg.xStart == 0 && reg.xCount == width;
  const SafeSize rowBytes = wholeWidth ? SafeSize(0) : (SafeSize(width) + SafeSize(16)).RoundUp(16);
  const SafeSize packedBytes = rle4 ? (SafeSize(width / 2) + SafeSize(16)).RoundUp(16) : SafeSize(0);
  const SafeSize scanBytes = BmpRleScanBytes(rle4 ? (width + 1) / 2 : width).RoundUp(16);
  const SafeSize maxRow = MaxCodedRow(width);
  BYTE* scratch = nullptr;
  if (out.Grow(maxRow, maxRow * SafeSize(height), scanBytes + rowBytes + packedBytes, &scratch) !=
      GlobalBlock::kOk) {
    out.Report(site::kRleEncoderScratch);
    return 0;
  }
  uint64_t* scan = (uint64_t*)scratch;
  BYTE* row = scratch + scanBytes.value();
  BYTE* packed = row + rowBytes.value();

  // File row c holds image row height - 1 - c; the region's rows come from
  // the host, every other row is blank.
  const uint32_t regionFirst = height - reg.yStart - reg.yCount, regionEnd = regionFirst + reg.yCount;
  // The encoded size must still fit the 32-bit size fields beside bfOffBits.
  const uint64_t maxEncoded = 0xFFFFFFFFu - (uint64_t)headers->file.bfOffBits;
  uint64_t encoded = 0;
  HostLinePrefetch prefetch(reg.xCount);
  for (uint32_t c = 0; c < height; ++c) {
    const BYTE* pixels = nullptr;
    if (c >= regionFirst && c < regionEnd) {
      BYTE* line;
      const LONG got = BmpFetchLine(writeLine, request, (LONG)reg.xStart, (LONG)(height - 1 - c), (LONG)reg.xCount,
                                    BmpLineFlags(c - regionFirst, reg.yCount), &line);
      if (got != 1) return got;
      prefetch.Saw(line);
      pixels = line;
      if (!wholeWidth) {
        std::memcpy(row + reg.xStart, line, reg.xCount);
        pixels = row;
      }
    }

    BYTE* codes = out.Reserve((uint32_t)maxRow.value(), site::kRleEncoderRowWrite);
    if (!codes) return 0;
    uint32_t n = !pixels ? EncodeBlankLine(codes, width, rle4)
                 : rle4  ? BmpRle4EncodeLine(pixels, packed, codes, scan, width)
                         : BmpRle8EncodeLine(pixels, codes, scan, width);
    codes[n++] = 0;
    codes[n++] = c + 1 == height ? 1 : 0;  // the last row ends the bitmap instead of the line
    if (encoded + n > maxEncoded) {
      out.Report(site::kRleEncoderTooLarge);
      return 0;
    }
    out.Commit(n);
    encoded += n;
  }

  headers->info.biSizeImage = (uint32_t)encoded;
  headers->file.bfSize = headers->file.bfOffBits + (uint32_t)encoded;
  // The two headers go back as two writes, so that each failure names its
  // own header.
  if (!out.MoveTo(0) || !out.Put(&headers->file, sizeof headers->file, site::kRleEncoderFileHeader) || !out.Flush() ||
      !out.Put(&headers->info, sizeof headers->info, site::kRleEncoderInfoHeader))
    return 0;
  return 1;
}
