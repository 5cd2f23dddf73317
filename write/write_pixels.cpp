// Uncompressed pixel data: the region's rows, one callback a row, placed in
// the file at their own rows and columns; the output stage gathers them into
// blocks.
#include <cstring>

#include "bmp_write.h"
#include "data_types.h"
#include "write_output.h"
#include "report.h"

namespace {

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
  const uint32_t pairs = (count - i) / 2;
  BmpPackPixelPairs(line + i, row + (col >> 1), pairs);
  i += 2 * pairs;
  col += 2 * pairs;
  if (i < count) row[col >> 1] = (BYTE)(((line[i] & 0x0F) << 4) | (row[col >> 1] & 0x0F));
}

}  // namespace

bool BmpCheckRegion(const FileData* fd, const WriteRequest* request, WriteRegion* region) {
  // The region decides where every write lands; one outside the image would
  // seek in front of the pixel data and overwrite the headers, or past the
  // file's end, or ask the host for lines it does not have.
  if (request == nullptr || request->dwXStart < 0 || request->dwYStart < 0 || request->dwXCount < 0 ||
      request->dwYCount < 0 || (uint64_t)request->dwXStart + (uint64_t)request->dwXCount > fd->dwWidth ||
      (uint64_t)request->dwYStart + (uint64_t)request->dwYCount > fd->dwHeight)
    return false;
  region->xStart = (uint32_t)request->dwXStart;
  region->xCount = (uint32_t)request->dwXCount;
  region->yStart = (uint32_t)request->dwYStart;
  region->yCount = (uint32_t)request->dwYCount;
  return true;
}

