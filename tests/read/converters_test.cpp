// The line converters on their own: exact values, in-place behaviour and
// lengths beyond the 16-bit counts of older readers.
#include <gtest/gtest.h>

#include <vector>

#include "convert.h"

namespace {

// Red and green move down one bit and green loses its lowest, so 0x0020 becomes 0 while 0x0040
// becomes 0x0020; blue stays where it is.
TEST(LineConverters, Convert565To555MapsEveryChannel) {
  struct Case {
    uint16_t in, out;
  } cases[] = {
      {0xFFFF, 0x7FFF}, {0x0020, 0x0000}, {0xF800, 0x7C00}, {0x07E0, 0x03E0},
      {0x001F, 0x001F}, {0x0040, 0x0020}, {0x0000, 0x0000},
  };
  for (const Case& c : cases) {
    uint8_t line[2] = {(uint8_t)c.in, (uint8_t)(c.in >> 8)};
    // The argument counts bytes, the result counts words.
    EXPECT_EQ(Convert565To555(line, 2), 1u);
    EXPECT_EQ(line[0] | (line[1] << 8), c.out) << std::hex << c.in;
  }
}

TEST(LineConverters, Convert565To555EqualsFormulaOnAllWords) {
  std::vector<uint8_t> line(2 * 65536);
  // Word w holds the value w, low byte first, so the index serves as the input when the results
  // are checked.
  for (uint32_t w = 0; w < 65536; ++w) line[2 * w] = (uint8_t)w, line[2 * w + 1] = (uint8_t)(w >> 8);
  // An odd byte count converts only whole words.
  EXPECT_EQ(Convert565To555(line.data(), (uint32_t)line.size() - 1), 65535u);
  for (uint32_t w = 0; w < 65535; ++w)
    ASSERT_EQ(line[2 * w] | (line[2 * w + 1] << 8), ((w & 0xFFC0u) >> 1) | (w & 0x1Fu)) << w;
  // The last word would have become 0x7FFF had the odd byte count been rounded up.
  EXPECT_EQ(line[2 * 65535] | (line[2 * 65535 + 1] << 8), 0xFFFF);  // untouched
}

TEST(LineConverters, SwapRedBlueAndCompactGiveTheSameOrder) {
  uint8_t bgr[] = {0x10, 0x20, 0x30, 0x01, 0x02, 0x03};
  EXPECT_EQ(SwapRedBlue(bgr, 2), 2u);
  EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 6), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x03, 0x02, 0x01}));

  const uint8_t bgrx[] = {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04};
  // The seventh byte is a guard: two pixels fill six bytes, and 0xEE must survive.
  uint8_t rgb[7] = {0, 0, 0, 0, 0, 0, 0xEE};
  // The count here is in source bytes, 8 for two pixels, whereas SwapRedBlue takes pixels.
  EXPECT_EQ(Compact32To24(rgb, bgrx, 8), 2u);
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 7), (std::vector<uint8_t>{0x30, 0x20, 0x10, 0x03, 0x02, 0x01, 0xEE}));
}

TEST(LineConverters, ZeroCountsTouchNothing) {
  uint8_t line[4] = {1, 2, 3, 4};
  uint8_t dst[4] = {9, 9, 9, 9};
  EXPECT_EQ(SwapRedBlue(line, 0), 0u);
  EXPECT_EQ(Convert565To555(line, 0), 0u);
  EXPECT_EQ(Compact32To24(dst, line, 0), 0u);
  EXPECT_EQ(Unpack4To8(dst, line, 0), 0u);
  EXPECT_EQ(std::vector<uint8_t>(line, line + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 4), (std::vector<uint8_t>{9, 9, 9, 9}));
}

// Source bytes are unpacked whole, so three pixels write four indices, the last from the unused
// nibble 7. A destination needs room for an even number of pixels.
TEST(LineConverters, Unpack4To8HighNibbleFirstOddWidthWritesOneMore) {
  const uint8_t src[] = {0xAB, 0xC7};
  uint8_t dst[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  Unpack4To8(dst, src, 3);
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{10, 11, 12, 7, 0xEE}));
}

// Lines longer than a 16-bit count: 4-bit lines of 70000 pixels and 32-bit
// lines of 20000 pixels (80000 source bytes) are converted to their end.
TEST(LineConverters, LongLinesConvertToTheEnd) {
  // Cut to 16 bits, 70000 would be 4464 and the end of the line would stay 0.
  const uint32_t pixels4 = 70000;
  std::vector<uint8_t> src4(pixels4 / 2, 0x5A), dst4(pixels4 + 1, 0);
  Unpack4To8(dst4.data(), src4.data(), pixels4);
  EXPECT_EQ(dst4[pixels4 - 2], 5);
  EXPECT_EQ(dst4[pixels4 - 1], 10);

  const uint32_t pixels32 = 20000;
  std::vector<uint8_t> src32(4 * pixels32), dst24(3 * pixels32, 0);
  for (uint32_t i = 0; i < pixels32; ++i) src32[4 * i] = 1, src32[4 * i + 1] = 2, src32[4 * i + 2] = 3;
  EXPECT_EQ(Compact32To24(dst24.data(), src32.data(), 4 * pixels32), pixels32);
  // Source pixels are 1, 2, 3 and come out as 3, 2, 1, so the last pixel begins with 3 and ends
  // with 1.
  EXPECT_EQ(dst24[3 * pixels32 - 3], 3);
  EXPECT_EQ(dst24[3 * pixels32 - 1], 1);
}

// Repeating the high bits would not pass: 3 would give 24, but 3 * 255 / 31 is about 24.68, so 25
// is required.
TEST(LineConverters, Widen5To8RoundsToNearest) {
  for (uint32_t v = 0; v < 32; ++v) {
    const double exact = v * 255.0 / 31.0;
    EXPECT_LE(std::abs(Widen5To8(v) - exact), 0.5) << v;
  }
}

}  // namespace
