/*
 * Turns a failure report from the plug-in into a sentence about the file's own bytes.
 * ExplainFailure reads the first 54 bytes afresh, decodes them into a Header and lets the message
 * identifier pick one of three explainers for signature and header size, depth and compression, or
 * where the data ends. Each explainer returns an empty string when the bytes it looks at do not
 * account for the refusal. Nothing is kept between calls.
 */
#include "diagnose.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "resource.h"  // the plug-in's message identifiers
#include "zfhost.h"

namespace {

constexpr uint32_t kModuleScaled = 814;  // the scaled reader and the preview

uint32_t Le16(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
// The casts come before the shifts because a byte promotes to signed int, where a top byte of 0x80
// or more shifted by 24 would not fit.
uint32_t Le32(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  // Room for a space, two digits and the terminator.
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

std::string N(uint64_t v) { return std::to_string(v); }

// The header's facts that explain the common refusals.
struct Header {
  uint32_t headerSize = 0, bitCount = 0, compression = 0, bitsOffset = 0;
  uint64_t width = 0, height = 0;
};

std::string ExplainProbe(const std::vector<uint8_t>& b, uint64_t size, const Header& h) {
  if (size < 14) return "the file is " + N(size) + " bytes long, shorter than the 14-byte BMP file header";
  if (b[0] != 'B' || b[1] != 'M') {
    static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
    std::string s = "the file does not start with \"BM\", the BMP signature, but with " + Hex(b.data(), 4);
    if (std::memcmp(b.data(), kPng, 4) == 0) s += " (a PNG file)";
    return s;
  }
  // 26 bytes are the file header plus the smallest info header, so beyond this point the size
  // field at offset 14 was really read and is not zero fill.
  if (size <= 14 + 12) return "the file ends at byte " + N(size) + ", inside its info header";
  // A size that no variant of BMP has (12: OS/2 1.x; 16 to 64: OS/2 2.x and
  // Windows 40, 52, 56; 108 and 124: versions 4 and 5) explains the refusal.
  const uint32_t n = h.headerSize;
  if (n == 12 || (n >= 16 && n <= 64) || n == 108 || n == 124) return "";
  return "its info header is " + N(n) + " bytes long, a size the plug-in does not read";
}

std::string ExplainUnsupported(uint32_t module, const Header& h) {
  switch (h.bitCount) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return N(h.bitCount) + " bits per pixel, a depth the plug-in does not read";
  }
  const bool rle = (h.bitCount == 8 && h.compression == 1) || (h.bitCount == 4 && h.compression == 2);
  // Only this module's reports are put down to run-length coding; from another module the same
  // file gets no explanation here.
  if (module == kModuleScaled && rle)
    return std::string("its pixel data is ") + CompressionName(h.compression) +
           "-compressed; the scaled read and the preview take uncompressed files only";
  return "";
}

std::string ExplainRead(uint64_t size, const Header& h) {
  // Must come first: the subtraction that counts the rows held is unsigned and would wrap if the
  // offset lay past the end.
  if (h.bitsOffset >= size)
    return "its pixel data would start at byte " + N(h.bitsOffset) + ", but the file is " + N(size) + " bytes long";
  const bool rle = (h.bitCount == 8 && h.compression == 1) || (h.bitCount == 4 && h.compression == 2);
  if (rle)
    return std::string("its ") + CompressionName(h.compression) + " data (from byte " + N(h.bitsOffset) +
           ") runs into the end of the file at byte " + N(size) + " before the image is complete";
  // Only these two codes store rows of a fixed size, which the arithmetic below depends on.
  if (h.compression != 0 && h.compression != 3) return "";
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so 16
  // bytes. The 64-bit fields keep the product from overflowing.
  const uint64_t rowBytes = ((h.width * h.bitCount + 31) / 32) * 4;
  if (h.width == 0 || h.height == 0 || rowBytes == 0) return "";
  const uint64_t rowsHeld = (size - h.bitsOffset) / rowBytes;
  if (rowsHeld >= h.height) return "";
  return "the file ends at byte " + N(size) + ", after " + N(rowsHeld) + " of its " + N(h.height) + " rows of " +
         N(rowBytes) + " bytes (the pixel data from byte " + N(h.bitsOffset) + " would end at byte " +
         N(h.bitsOffset + rowBytes * h.height) + ")";
}

}  // namespace

// Returns string literals, never null, so callers can append the result unchecked and must not
// free it.
const char* CompressionName(uint32_t code) {
  switch (code) {
    case 0:
      return "BI_RGB";
    case 1:
      return "RLE8";
    case 2:
      return "RLE4";
    case 3:
      return "BI_BITFIELDS";
    case 4:
      return "BI_JPEG";
    case 5:
      return "BI_PNG";
    case 6:
      return "BI_ALPHABITFIELDS";
    case 11:
      return "BI_CMYK";
    case 12:
      return "BI_CMYKRLE8";
    case 13:
      return "BI_CMYKRLE4";
    default:
      return "";
  }
}

std::string ExplainFailure(uint32_t module, uint32_t message, const std::string& path, uint64_t size) {
  // Zero-filled, so a file shorter than 54 bytes decodes to zeros instead of reading past the
  // buffer.
  std::vector<uint8_t> b(14 + 40, 0);
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    const size_t n = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    (void)n;
  } else {
    return "";
  }
  Header h;
  h.bitsOffset = Le32(&b[10]);
  h.headerSize = Le32(&b[14]);
  // The 12-byte header has 16-bit dimensions and no compression field, so compression stays 0 and
  // counts as uncompressed.
  if (h.headerSize == 12) {
    h.width = Le16(&b[18]);
    h.height = Le16(&b[20]);
    h.bitCount = Le16(&b[24]);
  } else {
    h.width = Le32(&b[18]);
    const int32_t height = (int32_t)Le32(&b[22]);
    // A negative height marks a top-down image; only its magnitude matters here. Widening before
    // negating gives -2 as 2 and keeps even -2147483648 in range.
    h.height = height < 0 ? (uint64_t)0 - (uint64_t)(int64_t)height : (uint64_t)height;
    h.bitCount = Le16(&b[28]);
    h.compression = Le32(&b[30]);
  }
  switch (message) {
    case IDS_UNKNOWN_FORMAT:
      return ExplainProbe(b, size, h);
    case IDS_UNSUPPORTED:
      return ExplainUnsupported(module, h);
    case IDS_READ_ERROR:
      return ExplainRead(size, h);
    default:
      return "";
  }
}
