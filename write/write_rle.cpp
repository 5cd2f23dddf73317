// Run-length pixel data (RLE8 for 256 colours and greyscale, RLE4 for 16
// colours): every row of the image, bottom row first, cut into runs of equal
// bytes, emitted as encoded and absolute runs straight into the output
// stage's block, then the headers rewritten with the encoded size. The
// region's pixels go to their own rows and columns; the rest of the image is
// index 0, as the uncompressed writer leaves it in a new file.
#include <cstring>

#include "bmp_write.h"
#include "write_buffer.h"
#include "write_output.h"
#include "write_report.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

inline uint32_t RunLength(const uint32_t* table, uint32_t k) { return table[k + 1] - table[k]; }

// The run table of a row of `width` bytes: width + 16 entries of 4 bytes.
SafeSize RunTableBytes(uint32_t width) { return (SafeSize(width) + SafeSize(16)) * SafeSize(4); }

// No row needs more than 2 code bytes a pixel (an encoded run of one costs
// 2, every other code less) plus its end code.
SafeSize MaxCodedRow(uint32_t width) { return SafeSize(2) * SafeSize(width) + SafeSize(32); }

// A row of index 0: one run, whatever the width.
uint32_t EncodeBlankLine(uint32_t* table, BYTE* out, uint32_t width, bool rle4) {
  static const BYTE kZero = 0;
  if (width == 0) return 0;
  table[0] = 0;
  table[1] = rle4 ? (width + 1) / 2 : width;
  const BYTE* end = rle4 ? BmpRle4EmitGroup(table, 0, 1, &kZero, out, (width & 1) != 0)
                         : BmpRle8EmitGroup(table, 0, 1, &kZero, out);
  return (uint32_t)(end - out);
}

}  // namespace

uint32_t BmpRleRunTable(uint32_t* table, const BYTE* bytes, uint32_t n) {
  if (n == 0) return 0;
  // No branch that the data decides per byte: every offset is stored at the
  // next free entry, which only moves on where a new run starts. Entry k is
  // stored before entry k + 1 is, and never beyond entry i at offset i.
  uint32_t runs = 1;
  table[0] = 0;
  uint32_t i = 1;
#if defined(__SSE2__)
  // Sixteen bytes equal to the ones before them start no run: skipped whole.
  for (; i + 16 <= n; i += 16) {
    const __m128i now = _mm_loadu_si128((const __m128i*)(bytes + i));
    const __m128i before = _mm_loadu_si128((const __m128i*)(bytes + i - 1));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(now, before)) == 0xFFFF) continue;
    for (uint32_t k = i; k < i + 16; ++k) {
      table[runs] = k;
      runs += bytes[k] != bytes[k - 1];
    }
  }
#endif
  for (; i < n; ++i) {
    table[runs] = i;
    runs += bytes[i] != bytes[i - 1];
  }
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
  uint32_t count = table[j] - table[k];
  if (j == k + 1) {
    const BYTE v = source[0];
    while (count > 0) {
      const uint32_t n = count <= 255 ? count : 255;
      *out++ = (BYTE)n;
      *out++ = v;
      count -= n;
    }
    return out;
  }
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

BYTE* BmpRle4EmitGroup(const uint32_t* table, uint32_t k, uint32_t j, const BYTE* source, BYTE* out,
                       bool lastOdd) {
  uint32_t count = 2 * (table[j] - table[k]) - (lastOdd ? 1 : 0);
  if (j == k + 1) {
    // Pieces of 254 are even, so each piece starts on the high half again.
    const BYTE v = source[0];
    while (count > 0) {
      const uint32_t n = count <= 255 ? count : 254;
      *out++ = (BYTE)n;
      *out++ = v;
      count -= n;
    }
    return out;
  }
  while (count > 0) {
    if (count > 255) {
      *out++ = 0;
      *out++ = 254;
      std::memcpy(out, source, 127);
      out += 127;
      source += 127;
      *out++ = 0;  // 127 data bytes: pad to a 16-bit boundary
      count -= 254;
    } else if (count <= 2) {
      *out++ = (BYTE)count;  // one byte holds both pixels (or the last one)
      *out++ = *source++;
      count = 0;
    } else {
      const uint32_t bytes = (count + 1) / 2;
      *out++ = 0;
      *out++ = (BYTE)count;
      std::memcpy(out, source, bytes);
      out += bytes;
      if (bytes & 1) *out++ = 0;
      count = 0;
    }
  }
  return out;
}

uint32_t BmpRle8EncodeLine(uint32_t* table, const BYTE* line, BYTE* out, uint32_t width) {
  const uint32_t runs = BmpRleRunTable(table, line, width);
  BYTE* end = out;
  for (uint32_t k = 0; k < runs;) {
    const uint32_t j = BmpRleNextGroup(table, k, runs);
    end = BmpRle8EmitGroup(table, k, j, line + table[k], end);
    k = j;
  }
  return (uint32_t)(end - out);
}

