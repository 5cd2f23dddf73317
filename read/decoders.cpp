// RLE8, RLE4, RLE24 and Huffman 1D, one row at a time.
//
// RLE codes are byte pairs: a count n > 0 with a value (RLE24: n and three
// bytes blue, green, red) is a run of n pixels; 0 0 ends the line, 0 1 the
// bitmap, 0 2 dx dy moves right and down; 0 n (n >= 3) is an absolute run of
// n pixels whose data is padded to an even number of bytes. Every pixel of a
// row is written by a code or cleared as a gap, so a row costs what its codes
// and its width cost; rows that no code describes cost nothing once the
// buffer is clear, and a reader that does not want them passes over any
// number of them in one step.
//
// Huffman 1D is the CCITT modified Huffman code (ITU-T T.4, one-dimensional):
// each row is a sequence of alternating white and black runs starting with
// white, each run a make-up code for a multiple of 64 (optional, repeatable)
// and a terminating code for 0 to 63; end-of-line codes (eleven zeros and a
// one, after any fill zeros) may stand between rows. White is stored as the
// bit 0, black as 1: index 0 and 1 of the colour table.
#include "decoders.h"

#include <cstddef>
#include <cstring>

#include "convert.h"
#include "z32misc.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t kMaxHuffmanCodeBits = 13;

// A code of the T.4 tables: its bits, their count and the run it stands for.
struct RunCode {
  uint16_t bits;
  uint8_t length;
  uint16_t run;
};

// Terminating codes 0 to 63 and make-up codes 64 to 1728, white.
constexpr RunCode kWhiteCodes[] = {
    {0x35, 8, 0},    {0x07, 6, 1},    {0x07, 4, 2},    {0x08, 4, 3},    {0x0B, 4, 4},    {0x0C, 4, 5},
    {0x0E, 4, 6},    {0x0F, 4, 7},    {0x13, 5, 8},    {0x14, 5, 9},    {0x07, 5, 10},   {0x08, 5, 11},
    {0x08, 6, 12},   {0x03, 6, 13},   {0x34, 6, 14},   {0x35, 6, 15},   {0x2A, 6, 16},   {0x2B, 6, 17},
    {0x27, 7, 18},   {0x0C, 7, 19},   {0x08, 7, 20},   {0x17, 7, 21},   {0x03, 7, 22},   {0x04, 7, 23},
    {0x28, 7, 24},   {0x2B, 7, 25},   {0x13, 7, 26},   {0x24, 7, 27},   {0x18, 7, 28},   {0x02, 8, 29},
    {0x03, 8, 30},   {0x1A, 8, 31},   {0x1B, 8, 32},   {0x12, 8, 33},   {0x13, 8, 34},   {0x14, 8, 35},
    {0x15, 8, 36},   {0x16, 8, 37},   {0x17, 8, 38},   {0x28, 8, 39},   {0x29, 8, 40},   {0x2A, 8, 41},
    {0x2B, 8, 42},   {0x2C, 8, 43},   {0x2D, 8, 44},   {0x04, 8, 45},   {0x05, 8, 46},   {0x0A, 8, 47},
    {0x0B, 8, 48},   {0x52, 8, 49},   {0x53, 8, 50},   {0x54, 8, 51},   {0x55, 8, 52},   {0x24, 8, 53},
    {0x25, 8, 54},   {0x58, 8, 55},   {0x59, 8, 56},   {0x5A, 8, 57},   {0x5B, 8, 58},   {0x4A, 8, 59},
    {0x4B, 8, 60},   {0x32, 8, 61},   {0x33, 8, 62},   {0x34, 8, 63},   {0x1B, 5, 64},   {0x12, 5, 128},
    {0x17, 6, 192},  {0x37, 7, 256},  {0x36, 8, 320},  {0x37, 8, 384},  {0x64, 8, 448},  {0x65, 8, 512},
    {0x68, 8, 576},  {0x67, 8, 640},  {0xCC, 9, 704},  {0xCD, 9, 768},  {0xD2, 9, 832},  {0xD3, 9, 896},
    {0xD4, 9, 960},  {0xD5, 9, 1024}, {0xD6, 9, 1088}, {0xD7, 9, 1152}, {0xD8, 9, 1216}, {0xD9, 9, 1280},
    {0xDA, 9, 1344}, {0xDB, 9, 1408}, {0x98, 9, 1472}, {0x99, 9, 1536}, {0x9A, 9, 1600}, {0x18, 6, 1664},
    {0x9B, 9, 1728},
};

