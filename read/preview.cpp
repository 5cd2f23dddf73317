// Preview reader: zfEscape code 101 and zfBmpGetPreview.
//
// The preview samples the whole image: preview line j (0 the top) shows the
// image row j * H / h from the top, and its pixel i the image column
// i * W / w, both rounded down, which are every step-th row and column
// whenever the sizes divide. A preview larger than the image enlarges it by
// the same rule. The rows come from the read pipeline in file order; only
// the rows shown are read (rows far apart one by one), and the reading stops
// with the last of them. One block of the file and one converted row,
// whatever the image height.
//
// An image without pixels (dwWidth or dwHeight 0 in the block) answers 1
// without reading the file and leaves every line as the host made it, as
// the band reader delivers no pixel and the scaled read a blank image for
// it: the preview then drew nothing, which a host tells from the block's
// width or height, not from the result.
#include "preview.h"

#include <cstdint>
#include <cstring>

#include "file_data_lock.h"
#include "layout.h"
#include "palette.h"
#include "pipeline.h"
#include "report.h"
#include "z32misc.h"

namespace {

// floor(i * W / w) for i = 0, 1, ... without a division per pixel.
class SampleSteps {
 public:
  SampleSteps(uint32_t source, uint32_t dest) : whole_(source / dest), part_(source % dest), dest_(dest) {}
  uint32_t Next() {
    const uint32_t v = value_;
    value_ += whole_;
    rest_ += part_;
    if (rest_ >= dest_) rest_ -= dest_, ++value_;
    return v;
  }

 private:
  uint32_t whole_, part_, dest_;
  uint32_t value_ = 0, rest_ = 0;
};

PipelineSites PreviewSites(const ReadLayout& l) {
  PipelineSites s{site::kPreviewRowBuffer, site::kPreviewRowBuffer, site::kPreviewConvBytes, site::kPreviewConvBytes,
                  site::kPreviewReadError, site::kPreviewReadError, site::kPreviewReadError};
  if (l.dataType == kTypeBlackWhite) s.convAlloc = s.convLock = site::kPreviewConvMono;
  if (l.dataType == kTypeHiColor) s.convAlloc = s.convLock = site::kPreviewConvHiColor;
  return s;
}

// The preview of a locked, tagged block whose layout is known. 1, or 0 after
// a report.
LONG ReadPreview(HFILE hFile, const ReadLayout& l, DWORD dstWidth, DWORD dstHeight, BYTE** lines) {
  const uint32_t W = l.width, H = l.height;
  // An empty image has no row to show: the lines stay as they are.
  if (W == 0 || H == 0) return 1;

  // Preview lines from the bottom up, in file order: line k (from the top)
  // shows image row floor(k * H / h) from the top.
  auto rowFromBottom = [&](uint32_t k) { return H - 1 - (uint32_t)((uint64_t)k * H / dstHeight); };
  ReadPipeline pipeline(hFile, l, RowForm::kPreview);
  const uint32_t first = rowFromBottom(dstHeight - 1);
  if (!pipeline.Open(PreviewSites(l), first, H - first, (double)H / (double)dstHeight)) return 0;
  const uint32_t pixelBytes = pipeline.outBits() / 8;

  for (uint32_t k = dstHeight; k-- > 0;) {
    const uint8_t* source = pipeline.Row(rowFromBottom(k));
    if (source == nullptr) return 0;
    BYTE* out = lines[k];
    if (W == dstWidth) {
      // The host library copies the row when no column is left out or
      // repeated; it is not told the pixel size, so it gets the bytes.
      ZmCopyLine(out, source, dstWidth * pixelBytes);
    } else if (pixelBytes == 1) {
      SampleSteps columns(W, dstWidth);
      for (uint32_t x = 0; x < dstWidth; ++x) out[x] = source[columns.Next()];
    } else {
      SampleSteps columns(W, dstWidth);
      for (uint32_t x = 0; x < dstWidth; ++x) std::memcpy(out + 3 * (size_t)x, source + 3 * (size_t)columns.Next(), 3);
    }
  }
  return 1;
}

}  // namespace

void ReorderHiColorForHost(uint8_t* row, uint32_t pixels, bool is555) {
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint32_t x = (uint32_t)row[2 * i] | ((uint32_t)row[2 * i + 1] << 8);
    uint32_t y;
    // Five bits of green become six by repeating the top bit below them (31
    // becomes 63, not 62), so that the host library widens full scale to
    // full scale and every level to the six-bit one nearest to it.
    if (is555)
      y = ((x & 0x7C00u) >> 2) | ((x & 0x1Fu) << 3) | ((x & 0x380u) >> 7) | ((x & 0x60u) << 9) | ((x & 0x200u) << 4);
    else
      y = ((x & 0xF800u) >> 3) | ((x & 0x1Fu) << 3) | ((x & 0x700u) >> 8) | ((x & 0xE0u) << 8);
    row[2 * i] = (uint8_t)y;
    row[2 * i + 1] = (uint8_t)(y >> 8);
  }
}

extern "C" LONG WINAPI zfBmpGetPreview(HFILE hFile, HGLOBAL hFileData, DWORD destWidth, DWORD destHeight,
                                       BYTE** lineArray) {
  if (destWidth == 0 || destHeight == 0 || lineArray == nullptr) {
    Report(site::kPreviewBadSize);
    return 0;
  }
  FileDataLock lock(hFileData);
  FileData* fd = lock.TaggedOrRefuse(site::kPreviewNoTag);
  if (fd == nullptr) return 0;
  ReadLayout layout;
  if (!DescribeLayout(*fd, &layout)) {
    lock.Unlock();
    Report(site::kPreviewUnservable);
    return 0;
  }
  const LONG result = ReadPreview(hFile, layout, destWidth, destHeight, lineArray);
  if (result < 1) DeleteFilePalette(fd);
  return result;
}

extern "C" LONG WINAPI zfEscape(HFILE hFile, HGLOBAL hFileData, LONG code, LONG_PTR value1, LONG_PTR value2,
                                LONG_PTR value3) {
  if (code != kEscapePreview) {
    Report(site::kPreviewBadCode);
    return 0;
  }
  return zfBmpGetPreview(hFile, hFileData, (DWORD)value1, (DWORD)value2, reinterpret_cast<BYTE**>(value3));
}
