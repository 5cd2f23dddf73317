// The RLE decoder: line decoding on its own, then whole reads through the
// plug-in with the carry-over between lines, the bounds and the failures.
#include <gtest/gtest.h>

#include "read_host.h"
#include "rle.h"

namespace {

struct LineResult {
  bool ok;
  std::vector<uint8_t> pixels;  // the first `width` output bytes
  uint32_t used;
};

LineResult DecodeOne(bool rle4, const std::vector<uint8_t>& codes, uint32_t width, bool reset = true) {
  if (reset) ResetRleCarry();
  std::vector<uint8_t> out(width + 8, 0xEE);
  uint32_t used = 12345;
  const bool ok = rle4 ? DecodeRle4Line(codes.data(), (uint32_t)codes.size(), out.data(), width, &used)
                       : DecodeRle8Line(codes.data(), (uint32_t)codes.size(), out.data(), width, &used);
  out.resize(width);
  return {ok, out, used};
}

TEST(RleLineDecoder, RunsAndAbsoluteRuns) {
  struct Case {
    const char* name;
    bool rle4;
    uint32_t width;
    std::vector<uint8_t> codes;
    std::vector<uint8_t> pixels;
    uint32_t used;
  } cases[] = {
      {"RLE8 run, rest zero", false, 4, {0x03, 0x05, 0x00, 0x00}, {5, 5, 5, 0}, 4},
      {"RLE8 absolute with padding", false, 4, {0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00}, {1, 2, 3, 0}, 8},
      {"RLE8 absolute without padding", false, 4, {0x00, 0x04, 1, 2, 3, 4, 0x00, 0x00}, {1, 2, 3, 4}, 8},
      {"RLE4 run alternates nibbles", true, 6, {0x05, 0xAB, 0x00, 0x00}, {10, 11, 10, 11, 10, 0}, 4},
      {"RLE4 absolute 3, no padding", true, 4, {0x00, 0x03, 0x12, 0x30, 0x00, 0x00}, {1, 2, 3, 0}, 6},
      {"RLE4 absolute 5, one padding byte", true, 6, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00},
       {1, 2, 3, 4, 5, 0}, 8},
      {"same-line delta", false, 6, {0x01, 0x09, 0x00, 0x02, 0x02, 0x00, 0x01, 0x08, 0x00, 0x00},
       {9, 0, 0, 8, 0, 0}, 10},
      {"RLE8 run may overfill by 3", false, 4, {0x07, 0x01, 0x00, 0x00}, {1, 1, 1, 1}, 4},
      {"RLE4 run may overfill by 7", true, 4, {0x0A, 0x12, 0x00, 0x00}, {1, 2, 1, 2}, 4},
      {"end of bitmap", false, 3, {0x01, 0x04, 0x00, 0x01, 0x05, 0x05}, {4, 0, 0}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineResult r = DecodeOne(c.rle4, c.codes, c.width);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, c.pixels);
    EXPECT_EQ(r.used, c.used);
  }
}

TEST(RleLineDecoder, LinesThatDoNotDecode) {
  struct Case {
    const char* name;
    bool rle4;
    uint32_t width;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"RLE8 run beyond w + 3", false, 4, {0x08, 0x01, 0x00, 0x00}},
      {"RLE4 run beyond w + 7", true, 4, {0x0C, 0x01, 0x00, 0x00}},
      {"RLE8 absolute beyond w + 3", false, 2, {0x00, 0x06, 1, 2, 3, 4, 5, 6, 0x00, 0x00}},
      {"column reaches w + 7", true, 4, {0x0B, 0x11, 0x00, 0x00}},
      {"same-line delta to w + 7", false, 4, {0x00, 0x02, 0x0B, 0x00, 0x00, 0x00}},
      {"codes end without a line end", false, 8, {0x02, 0x01}},
      {"odd byte at the end", false, 8, {0x02, 0x01, 0x00}},
      {"delta cut short", false, 8, {0x00, 0x02, 0x01}},
      {"absolute data cut short", false, 8, {0x00, 0x05, 1, 2, 3}},
      {"padding beyond the codes", false, 8, {0x00, 0x03, 1, 2, 3}},
      {"no codes", false, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(DecodeOne(c.rle4, c.codes, c.width).ok);
  }
}

// Whole-file cases: every line an RLE read delivers, by the codes of a small
// image, with the carry-over between lines.
class RleDecoder : public ReaderTest {
 protected:
  static BmpSpec Rle(bool rle4, int32_t width, int32_t height, std::vector<uint8_t> codes) {
    BmpSpec s;
    s.bitCount = rle4 ? 4 : 8;
    s.compression = rle4 ? 2 : 1;
    s.width = width;
    s.height = height;
    s.palette.assign(rle4 ? 16 : 256, 0x336699);
    s.pixels = std::move(codes);
    return s;
  }
  // Delivered lines, in delivery order.
  static std::vector<std::vector<uint8_t>> Lines(const ReadHost& host) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : host.calls) out.push_back(c.bytes);
    return out;
  }
};

