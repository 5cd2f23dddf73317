// What the harness reads of a BMP file's headers itself, beside what the
// plug-in puts in the block: the file's own header kind, bit count,
// compression and masks for `info`, and plain words for a failure that the
// plug-in reported about the file: for every refusal site of the probe, the
// readers and the property list, what in the file's bytes caused it and
// where.
#pragma once
#include <cstdint>
#include <string>

#include "report.h"  // the plug-in's failure sites

struct BmpFacts {
  std::string path;  // the file, for what is read on demand (run-length codes)
  uint64_t fileSize = 0;
  uint8_t head[4] = {};  // the first bytes
  bool bm = false;       // starts with "BM"
  uint32_t bitsOffset = 0, headerSize = 0, bitCount = 0, compression = 0, colorsUsed = 0;
  int64_t storedWidth = 0, storedHeight = 0;  // as the header gives them (signed but in a core header)
  uint64_t width = 0, height = 0;             // height without its sign
  bool topDown = false;
  bool masksKnown = false;  // the file holds bit-field masks (16 and 32 bits)
  uint32_t masks[3] = {};   // red, green, blue
  uint32_t profileOffset = 0, profileSize = 0;  // a version 5 header's, from the header's start
  uint32_t intent = 0;                          // a version 5 header's bV5Intent
};

// The facts of the file at `path` of `size` bytes (as far as it holds them).
BmpFacts ReadBmpFacts(const std::string& path, uint64_t size);

// "Windows info header (40 bytes)", "OS/2 core header (12 bytes)", ...
std::string HeaderKindText(const BmpFacts& f);
// "none", "RLE8", "RLE24", "Huffman 1D", "bit fields 5-6-5", "BI_JPEG (4)", ...
std::string CompressionText(const BmpFacts& f);

// After the report of `site` by the plug-in about the file: what in its
// bytes caused it and where, or "" when the harness cannot tell (a memory
// failure, a site that no file causes).
std::string ExplainFailure(const FailureSite& site, const BmpFacts& f);

// "the image has no pixels: its width is 0": why an empty image is not read.
std::string NoPixelsText(uint64_t width, uint64_t height);
