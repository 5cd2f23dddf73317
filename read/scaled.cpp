// Scaled reader: the bScaled path of zfBmpFileRead.
//
// The destination image is built in one block, bottom line first (file
// order): the read pipeline yields each picked source row in the host's line
// layout, and the destination's columns are picked through a table computed
// once. Memory is the destination, the pipeline's block and converted row,
// and two small tables, whatever the source size; rows far apart are read one
// by one, rows close together a block at a time. An image without pixels (a
// width or height of 0) gives a blank destination without reading the file.
#include <cstring>

#include "global_block.h"
#include "layout.h"
#include "palette.h"
#include "pipeline.h"
#include "report.h"
#include "safe_math.h"
#include "scaled.h"
#include "strip.h"

namespace {

// The column and row positions are sums of double-precision steps. They are
// computed with SSE arithmetic on every target: the 32-bit build would
// otherwise keep the running sum in an x87 register, with more precision
// than a double, and a file would scale to a different picture there
// whenever a position falls near a rounding boundary.
#if defined(__clang__)
// (clang takes no fpmath in the attribute; its one build here, the x86-64
// fuzz build, does double arithmetic in SSE in any case.)
#define Z32_IEEE_DOUBLE __attribute__((target("sse2"), noinline))
#else
#define Z32_IEEE_DOUBLE __attribute__((target("sse2,fpmath=sse"), noinline))
#endif

// Source rows (counted from the bottom) of the destination rows in order:
// the integer part of the running sum j * H / H', accumulated; rows are not
// rounded.
class RowSteps {
 public:
  Z32_IEEE_DOUBLE RowSteps(uint32_t srcHeight, uint32_t dstHeight)
      : step_((double)srcHeight / (double)dstHeight), limit_(srcHeight) {}
  // The current row; then one step on.
  Z32_IEEE_DOUBLE uint32_t Next() {
    // The sum stays below H in exact arithmetic; the clamp only guards
    // against rounding in very tall destinations.
    const uint32_t row = sum_ < (double)limit_ ? (uint32_t)sum_ : limit_ - 1;
    sum_ += step_;
    return row;
  }
  double step() const { return step_; }

 private:
  double step_;
  double sum_ = 0.0;
  uint32_t limit_;
};

// Fills the destination block (dstHeight lines of dstLineBytes, line 0 the
// top line). 1 on success, 0 after a report.
LONG ScaleLines(HFILE hFile, const ReadLayout& l, uint32_t dstWidth, uint32_t dstHeight, uint32_t dstLineBytes,
                uint8_t* dst) {
  RowSteps rows(l.height, dstHeight);
  const PipelineSites sites{site::kScaledWorkBlock, site::kScaledWorkBlock, site::kScaledWorkBlock,
                            site::kScaledWorkBlock, site::kScaledReadError, site::kScaledReadError,
                            site::kScaledReadError};
  ReadPipeline pipeline(hFile, l, RowForm::kHostLine);
  if (!pipeline.Open(sites, 0, l.height, rows.step())) return 0;

  GlobalBlock columnBuffer;
  uint32_t* columns = reinterpret_cast<uint32_t*>(columnBuffer.Take(
      SafeSize(dstWidth) * SafeSize(sizeof(uint32_t)), site::kScaledColumnTable, site::kScaledColumnTable));
  if (columns == nullptr) return 0;
  BuildColumnTable(columns, l.width, dstWidth);

  const uint32_t pickBytes = pipeline.outBits() / 8;  // 0: bits
  for (uint32_t j = 0; j < dstHeight; ++j) {
    const uint8_t* source = pipeline.Row(rows.Next());
    if (source == nullptr) return 0;
    PickColumns(dst + (size_t)(dstHeight - 1 - j) * dstLineBytes, source, pickBytes, columns, dstWidth);
  }
  return 1;
}

}  // namespace

