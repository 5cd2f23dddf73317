// What the harness reads of a BMP file's headers itself, beside what the
// plug-in puts in the block: the file's own header kind, bit count,
// compression and masks for `info`, and plain words for a failure that the
// plug-in reported about the file (its signature, header size, bit count,
// or where it ends).
#pragma once
#include <cstdint>
#include <string>

struct BmpFacts {
  uint64_t fileSize = 0;
  uint8_t head[4] = {};  // the first bytes
  bool bm = false;       // starts with "BM"
  uint32_t bitsOffset = 0, headerSize = 0, bitCount = 0, compression = 0;
  uint64_t width = 0, height = 0;  // height without its sign
  bool topDown = false;
  bool masksKnown = false;  // the file holds bit-field masks (16 and 32 bits)
  uint32_t masks[3] = {};   // red, green, blue
};

// The facts of the file at `path` of `size` bytes (as far as it holds them).
BmpFacts ReadBmpFacts(const std::string& path, uint64_t size);

// "Windows info header (40 bytes)", "OS/2 core header (12 bytes)", ...
std::string HeaderKindText(const BmpFacts& f);
// "none", "RLE8", "RLE24", "Huffman 1D", "bit fields 5-6-5", "BI_JPEG (4)", ...
std::string CompressionText(const BmpFacts& f);

// After a report of the plug-in with message `message` about the file:
// what in its bytes caused it, or "" when the harness cannot tell.
std::string ExplainFailure(uint32_t message, const BmpFacts& f);
