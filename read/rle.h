// RLE8 / RLE4 decoding for the full-resolution read.
#pragma once
#include <cstdint>

#include "z32bmp.h"
#include "zwin.h"

// Delivers the whole image (the band fields are not used), one decoded line
// per ReadLineProc call, bottom row first. Result as for ReadStrip.
LONG ReadRle(HFILE hFile, FileData* fd, BmpPrivate* priv, ReadRequest* pRequest, ReadLineProc pfnReadLine);

// Carry-over between lines, module-level for the length of one RLE read:
// nPendingSkip pixels at the start of the next decoded line were skipped by a
// delta; while nPendingRows is above 1 each line is produced as zeros without
// input; after the end-of-bitmap code every later line is zero and nothing
// more is read, however tall the image.
struct RleCarry {
  uint32_t nPendingSkip;
  uint32_t nPendingRows;
  bool bEndOfBitmap;
  bool bOutputZero;  // the output line is known to be all zero
};
extern RleCarry g_rleCarry;
void ResetRleCarry();

// Line decoders. `input` holds `inputBytes` bytes of the code stream from the
// line's first code; `output` has room for width + 8 bytes (runs may overfill
// the line by up to 3 pixels in RLE8 and 6 in RLE4; the excess is not part of
// the line). Every pixel of the first `width` that no code writes is 0. On
// success *used is the number of input bytes the line took (0 for a line
// produced from the carry-over alone). False when the line does not decode:
// a run beyond the line, a column at width + 7 or beyond, or a code that
// would run past `inputBytes`. Nothing is written outside width + 8 bytes.
bool DecodeRle8Line(const uint8_t* input, uint32_t inputBytes, uint8_t* output, uint32_t width, uint32_t* used);
bool DecodeRle4Line(const uint8_t* input, uint32_t inputBytes, uint8_t* output, uint32_t width, uint32_t* used);

// Widest line the RLE reader serves: its buffer of up to 3 * width + 32 bytes
// must fit one working buffer.
constexpr uint32_t kMaxRleWidth = (0x7FFFFFFFu - 32u) / 3u;
