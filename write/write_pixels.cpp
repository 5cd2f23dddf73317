// Uncompressed pixel data: the region's rows, one callback and one write per
// row, placed in the file by seeking so that a partial region lands in its
// own columns and rows.
#include "bmp_write.h"
#include "write_buffer.h"
#include "write_report.h"

namespace {

// Locations of the uncompressed writer's reports (module 813, routine 5).
constexpr DWORD kLocAllocFailed = 519;
constexpr DWORD kLocLockFailed = 524;
constexpr DWORD kLocBadRegion = 530;
constexpr DWORD kLocBadPadding = 579;
constexpr DWORD kLocRowWrite = 704;

// _llseek takes a signed 32-bit distance; larger moves go in steps.
void SeekForward(HFILE hFile, uint64_t bytes) {
  while (bytes > 0) {
    const LONG step = bytes > 0x7FFFFFFFu ? 0x7FFFFFFF : (LONG)bytes;
    _llseek(hFile, step, FILE_CURRENT);
    bytes -= (uint64_t)step;
  }
}

uint32_t HostBytesPerPixel(uint32_t dataType) {
  switch (dataType) {
    case kTypeTrueColor:
      return 3;
    case kTypeHiColor:
      return 2;
    default:
      return 1;  // 256 colours, greyscale; 16 colours and black and white write whole rows
  }
}

// 16 colours: the host's indexes, one a byte, go two a byte, left pixel in
// the high half, at their own columns. The bytes outside the region stay as
// the zero-filled buffer left them, since every row covers the same columns.
void PackNibbles(const BYTE* line, BYTE* row, uint32_t xStart, uint32_t count) {
  uint32_t i = 0, col = xStart;
  if (count > 0 && (col & 1)) {
    row[col >> 1] = (BYTE)((row[col >> 1] & 0xF0) | (line[0] & 0x0F));
    ++i;
    ++col;
  }
  for (; i + 1 < count; i += 2, col += 2) row[col >> 1] = (BYTE)(((line[i] & 0x0F) << 4) | (line[i + 1] & 0x0F));
  if (i < count) row[col >> 1] = (BYTE)(((line[i] & 0x0F) << 4) | (row[col >> 1] & 0x0F));
}

}  // namespace

void CopySwapRedBlue(const BYTE* source, BYTE* destination, DWORD count) {
  for (DWORD i = 0; i < count; ++i, source += 3, destination += 3) {
    const BYTE r = source[0], g = source[1], b = source[2];
    destination[0] = b;
    destination[1] = g;
    destination[2] = r;
  }
}

