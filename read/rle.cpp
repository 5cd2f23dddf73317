// RLE decoder: RLE8 and RLE4 pixel data, delivered line by line.
//
// The code stream is read one line's worth at a time (2 * width + 8 bytes,
// enough for any usual encoding of a line), decoded into one byte per pixel,
// and the file is then moved back to just after the codes the line used.
// Deltas and the end of the bitmap carry over between lines in g_rleCarry.
#include "rle.h"

#include <cstring>

#include "global_holders.h"
#include "read_report.h"
#include "safe_math.h"
#include "strip.h"
#include "z32misc.h"

RleCarry g_rleCarry = {0, 0, false, false};

void ResetRleCarry() { g_rleCarry = {0, 0, false, false}; }

namespace {

constexpr DWORD kRoutineRle = 2;
// Our own location for images the RLE reader cannot serve: no pixels, wider
// than its buffer allows, or stored top-down (the codes run bottom-up by
// definition; a negative height is not a valid RLE file).
constexpr DWORD kLocUnsupported = 5;
// The read buffer was allocated but cannot be locked.
constexpr DWORD kLocLockFailed = 2;

void RleReport(DWORD location, DWORD messageId) { ReadReport(kModuleRle, kRoutineRle, location, messageId); }

enum class Encoding { kRle8, kRle4 };

// Zero line for the lines that the carry-over produces without input. RLE4
// lines are cleared through the host library, as that decoder always has.
void ZeroLine(Encoding encoding, uint8_t* output, uint32_t width) {
  // A run of zero lines clears the line once: the cost of the lines that no
  // code describes must not grow with their number times their width.
  if (g_rleCarry.bOutputZero) return;
  g_rleCarry.bOutputZero = true;
  if (encoding == Encoding::kRle4) {
    static const uint8_t kZero = 0;
    ZmFillElements(output, &kZero, 1, width);
  } else {
    std::memset(output, 0, width);
  }
}

template <Encoding kEncoding>
bool DecodeLine(const uint8_t* input, uint32_t inputBytes, uint8_t* output, uint32_t width, uint32_t* used) {
  RleCarry& carry = g_rleCarry;
  *used = 0;
  if (carry.bEndOfBitmap) {
    ZeroLine(kEncoding, output, width);
    return true;
  }
  if (carry.nPendingRows > 1) {
    ZeroLine(kEncoding, output, width);
    --carry.nPendingRows;
    return true;
  }
  carry.nPendingRows = 0;

  // Every pixel that no code writes is 0: clear the whole output area once,
  // then write only runs. The column only ever grows, so nothing left of it
  // is touched again.
  const uint64_t limitRun = (uint64_t)width + (kEncoding == Encoding::kRle8 ? 3 : 7);
  const uint64_t limitColumn = (uint64_t)width + 7;
  std::memset(output, 0, (size_t)width + 8);
  carry.bOutputZero = false;

  uint64_t column = 0;
  if (carry.nPendingSkip > 0) {
    if (carry.nPendingSkip >= limitColumn) return false;
    column = carry.nPendingSkip;
    carry.nPendingSkip = 0;
  }

  uint32_t pos = 0;
  for (;;) {
    if (pos > inputBytes || inputBytes - pos < 2) return false;
    const uint32_t n = input[pos], value = input[pos + 1];
    if (n > 0) {
      // Encoded run.
      if (column + n > limitRun) return false;
      uint8_t* out = output + column;
      if (kEncoding == Encoding::kRle8) {
        std::memset(out, (int)value, n);
      } else {
        const uint8_t hi = (uint8_t)(value >> 4), lo = (uint8_t)(value & 0x0F);
        for (uint32_t j = 0; j < n; ++j) out[j] = (j & 1) ? lo : hi;
      }
      column += n;
      pos += 2;
    } else if (value == 0) {
      // End of line: the rest of the line is already zero.
      *used = pos + 2;
      return true;
    } else if (value == 1) {
      carry.bEndOfBitmap = true;
      *used = pos + 2;
      return true;
    } else if (value == 2) {
      if (inputBytes - pos < 4) return false;
      const uint32_t dx = input[pos + 2], dy = input[pos + 3];
      pos += 4;
      if (dy > 0) {
        // The skip is checked against the line where it lands, before it
        // moves any column there.
        carry.nPendingRows = dy;
        carry.nPendingSkip = (uint32_t)column + dx;
        *used = pos;
        return true;
      }
      if (column + dx >= limitColumn) return false;
      column += dx;
    } else {
      // Absolute run of `value` pixels; its data takes an even number of bytes.
      const uint32_t count = value;
      const uint32_t dataBytes = kEncoding == Encoding::kRle8 ? count : (count + 1) / 2;
      if (column + count > limitRun) return false;
      if (inputBytes - pos - 2 < dataBytes) return false;
      const uint8_t* data = input + pos + 2;
      uint8_t* out = output + column;
      if (kEncoding == Encoding::kRle8) {
        std::memcpy(out, data, count);
      } else {
        for (uint32_t j = 0; j < count; ++j) out[j] = (j & 1) ? (uint8_t)(data[j / 2] & 0x0F) : (uint8_t)(data[j / 2] >> 4);
      }
      column += count;
      pos += 2 + dataBytes;
      pos += pos & 1u;  // padding to an even offset from the line's first code
    }
    if (column >= limitColumn) return false;
  }
}

}  // namespace

