// Strip reader: zfBmpFileRead at full resolution.
//
// A band of rows is read one file line at a time, in file order (bottom row
// first), converted to the host's layout and handed to ReadLineProc. Memory
// is two lines at most, whatever the image height.
#include "strip.h"

#include "bmp_fields.h"
#include "convert.h"
#include "global_holders.h"
#include "read_report.h"
#include "rle.h"
#include "safe_math.h"
#include "z32misc.h"

namespace {

constexpr DWORD kRoutineEntry = 1;
constexpr DWORD kRoutineStrip = 2;

// Locations of our own within the strip reader, for what the reader refuses
// before it reads: an image it cannot serve safely, and a band outside it.
constexpr DWORD kLocUnsupportedSize = 360;
constexpr DWORD kLocBandOutside = 365;
// zfBmpFileRead given no request or no callback.
constexpr DWORD kLocNoRequest = 90;

void StripReport(DWORD location, DWORD messageId) { ReadReport(kModuleStrip, kRoutineStrip, location, messageId); }

bool HasFormatTag(const FileData* fd) {
  return ReadLe32(reinterpret_cast<const uint8_t*>(fd->chFormatTag)) == kFormatTag;
}

}  // namespace

int64_t FileLength(HFILE hFile) {
  const LONG end = _llseek(hFile, 0, FILE_END);
  return end < 0 ? -1 : end;
}

bool IsTopDown(const FileData* fd) { return fd->priv.bReserved[kTopDownByte] != 0; }

bool ChooseLinePlan(const FileData* fd, LinePlan* plan) {
  const BmpPrivate& priv = fd->priv;
  switch (fd->dwDataType) {
    case kTypeBlackWhite:
      *plan = {priv.bInvertedMono != 0 ? LineKind::kBitsInverted : LineKind::kBits, 1, 0, 0};
      return true;
    case kType16Color:
      *plan = {LineKind::kNibbles, 4, 8, 0};
      return true;
    case kType256Color:
    case kTypeGray:
      if (priv.bColorMono != 0)
        *plan = {LineKind::kBitsToBytes, 1, 8, 1};
      else
        *plan = {LineKind::kBytes, 8, 0, 1};
      return true;
    case kTypeHiColor:
      *plan = {priv.dw16BitFormat == 16 ? LineKind::kWords565 : LineKind::kWords555, 16, 0, 2};
      return true;
    case kTypeTrueColor:
      if (priv.b32Bit != 0)
        *plan = {LineKind::kBgrx32, 32, 24, 3};
      else
        *plan = {LineKind::kBgr24, 24, 0, 3};
      return true;
    default:
      return false;
  }
}

