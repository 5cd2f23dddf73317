// The layouts beside the classic ones: 2 and 64 bits per pixel, bit-field
// masks of every shape, the header sizes of OS/2 2.x and of the Windows
// versions 2 to 4, RLE24 and Huffman 1D, each in a small file whose host lines
// are spelled out, and, where stb_image reads the file too, against what it
// decodes.
#include <gtest/gtest.h>

#include "read_host.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<Bytes>;

class Layouts : public ReaderTest {
 protected:
  // The host lines of a whole read, top row first; the block's data type in *type.
  Lines ReadAll(const std::vector<uint8_t>& file, uint32_t* type = nullptr) {
    ClearReports();
    HGLOBAL h = Keep(Probe(file));
    EXPECT_NE(h, nullptr);
    EXPECT_NE(h, ProbeFailed());
    if (h == nullptr || h == ProbeFailed()) return {};
    uint32_t w = 0, rows = 0, t = 0;
    {
      BlockView fd(h);
      w = fd->dwWidth, rows = fd->dwHeight, t = fd->dwDataType;
    }
    if (type) *type = t;
    ReadHost host(t);
    host.SetBand(0, 0, w, rows);
    EXPECT_EQ(Read(h, host), 1);
    EXPECT_TRUE(reports().empty());
    Lines out(rows);
    for (uint32_t y = 0; y < rows; ++y)
      if (const std::vector<BYTE>* line = host.RowBytes((LONG)y)) out[y] = *line;
    return out;
  }
};

// stb_image's RGB, top row first.
Lines StbRgb(const std::vector<uint8_t>& file, uint32_t width) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load_from_memory(file.data(), (int)file.size(), &w, &h, &n, 3);
  Lines out;
  if (data == nullptr) return out;
  for (int y = 0; y < h; ++y) out.emplace_back(data + 3 * (size_t)y * width, data + 3 * ((size_t)y + 1) * width);
  stbi_image_free(data);
  return out;
}

// A file of masked pixels (16 or 32 bits), rows in file order.
BmpLayout Masked(uint16_t bits, uint32_t headerSize, std::vector<uint32_t> masks,
               const std::vector<std::vector<uint32_t>>& rows, uint32_t compression = 3) {
  BmpLayout s;
  s.headerSize = headerSize;
  s.bitCount = bits;
  s.compression = compression;
  s.masks = std::move(masks);
  s.width = (int32_t)rows[0].size();
  s.height = (int32_t)rows.size();
  s.pixels = PackRows(bits, rows);
  return s;
}

uint8_t Scale(uint32_t v, uint32_t bits) { return (uint8_t)((v * 255.0) / ((1u << bits) - 1) + 0.5); }

// Bit-field masks of every shape become True Color (or stay 5-5-5 / 5-6-5
// HiColor), each channel value * 255 / max, rounded. A 1 x 1 pixel
// 11 22 33 00 with red in the low byte is (0x11, 0x22, 0x33), not the
// B-G-R-X reading (0x33, 0x22, 0x11).
TEST_F(Layouts, BitFieldMasks) {
  {
    BmpLayout s = Masked(32, 40, {0x000000FF, 0x0000FF00, 0x00FF0000}, {{0x00332211}});
    uint32_t type = 0;
    EXPECT_EQ(ReadAll(BuildBmp(s), &type), (Lines{{0x11, 0x22, 0x33}}));
    EXPECT_EQ(type, (uint32_t)kTypeTrueColor);
  }
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t headerSize, compression;
    std::vector<uint32_t> masks;
    uint32_t pixel;
    Bytes rgb;
  } cases[] = {
      {"4-4-4 after a 40-byte header", 16, 40, 3, {0x0F00, 0x00F0, 0x000F}, 0x0F81, {255, 136, 17}},
      {"2-3-1", 16, 40, 3, {0x30, 0x0E, 0x01}, 0x2B, {170, 182, 255}},
      {"1-9-2 inside a version 5 header", 16, 124, 3, {0x0800, 0x01FF, 0x0600}, 0x0C02, {255, 1, 170}},
      {"8-8-0: blue not stored", 16, 40, 3, {0xFF00, 0x00FF, 0}, 0x8040, {128, 64, 0}},
      {"alpha bit fields after a 40-byte header", 16, 40, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}, 0xF123, {17, 34, 51}},
      {"X-B-G-R inside a 52-byte header", 32, 52, 3, {0xFF000000, 0x00FF0000, 0x0000FF00}, 0x11223344, {0x11, 0x22, 0x33}},
      {"10-10-10-2 inside a 56-byte header", 32, 56, 3, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
       (1023u << 20) | (512u << 10) | 1u, {255, Scale(512, 10), Scale(1, 10)}},
      {"7-18-7 inside a 108-byte header", 32, 108, 3, {0xFE000000, 0x01FFFF80, 0x0000007F}, (64u << 25) | (0x20000u << 7) | 127u,
       {Scale(64, 7), Scale(0x20000, 18), 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BmpLayout s = Masked(c.bits, c.headerSize, c.masks, {{c.pixel, c.pixel}}, c.compression);
    const std::vector<uint8_t> file = BuildBmp(s);
    uint32_t type = 0;
    const Lines got = ReadAll(file, &type);
    EXPECT_EQ(type, (uint32_t)kTypeTrueColor);
    Bytes want = c.rgb;
    want.insert(want.end(), c.rgb.begin(), c.rgb.end());
    EXPECT_EQ(got, (Lines{want}));
    // stb_image scales narrow channels by repeating their bits, which lands
    // within a step of ours; it reads no 52-byte header.
    const Lines stb = StbRgb(file, 2);
    if (stb.empty()) continue;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(stb[0][i], want[i], 4) << "channel " << i;
  }
}

