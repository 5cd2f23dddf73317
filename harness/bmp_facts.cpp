/*
 * Gathers a BMP file's header fields into a BmpFacts and turns them into words for what the
 * plug-in refused. ReadBmpFacts reads the headers in one go; ExplainFailure then finds the
 * reported site in kExplanations and calls the function listed beside it. These functions work
 * from the facts, except that ShortData may open the file again to walk run-length codes. Several
 * of them test the condition themselves and return an empty string when the facts do not show it.
 */
#include "bmp_facts.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bmp_headers.h"  // the plug-in's header layouts
#include "safe_math.h"    // row sizes

namespace {

std::string Hex(const uint8_t* p, size_t n) {
  std::string s;
  // Room for a space, two hex digits and the terminating zero.
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}

std::string N(uint64_t v) { return std::to_string(v); }

std::string HexValue(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", (unsigned)v);
  return text;
}

// OS/2 2.x headers: 16 to 64 bytes, but for the Windows sizes among them.
bool Os2Header(uint32_t n) {
  // The answer decides what compression codes 3 and 4 mean: Huffman 1D and RLE24 under an OS/2 2.x
  // header, bit fields and BI_JPEG under a Windows one.
  return n >= kOs2MinHeaderSize && n <= kOs2MaxHeaderSize && n != kInfoHeaderSize && n != kMasksHeaderSize &&
         n != kAlphaMasksHeaderSize;
}
// A size that some variant of BMP has.
bool KnownHeaderSize(uint32_t n) {
  // The Windows sizes that Os2Header leaves out lie inside the OS/2 range, so they need no test of
  // their own here.
  return n == kCoreHeaderSize || (n >= kOs2MinHeaderSize && n <= kOs2MaxHeaderSize) || n == kV4HeaderSize ||
         n == kV5HeaderSize;
}

bool BitFields(uint32_t compression) { return compression == kBiBitFields || compression == kBiAlphaBitFields; }

// The encodings of compressed pixel data, as the readers take them.
enum class Codes { kNone, kRle8, kRle4, kRle24, kHuffman1D };
// A code counts only together with its bit count: RLE8 in a 4-bit file gives kNone, and ShortData
// then does not walk it.
Codes CodesOf(const BmpFacts& f) {
  if (f.bitCount == 8 && f.compression == kBiRle8) return Codes::kRle8;
  if (f.bitCount == 4 && f.compression == kBiRle4) return Codes::kRle4;
  if (Os2Header(f.headerSize) && f.bitCount == 24 && f.compression == kOs2Rle24) return Codes::kRle24;
  if (Os2Header(f.headerSize) && f.bitCount == 1 && f.compression == kOs2Huffman1D) return Codes::kHuffman1D;
  return Codes::kNone;
}

std::string Ordinal(uint64_t n) {
  const uint64_t tens = n % 100;
  // The last two digits are tested first because 11, 12 and 13 take "th": 111 gives 111th, but 121
  // gives 121st.
  const char* suffix = tens >= 11 && tens <= 13 ? "th" : n % 10 == 1 ? "st" : n % 10 == 2 ? "nd" : n % 10 == 3 ? "rd" : "th";
  return N(n) + suffix;
}

// ---- the probe -----------------------------------------------------------------

std::string ShortFileHeader(const BmpFacts& f) {
  return "the file is " + N(f.fileSize) + " bytes long, shorter than the 14-byte BMP file header";
}

std::string NotBm(const BmpFacts& f) {
  static const uint8_t kPng[4] = {0x89, 'P', 'N', 'G'};
  std::string s = "the file does not start with \"BM\", the BMP signature, but with " + Hex(f.head, 4);
  if (std::memcmp(f.head, kPng, 4) == 0) s += " (a PNG file)";
  return s;
}

std::string ShortInfoHeader(const BmpFacts& f) {
  return "the file ends at byte " + N(f.fileSize) + ", inside its info header (from byte 14)";
}

std::string HeaderSize(const BmpFacts& f) {
  if (KnownHeaderSize(f.headerSize)) return "";
  return "its info header is " + N(f.headerSize) + " bytes long, a size the plug-in does not read";
}

std::string BitCount(const BmpFacts& f) {
  return N(f.bitCount) + " bits per pixel, a depth the plug-in does not read (it reads 1, 2, 4, 8, 16, 24, 32 and 64)";
}

std::string CompressionName(uint32_t code, bool os2) {
  switch (code) {
    case kBiRgb:
      return "uncompressed (0)";
    case 3:
      return os2 ? "Huffman 1D (3)" : "bit fields (3)";
    case 4:
      return os2 ? "RLE24 (4)" : "BI_JPEG (4)";
    case kBiAlphaBitFields:
      return "alpha bit fields (6)";
    default: {
      // A blank BmpFacts has header size 0, which is not OS/2, so CompressionText names the bare
      // code. It leaves the number off the two RLE names, which is why the number is added here;
      // other codes arrive complete, as BI_PNG (5) or code 9.
      BmpFacts other;
      other.compression = code;
      return code == kBiRle8 || code == kBiRle4 ? CompressionText(other) + " (" + N(code) + ")" : CompressionText(other);
    }
  }
}

// The compressions that a file of this header kind and bit count may have.
std::vector<uint32_t> CompressionsFor(uint32_t bits, bool os2) {
  switch (bits) {
    case 1:
      return os2 ? std::vector<uint32_t>{kBiRgb, kOs2Huffman1D} : std::vector<uint32_t>{kBiRgb};
    case 4:
      return {kBiRgb, kBiRle4};
    case 8:
      return {kBiRgb, kBiRle8};
    case 16:
    case 32:
      return os2 ? std::vector<uint32_t>{kBiRgb} : std::vector<uint32_t>{kBiRgb, kBiBitFields, kBiAlphaBitFields};
    case 24:
      return os2 ? std::vector<uint32_t>{kBiRgb, kOs2Rle24} : std::vector<uint32_t>{kBiRgb};
    // Depths 2 and 64 land here, as do depths that the plug-in does not read.
    default:
      return {kBiRgb};
  }
}

std::string Compression(const BmpFacts& f) {
  const bool os2 = Os2Header(f.headerSize);
  const std::vector<uint32_t> allowed = CompressionsFor(f.bitCount, os2);
  std::string list;
  // Joins the names with commas and a final "or": three entries give "uncompressed (0), bit fields
  // (3) or alpha bit fields (6)", and a single entry stands alone after "only".
  for (size_t i = 0; i < allowed.size(); ++i)
    list += (i == 0 ? "" : i + 1 == allowed.size() ? " or " : ", ") + CompressionName(allowed[i], os2);
  return "its compression is " + CompressionName(f.compression, os2) + ", which a file of " + N(f.bitCount) +
         " bits per pixel with " + (os2 ? "an OS/2 2.x" : "a Windows") + " header cannot have: it may be " +
         (allowed.size() == 1 ? "only " : "") + list;
}

// Quotes storedWidth because f.width holds the same field taken as unsigned, where -5 would show
// as 4294967291.
std::string NegativeWidth(const BmpFacts& f) {
  return "its width is " + std::to_string(f.storedWidth) + " (at byte 18); a width cannot be negative";
}

// The bits a pixel of the file takes in the host's lines: 16-bit files stay
// HiColor with 5-5-5 and 5-6-5 masks and become True Color with any other.
uint32_t HostBits(const BmpFacts& f) {
  const uint32_t r = f.masks[0], g = f.masks[1], b = f.masks[2];
  switch (f.bitCount) {
    case 1:
      return 1;
    case 16:
      // All three masks must match one of the two layouts. Bit fields whose masks could not be
      // read are left at 0 and so count as 24 bits.
      return !BitFields(f.compression) || (b == 0x1F && ((r == 0x7C00 && g == 0x03E0) || (r == 0xF800 && g == 0x07E0)))
                 ? 16
                 : 24;
    case 24:
    case 32:
    case 64:
      return 24;
    default:
      // Files of 2 and 4 bits are counted as one byte per pixel, like those of 8.
      return 8;
  }
}

std::string BeyondHostMemory(const BmpFacts& f) {
  const uint32_t bits = HostBits(f);
  // SafeSize remembers an overflow, and valid() is asked before the value is printed. For example,
  // 40000 x 40000 pixels at 24 bits make 120000 bytes a line and 4800000000 in all, past 2^32 =
  // 4294967296.
  const SafeSize bytes = RowBytes((uint32_t)f.width, bits) * SafeSize(f.height);
  return "its " + N(f.width) + " x " + N(f.height) + " pixels make " +
         (bytes.valid() ? N(bytes.value()) : std::string("more than 2^64")) + " bytes of host lines (" + N(bits) +
         " bits a pixel), more than the 4 GiB (2^32 bytes) that a 32-bit host can address";
}

std::string Masks(const BmpFacts& f) {
  if (!f.masksKnown)
    return "its bit-field masks (bytes 54 to 65) lie beyond the end of the file at byte " + N(f.fileSize);
  static const char* const kChannel[3] = {"red", "green", "blue"};
  const uint32_t bits = f.bitCount;
  for (int i = 0; i < 3; ++i) {
    const uint32_t m = f.masks[i];
    // An absent channel is accepted here and judged after the loop, where it matters only if all
    // three are 0. The skip also protects __builtin_ctz below, which is undefined for 0.
    if (m == 0) continue;
    const std::string mask = "its " + std::string(kChannel[i]) + " mask " + HexValue(m);
    // The test on bits comes first because shifting a 32-bit value by 32 or more is undefined. In
    // a 16-bit file the mask 0x1F000 leaves 1 after the shift and is reported.
    if (bits < 32 && (m >> bits) != 0) return mask + " has bits beyond the " + N(bits) + " bits of a pixel";
    // With its low zeros shifted out, an unbroken mask is a row of ones, and adding 1 clears them
    // all: 0x07E0 becomes 0x3F, and 0x3F & 0x40 is 0. The mask 0x5 gives 5 & 6 = 4 and is refused.
    const uint32_t run = m >> __builtin_ctz(m);
    if ((run & (run + 1)) != 0) return mask + " is not contiguous (a channel is one run of bits)";
    if (__builtin_popcount(run) > 31) return mask + " takes the whole pixel, leaving no room for the other channels";
  }
  if ((f.masks[0] | f.masks[1] | f.masks[2]) == 0) return "its red, green and blue masks are all 0: no channel";
  return "";
}

std::string NoPalette(const BmpFacts& f) {
  // A stored colour count wins at every depth; without one, up to 8 bits mean a full table of
  // 2^bits entries, and deeper files have none.
  const uint64_t count = f.colorsUsed != 0 ? f.colorsUsed : f.bitCount <= 8 ? 1ull << f.bitCount : 0;
  if (count == 0) return "";
  if (count > 0xFFFF) return "its colour count " + N(count) + " is more than a palette holds (65535 entries)";
  const uint64_t entry = f.headerSize == kCoreHeaderSize ? 3 : 4;
  // Widened to 64 bits so that a huge header size cannot wrap the sum. An 8-bit file with a
  // 40-byte header has its table from 14 + 40 = 54 to 54 + 256 * 4 = 1078; a file of exactly 1078
  // bytes holds it.
  const uint64_t start = kFileHeaderSize + (uint64_t)f.headerSize, end = start + count * entry;
  if (end <= f.fileSize) return "";
  return "its colour table (" + N(count) + " entries of " + N(entry) + " bytes from byte " + N(start) +
         ") would end at byte " + N(end) + ", but the file ends at byte " + N(f.fileSize);
}

// ---- the readers ---------------------------------------------------------------

// Where a run-length file's codes end: walked as the decoder reads them
// (runs, ends of line and bitmap, deltas, absolute runs), without painting.
struct CodeWalk {
  bool complete = false;  // the codes describe every row
  bool insideRow = false;  // the codes end after a code of the row
  uint64_t rows = 0;      // rows complete before the end
  uint64_t column = 0;    // where the unfinished row stopped
};

CodeWalk WalkCodes(const BmpFacts& f, Codes codes) {
  CodeWalk w;
  FILE* file = std::fopen(f.path.c_str(), "rb");
  if (file == nullptr || std::fseek(file, (long)f.bitsOffset, SEEK_SET) != 0) {
    if (file) std::fclose(file);
    // Marking the walk complete makes ShortData return an empty string instead of inventing a
    // place.
    w.complete = true;  // nothing to say
    return w;
  }
  // A partial read counts as the end of the file, so a code cut in two is not taken.
  auto next = [&](uint8_t* out, size_t n) { return std::fread(out, 1, n, file) == n; };
  const uint32_t pixelBytes = codes == Codes::kRle24 ? 3 : 1;
  for (;;) {
    // Tested before a code is read, so a file that stops right after its last row needs no
    // end-of-bitmap code. A delta may also carry the count past the height.
    if (w.rows >= f.height) {
      w.complete = true;
      break;
    }
    uint8_t code[2];
    if (!next(code, 2)) break;
    // Set before the code is decoded, so that a file ending among the code's own bytes is reported
    // as inside the row. An end of line or a delta to another row clears it.
    w.insideRow = true;
    if (code[0] > 0) {
      uint8_t rest[2];
      // The second code byte is already the first of an RLE24 colour's three, so two more follow.
      if (codes == Codes::kRle24 && !next(rest, 2)) break;
      w.column += code[0];
      continue;
    }
    if (code[1] == 0) {
      ++w.rows, w.column = 0, w.insideRow = false;
      continue;
    }
    if (code[1] == 1) {
      // An end-of-bitmap code settles the image even when rows are left over; those are not
      // missing data.
      w.complete = true;
      break;
    }
    if (code[1] == 2) {
      uint8_t d[2];
      if (!next(d, 2)) break;
      // The first delta byte moves along the row and the second moves up by rows, so a delta with
      // 0 in the second stays in the current row.
      if (d[1] > 0) {
        w.rows += d[1], w.column += d[0], w.insideRow = false;
      } else {
        w.column += d[0];
      }
      continue;
    }
    const uint32_t count = code[1];
    // RLE4 packs two pixels in a byte, and an absolute run is padded to an even length: 5 pixels
    // take 3 bytes stored as 4 in RLE4, 5 stored as 6 in RLE8, and 15 stored as 16 in RLE24.
    const uint32_t bytes = codes == Codes::kRle4 ? (count + 1) / 2 : count * pixelBytes;
    std::vector<uint8_t> data(bytes + (bytes & 1u));
    // The pixels are read rather than skipped with fseek, which can move past the file's end
    // without failing. The column advances only after the whole run was there.
    if (!next(data.data(), data.size())) break;
    w.column += count;
  }
  std::fclose(file);
  return w;
}

std::string CodeName(Codes codes) {
  switch (codes) {
    case Codes::kRle8:
      return "RLE8";
    case Codes::kRle4:
      return "RLE4";
    case Codes::kRle24:
      return "RLE24";
    // kNone would get this name as well, so callers rule it out first.
    default:
      return "Huffman 1D";
  }
}

// The pixel data ends before the image does: where, for stored rows and
// for codes alike.
std::string ShortData(const BmpFacts& f) {
  // This test must stay first: it also keeps the subtraction of bitsOffset from fileSize further
  // down from wrapping below zero.
  if (f.bitsOffset >= f.fileSize)
    return "its pixel data would start at byte " + N(f.bitsOffset) + ", but the file is " + N(f.fileSize) +
           " bytes long";
  const Codes codes = CodesOf(f);
  const std::string from = " data (from byte " + N(f.bitsOffset) + ") ends at byte " + N(f.fileSize) + ", the file's end, ";
  // Huffman data is not walked here, so the message names both possible causes instead of a row
  // and column.
  if (codes == Codes::kHuffman1D)
    return "its Huffman 1D data (from byte " + N(f.bitsOffset) + " to the file's end at byte " + N(f.fileSize) +
           ") ends, or holds a code that is no run, before its " + N(f.height) + " rows are complete";
  if (codes != Codes::kNone) {
    const CodeWalk w = WalkCodes(f, codes);
    if (w.complete) return "";
    if (!w.insideRow) return "its " + CodeName(codes) + from + "after " + N(w.rows) + " of its " + N(f.height) + " rows";
    return "its " + CodeName(codes) + from + "inside the " + Ordinal(w.rows + 1) + " of its " + N(f.height) +
           " rows (counted from the bottom, as stored), at column " + N(w.column);
  }
  // Rows have a fixed size only when stored uncompressed or as bit fields; for other codes the
  // arithmetic below would mean nothing.
  if (f.compression != kBiRgb && !BitFields(f.compression)) return "";
  const SafeSize stride = PaddedRowBytes((uint32_t)f.width, f.bitCount);
  // An overflowed stride has no usable value, and a stride of 0 would divide by zero below.
  if (f.width == 0 || f.height == 0 || !stride.valid() || stride.value() == 0) return "";
  const uint64_t rowBytes = stride.value();
  // Rounds down to whole rows. A 24-bit image 10 pixels wide has 30 bytes a row, padded to 32;
  // with data from byte 54 in a 1054-byte file, 1000 / 32 gives 31 rows held, and 100 rows would
  // end at byte 3254.
  const uint64_t rowsHeld = (f.fileSize - f.bitsOffset) / rowBytes;
  if (rowsHeld >= f.height) return "";
  return "the file ends at byte " + N(f.fileSize) + ", after " + N(rowsHeld) + " of its " + N(f.height) + " rows of " +
         N(rowBytes) + " bytes (the pixel data from byte " + N(f.bitsOffset) + " would end at byte " +
         N(f.bitsOffset + rowBytes * f.height) + ")";
}

// Compressed rows stored top-down: the probe refuses them (the readers too,
// for a block that the probe did not make).
std::string TopDownCompressed(const BmpFacts& f) {
  const Codes codes = CodesOf(f);
  if (codes == Codes::kNone || !f.topDown) return "";
  return "its height is " + std::to_string(f.storedHeight) +
         ", a negative height (rows stored top-down) with compressed pixel data (" + CodeName(codes) +
         "), whose rows are stored bottom-up";
}

// More rows than the host's signed counts carry: a height of -2^31.
std::string HeightBeyondSignedCount(const BmpFacts& f) {
  // Only -2147483648 gets here from a 32-bit height field: without its sign it is 2147483648, one
  // more than the limit.
  if (f.height <= 0x7FFFFFFF) return "";
  return "its height " + std::to_string(f.storedHeight) + " is " + N(f.height) +
         " rows, more than a reader hands over (at most 2147483647)";
}

// What no reader serves: an empty image, a run-length file stored top-down,
// more rows than the host's signed counts carry.
std::string Unservable(const BmpFacts& f) {
  // The order picks the message: an empty image is named first, even if it is also compressed and
  // top-down.
  if (f.width == 0 || f.height == 0) return NoPixelsText(f.width, f.height);
  if (const std::string why = TopDownCompressed(f); !why.empty()) return why;
  return HeightBeyondSignedCount(f);
}

// ---- the property list ---------------------------------------------------------

std::string ProfileRead(const BmpFacts& f) {
  // The offset counts from the info header, so the 14 bytes of the file header are added: offset
  // 124 means byte 138 of the file.
  const uint64_t start = kFileHeaderSize + (uint64_t)f.profileOffset, end = start + f.profileSize;
  if (end <= f.fileSize) return "";
  return "its colour profile (" + N(f.profileSize) + " bytes from byte " + N(start) + ") would end at byte " + N(end) +
         ", but the file ends at byte " + N(f.fileSize);
}

std::string V5HeaderRead(const BmpFacts& f) {
  const uint64_t end = kFileHeaderSize + kV5HeaderSize;
  if (end <= f.fileSize) return "";
  return "its version 5 header (124 bytes from byte 14) would end at byte " + N(end) + ", but the file ends at byte " +
         N(f.fileSize);
}

// Ties a site to the function that words it. One function may serve several sites, as ShortData
// does for the strip, scaled, preview and run-length readers.
struct Explanation {
  const FailureSite* site;
  std::string (*explain)(const BmpFacts&);
};

// Every site that a file's bytes can cause, with what says why.
const Explanation kExplanations[] = {
    {&site::kProbeShortFileHeader, &ShortFileHeader},
    {&site::kProbeNotBm, &NotBm},
    {&site::kProbeShortInfoHeader, &ShortInfoHeader},
    {&site::kProbeHeaderSize, &HeaderSize},
    {&site::kProbeBitCount, &BitCount},
    {&site::kProbeCompression, &Compression},
    {&site::kProbeNegativeWidth, &NegativeWidth},
    {&site::kProbeTopDownCompressed, &TopDownCompressed},
    {&site::kProbeBeyondHostMemory, &BeyondHostMemory},
    {&site::kProbeHeightBeyondSignedCount, &HeightBeyondSignedCount},
    {&site::kProbeMasks, &Masks},
    {&site::kProbeNoPalette, &NoPalette},
    {&site::kPropertyProfileRead, &ProfileRead},
    {&site::kPropertyHeaderRead, &V5HeaderRead},
    {&site::kStripShortRead, &ShortData},
    {&site::kStripUnservable, &Unservable},
    {&site::kScaledUnservable, &Unservable},
    {&site::kScaledReadError, &ShortData},
    {&site::kPreviewUnservable, &Unservable},
    {&site::kPreviewReadError, &ShortData},
    {&site::kRleNoData, &ShortData},
    {&site::kRleBadData, &ShortData},
    {&site::kRleUnservable, &Unservable},
};

}  // namespace

