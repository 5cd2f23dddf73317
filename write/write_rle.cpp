// Run-length pixel data (RLE8 for 256 colours and greyscale, RLE4 for 16
// colours): every row of the image, bottom row first, cut into runs of equal
// bytes, emitted as encoded and absolute runs, then the headers rewritten
// with the encoded size.
#include "bmp_write.h"
#include "write_buffer.h"
#include "write_report.h"

namespace {

// Locations of the run-length writer's reports (module 815, routine 4).
constexpr DWORD kLocScratch = 273;
constexpr DWORD kLocRowWrite = 319;
constexpr DWORD kLocTooLarge = 325;
constexpr DWORD kLocFileHeader = 337;
constexpr DWORD kLocInfoHeader = 345;

inline uint32_t RunLength(const uint32_t* table, uint32_t k) { return table[k + 1] - table[k]; }

// Scratch layout: a run table of width + 16 entries of 4 bytes, then an
// output area of 2 × width + 32 bytes. No row needs more than 2 bytes a pixel
// (an encoded run of one costs 2, every other code less) plus its end code.
SafeSize RunTableBytes(uint32_t width) { return (SafeSize(width) + SafeSize(16)) * SafeSize(4); }

}  // namespace

SafeSize BmpRleScratchBytes(uint32_t width) {
  return RunTableBytes(width) + SafeSize(2) * SafeSize(width) + SafeSize(32);
}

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
      for (uint32_t i = 0; i < 255; ++i) *out++ = *source++;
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
      for (uint32_t i = 0; i < count; ++i) *out++ = *source++;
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
      for (uint32_t i = 0; i < 127; ++i) *out++ = *source++;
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
      for (uint32_t i = 0; i < bytes; ++i) *out++ = *source++;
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

uint32_t BmpRle4EncodeLine(uint32_t* table, BYTE* line, BYTE* out, uint32_t width) {
  // Pack in place: byte i is written after bytes 2i and 2i + 1 were read.
  const uint32_t pairs = width / 2;
  for (uint32_t i = 0; i < pairs; ++i) line[i] = (BYTE)(((line[2 * i] & 0x0F) << 4) | (line[2 * i + 1] & 0x0F));
  // An odd last pixel borrows the low half of the byte before it, so that a
  // repeating pair keeps one run; that half is never emitted.
  if (width & 1) line[pairs] = (BYTE)(((line[width - 1] & 0x0F) << 4) | (pairs ? (line[pairs - 1] & 0x0F) : 0));

  const uint32_t bytes = (width + 1) / 2;
  const uint32_t runs = BmpRleRunTable(table, line, bytes);
  BYTE* end = out;
  for (uint32_t k = 0; k < runs;) {
    const uint32_t j = BmpRleNextGroup(table, k, runs);
    end = BmpRle4EmitGroup(table, k, j, line + table[k], end, j == runs && (width & 1));
    k = j;
  }
  return (uint32_t)(end - out);
}

LONG BmpWriteRlePixels(HFILE hFile, const FileData* fd, BmpHeaders* headers, WriteRequest* request,
                       WriteLineProc writeLine) {
  const uint32_t width = fd->dwWidth, height = fd->dwHeight;
  const bool rle4 = fd->dwDataType == kType16Color;

  WriterBuffer scratch;
  if (scratch.Allocate(BmpRleScratchBytes(width), GMEM_FIXED) != WriterBuffer::kOk) {
    WriterReport(kModuleRleEncoder, kRoutineRleWriter, kLocScratch, IDS_NO_GLOBAL_MEMORY);
    return 0;
  }
  uint32_t* table = (uint32_t*)scratch.data();
  BYTE* out = scratch.data() + RunTableBytes(width).value();

  // The encoded size must still fit the 32-bit size fields beside bfOffBits.
  const uint64_t maxEncoded = 0xFFFFFFFFu - (uint64_t)headers->file.bfOffBits;
  uint64_t encoded = 0;
  for (uint32_t c = 0; c < height; ++c) {
    BYTE* line;
    const LONG got = BmpFetchLine(writeLine, request, 0, (LONG)(height - 1 - c), (LONG)width,
                                  BmpLineFlags(c, height), &line);
    if (got != 1) return got;

    uint32_t n = rle4 ? BmpRle4EncodeLine(table, line, out, width) : BmpRle8EncodeLine(table, line, out, width);
    out[n++] = 0;
    out[n++] = c + 1 == height ? 1 : 0;  // the last row ends the bitmap instead of the line
    if (encoded + n > maxEncoded) {
      WriterReport(kModuleRleEncoder, kRoutineRleWriter, kLocTooLarge, IDS_WRITE_ERROR);
      return 0;
    }
    if (_lwrite(hFile, (LPCCH)out, n) != n) {
      WriterReport(kModuleRleEncoder, kRoutineRleWriter, kLocRowWrite, IDS_WRITE_ERROR);
      return 0;
    }
    encoded += n;
  }
  scratch.Release();

  headers->info.biSizeImage = (uint32_t)encoded;
  headers->file.bfSize = headers->file.bfOffBits + (uint32_t)encoded;
  _llseek(hFile, 0, FILE_BEGIN);
  if (_lwrite(hFile, (LPCCH)&headers->file, sizeof headers->file) != sizeof headers->file) {
    WriterReport(kModuleRleEncoder, kRoutineRleWriter, kLocFileHeader, IDS_WRITE_ERROR);
    return 0;
  }
  if (_lwrite(hFile, (LPCCH)&headers->info, sizeof headers->info) != sizeof headers->info) {
    WriterReport(kModuleRleEncoder, kRoutineRleWriter, kLocInfoHeader, IDS_WRITE_ERROR);
    return 0;
  }
  return 1;
}