uint32_t BmpRle4EncodeLine(uint32_t* table, const BYTE* line, BYTE* packed, BYTE* out, uint32_t width) {
  const uint32_t pairs = width / 2;
  for (uint32_t i = 0; i < pairs; ++i) packed[i] = (BYTE)(((line[2 * i] & 0x0F) << 4) | (line[2 * i + 1] & 0x0F));
  // An odd last pixel borrows the low half of the byte before it, so that a
  // repeating pair keeps one run; that half is never emitted.
  if (width & 1) packed[pairs] = (BYTE)(((line[width - 1] & 0x0F) << 4) | (pairs ? (packed[pairs - 1] & 0x0F) : 0));

  const uint32_t bytes = (width + 1) / 2;
  const uint32_t runs = BmpRleRunTable(table, packed, bytes);
  BYTE* end = out;
  for (uint32_t k = 0; k < runs;) {
    const uint32_t j = BmpRleNextGroup(table, k, runs);
    end = BmpRle4EmitGroup(table, k, j, packed + table[k], end, j == runs && (width & 1));
    k = j;
  }
  return (uint32_t)(end - out);
}

LONG BmpWriteRlePixels(WriterOutput& out, const FileData* fd, BmpHeaders* headers, WriteRequest* request,
                       WriteLineProc writeLine) {
  using namespace write_site;
  const uint32_t width = fd->dwWidth, height = fd->dwHeight;
  const bool rle4 = fd->dwDataType == kType16Color;

  WriteRegion reg;
  if (!BmpCheckRegion(fd, request, &reg)) {
    out.Report(kRleBadRegion);
    return 0;
  }

  // One allocation: the run table, a row of the image (the region's pixels
  // at their own columns, zero around them), the packed RLE4 row, and the
  // output block that each encoded row goes into.
  const SafeSize tableBytes = RunTableBytes(width).RoundUp(16);
  const SafeSize rowBytes = (SafeSize(width) + SafeSize(16)).RoundUp(16);
  const SafeSize packedBytes = SafeSize(width / 2) + SafeSize(16);
  const SafeSize maxRow = MaxCodedRow(width);
  BYTE* scratch = nullptr;
  if (out.Grow(maxRow, maxRow * SafeSize(height), tableBytes + rowBytes + packedBytes, &scratch) !=
      WriterBuffer::kOk) {
    out.Report(kRleScratch);
    return 0;
  }
  uint32_t* table = (uint32_t*)scratch;
  BYTE* row = scratch + tableBytes.value();
  BYTE* packed = row + rowBytes.value();

  // File row c holds image row height - 1 - c; the region's rows come from
  // the host, every other row is blank.
  const uint32_t regionFirst = height - reg.yStart - reg.yCount, regionEnd = regionFirst + reg.yCount;
  const bool wholeWidth = reg.xStart == 0 && reg.xCount == width;
  // The encoded size must still fit the 32-bit size fields beside bfOffBits.
  const uint64_t maxEncoded = 0xFFFFFFFFu - (uint64_t)headers->file.bfOffBits;
  uint64_t encoded = 0;
  for (uint32_t c = 0; c < height; ++c) {
    const BYTE* pixels = nullptr;
    if (c >= regionFirst && c < regionEnd) {
      BYTE* line;
      const LONG got = BmpFetchLine(writeLine, request, (LONG)reg.xStart, (LONG)(height - 1 - c), (LONG)reg.xCount,
                                    BmpLineFlags(c - regionFirst, reg.yCount), &line);
      if (got != 1) return got;
      pixels = line;
      if (!wholeWidth) {
        std::memcpy(row + reg.xStart, line, reg.xCount);
        pixels = row;
      }
    }

    BYTE* codes = out.Reserve((uint32_t)maxRow.value(), kRleRowWrite);
    if (!codes) return 0;
    uint32_t n = !pixels ? EncodeBlankLine(table, codes, width, rle4)
                 : rle4  ? BmpRle4EncodeLine(table, pixels, packed, codes, width)
                         : BmpRle8EncodeLine(table, pixels, codes, width);
    codes[n++] = 0;
    codes[n++] = c + 1 == height ? 1 : 0;  // the last row ends the bitmap instead of the line
    if (encoded + n > maxEncoded) {
      out.Report(kRleTooLarge);
      return 0;
    }
    out.Commit(n);
    encoded += n;
  }

  headers->info.biSizeImage = (uint32_t)encoded;
  headers->file.bfSize = headers->file.bfOffBits + (uint32_t)encoded;
  // The two headers go back as two writes, so that each failure names its
  // own header.
  if (!out.MoveTo(0) || !out.Put(&headers->file, sizeof headers->file, kRleFileHeader) || !out.Flush() ||
      !out.Put(&headers->info, sizeof headers->info, kRleInfoHeader))
    return 0;
  return 1;
}
