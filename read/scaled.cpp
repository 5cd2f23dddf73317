// Scaled reader: the bScaled path of zfBmpFileRead.
//
// The destination image is built in one block, bottom line first (file
// order): every destination row reads its source row afresh with one seek and
// one read, converts it with the strip reader's line converters and picks the
// destination's columns through a table computed once. Memory is the
// destination, one work block and two small tables, whatever the source size.
#include <cstring>

#include "convert.h"
#include "global_holders.h"
#include "read_report.h"
#include "safe_math.h"
#include "scaled.h"
#include "strip.h"
#include "z32misc.h"

namespace {

constexpr DWORD kModuleScaled = 814;
constexpr DWORD kRoutineRequest = 1;
constexpr DWORD kRoutineScale = 2;

// Report locations.
constexpr DWORD kLocDestBlock = 123;
constexpr DWORD kLocLineArray = 146;
constexpr DWORD kLocWorkBlock = 438;
constexpr DWORD kLocColumnTable = 470;
constexpr DWORD kLocReadError = 486;
constexpr DWORD kLocZeroSize = 582;
constexpr DWORD kLocRle = 601;
// Ours: a block whose image this reader cannot serve (a size of 0 or beyond
// what the host's signed arguments can carry, an unknown data type, or bits
// per pixel that do not belong to the data type).
constexpr DWORD kLocUnservable = 605;

// The column and row positions are sums of double-precision steps. They are
// computed with SSE arithmetic on every target: the 32-bit build would
// otherwise keep the running sum in an x87 register, with more precision
// than a double, and a file would scale to a different picture there
// whenever a position falls near a rounding boundary.
#define Z32_IEEE_DOUBLE __attribute__((target("sse2,fpmath=sse"), noinline))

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

 private:
  double step_;
  double sum_ = 0.0;
  uint32_t limit_;
};

void ScaledReport(DWORD routine, DWORD location, DWORD messageId) {
  ReadReport(kModuleScaled, routine, location, messageId);
}


// Bytes per picked pixel; 0 is bit mode.
uint32_t PickBytes(LineKind kind) {
  const uint32_t bits = HostBits(kind);
  return kind == LineKind::kBitsToBytes ? 0 : bits / 8;
}

// The resampling of one read: the file, the block, the plan and the sizes.
struct ScaleJob {
  HFILE hFile;
  FileData* fd;
  LinePlan plan;
  uint32_t srcWidth, srcHeight;
  uint32_t dstWidth, dstHeight;
  uint32_t dstLineBytes;  // L, unpadded
  uint8_t* dst;           // dstHeight lines of L bytes, line 0 the top line
};

