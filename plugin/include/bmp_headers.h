// The BMP header layouts, each declared once: the file header, the OS/2 core
// header, the info headers of every size the readers accept, and the
// bit-field masks. The probe, the writers and the property list read and
// write the files' headers through these records and nothing else.
//
// Every field is a little-endian value held in bytes (Le16, Le32, LeS32), so
// the records have no alignment and no padding: a record is filled from the
// file's bytes with one memcpy, read field by field whatever the host's byte
// order, and written to a file as it stands. Offsets and sizes are checked
// below at compile time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "z32bmp.h"  // Z32_CHECK_OFFSET

// ---- little-endian fields -----------------------------------------------------------
struct Le16 {
  uint8_t b[2];
  constexpr operator uint32_t() const { return (uint32_t)b[0] | ((uint32_t)b[1] << 8); }
  constexpr Le16& operator=(uint32_t v) {
    b[0] = (uint8_t)v;
    b[1] = (uint8_t)(v >> 8);
    return *this;
  }
};
struct Le32 {
  uint8_t b[4];
  constexpr operator uint32_t() const {
    return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
  }
  constexpr Le32& operator=(uint32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = (uint8_t)(v >> (8 * i));
    return *this;
  }
};
struct LeS32 {
  uint8_t b[4];
  constexpr operator int32_t() const {
    return (int32_t)((uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24));
  }
  constexpr LeS32& operator=(int32_t v) {
    for (int i = 0; i < 4; ++i) b[i] = (uint8_t)((uint32_t)v >> (8 * i));
    return *this;
  }
};

// ---- the records ----------------------------------------------------------------------
// File header, at offset 0 of every file.
struct BmpFileHeader {
  Le16 bfType;  // "BM"
  Le32 bfSize;
  Le16 bfReserved1;
  Le16 bfReserved2;
  Le32 bfOffBits;  // where the pixel data starts
};

// OS/2 1.x core header: 16-bit sizes, 3-byte colour-table entries.
struct BmpCoreHeader {
  Le32 bcSize;  // 12
  Le16 bcWidth;
  Le16 bcHeight;
  Le16 bcPlanes;
  Le16 bcBitCount;
};

// The 40 bytes that every Windows info header and every OS/2 2.x header
// begins with. A negative biHeight marks rows stored top-down.
struct BmpInfoHeader {
  Le32 biSize;
  LeS32 biWidth;
  LeS32 biHeight;
  Le16 biPlanes;
  Le16 biBitCount;
  Le32 biCompression;
  Le32 biSizeImage;
  LeS32 biXPelsPerMeter;
  LeS32 biYPelsPerMeter;
  Le32 biClrUsed;
  Le32 biClrImportant;
};

// Bit-field masks: after a 40-byte header (12 bytes for bit fields, 16 with
// alpha), or inside the larger headers at the same place.
struct BmpBitFieldMasks {
  Le32 red, green, blue;
  Le32 alpha;  // only with alpha bit fields, or in headers of 56 bytes and more
};

// The Windows info headers are prefixes of one record: 40 bytes (the info
// header), 52 (with the red, green and blue masks), 56 (and alpha), 108
// (version 4: colour space) and 124 (version 5: rendering intent, profile).
struct BmpV5Header {
  BmpInfoHeader info;
  BmpBitFieldMasks masks;
  Le32 bV5CSType;
  Le32 bV5Endpoints[9];  // red, green and blue, each x, y, z
  Le32 bV5GammaRed, bV5GammaGreen, bV5GammaBlue;
  Le32 bV5Intent;
  Le32 bV5ProfileData;  // from the start of this header
  Le32 bV5ProfileSize;
  Le32 bV5Reserved;
};

// OS/2 2.x headers are prefixes (16 to 64 bytes) of one record, whose first
// 40 bytes are those of the info header; the fields a header leaves out are
// zero. The readers give the others no meaning.
struct BmpOs2Header {
  BmpInfoHeader info;
  Le16 usUnits;
  Le16 usReserved;
  Le16 usRecording;
  Le16 usRendering;
  Le32 cSize1;
  Le32 cSize2;
  Le32 ulColorEncoding;
  Le32 ulIdentifier;
};

// ---- values ---------------------------------------------------------------------------
constexpr uint32_t kBmpFileType = 0x4D42;  // "BM" as a little-endian 16-bit value