bool DecodeRle8Line(const uint8_t* input, uint32_t inputBytes, uint8_t* output, uint32_t width, uint32_t* used) {
  return DecodeLine<Encoding::kRle8>(input, inputBytes, output, width, used);
}

bool DecodeRle4Line(const uint8_t* input, uint32_t inputBytes, uint8_t* output, uint32_t width, uint32_t* used) {
  return DecodeLine<Encoding::kRle4>(input, inputBytes, output, width, used);
}

LONG ReadRle(HFILE hFile, FileData* fd, BmpPrivate* priv, ReadRequest* pRequest, ReadLineProc pfnReadLine) {
  const uint32_t width = fd->dwWidth, height = fd->dwHeight;
  if (width == 0 || height == 0 || width > kMaxRleWidth || height > kMaxImageDimension || IsTopDown(fd)) {
    RleReport(kLocUnsupported, kMsgUnsupported);
    return 0;
  }
  // Output: width + 8 bytes (a run's overrun lands in the last 8); input:
  // 2 * width + 8 bytes of codes, or what the file holds from the bits
  // offset when that is less (no read can bring more); 16 spare bytes.
  SafeSize inputBytes = SafeSize(2) * SafeSize(width) + SafeSize(8);
  const int64_t length = FileLength(hFile);
  if (length >= 0) {
    const uint64_t rest = (uint64_t)length > priv->dwBitsOffset ? (uint64_t)length - priv->dwBitsOffset : 0;
    if (rest < inputBytes.value()) inputBytes = SafeSize(rest);
  }
  uint32_t bufferBytes = 0, inputCapacity = 0;
  if (!(SafeSize(width) + SafeSize(8) + inputBytes + SafeSize(16)).FitsBuffer(&bufferBytes) ||
      !inputBytes.FitsU32(&inputCapacity)) {
    RleReport(kLocUnsupported, kMsgUnsupported);
    return 0;
  }
  GlobalBuffer buffer;
  if (!buffer.Allocate(bufferBytes)) {
    RleReport(1, kMsgNoGlobalMemory);
    return 0;
  }
  BYTE* output = buffer.Lock();
  if (output == nullptr) {
    RleReport(kLocLockFailed, kMsgNoGlobalMemory);
    return 0;
  }
  BYTE* input = output + width + 8;

  // An offset of 2^31 or more lies beyond any file the layer can seek: the
  // first line gets no bytes.
  int32_t bitsOffset = 0;
  if (!SafeSize(priv->dwBitsOffset).FitsSeek(&bitsOffset) || _llseek(hFile, bitsOffset, FILE_BEGIN) != bitsOffset) {
    RleReport(3, kMsgReadError);
    return 0;
  }
  ResetRleCarry();
  const bool rle4 = fd->dwDataType == kType16Color;

  BYTE* lineArray[1] = {output};
  bool mustRead = true;
  uint32_t held = 0;  // bytes of codes in the input area
  for (uint32_t i = 0; i < height; ++i) {
    if (mustRead) {
      held = _lread(hFile, input, inputCapacity);
      if (held == (UINT)HFILE_ERROR) held = 0;
      if (held == 0) {
        RleReport(3, kMsgReadError);
        return 0;
      }
    }
    uint32_t used = 0;
    const bool ok = rle4 ? DecodeRle4Line(input, held, output, width, &used)
                         : DecodeRle8Line(input, held, output, width, &used);
    if (!ok) {
      RleReport(4, kMsgReadError);
      return 0;
    }
    if (g_rleCarry.bEndOfBitmap) {
      mustRead = false;
    } else if (used > 0) {
      // Back to just after the codes this line used.
      _llseek(hFile, (LONG)used - (LONG)held, FILE_CURRENT);
      mustRead = true;
    } else {
      mustRead = false;
    }
    LONG flags = kLineAny;
    if (i == 0) flags |= kLineFirst;
    if (i == height - 1) flags |= kLineLast;
    const LONG result = pfnReadLine(pRequest, 0, (LONG)(height - 1 - i), (LONG)width, 1, lineArray, flags, -1, 7);
    if (result <= 0) return result;
  }
  return 1;
}
