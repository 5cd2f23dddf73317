// Preview reader: zfEscape code 101 and zfBmpGetPreview.
//
// Only the rows that are shown are read. Their positions follow from the
// steps alone, so the file is passed over from one shown row to the next by a
// single relative seek, and the cost grows with the rows shown, never with
// the height that the header claims. One row buffer and at most one
// conversion buffer, each one row long, whatever the image height.
#include "preview.h"

#include <cstdint>
#include <cstring>

#include "convert.h"
#include "global_holders.h"
#include "read_report.h"
#include "safe_math.h"
#include "strip.h"
#include "z32misc.h"

namespace {

constexpr DWORD kModulePreview = 814;
constexpr DWORD kRoutineEntry = 1;
constexpr DWORD kRoutineReader = 2;

// Report locations.
constexpr DWORD kLocBadCode = 78;
constexpr DWORD kLocBadSize = 104;
constexpr DWORD kLocNoTag = 112;
constexpr DWORD kLocRle = 119;
// Ours: a block whose image the preview cannot serve (an unknown data type,
// bits per pixel that do not belong to it, or a width beyond what the readers
// accept).
constexpr DWORD kLocUnservable = 121;
constexpr DWORD kLocRowBuffer = 177;
constexpr DWORD kLocConvBytes = 191;  // 16 colours, 32-bit files, two-colour tables
constexpr DWORD kLocConvMono = 201;
constexpr DWORD kLocConvHiColor = 217;
constexpr DWORD kLocReadError = 251;

void PreviewReport(DWORD routine, DWORD location, DWORD messageId) {
  ReadReport(kModulePreview, routine, location, messageId);
}

// Bytes of one preview pixel: one for the indexed, grey and black-and-white
// images, three (red, green, blue) for HiColor and True Color.
uint32_t PreviewPixelBytes(LineKind kind) {
  switch (kind) {
    case LineKind::kWords555:
    case LineKind::kWords565:
    case LineKind::kBgr24:
    case LineKind::kBgrx32:
      return 3;
    default:
      return 1;
  }
}


// The preview of a locked, tagged, uncompressed block; the caller has checked
// that the destination is neither empty nor taller than a positive image
// height, so the vertical step is at least 1 there. 1 or 0 after a report.
LONG ReadPreview(HFILE hFile, FileData* fd, const LinePlan& plan, DWORD dstWidth, DWORD dstHeight, BYTE** lines) {
  const uint32_t W = fd->dwWidth, H = fd->dwHeight;
  const uint32_t pixelBytes = PreviewPixelBytes(plan.kind);
  const SafeSize rowLength = PaddedRowBytes(W, plan.fileBits);

  // An empty image (a height of 0 or below as a signed number) reads no row
  // and needs no buffer: the seek to its pixel data is all there is to it.
  const uint32_t bitsOffset = fd->priv.dwBitsOffset;
  int32_t start = 0;
  if ((int32_t)H <= 0) {
    if (!SafeSize(bitsOffset).FitsSeek(&start) || _llseek(hFile, start, FILE_BEGIN) != start) {
      PreviewReport(kRoutineReader, kLocReadError, kMsgReadError);
      return 0;
    }
    return 1;
  }

  // A file that cannot hold one row is the short read it would be, reported
  // before a row buffer of that size is asked for: a header alone must not
  // make the preview take gigabytes.
  {
    const int64_t length = FileLength(hFile);
    const SafeSize rowEnd = SafeSize(fd->priv.dwBitsOffset) + rowLength;
    if (!rowEnd.valid() || (length >= 0 && rowEnd.value() > (uint64_t)length)) {
      PreviewReport(kRoutineReader, kLocReadError, kMsgReadError);
      return 0;
    }
  }

  // Buffer sizes that would not fit are the allocation failures they would be.
  uint32_t rowBytes = 0, rowBufferBytes = 0;
  GlobalBuffer rowBuffer;
  BYTE* row = nullptr;
  if (rowLength.FitsU32(&rowBytes) && (rowLength + SafeSize(2)).FitsBuffer(&rowBufferBytes) &&
      rowBuffer.Allocate(rowBufferBytes))
    row = rowBuffer.Lock();
  if (row == nullptr) {
    PreviewReport(kRoutineReader, kLocRowBuffer, kMsgNoGlobalMemory);
    return 0;
  }

  SafeSize convSize(0);
  DWORD convLocation = 0;
  switch (plan.kind) {
    case LineKind::kNibbles:
    case LineKind::kBitsToBytes:
      convSize = SafeSize(W).RoundUp(4) + SafeSize(2);
      convLocation = kLocConvBytes;
      break;
    case LineKind::kBgrx32:
      convSize = rowLength + SafeSize(2);
      convLocation = kLocConvBytes;
      break;
    case LineKind::kBits:
    case LineKind::kBitsInverted:
      convSize = SafeSize(8) * rowLength + SafeSize(2);
      convLocation = kLocConvMono;
      break;
    case LineKind::kWords555:
    case LineKind::kWords565:
      convSize = rowLength / SafeSize(2) * SafeSize(3) + SafeSize(2);
      convLocation = kLocConvHiColor;
      break;
    default:
      break;
  }
  GlobalBuffer convBuffer;
  BYTE* conv = nullptr;
  if (convLocation != 0) {
    uint32_t convBytes = 0;
    if (convSize.FitsBuffer(&convBytes) && convBuffer.Allocate(convBytes)) conv = convBuffer.Lock();
    if (conv == nullptr) {
      PreviewReport(kRoutineReader, convLocation, kMsgNoGlobalMemory);
      return 0;
    }
  }

  if (!SafeSize(bitsOffset).FitsSeek(&start) || _llseek(hFile, start, FILE_BEGIN) != start) {
    PreviewReport(kRoutineReader, kLocReadError, kMsgReadError);
    return 0;
  }

  const uint32_t vStep = H / dstHeight;
  const uint32_t hStep = W / dstWidth;
  // Rows are taken by their number from the top: 0, vStep, 2 vStep ...; the
  // lines are filled from the bottom up, starting with the lowest taken row,
  // so when the taken rows outnumber the lines the top-most are not read.
  const uint32_t taken = (H - 1) / vStep + 1;
  const uint32_t count = taken < dstHeight ? taken : dstHeight;
  const bool topDown = IsTopDown(fd);
  uint32_t fromTop = (taken - 1) * vStep;
  int64_t position = start;  // where the file stands

  for (uint32_t k = 0; k < count; ++k, fromTop -= vStep) {
    const uint32_t fileRow = topDown ? fromTop : H - 1 - fromTop;
    // One relative seek over the rows not shown; positions in wide
    // arithmetic, so that a row beyond what a file can hold is a short read.
    int32_t target = 0;
    bool placed = (SafeSize(bitsOffset) + SafeSize(fileRow) * rowLength).FitsSeek(&target);
    if (placed && target != position) {
      const int64_t distance = (int64_t)target - position;
      placed = distance >= INT32_MIN && distance <= INT32_MAX
                   ? _llseek(hFile, (LONG)distance, FILE_CURRENT) == target
                   : _llseek(hFile, target, FILE_BEGIN) == target;  // beyond a relative LONG
    }
    if (!placed || _lread(hFile, row, rowBytes) != rowBytes) {
      PreviewReport(kRoutineReader, kLocReadError, kMsgReadError);
      return 0;
    }
    position = (int64_t)target + rowBytes;

    const BYTE* source = row;
    switch (plan.kind) {
      case LineKind::kBgr24:
        SwapRedBlue(row, W);
        break;
      case LineKind::kBgrx32:
        Compact32To24(conv, row, 4 * W);
        source = conv;
        break;
      case LineKind::kNibbles:
        Unpack4To8(conv, row, W);
        source = conv;
        break;
      case LineKind::kWords555:
      case LineKind::kWords565:
        ReorderHiColorForHost(row, W, plan.kind == LineKind::kWords555);
        ZmHiColorToRgb(conv, row, W);
        source = conv;
        break;
      case LineKind::kBitsInverted:
        ZmInvertBytes(row, row, rowBytes);
        ZmBitsToGray(conv, row, W);
        source = conv;
        break;
      case LineKind::kBits:
        ZmBitsToGray(conv, row, W);
        source = conv;
        break;
      case LineKind::kBitsToBytes:
        zkMiscMemBitToByte1(conv, row, W);
        source = conv;
        break;
      case LineKind::kBytes:
        break;
    }

    BYTE* out = lines[dstHeight - 1 - k];
    if (hStep == 1) {
      // Ordinal 21 is not told the pixel size: it gets the bytes of the
      // first dstWidth whole pixels.
      ZmCopyLine(out, source, dstWidth * pixelBytes);
    } else if (hStep > 1 && pixelBytes == 1) {
      for (uint32_t x = 0; x < dstWidth; ++x) out[x] = source[(size_t)x * hStep];
    } else if (hStep > 1) {
      for (uint32_t x = 0; x < dstWidth; ++x) {
        const BYTE* p = source + 3 * (size_t)x * hStep;
        out[3 * (size_t)x] = p[0];
        out[3 * (size_t)x + 1] = p[1];
        out[3 * (size_t)x + 2] = p[2];
      }
    }
    // A step of 0 (a destination wider than the image) writes nothing.
  }
  return 1;
}

}  // namespace