// The same for black.
constexpr RunCode kBlackCodes[] = {
    {0x37, 10, 0},    {0x02, 3, 1},     {0x03, 2, 2},     {0x02, 2, 3},     {0x03, 3, 4},     {0x03, 4, 5},
    {0x02, 4, 6},     {0x03, 5, 7},     {0x05, 6, 8},     {0x04, 6, 9},     {0x04, 7, 10},    {0x05, 7, 11},
    {0x07, 7, 12},    {0x04, 8, 13},    {0x07, 8, 14},    {0x18, 9, 15},    {0x17, 10, 16},   {0x18, 10, 17},
    {0x08, 10, 18},   {0x67, 11, 19},   {0x68, 11, 20},   {0x6C, 11, 21},   {0x37, 11, 22},   {0x28, 11, 23},
    {0x17, 11, 24},   {0x18, 11, 25},   {0xCA, 12, 26},   {0xCB, 12, 27},   {0xCC, 12, 28},   {0xCD, 12, 29},
    {0x68, 12, 30},   {0x69, 12, 31},   {0x6A, 12, 32},   {0x6B, 12, 33},   {0xD2, 12, 34},   {0xD3, 12, 35},
    {0xD4, 12, 36},   {0xD5, 12, 37},   {0xD6, 12, 38},   {0xD7, 12, 39},   {0x6C, 12, 40},   {0x6D, 12, 41},
    {0xDA, 12, 42},   {0xDB, 12, 43},   {0x54, 12, 44},   {0x55, 12, 45},   {0x56, 12, 46},   {0x57, 12, 47},
    {0x64, 12, 48},   {0x65, 12, 49},   {0x52, 12, 50},   {0x53, 12, 51},   {0x24, 12, 52},   {0x37, 12, 53},
    {0x38, 12, 54},   {0x27, 12, 55},   {0x28, 12, 56},   {0x58, 12, 57},   {0x59, 12, 58},   {0x2B, 12, 59},
    {0x2C, 12, 60},   {0x5A, 12, 61},   {0x66, 12, 62},   {0x67, 12, 63},   {0x0F, 10, 64},   {0xC8, 12, 128},
    {0xC9, 12, 192},  {0x5B, 12, 256},  {0x33, 12, 320},  {0x34, 12, 384},  {0x35, 12, 448},  {0x6C, 13, 512},
    {0x6D, 13, 576},  {0x4A, 13, 640},  {0x4B, 13, 704},  {0x4C, 13, 768},  {0x4D, 13, 832},  {0x72, 13, 896},
    {0x73, 13, 960},  {0x74, 13, 1024}, {0x75, 13, 1088}, {0x76, 13, 1152}, {0x77, 13, 1216}, {0x52, 13, 1280},
    {0x53, 13, 1344}, {0x54, 13, 1408}, {0x55, 13, 1472}, {0x5A, 13, 1536}, {0x5B, 13, 1600}, {0x64, 13, 1664},
    {0x65, 13, 1728},
};

// Make-up codes 1792 to 2560, shared by both colours.
constexpr RunCode kExtendedCodes[] = {
    {0x08, 11, 1792}, {0x0C, 11, 1856}, {0x0D, 11, 1920}, {0x12, 12, 1984}, {0x13, 12, 2048},
    {0x14, 12, 2112}, {0x15, 12, 2176}, {0x16, 12, 2240}, {0x17, 12, 2304}, {0x1C, 12, 2368},
    {0x1D, 12, 2432}, {0x1E, 12, 2496}, {0x1F, 12, 2560},
};

// Decoding tables indexed by the next 13 bits: the code's length and run; a
// length of 0 marks bits that begin no code of that colour.
struct RunEntry {
  uint16_t run;
  uint8_t length;
};
struct HuffmanTables {
  RunEntry white[1u << kMaxHuffmanCodeBits];
  RunEntry black[1u << kMaxHuffmanCodeBits];
};