// The size comes from the caller and is not measured here. A file that cannot be opened gives
// facts holding just the path and the size, with the rest at their defaults.
BmpFacts ReadBmpFacts(const std::string& path, uint64_t size) {
  BmpFacts f;
  f.path = path;
  f.fileSize = size;
  // One read covers the largest header, so with a smaller header the tail holds whatever follows
  // it in the file. That is why masks and profile fields are taken only after the checks below.
  // Bytes that a short file lacks stay 0.
  struct {
    BmpFileHeader file;
    BmpV5Header info;  // every header's fields lie at the places of the largest
  } b{};
  // The file's bytes are read straight over the struct, so padding between the two headers would
  // shift every field of the second.
  static_assert(sizeof b == kFileHeaderSize + kV5HeaderSize, "the headers in a row");
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return f;
  const size_t n = std::fread(&b, 1, sizeof b, file);
  std::fclose(file);
  std::memcpy(f.head, &b, 4);
  f.bm = n >= 2 && b.file.bfType == kBmpFileType;
  f.bitsOffset = b.file.bfOffBits;
  f.headerSize = b.info.info.biSize;
  // A core header has its own, narrower layout with unsigned sizes, so it is copied out and read
  // separately. It has no compression or colour count, and those facts keep their default of 0,
  // which reads as uncompressed.
  if (f.headerSize == kCoreHeaderSize) {
    BmpCoreHeader core;
    std::memcpy(&core, &b.info, sizeof core);
    f.width = core.bcWidth;
    f.height = core.bcHeight;
    f.storedWidth = (int64_t)f.width;
    f.storedHeight = (int64_t)f.height;
    f.bitCount = core.bcBitCount;
    return f;
  }
  const BmpInfoHeader& info = b.info.info;
  f.storedWidth = info.biWidth;
  f.storedHeight = info.biHeight;
  f.width = (uint32_t)info.biWidth;
  f.topDown = f.storedHeight < 0;
  // The sign is removed in 64 bits because -2^31 has no positive counterpart in 32.
  f.height = (uint64_t)(f.storedHeight < 0 ? -f.storedHeight : f.storedHeight);
  f.bitCount = info.biBitCount;
  f.compression = info.biCompression;
  f.colorsUsed = info.biClrUsed;
  // The masks follow a 40-byte header, or lie at the same place in a larger
  // one.
  if (BitFields(f.compression) && !Os2Header(f.headerSize) && n >= kMasksHeaderSize + kFileHeaderSize) {
    // The masks take bytes 54 to 65, so at least 66 bytes must have been read. OS/2 2.x headers
    // are kept out because their code 3 means Huffman 1D and no masks follow.
    f.masksKnown = true;
    f.masks[0] = b.info.masks.red;
    f.masks[1] = b.info.masks.green;
    f.masks[2] = b.info.masks.blue;
  }
  if (f.headerSize == kV5HeaderSize) {
    // In a smaller header these places hold palette or pixel bytes, which would pass for an offset
    // and a size.
    f.profileOffset = b.info.bV5ProfileData;
    f.profileSize = b.info.bV5ProfileSize;
    f.intent = b.info.bV5Intent;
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
  // The OS/2 meanings must be tried before BitFields, which would claim code 3 as well.
  if (Os2Header(f.headerSize) && c == kOs2Huffman1D) return "Huffman 1D";
  if (Os2Header(f.headerSize) && c == kOs2Rle24) return "RLE24";
  if (BitFields(c)) {
    // Without masks read from the file, the zeros in f.masks would print as if they were the
    // file's own.
    if (!f.masksKnown) return "bit fields";
    const uint32_t r = f.masks[0], g = f.masks[1], b = f.masks[2];
    if (r == 0x7C00 && g == 0x03E0 && b == 0x001F) return "bit fields 5-5-5";
    if (r == 0xF800 && g == 0x07E0 && b == 0x001F) return "bit fields 5-6-5";
    if (r == 0xFF0000 && g == 0xFF00 && b == 0xFF) return "bit fields 8-8-8";
    char text[64];
    std::snprintf(text, sizeof text, "bit fields %08X %08X %08X", (unsigned)r, (unsigned)g, (unsigned)b);
    return text;
  }
  static const char* const kNames[] = {nullptr, nullptr, nullptr, nullptr, "BI_JPEG", "BI_PNG",      nullptr,
                                       nullptr, nullptr, nullptr, nullptr, "BI_CMYK", "BI_CMYKRLE8", "BI_CMYKRLE4"};
  // The bound is checked before the table is read, and a gap in the table counts as no name: 11
  // gives BI_CMYK (11), while 7 and 50 give code 7 and code 50.
  const char* name = c < sizeof kNames / sizeof *kNames ? kNames[c] : nullptr;
  return name ? std::string(name) + " (" + N(c) + ")" : "code " + N(c);
}

// Sites are compared by value, and the first match answers. A site missing from the table gives an
// empty string, so a new refusal needs its entry there to be explained.
std::string ExplainFailure(const FailureSite& reported, const BmpFacts& f) {
  for (const Explanation& e : kExplanations)
    if (*e.site == reported) return e.explain(f);
  return "";
}

// At least one size must be 0: with two other values the text would still blame the height.
std::string NoPixelsText(uint64_t width, uint64_t height) {
  return "the image has no pixels: its " +
         (width == 0 && height == 0 ? std::string("width and height are") : width == 0 ? "width is" : "height is") +
         " 0";
}