LONG BmpWritePixels(WriterOutput& out, const FileData* fd, const WriteLayout* layout, const BmpHeaders* headers,
                    WriteRequest* request, WriteLineProc writeLine) {
  const uint32_t dataType = fd->dwDataType;
  const uint64_t width = fd->dwWidth, height = fd->dwHeight;
  const uint64_t rowSize = headers->dwRowSize;

  WriteRegion reg;
  if (!BmpCheckRegion(fd, request, &reg)) {
    out.Report(site::kWritePixelsBadRegion);
    return 0;
  }
  const uint32_t xStart = reg.xStart, xCount = reg.xCount, yStart = reg.yStart, yCount = reg.yCount;

  // Black and white and 16 colours write whole rows; the others the
  // region's bytes at their own columns.
  const DataTypeFacts& facts = *FactsOf(dataType);
  const bool wholeRows = facts.wholeRows;
  const uint64_t bpp = facts.hostPixelBytes();
  const uint64_t before = wholeRows ? 0 : xStart * bpp;
  const uint64_t region = wholeRows ? rowSize : xCount * bpp;
  const uint64_t after = wholeRows ? 0 : width * bpp - region - before;
  const uint64_t used = before + region + after;
  const uint64_t pad = rowSize >= used ? rowSize - used : 4;  // 4: the row size does not fit the width

  // The output block: converted rows (True Color, 16 colours) are made in
  // it, so it takes a whole file row at once, as a line buffer would;
  // copied rows go in pieces.
  const bool converted = dataType == kTypeTrueColor || dataType == kType16Color;
  switch (out.Grow(converted ? SafeSize(rowSize) + SafeSize(2) : SafeSize(0),
                   SafeSize(rowSize) * SafeSize(yCount) + SafeSize(4), SafeSize(0), nullptr)) {
    case GlobalBlock::kAllocFailed:
      out.Report(site::kWritePixelsBlockAlloc);
      return 0;
    case GlobalBlock::kLockFailed:
      out.Report(site::kWritePixelsBlockLock);
      return 0;
    case GlobalBlock::kOk:
      break;
  }
  if (pad >= 4) {
    out.Report(site::kWritePixelsBadPadding);
    return 0;
  }

  // File row r holds image row height - 1 - r; the region's lowest row comes first.
  const uint64_t firstRow = height - yStart - yCount;
  out.MoveTo(layout->dwBitsOffset + firstRow * rowSize);
  static const BYTE kZeros[4] = {0, 0, 0, 0};

  // A row's region bytes in the file's layout, at dst.
  auto fill = [&](BYTE* dst, const BYTE* line) {
    if (dataType == kTypeTrueColor) {
      CopySwapRedBlue(line, dst, xCount);
    } else if (dataType == kType16Color) {
      // The region's pixels at their own columns, zero around them: the
      // bytes [first, end) hold the region, and the two at its edges are
      // cleared too, since an odd edge shares its byte with a zero pixel.
      const uint32_t first = xStart >> 1, end = (uint32_t)(((uint64_t)xStart + xCount + 1) >> 1);
      if (xCount == 0) {
        std::memset(dst, 0, (size_t)region);
      } else {
        std::memset(dst, 0, first + 1);
        std::memset(dst + end - 1, 0, (size_t)region - end + 1);
      }
      PackNibbles(line, dst, xStart, xCount);
    } else {
      std::memcpy(dst, line, (size_t)region);
    }
  };
  // What follows a row's region in the file: the columns after it and the
  // padding, which the top image row writes (it ends the file, which must
  // be as long as its header says; with no padding the end of the file is
  // set where the row ends) and every other row leaves to the next row.
  auto rowEnd = [&](uint64_t r) {
    if (wholeRows) return true;
    if (r == height - 1)
      return out.Skip(after) &&
             (pad ? out.Put(kZeros, (uint32_t)pad, site::kWritePixelsRowWrite) : out.EndFileHere(site::kWritePixelsRowWrite));
    if (after) return out.Skip(after + pad);
    out.PadZeros((uint32_t)pad, site::kWritePixelsRowWrite);
    return true;
  };
  // Rows that cover whole file rows go into the block as many at a time as
  // it holds, each with its padding, so that a row costs the host's call and
  // its bytes; the last row of each batch ends as any row does.
  const bool fullRows = before == 0 && after == 0 && region > 0;

  HostLinePrefetch prefetch(((size_t)xCount * facts.hostBits + 7) / 8);
  for (uint32_t i = 0; i < yCount;) {
    const uint64_t r = firstRow + i;
    uint32_t batch = 0;
    BYTE* dst = fullRows ? out.ReserveUnits((uint32_t)rowSize, yCount - i, &batch, site::kWritePixelsRowWrite) : nullptr;
    if (dst != nullptr) {
      uint32_t done = 0;
      LONG got = 1;
      for (; done < batch; ++done, dst += rowSize) {
        BYTE* line;
        got = BmpFetchLine(writeLine, request, (LONG)xStart, (LONG)(height - 1 - (r + done)), (LONG)xCount,
                           BmpLineFlags(i + done, yCount), &line);
        if (got != 1) break;
        prefetch.Saw(line);
        fill(dst, line);
        if (pad) std::memset(dst + region, 0, (size_t)pad);
      }
      // The rows taken, the last one without its padding.
      if (done > 0) out.Commit((uint32_t)(done * rowSize - pad));
      if (done > 0 && !rowEnd(r + done - 1)) return 0;  // the stage has reported the bytes
      if (got != 1) return got;
      i += done;
      continue;
    }

    const LONG y = (LONG)(height - 1 - r);
    BYTE* line;
    const LONG got = BmpFetchLine(writeLine, request, (LONG)xStart, y, (LONG)xCount, BmpLineFlags(i, yCount), &line);
    if (got != 1) return got;
    prefetch.Saw(line);

    bool good = true;
    if (before) good = out.Skip(before);
    if (good && region) {
      if (dataType == kTypeTrueColor || dataType == kType16Color) {
        BYTE* at = out.Reserve((uint32_t)region, site::kWritePixelsRowWrite);
        if (at) {
          fill(at, line);
          out.Commit((uint32_t)region);
        }
        good = at != nullptr;
      } else {
        good = out.Put(line, (uint32_t)region, site::kWritePixelsRowWrite);
      }
    }
    if (good) good = rowEnd(r);
    if (!good) return 0;  // the stage has reported the row, or the bytes before it
    ++i;
  }

  // A region below the top row leaves the file short of the size its header
  // gives. Setting the end there adds only zeros and never touches rows
  // written before, by this call or an earlier one.
  if (yStart > 0 || yCount == 0) {
    if (!out.MoveTo(headers->file.bfSize) || !out.EndFileHere(site::kWritePixelsRowWrite)) return 0;
  }
  return 1;
}