void Enter(RunEntry* table, const RunCode& c) {
  const uint32_t shift = kMaxHuffmanCodeBits - c.length;
  const uint32_t first = (uint32_t)c.bits << shift;
  for (uint32_t i = 0; i < (1u << shift); ++i) table[first + i] = {c.run, c.length};
}

const HuffmanTables& Tables() {
  static const HuffmanTables* tables = [] {
    static HuffmanTables t = {};
    for (const RunCode& c : kWhiteCodes) Enter(t.white, c);
    for (const RunCode& c : kBlackCodes) Enter(t.black, c);
    for (const RunCode& c : kExtendedCodes) {
      Enter(t.white, c);
      Enter(t.black, c);
    }
    return &t;
  }();
  return *tables;
}

// Fills `count` pixels of `bytes` bytes each with the pattern at `pattern`
// (16 bytes of whole pixels, repeated), in whole 16-byte stores: up to 47
// bytes past the run's end may be written, which the row's slack and the
// next code or gap take. The first three stores are made whatever the count,
// so that the short runs of drawn pictures cost no branch that the count
// decides.
inline void FillPattern(uint8_t* out, const uint8_t* pattern, uint32_t count, uint32_t bytes) {
  const uint32_t total = count * bytes;
  const uint32_t step = 16 - 16 % bytes;  // whole pixels per store
  std::memcpy(out, pattern, 16);
  std::memcpy(out + step, pattern, 16);
  std::memcpy(out + 2 * step, pattern, 16);
  for (uint32_t done = 3 * step; done < total; done += step) std::memcpy(out + done, pattern, 16);
}

// One-byte pixels from an 8-byte pattern, as FillPattern does.
inline void FillWords(uint8_t* out, uint64_t pattern, uint32_t count) {
  const uint64_t twice[2] = {pattern, pattern};
  FillPattern(out, reinterpret_cast<const uint8_t*>(twice), count, 1);
}

}  // namespace

// RLE8's common codes (decoders.h). Which of the two kinds a code is
// decides no branch: its first 32 pixels are the run's value or the absolute
// data, chosen by a mask, so that dithered pictures (short runs and short
// absolute runs in no order) cost no mispredicted branches.
constexpr ptrdiff_t kRle8LongestCode = 2 + 256;

// The pixels of the code at p when the loops take it (a run or an absolute
// run that ends inside the line), else 0: the end of a line, of the bitmap,
// a delta, or a code that passes the line's end go to the code-by-code path.
inline uint32_t TakenPixels(const uint8_t* p, uint64_t column, uint32_t width) {
  const uint32_t n = p[0], value = p[1];
  if (n == 0 && value < 3) return 0;
  const uint32_t count = n == 0 ? value : n;
  return column + count > width ? 0 : count;
}

// The next code after the one at p, whose absolute data (if any) takes
// `dataBytes` bytes, padded to an even length.
inline const uint8_t* AfterCode(const uint8_t* p, uint32_t dataBytes) {
  return p[0] == 0 ? p + 2 + dataBytes + (dataBytes & 1) : p + 2;
}

static RleCodeLoop ChooseCodeLoop(RleCodeLoop avx2, RleCodeLoop plain) {
#if defined(__i386__) || defined(__x86_64__)
  __builtin_cpu_init();
  if (avx2 != nullptr && __builtin_cpu_supports("avx2")) return avx2;
#else
  (void)avx2;
#endif
  return plain;
}

const uint8_t* Rle8CodesPlain(const uint8_t* p, const uint8_t* limit, uint8_t* row, uint32_t w, uint64_t* column) {
  uint64_t col = *column;
  while (limit - p >= kRle8LongestCode) {
    const uint32_t count = TakenPixels(p, col, w);
    if (count == 0) break;
    const uint32_t value = p[1];
    const bool absolute = p[0] == 0;
    const uint64_t mask = 0 - (uint64_t)absolute;
    const uint64_t run = value * 0x0101010101010101ull;
    uint8_t* out = row + col;
    for (uint32_t k = 0; k < 32; k += 8) {
      uint64_t data;
      std::memcpy(&data, p + 2 + k, 8);
      data = (data & mask) | (run & ~mask);
      std::memcpy(out + k, &data, 8);
    }
    if (count > 32) {
      if (absolute)
        std::memcpy(out + 32, p + 34, count - 32);
      else
        FillWords(out + 32, run, count - 32);
    }
    col += count;
    p = AfterCode(p, value);
  }
  *column = col;
  return p;
}