void ReorderHiColorForHost(uint8_t* row, uint32_t pixels, bool is555) {
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint32_t x = (uint32_t)row[2 * i] | ((uint32_t)row[2 * i + 1] << 8);
    uint32_t y;
    if (is555)
      y = ((x & 0x7C00u) >> 2) | ((x & 0x1Fu) << 3) | ((x & 0x380u) >> 7) | ((x & 0x60u) << 9);
    else
      y = ((x & 0xF800u) >> 3) | ((x & 0x1Fu) << 3) | ((x & 0x700u) >> 8) | ((x & 0xE0u) << 8);
    row[2 * i] = (uint8_t)y;
    row[2 * i + 1] = (uint8_t)(y >> 8);
  }
}

extern "C" LONG WINAPI zfBmpGetPreview(HFILE hFile, HGLOBAL hFileData, DWORD destWidth, DWORD destHeight,
                                       BYTE** lineArray) {
  if (destWidth == 0 || destHeight == 0 || lineArray == nullptr) {
    PreviewReport(kRoutineEntry, kLocBadSize, kMsgInvalidParameter);
    return 0;
  }
  GlobalLockHolder lock(hFileData);
  FileData* fd = lock.as<FileData>();
  if (fd == nullptr || std::memcmp(fd->chFormatTag, "BMPF", 4) != 0) {
    lock.Unlock();
    PreviewReport(kRoutineEntry, kLocNoTag, kMsgInvalidParameter);
    return 0;
  }
  if (fd->dwCompression == 2) {
    lock.Unlock();
    PreviewReport(kRoutineEntry, kLocRle, kMsgUnsupported);
    return 0;
  }
  LinePlan plan;
  if (!ChooseLinePlan(fd, &plan) || HostBits(plan.kind) != fd->dwBitsPerPixel || fd->dwWidth > kMaxImageDimension) {
    lock.Unlock();
    PreviewReport(kRoutineEntry, kLocUnservable, kMsgUnsupported);
    return 0;
  }
  // A destination taller than the image would make the vertical step 0: it
  // is refused like an empty one. (A height of 0 or below as a signed number
  // is an empty preview, answered by the reader with 1.)
  const int32_t height = (int32_t)fd->dwHeight;
  if (height > 0 && destHeight > (uint32_t)height) {
    lock.Unlock();
    PreviewReport(kRoutineEntry, kLocBadSize, kMsgInvalidParameter);
    return 0;
  }

  const LONG result = ReadPreview(hFile, fd, plan, destWidth, destHeight, lineArray);
  if (result < 1) DeleteFilePalette(fd);
  return result;
}

extern "C" LONG WINAPI zfEscape(HFILE hFile, HGLOBAL hFileData, LONG code, LONG_PTR value1, LONG_PTR value2,
                                LONG_PTR value3) {
  if (code != kEscapePreview) {
    PreviewReport(kRoutineEntry, kLocBadCode, kMsgInvalidParameter);
    return 0;
  }
  return zfBmpGetPreview(hFile, hFileData, (DWORD)value1, (DWORD)value2, reinterpret_cast<BYTE**>(value3));
}
