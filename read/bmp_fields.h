// Little-endian field access for the BMP headers. Fields are read byte by
// byte, never through a cast to a wider type, so alignment and the host's
// byte order do not matter.
#pragma once
#include <cstdint>

constexpr uint32_t ReadLe16(const uint8_t* p) { return (uint32_t)p[0] | ((uint32_t)p[1] << 8); }
constexpr uint32_t ReadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}
constexpr int32_t ReadLeS32(const uint8_t* p) { return (int32_t)ReadLe32(p); }

// The file type "BM" as a little-endian 16-bit value.
constexpr uint32_t kBmpFileType = 19778;
constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kV5HeaderSize = 124;

// Compression values of the info header that the readers give a meaning to.
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiAlphaBitFields = 6;
// The same values in an OS/2 2.x header.
constexpr uint32_t kOs2Huffman1D = 3;
constexpr uint32_t kOs2Rle24 = 4;

// The private area's first reserved byte: 1 when the file stores its rows
// top-down (a negative height in a Windows header). Every reader delivers such
// a file exactly as it delivers the bottom-up file of the same image.
constexpr int kTopDownByte = 0;