#if defined(__i386__) || defined(__x86_64__)
namespace {

// The same with 32-byte blends of the run's value and the data.
__attribute__((target("avx2"))) const uint8_t* Rle8CodesAvx2(const uint8_t* p, const uint8_t* limit, uint8_t* row,
                                                             uint32_t w, uint64_t* column) {
  uint64_t col = *column;
  while (limit - p >= kRle8LongestCode) {
    const uint32_t count = TakenPixels(p, col, w);
    if (count == 0) break;
    const uint32_t value = p[1];
    const bool absolute = p[0] == 0;
    const __m256i run = _mm256_set1_epi8((char)value);
    const __m256i data = _mm256_loadu_si256((const __m256i*)(p + 2));
    const __m256i mask = _mm256_set1_epi8((char)(0 - (int)absolute));
    uint8_t* out = row + col;
    _mm256_storeu_si256((__m256i*)out, _mm256_blendv_epi8(run, data, mask));
    // Longer codes go on 32 pixels a step (the window holds 256 bytes after
    // the code's first two); they are rarer, and long runs in drawn
    // pictures come in long stretches, so here the kind may decide.
    if (count > 32) {
      if (absolute) {
        for (uint32_t k = 32; k < count; k += 32)
          _mm256_storeu_si256((__m256i*)(out + k), _mm256_loadu_si256((const __m256i*)(p + 2 + k)));
      } else {
        for (uint32_t k = 32; k < count; k += 32) _mm256_storeu_si256((__m256i*)(out + k), run);
      }
    }
    col += count;
    p = AfterCode(p, value);
  }
  *column = col;
  return p;
}

}  // namespace
#endif

// RLE4's common codes (decoders.h): a run is two nibbles alternating from
// its start, an absolute run's data two pixels a byte, high nibble first.
constexpr ptrdiff_t kRle4LongestCode = 2 + 128;

const uint8_t* Rle4CodesPlain(const uint8_t* p, const uint8_t* limit, uint8_t* row, uint32_t w, uint64_t* column) {
  uint64_t col = *column;
  while (limit - p >= kRle4LongestCode) {
    const uint32_t count = TakenPixels(p, col, w);
    if (count == 0) break;
    const uint32_t value = p[1];
    if (p[0] == 0) {
      Unpack4To8(row + col, p + 2, count);  // an odd count writes one byte more
    } else {
      const uint64_t pair = (value >> 4) | ((value & 0x0Fu) << 8);
      FillWords(row + col, pair * 0x0001000100010001ull, count);
    }
    p = AfterCode(p, (value + 1) / 2);
    col += count;
  }
  *column = col;
  return p;
}