LONG BmpWritePixels(HFILE hFile, const FileData* fd, const WriteLayout* layout, const BmpHeaders* headers,
                    WriteRequest* request, WriteLineProc writeLine) {
  const uint32_t dataType = fd->dwDataType;
  const uint64_t width = fd->dwWidth, height = fd->dwHeight;
  const uint64_t rowSize = headers->dwRowSize;

  // The region decides where every write lands; one outside the image would
  // seek in front of the pixel data and overwrite the headers, or past the
  // file's end.
  if (request == nullptr || request->dwXStart < 0 || request->dwYStart < 0 || request->dwXCount < 0 ||
      request->dwYCount < 0 || (uint64_t)request->dwXStart + (uint64_t)request->dwXCount > width ||
      (uint64_t)request->dwYStart + (uint64_t)request->dwYCount > height) {
    WriterReport(kModuleWriter, kRoutinePixels, kLocBadRegion, IDS_INVALID_PARAMETER);
    return 0;
  }
  const uint32_t xStart = (uint32_t)request->dwXStart, xCount = (uint32_t)request->dwXCount;
  const uint32_t yStart = (uint32_t)request->dwYStart, yCount = (uint32_t)request->dwYCount;

  WriterBuffer buffer;
  if (dataType == kTypeTrueColor || dataType == kType16Color) {
    switch (buffer.Allocate(SafeSize(rowSize) + SafeSize(2))) {
      case WriterBuffer::kAllocFailed:
        WriterReport(kModuleWriter, kRoutinePixels, kLocAllocFailed, IDS_NO_GLOBAL_MEMORY);
        return 0;
      case WriterBuffer::kLockFailed:
        WriterReport(kModuleWriter, kRoutinePixels, kLocLockFailed, IDS_NO_GLOBAL_MEMORY);
        return 0;
      case WriterBuffer::kOk:
        break;
    }
  }

  // File row r holds image row height - 1 - r; the region's lowest row comes first.
  const uint64_t firstRow = height - yStart - yCount;
  _llseek(hFile, (LONG)layout->dwBitsOffset, FILE_BEGIN);
  SeekForward(hFile, firstRow * rowSize);

  const bool wholeRows = dataType == kTypeBlackWhite || dataType == kType16Color;
  const uint64_t bpp = HostBytesPerPixel(dataType);
  const uint64_t before = wholeRows ? 0 : xStart * bpp;
  const uint64_t region = wholeRows ? rowSize : xCount * bpp;
  const uint64_t after = wholeRows ? 0 : width * bpp - region - before;
  const uint64_t used = before + region + after;
  const uint64_t pad = rowSize >= used ? rowSize - used : 4;  // 4: the row size does not fit the width
  if (pad >= 4) {
    WriterReport(kModuleWriter, kRoutinePixels, kLocBadPadding, IDS_NO_GLOBAL_MEMORY);
    return 0;
  }
  static const BYTE kZeros[4] = {0, 0, 0, 0};

  for (uint32_t i = 0; i < yCount; ++i) {
    const uint64_t r = firstRow + i;
    const LONG y = (LONG)(height - 1 - r);
    BYTE* line;
    const LONG got = BmpFetchLine(writeLine, request, (LONG)xStart, y, (LONG)xCount, BmpLineFlags(i, yCount), &line);
    if (got != 1) return got;

    const BYTE* source = line;
    if (dataType == kTypeTrueColor) {
      CopySwapRedBlue(line, buffer.data(), xCount);
      source = buffer.data();
    } else if (dataType == kType16Color) {
      PackNibbles(line, buffer.data(), xStart, xCount);
      source = buffer.data();
    }

    // A write of no bytes would set the end of the file (the pad case
    // below relies on that), so an empty row or region writes nothing.
    bool good;
    if (wholeRows) {
      good = rowSize == 0 || _lwrite(hFile, (LPCCH)source, (UINT)rowSize) == rowSize;
    } else {
      if (before) SeekForward(hFile, before);
      good = region == 0 || _lwrite(hFile, (LPCCH)source, (UINT)region) == region;
      if (good && r == height - 1) {
        // The top image row ends the file: its padding is written so that
        // the file is as long as its header says. With no padding the end
        // of the file is set where the row ends (a write of no bytes).
        SeekForward(hFile, after);
        good = _lwrite(hFile, (LPCCH)kZeros, (UINT)pad) == pad;
      } else if (after + pad > 0) {
        SeekForward(hFile, after + pad);
      }
    }
    if (!good) {
      WriterReport(kModuleWriter, kRoutinePixels, kLocRowWrite, IDS_WRITE_ERROR);
      return 0;
    }
  }

  // A region below the top row leaves the file short of the size its header
  // gives. Setting the end there (a write of no bytes) adds only zeros and
  // never touches rows written before, by this call or an earlier one.
  if (yStart > 0 || yCount == 0) {
    _llseek(hFile, 0, FILE_BEGIN);
    SeekForward(hFile, headers->file.bfSize);
    if (_lwrite(hFile, (LPCCH)kZeros, 0) != 0) {
      WriterReport(kModuleWriter, kRoutinePixels, kLocRowWrite, IDS_WRITE_ERROR);
      return 0;
    }
  }
  return 1;
}
