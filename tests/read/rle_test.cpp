// The decoders of compressed data: rows decoded on their own from a stream
// of codes, then whole reads through the plug-in with the carry-over
// between rows, the clipping, and the failures.
#include <gtest/gtest.h>

#include <random>

#include "decoded_rows.h"
#include "decoders.h"
#include "fault_site.h"
#include "pipeline.h"
#include "platform_facts.h"
#include "read_host.h"

namespace {

using Rows = std::vector<std::vector<uint8_t>>;

TEST(StreamDecoder, RunsAbsoluteRunsAndDeltas) {
  struct Case {
    const char* name;
    Encoding encoding;
    uint32_t width;
    std::vector<uint8_t> codes;
    Rows rows;
    uint64_t consumed;
  } cases[] = {
      {"RLE8 run, rest zero", Encoding::kRle8, 4, {0x03, 0x05, 0x00, 0x00}, {{5, 5, 5, 0}}, 4},
      {"RLE8 absolute with padding", Encoding::kRle8, 4, {0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x00}, {{1, 2, 3, 0}}, 8},
      {"RLE8 absolute without padding", Encoding::kRle8, 4, {0x00, 0x04, 1, 2, 3, 4, 0x00, 0x00}, {{1, 2, 3, 4}}, 8},
      {"RLE4 run alternates nibbles", Encoding::kRle4, 6, {0x05, 0xAB, 0x00, 0x00}, {{10, 11, 10, 11, 10, 0}}, 4},
      {"RLE4 absolute 3, no padding", Encoding::kRle4, 4, {0x00, 0x03, 0x12, 0x30, 0x00, 0x00}, {{1, 2, 3, 0}}, 6},
      {"RLE4 absolute 5, one padding byte", Encoding::kRle4, 6, {0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00},
       {{1, 2, 3, 4, 5, 0}}, 8},
      {"RLE24 run and absolute run", Encoding::kRle24, 4,
       {0x02, 0x10, 0x20, 0x30, 0x00, 0x03, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0x00, 0x00, 0x00},
       {{0x10, 0x20, 0x30, 0x10, 0x20, 0x30, 1, 2, 3, 4, 5, 6}}, 18},
      {"same-line delta", Encoding::kRle8, 6, {0x01, 0x09, 0x00, 0x02, 0x02, 0x00, 0x01, 0x08, 0x00, 0x00},
       {{9, 0, 0, 8, 0, 0}}, 10},
      {"delta down two rows at column 1", Encoding::kRle8, 6,
       {0x01, 0x07, 0x00, 0x02, 0x03, 0x02, 0x02, 0x09, 0x00, 0x00},
       {{7, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 9, 9}}, 10},
      // Runs past the end of the line are clipped there; the line's codes
      // go on until its end.
      {"RLE8 run past the line", Encoding::kRle8, 4, {0x07, 0x01, 0x01, 0x02, 0x00, 0x00, 0x02, 0x03, 0x00, 0x00},
       {{1, 1, 1, 1}, {3, 3, 0, 0}}, 10},
      {"RLE4 run far past the line", Encoding::kRle4, 4, {0xFF, 0x12, 0x00, 0x00}, {{1, 2, 1, 2}}, 4},
      {"absolute run past the line", Encoding::kRle8, 2, {0x00, 0x06, 1, 2, 3, 4, 5, 6, 0x00, 0x00}, {{1, 2}}, 10},
      {"delta beyond the line", Encoding::kRle8, 4, {0x01, 0x05, 0x00, 0x02, 0xFF, 0x00, 0x02, 0x06, 0x00, 0x00},
       {{5, 0, 0, 0}}, 10},
      {"pending skip beyond the next line", Encoding::kRle8, 3,
       {0x00, 0x02, 0xFF, 0x01, 0x01, 0x04, 0x00, 0x00, 0x01, 0x06, 0x00, 0x00},
       {{0, 0, 0}, {0, 0, 0}, {6, 0, 0}}, 12},
      // A line may take any number of codes: runs of one pixel and zero deltas.
      {"many codes for one line", Encoding::kRle8, 2,
       {0x01, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00},
       {{1, 2}}, 18},
      {"end of bitmap", Encoding::kRle8, 3, {0x01, 0x04, 0x00, 0x01, 0x05, 0x05}, {{4, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeRows(c.encoding, c.codes, c.width, (uint32_t)c.rows.size());
    EXPECT_EQ(d.last, DecodeResult::kRow);
    EXPECT_EQ(d.rows, c.rows);
    EXPECT_EQ(d.consumed, c.consumed);
  }
}

TEST(StreamDecoder, StreamsThatEndTooSoon) {
  struct Case {
    const char* name;
    Encoding encoding;
    std::vector<uint8_t> codes;
    size_t rows;  // rows decoded before the failure
    DecodeResult result;
  } cases[] = {
      {"no codes", Encoding::kRle8, {}, 0, DecodeResult::kNoData},
      {"no codes for the second row", Encoding::kRle8, {0x02, 0x01, 0x00, 0x00}, 1, DecodeResult::kNoData},
      {"codes end without a line end", Encoding::kRle8, {0x02, 0x01}, 0, DecodeResult::kBadData},
      {"odd byte at the end", Encoding::kRle8, {0x02, 0x01, 0x00}, 0, DecodeResult::kBadData},
      {"delta cut short", Encoding::kRle8, {0x00, 0x02, 0x01}, 0, DecodeResult::kBadData},
      {"absolute data cut short", Encoding::kRle8, {0x00, 0x05, 1, 2, 3}, 0, DecodeResult::kBadData},
      {"padding beyond the codes", Encoding::kRle8, {0x00, 0x03, 1, 2, 3}, 0, DecodeResult::kBadData},
      {"RLE24 colour cut short", Encoding::kRle24, {0x02, 0x10, 0x20}, 0, DecodeResult::kBadData},
      {"Huffman: no bits", Encoding::kHuffman1D, {}, 0, DecodeResult::kNoData},
      {"Huffman: a code no table has", Encoding::kHuffman1D, {0x00, 0x80, 0x00}, 0, DecodeResult::kBadData},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded d = DecodeRows(c.encoding, c.codes, 8, 2);
    EXPECT_EQ(d.rows.size(), c.rows);
    EXPECT_EQ(d.last, c.result);
  }
}

// Long streams take the decoders' loops for codes that the buffer holds
// whole; streams read through a buffer smaller than the longest code take
// them code by code. Both
// must give the same rows: dithered rows of one- and two-pixel runs and
// short absolute runs in no order, long runs and absolute runs (up to 255),
// runs and absolute runs that pass the line's end, deltas on the line and
// down, and rows that end early.
TEST(StreamDecoder, LongStreamsDecodeAsCodeByCode) {
  std::mt19937 random(7);
  auto below = [&](uint32_t n) { return (uint32_t)(random() % n); };
  for (Encoding encoding : {Encoding::kRle8, Encoding::kRle4}) {
    for (uint32_t width : {1u, 5u, 31u, 33u, 300u, 1021u}) {
      SCOPED_TRACE(testing::Message() << (encoding == Encoding::kRle8 ? "RLE8" : "RLE4") << " width " << width);
      std::vector<uint8_t> codes;
      const uint32_t rows = 120;
      for (uint32_t y = 0; y < rows; ++y) {
        uint32_t x = 0;
        bool movedDown = false;
        const bool dithered = y % 3 != 0;
        while (x < width + 4 && below(64) != 0) {
          const uint32_t kind = below(16);
          const uint32_t longest = dithered ? 6 : 255;
          if (kind < 8) {
            const uint32_t n = 1 + below(kind < 4 ? 2 : longest);
            codes.insert(codes.end(), {(uint8_t)n, (uint8_t)random()});
            x += n;
          } else if (kind < 15) {
            const uint32_t n = 3 + below(longest - 2);
            codes.insert(codes.end(), {0x00, (uint8_t)n});
            const uint32_t bytes = encoding == Encoding::kRle8 ? n : (n + 1) / 2;
            for (uint32_t i = 0; i < bytes + (bytes & 1); ++i) codes.push_back((uint8_t)random());
            x += n;
          } else {
            const uint8_t dy = below(8) == 0 ? 1 : 0;
            codes.insert(codes.end(), {0x00, 0x02, (uint8_t)below(9), dy});
            movedDown = dy != 0;
            if (movedDown) break;
          }
        }
        if (!movedDown) codes.insert(codes.end(), {0x00, 0x00});
      }
      codes.insert(codes.end(), {0x00, 0x01});
      // Below the longest code that the loops wait for: 258 bytes, 130 for RLE4.
      const Decoded byCode = DecodeRows(encoding, codes, width, rows, encoding == Encoding::kRle8 ? 257 : 129);
      ASSERT_EQ(byCode.last, DecodeResult::kRow);
      for (uint32_t block : {4096u, 1000u, 100000u}) {
        const Decoded whole = DecodeRows(encoding, codes, width, rows, block);
        EXPECT_EQ(whole.last, DecodeResult::kRow);
        EXPECT_EQ(whole.rows, byCode.rows) << "block " << block;
        EXPECT_EQ(whole.consumed, byCode.consumed);
      }
    }
  }
}

// The RLE8 and RLE4 loops for their common codes: the form this processor
// runs against the plain one, on runs and absolute runs of every length in
// no order, up to a code that passes the line's end or one they leave to
// the caller.
TEST(StreamDecoder, CodeLoopsMatchThePlainLoops) {
  struct Loops {
    const char* name;
    RleCodeLoop chosen, plain;
    bool nibbles;
  } loops[] = {{"RLE8", Rle8CodesChosen(), &Rle8CodesPlain, false}, {"RLE4", Rle4CodesChosen(), &Rle4CodesPlain, true}};
  std::mt19937 random(11);
  for (const Loops& l : loops) {
    for (int round = 0; round < 300; ++round) {
      const uint32_t width = 1 + (uint32_t)(random() % 3000);
      std::vector<uint8_t> codes;
      while (codes.size() < 4000) {
        const uint32_t n = random() % 4 == 0 ? 1 + random() % 255 : 1 + random() % 3;
        if (random() % 2) {
          codes.insert(codes.end(), {(uint8_t)n, (uint8_t)random()});
        } else {
          const uint32_t count = n < 3 ? n + 2 : n;
          codes.insert(codes.end(), {0x00, (uint8_t)count});
          const uint32_t bytes = l.nibbles ? (count + 1) / 2 : count;
          for (uint32_t i = 0; i < bytes + (bytes & 1); ++i) codes.push_back((uint8_t)random());
        }
      }
      if (round % 3 == 0) codes.insert(codes.begin() + (ptrdiff_t)(codes.size() / 2 & ~size_t{1}), {0x00, 0x02});
      SCOPED_TRACE(testing::Message() << l.name << " round " << round << ", width " << width);
      std::vector<uint8_t> fast(width + kDecodedRowSlack, 0xA5), plain(fast);
      uint64_t fastColumn = round % 5, plainColumn = round % 5;
      const uint8_t* end = codes.data() + codes.size();
      const uint8_t* fastStop = l.chosen(codes.data(), end, fast.data(), width, &fastColumn);
      const uint8_t* plainStop = l.plain(codes.data(), end, plain.data(), width, &plainColumn);
      ASSERT_EQ(fastStop, plainStop);
      ASSERT_EQ(fastColumn, plainColumn);
      ASSERT_LE(fastColumn, width);
      ASSERT_TRUE(std::equal(fast.begin(), fast.begin() + (ptrdiff_t)fastColumn, plain.begin()));
    }
  }
}

// Huffman 1D: white and black runs, make-up codes, end-of-line codes and fill
// bits between rows; white is the bit 0.
TEST(StreamDecoder, HuffmanRuns) {
  // Bits, most significant first. Row 1: white 2 (0111), black 3 (10),
  // white 3 (1000); EOL (000000000001). Row 2: white 0 (00110101), black 8
  // (000101). Fill zeros, EOL. Row 3: white 8 (10011).
  const std::string bits = std::string("0111") + "10" + "1000" + "000000000001" + "00110101" + "000101" + "0000" +
                           "000000000001" + "10011";
  std::vector<uint8_t> codes((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') codes[i / 8] |= (uint8_t)(0x80 >> (i % 8));
  const Decoded d = DecodeRows(Encoding::kHuffman1D, codes, 8, 3);
  EXPECT_EQ(d.last, DecodeResult::kRow);
  EXPECT_EQ(d.rows, (Rows{{0x38}, {0xFF}, {0x00}}));
  // Make-up codes add up: white 64 + 1 (11011 000111) then black 2 (11) in a
  // 67-pixel row.
  const std::string wide = std::string("11011") + "000111" + "11";
  std::vector<uint8_t> wideCodes((wide.size() + 7) / 8, 0);
  for (size_t i = 0; i < wide.size(); ++i)
    if (wide[i] == '1') wideCodes[i / 8] |= (uint8_t)(0x80 >> (i % 8));
  const Decoded w = DecodeRows(Encoding::kHuffman1D, wideCodes, 67, 1);
  ASSERT_EQ(w.rows.size(), 1u);
  EXPECT_EQ(w.rows[0], (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0x60}));
}

// Whole-file cases: every line an RLE read delivers, by the codes of a small
// image, with the carry-over between lines.
class RleDecoder : public ReaderTest {
 protected:
  static BmpLayout Rle(bool rle4, int32_t width, int32_t height, std::vector<uint8_t> codes) {
    BmpLayout s = BmpOf(40, rle4 ? 4 : 8, rle4 ? 2 : 1, width, height, std::move(codes));
    s.palette.assign(rle4 ? 16 : 256, 0x336699);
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
  BmpLayout s = Rle(true, 4, 5, {0x04, 0x11, 0x00, 0x00, 0x02, 0x22, 0x00, 0x01});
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
  BmpLayout s = Rle(false, 2, (int32_t)rows, {0x02, 0x05, 0x00, 0x01});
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
    ASSERT_EQ(ProbeAndRead(Rle(rle4, (int32_t)width, 2, codes), host), 1);
    // The pending skip lands beyond the second line: it is clipped there, and
    // the run after it falls outside the line.
    ASSERT_EQ(host.calls.size(), 2u);
    const std::vector<uint8_t>& line = host.calls[0].bytes;
    ASSERT_EQ(line.size(), width);
    EXPECT_EQ(line[width - 1], rle4 ? 2 : (uint8_t)((width - 1) / 250));
    EXPECT_EQ(line[65600], rle4 ? 1 : (uint8_t)(65600 / 250));
    EXPECT_EQ(host.calls[1].bytes, std::vector<uint8_t>(width, 0));
    EXPECT_TRUE(reports().empty());
  }
}

// Rows that the stream does not hold (after the end of the bitmap, and those
// deltas move down past) are passed over together: a picked row costs the
// rows that codes describe before it, whatever its number, and one such row
// picked after another is the same row again. Here a 62-byte file of
// 1 x (2^31 - 1) pixels whose codes end after the first row, and rows moved
// past by deltas of 255 rows.
TEST_F(RleDecoder, PickedRowsCostTheirCodesNotTheirNumber) {
  std::vector<uint8_t> deltas;
  for (int i = 0; i < 40; ++i) deltas.insert(deltas.end(), {0x00, 0x02, 0x00, 0xFF});
  deltas.insert(deltas.end(), {0x01, 0x09, 0x00, 0x01});
  struct Pick {
    uint32_t row;  // from the bottom
    uint8_t value;
    uint64_t mostSteps;  // rows decoded one at a time so far: the picks and the rows of codes
  };
  struct Case {
    const char* name;
    BmpLayout file;
    std::vector<Pick> picks;
  } cases[] = {
      {"after the end of the bitmap", Rle(false, 1, 0x7FFFFFFF, {0x01, 0x05, 0x00, 0x01}),
       {{0, 5, 1}, {1, 0, 2}, {0x40000000, 0, 2}, {0x7FFFFFFE, 0, 2}}},
      {"moved past by deltas", Rle(false, 1, 0x7FFFFFFF, deltas),
       {{1, 0, 2}, {40 * 255 - 1, 0, 42}, {40 * 255, 9, 43}, {0x7FFFFFFE, 0, 44}}},
  };
  const PipelineSites sites{site::kRleBufferAlloc, site::kRleBufferLock, {}, {}, site::kRleNoData,
                            site::kRleNoData,      site::kRleBadData};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = Keep(Probe(c.file));
    ASSERT_NE(h, nullptr);
    ReadLayout layout;
    ASSERT_TRUE(DescribeLayout(*BlockView(h).get(), &layout));
    ReadPipeline pipeline(file(), layout, RowForm::kHostLine);
    ASSERT_TRUE(pipeline.Open(sites, 0, layout.height, 1e8));
    for (const Pick& p : c.picks) {
      const uint8_t* row = pipeline.Row(p.row);
      ASSERT_NE(row, nullptr) << p.row;
      EXPECT_EQ(row[0], p.value) << p.row;
      EXPECT_LE(pipeline.rowsStepped(), p.mostSteps) << p.row;
    }
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(RleDecoder, BandFieldsAreNotUsed) {
  BmpLayout s = Rle(false, 3, 4, {0x03, 0x01, 0x00, 0x00, 0x03, 0x02, 0x00, 0x00, 0x03, 0x03, 0x00, 0x00, 0x03, 0x04,
                                0x00, 0x01});
  ReadHost host(kType256Color);
  host.SetBand(1, 1, 1, 2);
  ASSERT_EQ(ProbeAndRead(s, host), 1);
  ASSERT_EQ(host.calls.size(), 4u);
  EXPECT_EQ(host.calls[0].x, 0);
  EXPECT_EQ(host.calls[0].width, 3);
  EXPECT_EQ(host.calls[3].bytes, (std::vector<uint8_t>{4, 4, 4}));
}

// A line may take any number of codes (runs of one pixel, zero deltas), far
// beyond twice its width; and reading the codes costs a system call per
// block of the file, not one per line.
TEST_F(RleDecoder, LinesOfManyCodes) {
  const uint32_t width = 8, rows = 300;
  std::vector<uint8_t> codes;
  for (uint32_t y = 0; y < rows; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      codes.insert(codes.end(), {0x01, (uint8_t)(x + y)});
      codes.insert(codes.end(), {0x00, 0x02, 0x00, 0x00});  // a delta of nothing
    }
    codes.insert(codes.end(), {0x00, (uint8_t)(y + 1 == rows ? 1 : 0)});
  }
  ReadHost host(kType256Color);
  const std::optional<unsigned long> before = FileSyscalls();
  ASSERT_EQ(ProbeAndRead(Rle(false, (int32_t)width, (int32_t)rows, codes), host), 1);
  if (before) {
    EXPECT_LT(*FileSyscalls() - *before, 40u);
  }
  ASSERT_EQ(host.calls.size(), rows);
  for (uint32_t i = 0; i < rows; ++i)
    for (uint32_t x = 0; x < width; ++x) ASSERT_EQ(host.calls[i].bytes[x], (uint8_t)(x + i)) << i << "," << x;
}

TEST_F(RleDecoder, LinesThatFailToDecode) {
  struct Case {
    const char* name;
    bool rle4;
    std::vector<uint8_t> codes;
    size_t delivered;
    DWORD location;
  } cases[] = {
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

// A block that says its compressed rows are stored top-down (which the probe
// refuses to make) is refused before anything is read.
TEST_F(RleDecoder, TopDownBlockIsRefused) {
  HGLOBAL h = Keep(Probe(Rle(false, 4, 4, {0x00, 0x01})));
  ASSERT_NE(h, nullptr);
  BlockView(h)->priv.bReserved[0] = 1;
  ClearReports();
  ReadHost host(kType256Color);
  EXPECT_EQ(Read(h, host), 0);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(815, 2, 5, kMsgUnsupportedFile)}));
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

// The decoder's two buffers (the codes and the row) share their sites: each
// of their allocations, and each of their locks, fails at one.
TEST_F(RleDecoder, BufferFailures) {
  Z32_REQUIRE_FAULTS();
  struct Case {
    const char* name;
    Fault fault;
    DWORD location;
    unsigned calls;  // the calls of the kind that fail at the site
  } cases[] = {
      {"code and row buffer allocations", Fault::GlobalAlloc, 1, 2},
      {"code and row buffer locks", Fault::GlobalLock, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportTuple site = Expected(815, 2, c.location, kMsgMemory);
    ArmedRead read;
    const SiteCalls calls = FailAtSite(c.fault, site, [&](unsigned nth) {
      ReadHost host(kType256Color);
      return ReadArmed(Rle(false, 2, 3, {0x02, 0x01, 0x00, 0x01}), host, nth, &read);
    });
    EXPECT_EQ(calls.count, c.calls) << "calls of the kind that fail at " << SiteName(site);
    ASSERT_NE(calls.first, 0u);
    EXPECT_EQ(read.result, 0);
    EXPECT_EQ(read.lines, 0u);
    EXPECT_EQ(read.palette, 0u);
  }
}

}  // namespace