#if defined(__i386__) || defined(__x86_64__)
namespace {

// 16 bytes of packed pixels spread to 32 pixels, one a byte, high nibble
// first.
__attribute__((target("avx2"))) inline __m256i SpreadNibbles(const uint8_t* bytes) {
  const __m128i low = _mm_set1_epi8(0x0F);
  const __m128i packed = _mm_loadu_si128((const __m128i*)bytes);
  const __m128i high = _mm_and_si128(_mm_srli_epi16(packed, 4), low), lowHalf = _mm_and_si128(packed, low);
  return _mm256_set_m128i(_mm_unpackhi_epi8(high, lowHalf), _mm_unpacklo_epi8(high, lowHalf));
}

// 32 pixels a step: the run's two nibbles, or 16 data bytes spread to one
// pixel a byte, chosen by a mask, as the RLE8 loop does.
__attribute__((target("avx2"))) const uint8_t* Rle4CodesAvx2(const uint8_t* p, const uint8_t* limit, uint8_t* row,
                                                             uint32_t w, uint64_t* column) {
  uint64_t col = *column;
  while (limit - p >= kRle4LongestCode) {
    const uint32_t count = TakenPixels(p, col, w);
    if (count == 0) break;
    const uint32_t value = p[1];
    const bool absolute = p[0] == 0;
    const __m256i run = _mm256_set1_epi16((short)((value >> 4) | ((value & 0x0Fu) << 8)));
    const __m256i mask = _mm256_set1_epi8((char)(0 - (int)absolute));
    uint8_t* out = row + col;
    _mm256_storeu_si256((__m256i*)out, _mm256_blendv_epi8(run, SpreadNibbles(p + 2), mask));
    // Longer codes as in the RLE8 loop.
    if (count > 32) {
      if (absolute) {
        for (uint32_t k = 32; k < count; k += 32) _mm256_storeu_si256((__m256i*)(out + k), SpreadNibbles(p + 2 + k / 2));
      } else {
        for (uint32_t k = 32; k < count; k += 32) _mm256_storeu_si256((__m256i*)(out + k), run);
      }
    }
    col += count;
    p = AfterCode(p, (value + 1) / 2);
  }
  *column = col;
  return p;
}

}  // namespace
#endif

#if defined(__i386__) || defined(__x86_64__)
constexpr RleCodeLoop kRle8Avx2 = &Rle8CodesAvx2, kRle4Avx2 = &Rle4CodesAvx2;
#else
constexpr RleCodeLoop kRle8Avx2 = nullptr, kRle4Avx2 = nullptr;
#endif

RleCodeLoop Rle8CodesChosen() {
  static const RleCodeLoop chosen = ChooseCodeLoop(kRle8Avx2, &Rle8CodesPlain);
  return chosen;
}

RleCodeLoop Rle4CodesChosen() {
  static const RleCodeLoop chosen = ChooseCodeLoop(kRle4Avx2, &Rle4CodesPlain);
  return chosen;
}

uint32_t DecodedRowBytes(Encoding encoding, uint32_t width) {
  const uint64_t pixels = encoding == Encoding::kHuffman1D ? ((uint64_t)width + 7) / 8
                          : encoding == Encoding::kRle24   ? 3ull * width
                                                           : (uint64_t)width;
  const uint64_t bytes = pixels + kDecodedRowSlack;
  return bytes > 0xFFFFFFFFull ? 0xFFFFFFFFu : (uint32_t)bytes;
}

StreamDecoder::StreamDecoder(Encoding encoding, uint32_t width, FileSource* source, uint64_t start, uint8_t* row)
    : encoding_(encoding),
      width_(width),
      pixelBytes_(encoding == Encoding::kRle24 ? 3 : 1),
      source_(source),
      start_(start),
      windowOffset_(start),
      row_(row) {}

const uint8_t* StreamDecoder::Refill(const uint8_t* next, uint32_t bytes) {
  const uint64_t offset = Position(next);
  uint32_t available = 0;
  const uint8_t* p = source_->FetchSpan(offset, bytes, &available);
  if (p == nullptr) {
    next_ = limit_ = next;  // where the stream ended
    return nullptr;
  }
  windowOffset_ = offset;
  windowBase_ = p;
  next_ = p;
  limit_ = p + available;
  return p;
}

void StreamDecoder::Zero(uint32_t from, uint32_t to) {
  if (from < to) std::memset(row_ + (size_t)from * pixelBytes_, 0, (size_t)(to - from) * pixelBytes_);
}

void StreamDecoder::ClearRow() {
  if (rowZero_) return;
  if (encoding_ == Encoding::kRle4) {
    // RLE4 rows are cleared through the host library, as that decoder
    // always has been.
    static const uint8_t kZero = 0;
    ZmFillElements(row_, &kZero, 1, width_);
  } else {
    Zero(0, encoding_ == Encoding::kHuffman1D ? (width_ + 7) / 8 : width_);
  }
  rowZero_ = true;
}

