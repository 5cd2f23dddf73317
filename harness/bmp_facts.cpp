/*
 * Parses the headers of a BMP file into a BmpFacts record and words that record for a person: the
 * header kind, the compression, and the likely cause of a failure the plug-in reported.
 * ReadBmpFacts comes first and is the one step that touches the file; the text functions work from
 * the record alone. ExplainFailure picks an explainer by message identifier, and an empty string
 * means the facts show no cause. Compression codes are read together with the header size, because
 * OS/2 2.x headers give some of the same numbers another meaning.
 */
#include "bmp_facts.h"

#include <cstdio>
#include <cstring>

#include "bmp_headers.h"  // the plug-in's header layouts
#include "resource.h"     // the plug-in's message identifiers

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

std::string N(uint64_t v) { return std::to_string(v); }

// OS/2 2.x headers: 16 to 64 bytes, but for the Windows sizes among them.
bool Os2Header(uint32_t n) {
  return n >= kOs2MinHeaderSize && n <= kOs2MaxHeaderSize && n != kInfoHeaderSize && n != kMasksHeaderSize &&
         n != kAlphaMasksHeaderSize;
}
// A size that some variant of BMP has.
bool KnownHeaderSize(uint32_t n) {
  // Unlike Os2Header, the range here keeps the Windows sizes that fall between the OS/2 limits, so
  // a 40-byte header passes through it.
  return n == kCoreHeaderSize || (n >= kOs2MinHeaderSize && n <= kOs2MaxHeaderSize) || n == kV4HeaderSize ||
         n == kV5HeaderSize;
}

bool BitFields(uint32_t compression) { return compression == kBiBitFields || compression == kBiAlphaBitFields; }

bool RleOf(const BmpFacts& f) {
  // The depth must match the code: RLE8 with 4 bits per pixel does not count as run-length data.
  return (f.bitCount == 8 && f.compression == kBiRle8) || (f.bitCount == 4 && f.compression == kBiRle4) ||
         (Os2Header(f.headerSize) && f.bitCount == 24 && f.compression == kOs2Rle24);
}

std::string ExplainProbe(const BmpFacts& f) {
  if (f.fileSize < kFileHeaderSize) return "the file is " + N(f.fileSize) + " bytes long, shorter than the 14-byte BMP file header";
  if (!f.bm) {
    static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
    std::string s = "the file does not start with \"BM\", the BMP signature, but with " + Hex(f.head, 4);
    if (std::memcmp(f.head, kPng, 4) == 0) s += " (a PNG file)";
    return s;
  }
  if (f.fileSize <= kFileHeaderSize + kCoreHeaderSize) return "the file ends at byte " + N(f.fileSize) + ", inside its info header";
  if (KnownHeaderSize(f.headerSize)) return "";
  return "its info header is " + N(f.headerSize) + " bytes long, a size the plug-in does not read";
}

std::string ExplainUnsupported(const BmpFacts& f) {
  switch (f.bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
    case 64:
      return "";
    default:
      return N(f.bitCount) + " bits per pixel, a depth the plug-in does not read";
  }
}

std::string ExplainRead(const BmpFacts& f) {
  // Must come first: past this point the file size exceeds the offset, so the unsigned subtraction
  // below cannot wrap.
  if (f.bitsOffset >= f.fileSize)
    return "its pixel data would start at byte " + N(f.bitsOffset) + ", but the file is " + N(f.fileSize) +
           " bytes long";
  // Run-length rows have no fixed size, so the row arithmetic below cannot apply; compression,
  // depth and header size alone choose this text.
  if (RleOf(f))
    return "its " + CompressionText(f) + " data (from byte " + N(f.bitsOffset) +
           ") runs into the end of the file at byte " + N(f.fileSize) + " before the image is complete";
  if (f.compression != kBiRgb && !BitFields(f.compression)) return "";
  // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which round up to 8
  // words, 32 bytes.
  const uint64_t rowBytes = ((f.width * f.bitCount + 31) / 32) * 4;
  // A bit count of 0 gives rows of 0 bytes, which would divide by zero in the next step.
  if (f.width == 0 || f.height == 0 || rowBytes == 0) return "";
  // With 32-byte rows, an offset of 54 and a file of 150 bytes, 96 / 32 = 3 rows are held; an
  // image of 5 rows would need 214 bytes.
  const uint64_t rowsHeld = (f.fileSize - f.bitsOffset) / rowBytes;
  if (rowsHeld >= f.height) return "";
  return "the file ends at byte " + N(f.fileSize) + ", after " + N(rowsHeld) + " of its " + N(f.height) + " rows of " +
         N(rowBytes) + " bytes (the pixel data from byte " + N(f.bitsOffset) + " would end at byte " +
         N(f.bitsOffset + rowBytes * f.height) + ")";
}

}  // namespace