// Fills the destination block. 1 on success, 0 after a report.
LONG ScaleLines(const ScaleJob& job) {
  const LinePlan& plan = job.plan;
  const uint32_t W = job.srcWidth, H = job.srcHeight;
  const SafeSize stride = PaddedRowBytes(W, plan.fileBits);

  // Work block: the conversion area (first), then the file line, then spare
  // bytes. The conversion area holds what the plan converts into: unpacked
  // nibbles (one byte more for an odd width), compacted 32-bit pixels, or,
  // for two-colour tables, the picked bits of a destination line, which is as
  // wide as the destination, not the source.
  SafeSize convBytes(0);
  switch (plan.kind) {
    case LineKind::kNibbles:
      convBytes = SafeSize(W) + SafeSize(2);
      break;
    case LineKind::kBgrx32:
      convBytes = SafeSize(W) * SafeSize(3);
      break;
    case LineKind::kBitsToBytes:
      convBytes = RowBytes(job.dstWidth, 1);
      break;
    default:
      break;
  }
  convBytes = convBytes.RoundUp(4);

  // A first line that the file cannot hold is the short read it would be,
  // reported before a work block of its size is asked for: a header alone
  // must not make the reader take gigabytes.
  if (H > 0) {
    const int64_t length = FileLength(job.hFile);
    const SafeSize firstEnd =
        SafeSize(job.fd->priv.dwBitsOffset) + SafeSize(IsTopDown(job.fd) ? H - 1 : 0) * stride + stride;
    if (!firstEnd.valid() || (length >= 0 && firstEnd.value() > (uint64_t)length)) {
      ScaledReport(kRoutineScale, kLocReadError, kMsgReadError);
      return 0;
    }
  }
  uint32_t workBytes = 0, lineBytes = 0, convOffset = 0;
  if (!(convBytes + stride + SafeSize(10)).FitsBuffer(&workBytes) || !stride.FitsU32(&lineBytes) ||
      !convBytes.FitsU32(&convOffset)) {
    ScaledReport(kRoutineScale, kLocWorkBlock, kMsgNoGlobalMemory);
    return 0;
  }
  GlobalBuffer workBuffer;
  uint8_t* work = workBuffer.Allocate(workBytes) ? workBuffer.Lock() : nullptr;
  if (work == nullptr) {
    ScaledReport(kRoutineScale, kLocWorkBlock, kMsgNoGlobalMemory);
    return 0;
  }
  uint8_t* const conv = work;
  uint8_t* const line = work + convOffset;

  uint32_t columnBytes = 0;
  GlobalBuffer columnBuffer;
  uint32_t* columns = nullptr;
  if ((SafeSize(job.dstWidth) * SafeSize(sizeof(uint32_t))).FitsBuffer(&columnBytes) &&
      columnBuffer.Allocate(columnBytes))
    columns = reinterpret_cast<uint32_t*>(columnBuffer.Lock());
  if (columns == nullptr) {
    ScaledReport(kRoutineScale, kLocColumnTable, kMsgNoGlobalMemory);
    return 0;
  }
  BuildColumnTable(columns, W, job.dstWidth);

  const bool topDown = IsTopDown(job.fd);
  const uint32_t bitsOffset = job.fd->priv.dwBitsOffset;
  const uint32_t pickBytes = PickBytes(plan.kind);
  RowSteps rows(H, job.dstHeight);
  for (uint32_t j = 0; j < job.dstHeight; ++j) {
    const uint32_t r = rows.Next();
    const uint32_t fileLine = topDown ? H - 1 - r : r;
    // A row that lies beyond any position the file can have is the short read
    // it would be, never a wrapped offset.
    int32_t offset = 0;
    if (!(SafeSize(bitsOffset) + SafeSize(fileLine) * stride).FitsSeek(&offset) ||
        _llseek(job.hFile, offset, FILE_BEGIN) != offset || _lread(job.hFile, line, lineBytes) != lineBytes) {
      ScaledReport(kRoutineScale, kLocReadError, kMsgReadError);
      return 0;
    }

    const uint8_t* source = line;
    switch (plan.kind) {
      case LineKind::kBits:
      case LineKind::kBytes:
      case LineKind::kWords555:
      case LineKind::kBitsToBytes:
        break;
      case LineKind::kBitsInverted:
        ZmInvertBytes(line, line, lineBytes);
        break;
      case LineKind::kNibbles:
        Unpack4To8(conv, line, W);
        source = conv;
        break;
      case LineKind::kWords565:
        Convert565To555(line, 2 * W);
        break;
      case LineKind::kBgr24:
        SwapRedBlue(line, W);
        break;
      case LineKind::kBgrx32:
        Compact32To24(conv, line, 4 * W);
        source = conv;
        break;
    }

    uint8_t* out = job.dst + (size_t)(job.dstHeight - 1 - j) * job.dstLineBytes;
    if (plan.kind == LineKind::kBitsToBytes) {
      PickColumns(conv, source, W, 0, columns, job.dstWidth);
      zkMiscMemBitToByte1(out, conv, job.dstWidth);
    } else {
      PickColumns(out, source, W, pickBytes, columns, job.dstWidth);
    }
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

void PickColumns(uint8_t* dst, const uint8_t* src, uint32_t srcPixels, uint32_t bytesPerPixel,
                 const uint32_t* columns, uint32_t dstPixels) {
  uint32_t i = 0;
  switch (bytesPerPixel) {
    case 0:
      for (; i < dstPixels && columns[i] < srcPixels; ++i) {
        const uint32_t c = columns[i];
        const uint8_t mask = (uint8_t)(0x80u >> (i & 7));
        if ((src[c >> 3] >> (7 - (c & 7))) & 1u)
          dst[i >> 3] |= mask;
        else
          dst[i >> 3] &= (uint8_t)~mask;
      }
      for (; i < dstPixels; ++i) dst[i >> 3] &= (uint8_t) ~(0x80u >> (i & 7));
      break;
    case 1:
      for (; i < dstPixels && columns[i] < srcPixels; ++i) dst[i] = src[columns[i]];
      break;
    case 2:
      for (; i < dstPixels && columns[i] < srcPixels; ++i) {
        const uint8_t* p = src + 2 * (size_t)columns[i];
        dst[2 * (size_t)i] = p[0];
        dst[2 * (size_t)i + 1] = p[1];
      }
      break;
    case 3:
      for (; i < dstPixels && columns[i] < srcPixels; ++i) {
        const uint8_t* p = src + 3 * (size_t)columns[i];
        uint8_t* q = dst + 3 * (size_t)i;
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
      }
      break;
    default:
      break;
  }
}

LONG ReadScaledRequest(HFILE hFile, HGLOBAL /*hFileData*/, FileData* fd, ReadRequest* pRequest,
                       ReadLineProc pfnReadLine) {
  // Every refusal and every failure before the callback leaves no second
  // palette behind; failures while the lines are built take hPalette too.
  const uint32_t dstWidth = pRequest->dwDestWidth, dstHeight = pRequest->dwDestHeight;
  if (dstWidth == 0 || dstHeight == 0) {
    ScaledReport(kRoutineRequest, kLocZeroSize, kMsgInvalidParameter);
    DeleteFilePalette2(fd);
    return 0;
  }
  if (fd->dwCompression == 2) {
    ScaledReport(kRoutineRequest, kLocRle, kMsgUnsupported);
    DeleteFilePalette2(fd);
    return 0;
  }
  ScaleJob job{};
  job.hFile = hFile;
  job.fd = fd;
  job.srcWidth = fd->dwWidth;
  job.srcHeight = fd->dwHeight;
  job.dstWidth = dstWidth;
  job.dstHeight = dstHeight;
  if (!ChooseLinePlan(fd, &job.plan) || HostBits(job.plan.kind) != fd->dwBitsPerPixel || job.srcWidth == 0 ||
      job.srcHeight == 0 || job.srcWidth > kMaxImageDimension || job.srcHeight > kMaxImageDimension) {
    ScaledReport(kRoutineRequest, kLocUnservable, kMsgUnsupported);
    DeleteFilePalette2(fd);
    return 0;
  }

  // Sizes from the host are checked: a destination that would wrap, or one
  // that the callback's signed width and line count could not carry, is the
  // allocation failure it would be.
  const SafeSize lineBytes = RowBytes(dstWidth, fd->dwBitsPerPixel);
  uint32_t blockBytes = 0;
  GlobalBuffer block;
  uint8_t* dst = nullptr;
  if (dstWidth <= kMaxImageDimension && dstHeight <= kMaxImageDimension && lineBytes.FitsU32(&job.dstLineBytes) &&
      (lineBytes * SafeSize(dstHeight)).FitsBuffer(&blockBytes) && block.Allocate(blockBytes))
    dst = block.Lock();
  if (dst == nullptr) {
    ScaledReport(kRoutineScale, kLocDestBlock, kMsgNoGlobalMemory);
    DeleteFilePalette2(fd);
    return 0;
  }
  job.dst = dst;

  if (ScaleLines(job) != 1) {
    DeleteFilePalette(fd);
    DeleteFilePalette2(fd);
    return 0;
  }

  uint32_t arrayBytes = 0;
  GlobalBuffer arrayBuffer;
  BYTE** lines = nullptr;
  if ((SafeSize(dstHeight) * SafeSize(sizeof(BYTE*))).FitsBuffer(&arrayBytes) && arrayBuffer.Allocate(arrayBytes))
    lines = reinterpret_cast<BYTE**>(arrayBuffer.Lock());
  if (lines == nullptr) {
    ScaledReport(kRoutineScale, kLocLineArray, kMsgNoGlobalMemory);
    DeleteFilePalette2(fd);
    return 0;
  }
  for (uint32_t i = 0; i < dstHeight; ++i) lines[i] = dst + (size_t)i * job.dstLineBytes;

  // The one callback; whatever it answers is the result, and no palette is
  // deleted for it.
  return pfnReadLine(pRequest, 0, 0, (LONG)dstWidth, (LONG)dstHeight, lines, 0, 0, 0);
}