DecodeResult StreamDecoder::Next() {
  switch (state_) {
    case State::kEndOfBitmap:
      ClearRow();
      return DecodeResult::kRow;
    case State::kPendingRows:
      ClearRow();
      if (--pendingRows_ == 0) state_ = State::kDecoding;
      return DecodeResult::kRow;
    case State::kDecoding:
      break;
  }
  return encoding_ == Encoding::kHuffman1D ? DecodeHuffman() : DecodeRle();
}

uint32_t StreamDecoder::PassBlankRows(uint32_t rows) {
  switch (state_) {
    case State::kEndOfBitmap:
      return rows;
    case State::kPendingRows: {
      const uint32_t passed = rows < pendingRows_ ? rows : pendingRows_;
      pendingRows_ -= passed;
      if (pendingRows_ == 0) state_ = State::kDecoding;
      return passed;
    }
    case State::kDecoding:
      break;
  }
  return 0;
}

template <Encoding kEncoding>
DecodeResult StreamDecoder::DecodeRleAs() {
  constexpr uint32_t px = kEncoding == Encoding::kRle24 ? 3 : 1;
  const uint32_t w = width_;
  uint8_t* const row = row_;
  // The window in locals: the row's stores may alias anything, members too.
  const uint8_t* next = next_;
  const uint8_t* limit = limit_;
  // The next `n` bytes of codes, or null when the stream ends first.
  auto take = [&](uint32_t n) -> const uint8_t* {
    if ((uint32_t)(limit - next) < n) {
      if (Refill(next, n) == nullptr) return nullptr;
      next = next_, limit = limit_;
    }
    const uint8_t* p = next;
    next += n;
    return p;
  };
  // The column may run past the line (codes beyond it are clipped); it is
  // kept in 64 bits so that no count of codes can wrap it.
  uint64_t column = pendingSkip_;
  pendingSkip_ = 0;
  rowZero_ = false;
  Zero(0, column < w ? (uint32_t)column : w);
  bool first = true;
  auto end = [&](uint64_t at, DecodeResult result) {
    Zero(at < w ? (uint32_t)at : w, w);
    next_ = next, limit_ = limit;
    return result;
  };
  for (;;) {
    if constexpr (kEncoding == Encoding::kRle8) {
      // The common codes in a loop of their own.
      const uint8_t* p = Rle8CodesChosen()(next, limit, row, w, &column);
      if (p != next) first = false;
      next = p;
    } else if constexpr (kEncoding == Encoding::kRle4) {
      const uint8_t* p = Rle4CodesChosen()(next, limit, row, w, &column);
      if (p != next) first = false;
      next = p;
    }
    const uint8_t* code = take(2);
    if (code == nullptr) return end(column, first ? DecodeResult::kNoData : DecodeResult::kBadData);
    first = false;
    const uint32_t n = code[0], value = code[1];
    if (n > 0) {
      // An encoded run, clipped at the end of the line.
      if constexpr (kEncoding == Encoding::kRle24) {
        const uint8_t* gr = take(2);
        if (gr == nullptr) return end(column, DecodeResult::kBadData);
        uint8_t pattern[16];
        for (int i = 0; i < 15; i += 3) pattern[i] = (uint8_t)value, pattern[i + 1] = gr[0], pattern[i + 2] = gr[1];
        pattern[15] = (uint8_t)value;
        if (column < w) FillPattern(row + (size_t)column * px, pattern, column + n <= w ? n : w - (uint32_t)column, px);
      } else if (column < w) {
        // One index, or two nibbles alternating from the run's start, as
        // eight pixels in a word.
        const uint64_t pair = kEncoding == Encoding::kRle8 ? value * 0x0101u : (value >> 4) | ((value & 0x0Fu) << 8);
        FillWords(row + column, pair * 0x0001000100010001ull, column + n <= w ? n : w - (uint32_t)column);
      }
      column += n;
      continue;
    }
    if (value == 0) return end(column, DecodeResult::kRow);  // end of line
    if (value == 1) {                                         // end of bitmap
      state_ = State::kEndOfBitmap;
      return end(column, DecodeResult::kRow);
    }
    if (value == 2) {  // delta
      const uint8_t* d = take(2);
      if (d == nullptr) return end(column, DecodeResult::kBadData);
      const uint32_t dx = d[0], dy = d[1];
      if (dy > 0) {
        // The skip lands on the row dy further on; the rows between are zero.
        const uint64_t skip = column + dx;
        pendingSkip_ = skip < w ? (uint32_t)skip : w;
        pendingRows_ = dy - 1;
        if (pendingRows_ > 0) state_ = State::kPendingRows;
        return end(column, DecodeResult::kRow);
      }
      if (column < w) Zero((uint32_t)column, column + dx < w ? (uint32_t)(column + dx) : w);
      column += dx;
      continue;
    }
    // An absolute run of `value` pixels, its data padded to an even length.
    const uint32_t count = value;
    const uint32_t dataBytes = kEncoding == Encoding::kRle4 ? (count + 1) / 2 : count * px;
    const uint8_t* data = take(dataBytes + (dataBytes & 1u));
    if (data == nullptr) return end(column, DecodeResult::kBadData);
    if (column < w) {
      const uint32_t kept = column + count <= w ? count : w - (uint32_t)column;
      uint8_t* out = row + (size_t)column * px;
      if (kEncoding == Encoding::kRle4)
        Unpack4To8(out, data, kept);  // an odd count writes one byte more, into the next pixel or the slack
      else
        std::memcpy(out, data, (size_t)kept * px);
    }
    column += count;
  }
}