TEST_F(RleDecoder, DeltaAcrossLines) {
  // Width 6, five lines. Line 0: one pixel, then delta (3, 2) at column 1:
  // line 1 all zero, line 2 starts with 4 zero pixels.
  ReadHost host(kType256Color);
  ASSERT_EQ(ProbeAndRead(Rle(false, 6, 5, {0x01, 0x07, 0x00, 0x02, 0x03, 0x02, 0x02, 0x09, 0x00, 0x00, 0x06, 0x01,
                                           0x00, 0x00, 0x01, 0x02, 0x00, 0x01}),
                         host),
            1);
  EXPECT_EQ(Lines(host), (std::vector<std::vector<uint8_t>>{{7, 0, 0, 0, 0, 0},
                                                            {0, 0, 0, 0, 0, 0},
                                                            {0, 0, 0, 0, 9, 9},
                                                            {1, 1, 1, 1, 1, 1},
                                                            {2, 0, 0, 0, 0, 0}}));
  std::vector<LONG> ys, flags;
  for (const auto& c : host.calls) ys.push_back(c.y), flags.push_back(c.flags);
  EXPECT_EQ(ys, (std::vector<LONG>{4, 3, 2, 1, 0}));
  EXPECT_EQ(flags, (std::vector<LONG>{5, 1, 1, 1, 3}));
  for (const auto& c : host.calls) {
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.width, 6);
    EXPECT_EQ(c.arg8, -1);
    EXPECT_EQ(c.arg9, 7);
  }
}

TEST_F(RleDecoder, EndOfBitmapZeroesTheRestAndReadsNoMore) {
  ReadHost host(kType16Color);
  BmpSpec s = Rle(true, 4, 5, {0x04, 0x11, 0x00, 0x00, 0x02, 0x22, 0x00, 0x01});
  s.trailer = {0x04, 0x33, 0x00, 0x00};  // never read
  ASSERT_EQ(ProbeAndRead(s, host), 1);
  EXPECT_EQ(Lines(host), (std::vector<std::vector<uint8_t>>{
                             {1, 1, 1, 1}, {2, 2, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}));
  ASSERT_EQ(host.calls.size(), 5u);
  EXPECT_EQ(host.calls[4].flags, 3);
  EXPECT_TRUE(reports().empty());
}

// After the end-of-bitmap code the remaining lines stay zero however tall
// the image (beyond the 32767 lines of a countdown marker).
TEST_F(RleDecoder, EndOfBitmapHoldsForTallImages) {
  const uint32_t rows = 40000;
  BmpSpec s = Rle(false, 2, (int32_t)rows, {0x02, 0x05, 0x00, 0x01});
  for (int i = 0; i < 64; ++i) s.trailer.insert(s.trailer.end(), {0x02, 0x09, 0x00, 0x00});
  ReadHost host(kType256Color);
  ASSERT_EQ(ProbeAndRead(s, host), 1);
  ASSERT_EQ(host.calls.size(), rows);
  EXPECT_EQ(host.calls[0].bytes, (std::vector<uint8_t>{5, 5}));
  for (uint32_t i = 1; i < rows; ++i) ASSERT_EQ(host.calls[i].bytes, (std::vector<uint8_t>{0, 0})) << i;
}

// Lines wider than a 16-bit column: 70000 pixels of RLE8 and RLE4.
TEST_F(RleDecoder, LinesBeyondSixteenBitColumns) {
  const uint32_t width = 70000;
  for (bool rle4 : {false, true}) {
    SCOPED_TRACE(rle4 ? "RLE4" : "RLE8");
    std::vector<uint8_t> codes;
    for (uint32_t x = 0; x < width; x += 250) codes.insert(codes.end(), {250, (uint8_t)(rle4 ? 0x12 : x / 250)});
    codes.insert(codes.end(), {0x00, 0x02, 0xFA, 0x01});  // 250 columns into the next line: beyond it
    codes.insert(codes.end(), {0x01, 0x07, 0x00, 0x01});
    ReadHost host(rle4 ? kType16Color : kType256Color);
    ASSERT_EQ(ProbeAndRead(Rle(rle4, (int32_t)width, 2, codes), host), 0);
    // The pending skip lands beyond the second line: refused, not written.
    ASSERT_EQ(host.calls.size(), 1u);
    const std::vector<uint8_t>& line = host.calls[0].bytes;
    ASSERT_EQ(line.size(), width);
    EXPECT_EQ(line[width - 1], rle4 ? 2 : (uint8_t)((width - 1) / 250));
    EXPECT_EQ(line[65600], rle4 ? 1 : (uint8_t)(65600 / 250));
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(815, 2, 4, kMsgRead));
    ClearReports();
  }
}