BmpFacts ReadBmpFacts(const std::string& path, uint64_t size) {
  BmpFacts f;
  f.fileSize = size;
  // Zeroed first, so header fields that a short file does not reach read as 0.
  struct {
    BmpFileHeader file;
    BmpInfoHeader info;
    BmpBitFieldMasks masks;  // after a 40-byte header, or at the same place in a larger one
  } b{};
  // The bytes are read straight over the struct, so padding between its members would shift every
  // later field.
  static_assert(sizeof b == kFileHeaderSize + kInfoHeaderSize + sizeof(BmpBitFieldMasks), "the headers in a row");
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return f;
  const size_t n = std::fread(&b, 1, sizeof b, file);
  std::fclose(file);
  std::memcpy(f.head, &b, 4);
  f.bm = n >= 2 && b.file.bfType == kBmpFileType;
  f.bitsOffset = b.file.bfOffBits;
  f.headerSize = b.info.biSize;
  // The core header has a shorter layout with 16-bit sizes, so the same bytes are taken again
  // through its own struct. It has no compression field, hence the early return.
  if (f.headerSize == kCoreHeaderSize) {
    BmpCoreHeader core;
    std::memcpy(&core, &b.info, sizeof core);
    f.width = core.bcWidth;
    f.height = core.bcHeight;
    f.bitCount = core.bcBitCount;
    return f;
  }
  f.width = (uint32_t)b.info.biWidth;
  const int32_t height = b.info.biHeight;
  f.topDown = height < 0;
  // Widened before negating: -2147483648 has no positive 32-bit counterpart, but here becomes
  // 2147483648.
  f.height = height < 0 ? (uint64_t)0 - (uint64_t)(int64_t)height : (uint64_t)height;
  f.bitCount = b.info.biBitCount;
  f.compression = b.info.biCompression;
  // Masks count only when the file holds all three; under an OS/2 2.x header code 3 means Huffman
  // 1D and no masks follow.
  if (BitFields(f.compression) && !Os2Header(f.headerSize) && n >= kMasksHeaderSize + kFileHeaderSize) {
    f.masksKnown = true;
    f.masks[0] = b.masks.red;
    f.masks[1] = b.masks.green;
    f.masks[2] = b.masks.blue;
  }
  return f;
}

std::string HeaderKindText(const BmpFacts& f) {
  const std::string bytes = " (" + N(f.headerSize) + " bytes)";
  if (f.headerSize == kCoreHeaderSize) return "OS/2 core header" + bytes;
  if (Os2Header(f.headerSize)) return "OS/2 2.x header" + bytes;
  switch (f.headerSize) {
    case kInfoHeaderSize:
      return "Windows info header" + bytes;
    case kMasksHeaderSize:
    case kAlphaMasksHeaderSize:
      return "Windows info header with masks" + bytes;
    case kV4HeaderSize:
      return "Windows version 4 header" + bytes;
    case kV5HeaderSize:
      return "Windows version 5 header" + bytes;
    default:
      return "unknown header" + bytes;
  }
}

std::string CompressionText(const BmpFacts& f) {
  const uint32_t c = f.compression;
  if (c == kBiRgb) return f.bitCount == 16 ? "none (5-5-5)" : "none";
  if (c == kBiRle8) return "RLE8";
  if (c == kBiRle4) return "RLE4";
  // The OS/2 meanings are tested before the Windows ones, since code 3 would otherwise be taken
  // for bit fields and code 4 for BI_JPEG.
  if (Os2Header(f.headerSize) && c == kOs2Huffman1D) return "Huffman 1D";
  if (Os2Header(f.headerSize) && c == kOs2Rle24) return "RLE24";
  if (BitFields(c)) {
    if (!f.masksKnown) return "bit fields";
    const uint32_t r = f.masks[0], g = f.masks[1], b = f.masks[2];
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return "bit fields 5-5-5";
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F) return "bit fields 5-6-5";
    if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return "bit fields 8-8-8";
    char text[64];
    std::snprintf(text, sizeof text, "bit fields %08X %08X %08X", (unsigned)r, (unsigned)g, (unsigned)b);
    return text;
  }
  // Indexed by the code itself: 11 gives "BI_CMYK (11)", while a gap such as 7, or a code past the
  // end, gives "code 7" and the like.
  static const char* const kNames[] = {nullptr, nullptr, nullptr, nullptr, "BI_JPEG", "BI_PNG",      nullptr,
                                       nullptr, nullptr, nullptr, nullptr, "BI_CMYK", "BI_CMYKRLE8", "BI_CMYKRLE4"};
  const char* name = c < sizeof kNames / sizeof *kNames ? kNames[c] : nullptr;
  return name ? std::string(name) + " (" + N(c) + ")" : "code " + N(c);
}

std::string ExplainFailure(uint32_t message, const BmpFacts& f) {
  switch (message) {
    case IDS_UNKNOWN_FORMAT:
      return ExplainProbe(f);
    case IDS_UNSUPPORTED:
      return ExplainUnsupported(f);
    case IDS_READ_ERROR:
      return ExplainRead(f);
    default:
      return "";
  }
}
