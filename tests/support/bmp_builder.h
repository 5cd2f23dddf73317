// A small BMP builder for tests: a file is described by a BmpLayout (named
// header fields, a colour table, pixel rows and RLE codes as byte lists), so
// that each test shows the bytes it is about. Fields are written as given,
// without checks, so that malformed files are as easy to build as good ones.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The layout of one BMP file to build.
struct BmpLayout {
  char type[2] = {'B', 'M'};
  // 12 (OS/2 core), 40 (Windows), 124 (version 5), or any other value to test
  // refusals; the header is written with this many bytes (at least 16).
  uint32_t headerSize = 40;
  int32_t width = 1;   // core headers store the low 16 bits
  int32_t height = 1;  // negative: rows stored top-down
  uint16_t planes = 1;
  uint16_t bitCount = 24;
  uint32_t compression = 0;
  uint32_t imageSize = 0;
  int32_t xPelsPerMeter = 2835;
  int32_t yPelsPerMeter = 2835;
  uint32_t colorsUsed = 0;
  // Bit-field masks (red, green, blue): after a 40-byte header, or inside a
  // 124-byte one at the same file offset (54).
  std::vector<uint32_t> masks;
  // Version 5 fields.
  uint32_t csType = 0;
  uint32_t profileOffset = 0;
  uint32_t profileSize = 0;
  // Colour table entries as 0xRRGGBB, written blue, green, red (and a zero
  // byte for Windows headers), right after the header and masks.
  std::vector<uint32_t> palette;
  // The file header's bits offset; by default the end of the colour table.
  std::optional<uint32_t> bitsOffset;
  // Pixel data exactly as stored (see PackRows, or RLE codes).
  std::vector<uint8_t> pixels;
  // Extra bytes after the pixel data.
  std::vector<uint8_t> trailer;
};

// The file's bytes.
std::vector<uint8_t> BuildBmp(const BmpLayout& layout);

// The bits offset BuildBmp uses when none is given.
uint32_t DefaultBitsOffset(const BmpLayout& layout);

// Stored pixel rows: `rows` lists the image rows in FILE order (first the row
// stored first), each a list of pixel values: palette indices for 1, 4 and 8
// bits and 2 (packed most significant first), 16-bit words, 0xRRGGBB for 24 bits
// (stored blue, green, red), 0xXXRRGGBB for 32 bits (blue, green, red, X).
// Each row is padded with zeros to a multiple of 4 bytes.
std::vector<uint8_t> PackRows(uint32_t bits, const std::vector<std::vector<uint32_t>>& rows);

// Bytes of one stored row.
uint32_t StoredRowBytes(uint32_t bits, uint32_t width);

// Grey ramp of 256 entries (i, i, i).
std::vector<uint32_t> GrayRamp();

// A file from its header size, bit count, compression and size, and its
// pixel data (rows or codes) as stored.
BmpLayout BmpOf(uint32_t headerSize, uint16_t bits, uint32_t compression, int32_t width, int32_t height,
                      std::vector<uint8_t> codes);

// Huffman 1D in a 64-byte OS/2 2.x header: a 21 x 3 picture as libtiff's
// one-dimensional CCITT Group 3 encoder codes it (Pillow's TIFF writer,
// compression "group3"), an end-of-line code before every row as in OS/2
// files; white is index 0. The host's lines, top row first: B7 FF F0,
// 00 00 00, F0 7F C0 (21 pixels each).
BmpLayout HuffmanSample();

// A temporary file holding `bytes`, opened for reading with _lopen; closed
// and removed when the object goes.
class TempBmpFile {
 public:
  explicit TempBmpFile(const std::vector<uint8_t>& bytes);
  ~TempBmpFile();
  TempBmpFile(const TempBmpFile&) = delete;
  TempBmpFile& operator=(const TempBmpFile&) = delete;
  int handle() const { return handle_; }  // HFILE
  const std::string& path() const { return path_; }
  // Closes the handle early (tests of leak counters).
  void Close();

 private:
  std::string path_;
  int handle_ = -1;
};

// Writes bytes to a file; false on failure.
bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes);
// A fresh path in the temporary folder ending in `suffix`.
std::string TempPath(const std::string& suffix);