TEST_F(RleDecoder, BandFieldsAreNotUsed) {
  BmpSpec s = Rle(false, 3, 4, {0x03, 0x01, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x03, 0x04,
                                0x00, 0x01});
  ReadHost host(kType256Color);
  host.SetBand(1, 1, 1, 2);
  ASSERT_EQ(ProbeAndRead(s, host), 1);
  ASSERT_EQ(host.calls.size(), 4u);
  EXPECT_EQ(host.calls[0].x, 0);
  EXPECT_EQ(host.calls[0].width, 3);
  EXPECT_EQ(host.calls[3].bytes, (std::vector<uint8_t>{4, 4, 4}));
}

// After a line, the file stands just after the codes the line used: the
// next line decodes from there although a line's worth more was read.
TEST_F(RleDecoder, ReSynchronisesAfterEachLine) {
  // Width 8: each read takes 24 bytes, far more than the 4 or 8 a line uses.
  BmpSpec s = Rle(false, 8, 3, {0x08, 0x01, 0x00, 0x00, 0x00, 0x04, 1, 2, 3, 4, 0x00, 0x00, 0x04, 0x03, 0x00, 0x01});
  ReadHost host(kType256Color);
  ASSERT_EQ(ProbeAndRead(s, host), 1);
  EXPECT_EQ(Lines(host), (std::vector<std::vector<uint8_t>>{
                             {1, 1, 1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 0, 0, 0, 0}, {3, 3, 3, 3, 0, 0, 0, 0}}));
  // The end of bitmap leaves the file after the 16 code bytes' read.
  EXPECT_EQ(_llseek(file(), 0, FILE_CURRENT), (LONG)(DefaultBitsOffset(s) + 16 - 4 + 4));
}

TEST_F(RleDecoder, LinesThatFailToDecode) {
  struct Case {
    const char* name;
    bool rle4;
    std::vector<uint8_t> codes;
    size_t delivered;
    DWORD location;
  } cases[] = {
      {"RLE8 run beyond w + 3", false, {0x08, 0x01, 0x00, 0x00}, 0, 4},
      {"RLE4 run beyond w + 7", true, {0x0C, 0x11, 0x00, 0x00}, 0, 4},
      {"same-line delta beyond the line", false, {0x04, 0x01, 0x00, 0x00, 0x00, 0x02, 0xFF, 0x00}, 1, 4},
      // A delta that leaves line 1 at column 3 + 255: the skip fails on line 2.
      {"pending skip beyond the line", false,
       {0x04, 0x01, 0x00, 0x00, 0x03, 0x02, 0x00, 0x02, 0xFF, 0x01, 0x01, 0x01, 0x00, 0x00}, 2, 4},
      {"codes end inside a line", false, {0x04, 0x01, 0x00, 0x00, 0x02, 0x02}, 1, 4},
      {"no codes left for a line", false, {0x04, 0x01, 0x00, 0x00}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    ReadHost host(c.rle4 ? kType16Color : kType256Color);
    EXPECT_EQ(ProbeAndRead(Rle(c.rle4, 4, 4, c.codes), host), 0);
    EXPECT_EQ(host.calls.size(), c.delivered);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(815, 2, c.location, kMsgRead));
    EXPECT_EQ(BlockView(block_)->hPalette, 0u);
  }
}

TEST_F(RleDecoder, ImagesTheReaderCannotServe) {
  struct Case {
    const char* name;
    int32_t width, height;
  } cases[] = {{"top-down", 4, -4}, {"zero width", 0, 4}, {"zero height", 4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    ReadHost host(kType256Color);
    EXPECT_EQ(ProbeAndRead(Rle(false, c.width, c.height, {0x00, 0x01}), host), 0);
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(815, 2, 5, kMsgUnsupportedFile));
  }
}

TEST_F(RleDecoder, TheHostStopsTheRead) {
  ReadHost host(kType256Color);
  host.stopAt = 0;
  host.stopValue = -1;
  EXPECT_EQ(ProbeAndRead(Rle(false, 2, 3, {0x02, 0x01, 0x00, 0x01}), host), -1);
  EXPECT_EQ(host.calls.size(), 1u);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(BlockView(block_)->hPalette, 0u);
}

TEST_F(RleDecoder, FailureRows) {
  Z32_REQUIRE_FAULTS();
  struct Case {
    const char* name;
    Fault fault;
    unsigned nth;
    DWORD location, messageId;
  } cases[] = {
      {"buffer allocation", Fault::GlobalAlloc, 1, 1, kMsgMemory},
      {"buffer lock", Fault::GlobalLock, 2, 2, kMsgMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    HGLOBAL h = Probe(Rle(false, 2, 3, {0x02, 0x01, 0x00, 0x01}));
    ASSERT_NE(h, nullptr);
    ReadHost host(kType256Color);
    ResetFaults();
    FailNth(c.fault, c.nth);
    EXPECT_EQ(Read(h, host), 0);
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(815, 2, c.location, c.messageId));
    EXPECT_EQ(BlockView(h)->hPalette, 0u);
    FreeBlock(h);
    ExpectLive(0, 0);
  }
}

}  // namespace