constexpr uint32_t kFileHeaderSize = sizeof(BmpFileHeader);         // 14
constexpr uint32_t kCoreHeaderSize = sizeof(BmpCoreHeader);         // 12
constexpr uint32_t kInfoHeaderSize = sizeof(BmpInfoHeader);         // 40
constexpr uint32_t kMasksHeaderSize = kInfoHeaderSize + 12;         // 52
constexpr uint32_t kAlphaMasksHeaderSize = kInfoHeaderSize + 16;    // 56
constexpr uint32_t kV4HeaderSize = offsetof(BmpV5Header, bV5Intent);  // 108
constexpr uint32_t kV5HeaderSize = sizeof(BmpV5Header);             // 124
constexpr uint32_t kOs2MinHeaderSize = 16;
constexpr uint32_t kOs2MaxHeaderSize = sizeof(BmpOs2Header);        // 64

// Compression values of the info header.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;
// The same values in an OS/2 2.x header.
constexpr uint32_t kOs2Huffman1D = 3;
constexpr uint32_t kOs2Rle24 = 4;

// ---- the layouts, checked ---------------------------------------------------------------
static_assert(sizeof(Le16) == 2 && sizeof(Le32) == 4 && sizeof(LeS32) == 4, "fields without padding");
Z32_CHECK_OFFSET(BmpFileHeader, bfSize, 2);
Z32_CHECK_OFFSET(BmpFileHeader, bfReserved1, 6);
Z32_CHECK_OFFSET(BmpFileHeader, bfReserved2, 8);
Z32_CHECK_OFFSET(BmpFileHeader, bfOffBits, 10);
static_assert(sizeof(BmpFileHeader) == 14, "file header is 14 bytes");
Z32_CHECK_OFFSET(BmpCoreHeader, bcWidth, 4);
Z32_CHECK_OFFSET(BmpCoreHeader, bcHeight, 6);
Z32_CHECK_OFFSET(BmpCoreHeader, bcPlanes, 8);
Z32_CHECK_OFFSET(BmpCoreHeader, bcBitCount, 10);
static_assert(sizeof(BmpCoreHeader) == 12, "core header is 12 bytes");
Z32_CHECK_OFFSET(BmpInfoHeader, biWidth, 4);
Z32_CHECK_OFFSET(BmpInfoHeader, biHeight, 8);
Z32_CHECK_OFFSET(BmpInfoHeader, biPlanes, 12);
Z32_CHECK_OFFSET(BmpInfoHeader, biBitCount, 14);
Z32_CHECK_OFFSET(BmpInfoHeader, biCompression, 16);
Z32_CHECK_OFFSET(BmpInfoHeader, biSizeImage, 20);
Z32_CHECK_OFFSET(BmpInfoHeader, biXPelsPerMeter, 24);
Z32_CHECK_OFFSET(BmpInfoHeader, biYPelsPerMeter, 28);
Z32_CHECK_OFFSET(BmpInfoHeader, biClrUsed, 32);
Z32_CHECK_OFFSET(BmpInfoHeader, biClrImportant, 36);
static_assert(sizeof(BmpInfoHeader) == 40, "info header is 40 bytes");
static_assert(sizeof(BmpBitFieldMasks) == 16, "masks are four words");
Z32_CHECK_OFFSET(BmpV5Header, masks, 40);
Z32_CHECK_OFFSET(BmpV5Header, masks.alpha, 52);
Z32_CHECK_OFFSET(BmpV5Header, bV5CSType, 56);
Z32_CHECK_OFFSET(BmpV5Header, bV5Endpoints, 60);
Z32_CHECK_OFFSET(BmpV5Header, bV5GammaRed, 96);
Z32_CHECK_OFFSET(BmpV5Header, bV5Intent, 108);
Z32_CHECK_OFFSET(BmpV5Header, bV5ProfileData, 112);
Z32_CHECK_OFFSET(BmpV5Header, bV5ProfileSize, 116);
static_assert(sizeof(BmpV5Header) == 124, "version 5 header is 124 bytes");
static_assert(kMasksHeaderSize == 52 && kAlphaMasksHeaderSize == 56 && kV4HeaderSize == 108, "header sizes");
Z32_CHECK_OFFSET(BmpOs2Header, usUnits, 40);
Z32_CHECK_OFFSET(BmpOs2Header, cSize1, 48);
Z32_CHECK_OFFSET(BmpOs2Header, ulIdentifier, 60);
static_assert(sizeof(BmpOs2Header) == 64, "OS/2 2.x header is 64 bytes");