DecodeResult StreamDecoder::DecodeRle() {
  switch (encoding_) {
    case Encoding::kRle4:
      return DecodeRleAs<Encoding::kRle4>();
    case Encoding::kRle24:
      return DecodeRleAs<Encoding::kRle24>();
    default:
      return DecodeRleAs<Encoding::kRle8>();
  }
}

bool StreamDecoder::FillBits(uint32_t need) {
  while (bitCount_ < need) {
    if (next_ == limit_ && Refill(next_, 1) == nullptr) return false;
    bits_ |= (uint64_t)*next_++ << (56 - bitCount_);
    bitCount_ += 8;
  }
  return true;
}

DecodeResult StreamDecoder::DecodeHuffman() {
  const HuffmanTables& tables = Tables();
  const uint32_t w = width_;
  rowZero_ = false;
  std::memset(row_, 0, ((size_t)w + 7) / 8);
  // Fill zeros and end-of-line codes before the row.
  for (;;) {
    if (!FillBits(12)) {
      // The stream ends: nothing more for this row, unless only fill bits
      // were left (they end a stream as well).
      if (bitCount_ == 0 || (bits_ >> (64 - bitCount_)) == 0) return DecodeResult::kNoData;
      break;
    }
    const uint32_t next12 = (uint32_t)(bits_ >> 52);
    if (next12 == 1) {
      bits_ <<= 12;
      bitCount_ -= 12;
    } else if (next12 == 0) {
      bits_ <<= 1;
      bitCount_ -= 1;
    } else {
      break;
    }
  }
  uint64_t column = 0;
  bool black = false;
  while (column < w) {
    uint64_t run = 0;
    for (;;) {
      // A code is at most 13 bits; at the very end of the stream fewer may
      // be left, which zeros stand in for (no code is all zeros).
      if (!FillBits(kMaxHuffmanCodeBits) && bitCount_ == 0) return DecodeResult::kBadData;
      const uint32_t peek = (uint32_t)(bits_ >> (64 - kMaxHuffmanCodeBits));
      if ((peek >> 1) == 1 && column > 0) {
        // An end-of-line code inside the row: the rest of it is white.
        return DecodeResult::kRow;
      }
      const RunEntry e = black ? tables.black[peek] : tables.white[peek];
      if (e.length == 0 || e.length > bitCount_) return DecodeResult::kBadData;
      bits_ <<= e.length;
      bitCount_ -= e.length;
      run += e.run;
      if (e.run < 64) break;  // a terminating code ends the run
    }
    if (black && column < w) {
      const uint32_t from = (uint32_t)column, to = column + run < w ? (uint32_t)(column + run) : w;
      for (uint32_t x = from; x < to; ++x) row_[x >> 3] |= (uint8_t)(0x80u >> (x & 7));
    }
    column += run;
    black = !black;
  }
  return DecodeResult::kRow;
}
