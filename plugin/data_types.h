// The host's six data types (dwDataType) and what each implies, in one
// table: every reader, writer, the preview, the information dialog and the
// harness ask it instead of keeping a switch of their own.
#pragma once
#include <cstdint>

#include "safe_math.h"
#include "z32bmp.h"

struct DataTypeFacts {
  uint32_t code;      // the dwDataType value
  uint32_t hostBits;  // bits per pixel of a host line, the block's dwBitsPerPixel
  // Pixels are indexes into the block's palette (hPalette).
  bool indexed;
  // The host's lines are whole rows from their first pixel whatever the
  // region: packed bits, and 16 colours whose lines pass one index a byte
  // but are packed two a byte in the file.
  bool wholeRows;
  uint32_t fileBits;        // bits per pixel of the file the writer makes
  uint32_t fileColors;      // colour-table entries the writer stores
  uint32_t rleCompression;  // the run-length compression the writer may use (1 RLE8, 2 RLE4), or 0
  uint32_t previewBytes;    // bytes per preview pixel: one (index, level, black or white) or red, green, blue
  UINT nameId;              // the name the information dialog shows (string table)

  // Bytes per pixel of a host line; 0 for packed bits.
  uint32_t hostPixelBytes() const { return hostBits / 8; }
  // Bytes of one host line of `width` pixels, not padded.
  SafeSize HostLineBytes(uint32_t width) const { return RowBytes(width, hostBits); }
};

// The facts of a data type code; null for a code outside the six.
const DataTypeFacts* FactsOf(uint32_t dataType);