LONG ReadStrip(HFILE hFile, FileData* fd, BmpPrivate* priv, ReadRequest* pRequest, ReadLineProc pfnReadLine) {
  // The file's own compression decides, not bRle: the save options rewrite
  // bRle to the choice for the next write, and an uncompressed file must not
  // then be decoded as run-length codes. For blocks the probe or the writer
  // filled, dwCompression 2 and bRle agree.
  if (fd->dwCompression == 2) return ReadRle(hFile, fd, priv, pRequest, pfnReadLine);

  const uint32_t width = fd->dwWidth, height = fd->dwHeight;
  LinePlan plan;
  if (width == 0 || height == 0 || width > kMaxImageDimension || height > kMaxImageDimension ||
      !ChooseLinePlan(fd, &plan)) {
    StripReport(kLocUnsupportedSize, kMsgUnsupported);
    return 0;
  }
  const uint32_t xStart = pRequest->dwXStart, yStart = pRequest->dwYStart;
  const uint32_t xCount = pRequest->dwXCount, yCount = pRequest->dwYCount;
  // The pointer handed over must lie inside the line, and every row inside
  // the file's rows.
  if ((SafeSize(yStart) + SafeSize(yCount)).value() > height ||
      (SafeSize(xStart) + SafeSize(xCount)).value() > width) {
    StripReport(kLocBandOutside, kMsgInvalidParameter);
    return 0;
  }

  const SafeSize stride = PaddedRowBytes(width, plan.fileBits);
  const uint32_t below = height - yCount - yStart;  // file lines below the band
  const bool topDown = IsTopDown(fd);
  // File line of the c-th row from the bottom.
  auto fileLine = [&](uint32_t c) { return topDown ? height - 1 - c : c; };
  auto lineOffset = [&](uint32_t c) { return SafeSize(priv->dwBitsOffset) + SafeSize(fileLine(c)) * stride; };

  // A first line that the rest of the file cannot hold is the short read it
  // would be; it is reported before a buffer of its size is asked for.
  if (yCount > 0) {
    const int64_t length = FileLength(hFile);
    const SafeSize firstEnd = lineOffset(below) + stride;
    if (!firstEnd.valid() || (length >= 0 && firstEnd.value() > (uint64_t)length)) {
      StripReport(345, kMsgReadError);
      return 0;
    }
  }

  uint32_t lineBytes = 0, lineBufferBytes = 0, workBytes = 0;
  if (!stride.FitsU32(&lineBytes) || !(stride + SafeSize(2)).FitsBuffer(&lineBufferBytes) ||
      (plan.workBits != 0 && !(PaddedRowBytes(width, plan.workBits) + SafeSize(2)).FitsBuffer(&workBytes))) {
    StripReport(kLocUnsupportedSize, kMsgUnsupported);
    return 0;
  }

  GlobalBuffer lineBuffer, workBuffer;
  if (!lineBuffer.Allocate(lineBufferBytes)) {
    StripReport(230, kMsgNoGlobalMemory);
    return 0;
  }
  BYTE* line = lineBuffer.Lock();
  if (line == nullptr) {
    StripReport(235, kMsgNoGlobalMemory);
    return 0;
  }
  BYTE* work = nullptr;
  if (plan.workBits != 0) {
    // Each work buffer has its own pair of locations.
    DWORD allocAt = 297, lockAt = 304;
    if (plan.kind == LineKind::kNibbles) allocAt = 250, lockAt = 257;
    if (plan.kind == LineKind::kBgrx32) allocAt = 275, lockAt = 282;
    if (!workBuffer.Allocate(workBytes)) {
      StripReport(allocAt, kMsgNoGlobalMemory);
      return 0;
    }
    work = workBuffer.Lock();
    if (work == nullptr) {
      StripReport(lockAt, kMsgNoGlobalMemory);
      return 0;
    }
  }

  // One forward seek past the rows below the band; a top-down file is read
  // from its last band row backwards, one seek per line, so that the host
  // sees the same lines in the same order as for the bottom-up file.
  auto seekTo = [&](uint32_t c) {
    int32_t offset = 0;
    return lineOffset(c).FitsSeek(&offset) && _llseek(hFile, offset, FILE_BEGIN) == offset;
  };
  if (yCount > 0 && !topDown && !seekTo(below)) {
    StripReport(345, kMsgReadError);
    return 0;
  }

  BYTE** lineArray = ReaderLineArray();
  const uint32_t end = below + yCount;
  for (uint32_t c = below; c < end; ++c) {
    if ((topDown && !seekTo(c)) || _lread(hFile, line, lineBytes) != lineBytes) {
      StripReport(345, kMsgReadError);
      return 0;
    }
    BYTE* handed = line;
    switch (plan.kind) {
      case LineKind::kBits:
      case LineKind::kBytes:
      case LineKind::kWords555:
        break;
      case LineKind::kBitsInverted:
        ZmInvertBytes(line, line, lineBytes);
        break;
      case LineKind::kNibbles:
        Unpack4To8(work, line, width);
        handed = work;
        break;
      case LineKind::kBitsToBytes:
        zkMiscMemBitToByte1(work, line, width);
        handed = work;
        break;
      case LineKind::kWords565:
        Convert565To555(line, 2 * width);
        break;
      case LineKind::kBgr24:
        SwapRedBlue(line, width);
        break;
      case LineKind::kBgrx32:
        Compact32To24(work, line, 4 * width);
        handed = work;
        break;
    }
    lineArray[0] = handed + (size_t)xStart * plan.xStartBytes;
    LONG flags = kLineAny;
    if (c == below) flags |= kLineFirst;
    if (c == end - 1) flags |= kLineLast;
    const LONG result = pfnReadLine(pRequest, (LONG)xStart, (LONG)(height - 1 - c), (LONG)xCount, 1, lineArray, flags,
                                    -1, 7);
    if (result <= 0) return result;
  }
  return 1;
}

extern "C" LONG WINAPI zfBmpFileRead(HFILE hFile, LONG_PTR, HGLOBAL hFileData, ReadRequest* pRequest,
                                     ReadLineProc pfnReadLine, LONG_PTR) {
  GlobalLockHolder lock(hFileData);
  FileData* fd = lock.as<FileData>();
  if (fd == nullptr || !HasFormatTag(fd)) {
    lock.Unlock();
    ReadReport(kModuleStrip, kRoutineEntry, 89, kMsgInvalidParameter);
    return 0;
  }
  if (pRequest == nullptr || pfnReadLine == nullptr) {
    lock.Unlock();
    ReadReport(kModuleStrip, kRoutineEntry, kLocNoRequest, kMsgInvalidParameter);
    return 0;
  }
  if (pRequest->bScaled != 0) return ReadScaledRequest(hFile, hFileData, fd, pRequest, pfnReadLine);

  const LONG result = ReadStrip(hFile, fd, &fd->priv, pRequest, pfnReadLine);
  // A read that fails or that the host stops leaves no palette object behind.
  if (result < 1) DeleteFilePalette(fd);
  return result;
}