// Every host layout is the same picture whichever header carries it, and
// the same as stb_image's where it reads the header.
TEST_F(Layouts, HeaderSizesCarryTheSamePicture) {
  std::vector<std::vector<uint32_t>> rows = {{0, 1, 2, 3, 0}, {3, 2, 1, 0, 1}, {2, 2, 3, 3, 0}};
  for (uint16_t bits : {1, 4, 8, 24}) {
    std::vector<std::vector<uint32_t>> stored = rows;
    if (bits == 1)
      for (auto& r : stored)
        for (auto& v : r) v &= 1;
    if (bits == 24)
      for (auto& r : stored)
        for (auto& v : r) v = v * 0x402010 + 0x030201;
    Lines first;
    for (uint32_t headerSize : {40u, 12u, 16u, 24u, 64u, 52u, 56u, 108u, 124u}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, header " << headerSize);
      BmpLayout s;
      s.headerSize = headerSize;
      s.bitCount = bits;
      s.width = 5;
      s.height = 3;
      if (bits <= 8) {
        s.palette.assign(1u << bits, 0x102030);
        s.palette[0] = 0x000000;
        s.palette[1] = bits == 1 ? 0xFFFFFF : 0xA0B0C0;
      }
      s.pixels = PackRows(bits, stored);
      const std::vector<uint8_t> file = BuildBmp(s);
      const Lines got = ReadAll(file);
      if (first.empty()) first = got;
      EXPECT_EQ(got, first);
      if (bits == 24 && headerSize != 16 && headerSize != 24 && headerSize != 64 && headerSize != 52) {
        Lines stb = StbRgb(file, 5);
        EXPECT_EQ(stb, got);
      }
    }
  }
}

// 2 bits per pixel: four colours, handed over as 16-colour indices 0 to 3,
// bottom-up and top-down alike.
TEST_F(Layouts, TwoBitsPerPixel) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    BmpLayout s;
    s.bitCount = 2;
    s.width = 6;
    s.height = topDown ? -2 : 2;
    s.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    std::vector<std::vector<uint32_t>> stored = {{0, 1, 2, 3, 3, 2}, {1, 1, 0, 0, 2, 3}};  // bottom row first
    if (topDown) std::swap(stored[0], stored[1]);
    s.pixels = PackRows(2, stored);
    uint32_t type = 0;
    EXPECT_EQ(ReadAll(BuildBmp(s), &type), (Lines{{1, 1, 0, 0, 2, 3}, {0, 1, 2, 3, 3, 2}}));
    EXPECT_EQ(type, (uint32_t)kType16Color);
  }
}

// 64 bits per pixel: blue, green, red, alpha as signed 16-bit linear light
// with 13 fraction bits, encoded with the sRGB curve; values below 0 are 0,
// above 1.0 are 255; alpha is dropped.
TEST_F(Layouts, SixtyFourBitsPerPixel) {
  auto pixel = [](int16_t b, int16_t g, int16_t r, int16_t a) {
    Bytes p;
    for (int16_t v : {b, g, r, a}) p.push_back((uint8_t)v), p.push_back((uint8_t)((uint16_t)v >> 8));
    return p;
  };
  BmpLayout s;
  s.bitCount = 64;
  s.width = 3;
  s.height = -1;  // top-down, too
  for (const Bytes& p : {pixel(8192, 0, 4096, 8192), pixel(-100, 9000, 1, 0), pixel(2048, 819, 82, 100)})
    s.pixels.insert(s.pixels.end(), p.begin(), p.end());
  s.pixels.resize(24);
  // sRGB of 0.5 is 188 (0.7354 * 255), of 0.25 137, of 0.1 89, of 0.01 25.
  EXPECT_EQ(ReadAll(BuildBmp(s)), (Lines{{188, 0, 255, 0, 255, 0, 25, 89, 137}}));
}

// RLE24 (an OS/2 2.x header with compression 4): runs of three colour
// bytes, absolute runs padded to an even length, deltas and line ends.
TEST_F(Layouts, Rle24) {
  const BmpLayout s = BmpOf(
      64, 24, 4, 4, 3,
      {0x02, 0x10, 0x20, 0x30, 0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00,  // row 2 (bottom): a run, 3 literals
       0x00, 0x00,                                                        // (its line ends)
       0x00, 0x02, 0x01, 0x00,                                            // row 1: a delta to column 1
       0x01, 0xAA, 0xBB, 0xCC, 0x00, 0x00,                                // one pixel
       0x00, 0x01});                                                      // the end: row 0 is zero
  uint32_t type = 0;
  EXPECT_EQ(ReadAll(BuildBmp(s), &type),
            (Lines{{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                   {0, 0, 0, 0xCC, 0xBB, 0xAA, 0, 0, 0, 0, 0, 0},
                   {0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 3, 2, 1, 6, 5, 4}}));
  EXPECT_EQ(type, (uint32_t)kTypeTrueColor);
}

// Huffman 1D (an OS/2 2.x header with compression 3), as libtiff codes it.
TEST_F(Layouts, Huffman1D) {
  uint32_t type = 0;
  EXPECT_EQ(ReadAll(BuildBmp(HuffmanSample()), &type),
            (Lines{{0xB7, 0xFF, 0xF0}, {0x00, 0x00, 0x00}, {0xF0, 0x7F, 0xC0}}));
  EXPECT_EQ(type, (uint32_t)kTypeBlackWhite);
}

}  // namespace
