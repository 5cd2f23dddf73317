// The host's six data types (dwDataType) and what each implies, in one
// table: every reader, writer, the preview, the information dialog and the
// harness ask it instead of keeping a switch of their own. Header-only, so
// that the harness, which loads the plug-in rather than linking it, asks the
// same table.
#pragma once
#include <cstdint>

#include "bmp_headers.h"
#include "resource.h"
#include "safe_math.h"
#include "z32bmp.h"

struct DataTypeFacts {
  uint32_t code;      // the dwDataType value
  uint32_t hostBits;  // bits per pixel of a host line, the block's dwBitsPerPixel
  // Pixels are indexes into the block's palette (hPalette).
  bool indexed;
  // The host's lines are whole rows from their first pixel whatever the
  // region: packed bits, and 16 colours, whose lines pass one index a byte
  // but which the file packs two a byte.
  bool wholeRows;
  uint32_t fileBits;        // bits per pixel of the file the writer makes
  uint32_t fileColors;      // colour-table entries the writer stores
  uint32_t rleCompression;  // the run-length compression the writer may use (kBiRle8, kBiRle4), or 0
  uint32_t previewBytes;    // bytes per preview pixel: one (index, level, black or white) or red, green, blue
  UINT nameId;              // the name the information dialog shows (string table)

  // Bytes per pixel of a host line; 0 for packed bits.
  constexpr uint32_t hostPixelBytes() const { return hostBits / 8; }
  // Bytes of one host line of `width` pixels, not padded.
  constexpr SafeSize HostLineBytes(uint32_t width) const { return RowBytes(width, hostBits); }
};

// code, host bits, indexed, whole rows, file bits, file colours, run length, preview bytes, name
inline constexpr DataTypeFacts kDataTypes[] = {
    {kTypeBlackWhite, 1, true, true, 1, 2, 0, 1, IDS_TYPE_BLACK_WHITE},
    {kType16Color, 8, true, true, 4, 16, kBiRle4, 1, IDS_TYPE_16_COLOR},
    {kType256Color, 8, true, false, 8, 256, kBiRle8, 1, IDS_TYPE_256_COLOR},
    // Grey levels are written with a grey ramp for a colour table.
    {kTypeGray, 8, false, false, 8, 256, kBiRle8, 1, IDS_TYPE_GRAY},
    {kTypeHiColor, 16, false, false, 16, 0, 0, 3, IDS_TYPE_HICOLOR},
    {kTypeTrueColor, 24, false, false, 24, 0, 0, 3, IDS_TYPE_TRUE_COLOR},
};

// The facts of a data type code; null for a code outside the six.
constexpr const DataTypeFacts* FactsOf(uint32_t dataType) {
  for (const DataTypeFacts& f : kDataTypes)
    if (f.code == dataType) return &f;
  return nullptr;
}

// The data types that may be written run-length encoded: 16 colours (RLE4),
// 256 colours and greyscale (RLE8).
constexpr bool RunLengthAllowed(uint32_t dataType) {
  const DataTypeFacts* facts = FactsOf(dataType);
  return facts != nullptr && facts->rleCompression != 0;
}