Z32_IEEE_DOUBLE void BuildColumnTable(uint32_t* columns, uint32_t srcWidth, uint32_t dstWidth) {
  const double step = (double)srcWidth / (double)dstWidth;
  double x = 0.0;
  for (uint32_t i = 0; i < dstWidth; ++i) {
    const double c = x + 0.5;
    // A column rounded up to the width takes the last source column: the
    // destination's last columns are never left unwritten.
    columns[i] = c < (double)srcWidth ? (uint32_t)c : srcWidth - 1;
    x += step;
  }
}

void PickColumns(uint8_t* dst, const uint8_t* src, uint32_t bytesPerPixel, const uint32_t* columns,
                 uint32_t dstPixels) {
  switch (bytesPerPixel) {
    case 0:
      for (uint32_t i = 0; i < dstPixels; ++i) {
        const uint32_t c = columns[i];
        const uint8_t mask = (uint8_t)(0x80u >> (i & 7));
        if ((src[c >> 3] >> (7 - (c & 7))) & 1u)
          dst[i >> 3] |= mask;
        else
          dst[i >> 3] &= (uint8_t)~mask;
      }
      break;
    case 1:
      for (uint32_t i = 0; i < dstPixels; ++i) dst[i] = src[columns[i]];
      break;
    case 2:
      for (uint32_t i = 0; i < dstPixels; ++i) std::memcpy(dst + 2 * (size_t)i, src + 2 * (size_t)columns[i], 2);
      break;
    case 3:
      for (uint32_t i = 0; i < dstPixels; ++i) std::memcpy(dst + 3 * (size_t)i, src + 3 * (size_t)columns[i], 3);
      break;
    default:
      break;
  }
}

LONG ReadScaledRequest(HFILE hFile, FileData* fd, ReadRequest* pRequest, ReadLineProc pfnReadLine) {
  // Every refusal and every failure before the callback leaves no second
  // palette behind; failures while the lines are built take hPalette too.
  const uint32_t dstWidth = pRequest->dwDestWidth, dstHeight = pRequest->dwDestHeight;
  if (dstWidth == 0 || dstHeight == 0) {
    Report(site::kScaledZeroSize);
    DeleteFilePalette2(fd);
    return 0;
  }
  ReadLayout layout;
  if (!DescribeLayout(*fd, &layout)) {
    Report(site::kScaledUnservable);
    DeleteFilePalette2(fd);
    return 0;
  }

  // Sizes from the host are checked: a destination that would wrap, or one
  // that the callback's signed width and line count could not carry, is the
  // allocation failure it would be.
  const SafeSize lineBytes = RowBytes(dstWidth, layout.hostBits);
  uint32_t dstLineBytes = 0;
  GlobalBlock block;
  uint8_t* dst = nullptr;
  if (dstWidth <= kMaxImageDimension && dstHeight <= kMaxImageDimension && lineBytes.FitsU32(&dstLineBytes) &&
      block.Allocate(lineBytes * SafeSize(dstHeight)))
    dst = block.Lock();
  if (dst == nullptr) {
    Report(site::kScaledDestBlock);
    DeleteFilePalette2(fd);
    return 0;
  }

  // An image without pixels has nothing to pick: its destination stays
  // blank (zero), and the host tells it from the block's width or height.
  const bool empty = layout.width == 0 || layout.height == 0;
  if (!empty && ScaleLines(hFile, layout, dstWidth, dstHeight, dstLineBytes, dst) != 1) {
    DeleteFilePalette(fd);
    DeleteFilePalette2(fd);
    return 0;
  }

  GlobalBlock arrayBuffer;
  BYTE** lines = nullptr;
  if (arrayBuffer.Allocate(SafeSize(dstHeight) * SafeSize(sizeof(BYTE*)))) lines = arrayBuffer.LockAs<BYTE*>();
  if (lines == nullptr) {
    Report(site::kScaledLineArray);
    DeleteFilePalette2(fd);
    return 0;
  }
  for (uint32_t i = 0; i < dstHeight; ++i) lines[i] = dst + (size_t)i * dstLineBytes;

  // The one callback; whatever it answers is the result, and no palette is
  // deleted for it.
  return pfnReadLine(pRequest, 0, 0, (LONG)dstWidth, (LONG)dstHeight, lines, 0, 0, 0);
}
