// The band reader: zfBmpFileRead at full resolution.
//
// A band of rows is taken from the read pipeline in file order (bottom row
// first) and handed to ReadLineProc one line at a time. Memory is one block
// of the file and one converted line at most, whatever the image height.
// An image without pixels (a width or height of 0) has no line to hand over:
// its read answers 1 without a callback and without touching the file, as a
// band of no rows does. Its rows would be lines of nothing, which a file of
// a few bytes could claim by the billion.
#include "strip.h"

#include "data_types.h"
#include "file_data_lock.h"
#include "layout.h"
#include "module_state.h"
#include "palette.h"
#include "pipeline.h"
#include "report.h"
#include "safe_math.h"

namespace {

// Bytes by which dwXStart advances the pointer handed over: the lines of
// black-and-white and 16-colour images are handed over from their first
// pixel, with x = dwXStart.
uint32_t XStartBytes(uint32_t dataType) {
  const DataTypeFacts& facts = *FactsOf(dataType);
  return facts.wholeRows ? 0 : facts.hostPixelBytes();
}

// The converted line's sites by the host's data type: each kind of line that
// is laid out differently from the file's has its own.
void ConversionSites(const ReadLayout& l, PipelineSites* s) {
  if (l.colorMono) {
    s->convAlloc = site::kStripColorMonoAlloc, s->convLock = site::kStripColorMonoLock;
  } else if (l.dataType == kType16Color) {
    s->convAlloc = site::kStrip16ColorAlloc, s->convLock = site::kStrip16ColorLock;
  } else {
    s->convAlloc = site::kStripTrueColorAlloc, s->convLock = site::kStripTrueColorLock;
  }
}

LONG Deliver(ReadLineProc proc, ReadRequest* req, LONG x, LONG y, LONG width, BYTE** lines, bool first, bool last) {
  LONG flags = kLineAny;
  if (first) flags |= kLineFirst;
  if (last) flags |= kLineLast;
  return proc(req, x, y, width, 1, lines, flags, -1, 7);
}

// Compressed data: every row, at full width, from x = 0.
LONG ReadCompressed(HFILE hFile, const FileData* fd, ReadRequest* pRequest, ReadLineProc pfnReadLine) {
  ReadLayout l;
  if (!DescribeLayout(*fd, &l) || !l.compressed()) {
    Report(site::kRleUnservable);
    return 0;
  }
  // An image without pixels holds no codes worth reading.
  if (l.width == 0 || l.height == 0) return 1;
  BYTE* lineArray[1] = {nullptr};
  PipelineSites sites{site::kRleBufferAlloc, site::kRleBufferLock, {}, {}, site::kRleNoData,
                      site::kRleNoData,      site::kRleBadData};
  ConversionSites(l, &sites);
  ReadPipeline pipeline(hFile, l, RowForm::kHostLine);
  if (!pipeline.Open(sites, 0, l.height, 1.0)) return 0;
  for (uint32_t i = 0; i < l.height; ++i) {
    lineArray[0] = pipeline.Row(i);
    if (lineArray[0] == nullptr) return 0;
    const LONG result = Deliver(pfnReadLine, pRequest, 0, (LONG)(l.height - 1 - i), (LONG)l.width, lineArray, i == 0,
                                i == l.height - 1);
    if (result <= 0) return result;
  }
  return 1;
}

}  // namespace

LONG ReadStrip(HFILE hFile, FileData* fd, ReadRequest* pRequest, ReadLineProc pfnReadLine) {
  // The file's own compression decides, not bRle: the save options rewrite
  // bRle to the choice for the next write, and an uncompressed file must not
  // then be decoded as codes. For blocks the probe or the writer filled,
  // dwCompression 2 and bRle agree.
  if (fd->dwCompression == 2) return ReadCompressed(hFile, fd, pRequest, pfnReadLine);

  ReadLayout l;
  if (!DescribeLayout(*fd, &l)) {
    Report(site::kStripUnservable);
    return 0;
  }
  const uint32_t xStart = pRequest->dwXStart, yStart = pRequest->dwYStart;
  const uint32_t xCount = pRequest->dwXCount, yCount = pRequest->dwYCount;
  // The pointer handed over must lie inside the line, and every row inside
  // the file's rows.
  if ((SafeSize(yStart) + SafeSize(yCount)).value() > l.height ||
      (SafeSize(xStart) + SafeSize(xCount)).value() > l.width) {
    Report(site::kStripBandOutside);
    return 0;
  }
  if (yCount == 0 || l.width == 0) return 1;

  PipelineSites sites{site::kStripLineAlloc, site::kStripLineLock, {}, {}, site::kStripShortRead,
                      site::kStripShortRead, site::kStripShortRead};
  ConversionSites(l, &sites);
  const uint32_t below = l.height - yCount - yStart;  // rows below the band
  ReadPipeline pipeline(hFile, l, RowForm::kHostLine);
  if (!pipeline.Open(sites, below, yCount, 1.0)) return 0;

  BYTE** lineArray = PluginLineArray();
  const uint32_t xBytes = XStartBytes(l.dataType);
  const uint32_t end = below + yCount;
  const size_t xOffset = (size_t)xStart * xBytes;
  for (uint32_t c = below; c < end;) {
    // The rows the file block holds as they are stored go out in a loop of
    // their own: tall, narrow images cost the host's call per line and
    // little more.
    uint32_t held = 0;
    ptrdiff_t step = 0;
    if (const uint8_t* run = pipeline.HeldRows(c, end - c, &held, &step)) {
      const uint32_t stop = c + held;
      for (; c < stop; ++c, run += step) {
        lineArray[0] = const_cast<uint8_t*>(run) + xOffset;
        const LONG result = Deliver(pfnReadLine, pRequest, (LONG)xStart, (LONG)(l.height - 1 - c), (LONG)xCount,
                                    lineArray, c == below, c == end - 1);
        if (result <= 0) return result;
      }
      continue;
    }
    uint8_t* row = pipeline.Row(c);
    if (row == nullptr) return 0;
    lineArray[0] = row + xOffset;
    const LONG result = Deliver(pfnReadLine, pRequest, (LONG)xStart, (LONG)(l.height - 1 - c), (LONG)xCount,
                                lineArray, c == below, c == end - 1);
    if (result <= 0) return result;
    ++c;
  }
  return 1;
}

extern "C" LONG WINAPI zfBmpFileRead(HFILE hFile, LONG_PTR, HGLOBAL hFileData, ReadRequest* pRequest,
                                     ReadLineProc pfnReadLine, LONG_PTR) {
  FileDataLock lock(hFileData);
  FileData* fd = lock.TaggedOrRefuse(site::kReadNoTag);
  if (fd == nullptr) return 0;
  if (pRequest == nullptr || pfnReadLine == nullptr) {
    lock.Unlock();
    Report(site::kReadNoRequest);
    return 0;
  }
  if (pRequest->bScaled != 0) return ReadScaledRequest(hFile, fd, pRequest, pfnReadLine);

  const LONG result = ReadStrip(hFile, fd, pRequest, pfnReadLine);
  // A read that fails or that the host stops leaves no palette object behind.
  if (result < 1) DeleteFilePalette(fd);
  return result;
}
