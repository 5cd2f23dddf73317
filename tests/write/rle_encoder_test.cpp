// The run-length line encoders, code for code: each row of the tables goes
// through the same path as a written row (run table, groups, emission); long
// rows are read back by our own decoder; the fast loops against plain ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "bmp_write.h"
#include "decoded_rows.h"

namespace {

using Bytes = std::vector<BYTE>;

// Both forms of each encoder must give the same codes; the tables below
// check those codes.
Bytes Encode8(const Bytes& row) {
  std::vector<uint32_t> table(row.size() + 16);
  Bytes out(2 * row.size() + 32), plain(out.size());
  std::vector<uint64_t> scan(BmpRleScanBytes((uint32_t)row.size()).value() / 8);
  const uint32_t n = BmpRle8EncodeLine(row.data(), out.data(), scan.data(), (uint32_t)row.size());
  const uint32_t p = BmpRle8EncodeLinePlain(table.data(), row.data(), plain.data(), (uint32_t)row.size());
  EXPECT_LE(n, 2 * row.size() + 30);
  out.resize(n);
  plain.resize(p);
  EXPECT_EQ(out, plain) << "the scan and the run table agree";
  return out;
}

Bytes Encode4(const Bytes& row, Bytes* packed = nullptr) {
  std::vector<uint32_t> table(row.size() + 16);
  Bytes out(2 * row.size() + 32), plain(out.size());
  Bytes pack((row.size() + 1) / 2), plainPack(pack.size());
  const Bytes before = row;
  // The scan of the packed row, exactly as large as the writer makes it.
  std::vector<uint64_t> scan(BmpRleScanBytes((uint32_t)pack.size()).value() / 8);
  const uint32_t n = BmpRle4EncodeLine(row.data(), pack.data(), out.data(), scan.data(), (uint32_t)row.size());
  const uint32_t p =
      BmpRle4EncodeLinePlain(table.data(), row.data(), plainPack.data(), plain.data(), (uint32_t)row.size());
  EXPECT_LE(n, 2 * row.size() + 30);
  EXPECT_EQ(row, before) << "the line is the host's";
  out.resize(n);
  plain.resize(p);
  EXPECT_EQ(out, plain) << "the scan and the run table agree";
  EXPECT_EQ(pack, plainPack);
  if (packed) *packed = pack;
  return out;
}

// One row of RLE8 or RLE4 codes (no end code) read back to pixels by our own
// decoder, to check long rows without spelling out every byte; inside a row
// only runs and absolute runs may stand (no end, delta or end-of-line code).
Bytes Decode(const Bytes& codes, bool rle4, size_t width) {
  for (size_t i = 0; i + 1 < codes.size();) {
    const BYTE n = codes[i], v = codes[i + 1];
    i += 2;
    if (n == 0) {
      EXPECT_GE(v, 3) << "only absolute runs start with 0 inside a row";
      const size_t bytes = rle4 ? (v + 1) / 2 : v;
      i += bytes + (bytes & 1);
    }
  }
  Bytes stream = codes;
  stream.insert(stream.end(), {0x00, 0x01});  // the end of the bitmap
  const Decoded d = DecodeRows(rle4 ? Encoding::kRle4 : Encoding::kRle8, stream, (uint32_t)width, 1, 4096);
  EXPECT_EQ(d.last, DecodeResult::kRow);
  return d.rows.empty() ? Bytes{} : Bytes(d.rows[0].begin(), d.rows[0].end());
}

Bytes Iota(size_t n, int start = 0) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), (BYTE)start);
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct Case {
  const char* name;
  Bytes row;
  Bytes codes;
};

TEST(RleEncoder, Rle8CodeTable) {
  const Bytes p257 = Iota(257);
  const Case cases[] = {
      {"single pixel", {7}, {1, 7}},
      {"pair of equal", {1, 1}, {2, 1}},
      {"two different: two runs of one", {1, 2}, {1, 1, 1, 2}},
      {"single before a longer run", {1, 2, 2}, {1, 1, 2, 2}},
      {"three different: absolute, padded", {1, 2, 3}, {0, 3, 1, 2, 3, 0}},
      {"literal pair then run", {1, 2, 3, 3}, {1, 1, 1, 2, 2, 3}},
      {"absolute then run", {1, 2, 3, 4, 4, 4}, {0, 3, 1, 2, 3, 0, 3, 4}},
      {"even absolute run has no pad", {1, 2, 3, 4}, {0, 4, 1, 2, 3, 4}},
      {"256 equal", Bytes(256, 9), {255, 9, 1, 9}},
      {"600 equal", Bytes(600, 5), {255, 5, 255, 5, 90, 5}},
      {"257 different", p257,
       Cat({{0, 255}, Bytes(p257.begin(), p257.begin() + 255), {0, 1, 255, 1, 0}})},
  };
  for (const Case& c : cases) EXPECT_EQ(Encode8(c.row), c.codes) << c.name;
}

TEST(RleEncoder, Rle4CodeTable) {
  struct Case4 {
    const char* name;
    Bytes row;
    Bytes packed;
    Bytes codes;
  };
  Bytes alternating;
  for (int i = 0; i < 150; ++i) alternating.insert(alternating.end(), {0, 1});
  const Case4 cases[] = {
      {"single pixel", {7}, {0x70}, {1, 0x70}},
      {"one pair", {1, 2}, {0x12}, {2, 0x12}},
      {"odd run", {3, 3, 3}, {0x33, 0x33}, {3, 0x33}},
      {"three different", {1, 2, 3}, {0x12, 0x32}, {0, 3, 0x12, 0x32}},
      {"four different", {1, 2, 3, 4}, {0x12, 0x34}, {0, 4, 0x12, 0x34}},
      {"five different: padded", {1, 2, 3, 4, 5}, {0x12, 0x34, 0x54}, {0, 5, 0x12, 0x34, 0x54, 0}},
      {"run then odd single", {1, 1, 1, 1, 2}, {0x11, 0x11, 0x21}, {4, 0x11, 1, 0x21}},
      {"repeating pair, odd width", {1, 2, 1, 2, 1, 2, 1}, {0x12, 0x12, 0x12, 0x12}, {7, 0x12}},
      {"300 alternating", alternating, Bytes(150, 0x01), {254, 0x01, 46, 0x01}},
      {"high bits of the host bytes ignored", {0xF1, 0x32}, {0x12}, {2, 0x12}},
  };
  for (const Case4& c : cases) {
    Bytes packed;
    EXPECT_EQ(Encode4(c.row, &packed), c.codes) << c.name;
    EXPECT_EQ(packed, c.packed) << c.name;
  }
}

TEST(RleEncoder, RunTableAndGroups) {
  // Runs: [5][5 5][1][2][3 3][9]
  const Bytes row = {5, 5, 5, 1, 2, 3, 3, 9};
  std::vector<uint32_t> table(row.size() + 16);
  const uint32_t runs = BmpRleRunTable(table.data(), row.data(), (uint32_t)row.size());
  ASSERT_EQ(runs, 5u);
  EXPECT_EQ(std::vector<uint32_t>(table.begin(), table.begin() + 6), (std::vector<uint32_t>{0, 3, 4, 5, 7, 8}));
  EXPECT_EQ(BmpRleNextGroup(table.data(), 0, runs), 1u);  // a long run alone
  EXPECT_EQ(BmpRleNextGroup(table.data(), 1, runs), 3u);  // two singles make a literal stretch
  EXPECT_EQ(BmpRleNextGroup(table.data(), 3, runs), 4u);
  EXPECT_EQ(BmpRleNextGroup(table.data(), 4, runs), 5u);  // the last run alone
  EXPECT_EQ(BmpRleRunTable(table.data(), row.data(), 0), 0u);
}

// Long and awkward rows decode back to themselves, and no row outgrows the
// output area the writer reserves (2 × width + 32 bytes with the end code).
TEST(RleEncoder, LongRowsDecodeBack) {
  std::vector<Bytes> rows;
  for (size_t n : {1, 2, 3, 254, 255, 256, 257, 509, 510, 511, 1000}) {
    rows.push_back(Bytes(n, 3));
    Bytes noisy(n);
    uint32_t s = (uint32_t)n * 2654435761u;
    for (auto& b : noisy) b = (BYTE)((s = s * 1103515245u + 12345u) >> 16);
    rows.push_back(noisy);
    Bytes mixed(n);
    for (size_t i = 0; i < n; ++i) mixed[i] = (BYTE)((i % 7 < 3) ? i : 0x44);
    rows.push_back(mixed);
    Bytes pairs(n);  // single, pair, single, pair...: the most codes per pixel
    for (size_t i = 0; i < n; ++i) pairs[i] = (BYTE)((i / 3) * 2 + (i % 3 == 0));
    rows.push_back(pairs);
  }
  for (const Bytes& row : rows) {
    EXPECT_EQ(Decode(Encode8(row), false, row.size()), row) << "RLE8 width " << row.size();
    Bytes nibbles(row.size());
    for (size_t i = 0; i < row.size(); ++i) nibbles[i] = row[i] & 15;
    EXPECT_EQ(Decode(Encode4(nibbles), true, row.size()), nibbles) << "RLE4 width " << row.size();
  }
}

// Random rows of every structure, through both forms of each encoder (the
// helpers compare them) and back through a decoder: runs that start and end
// at every position of an eight-byte step, flat stretches, noise, pairs.
TEST(RleEncoder, ScanMatchesTheRunTableOnRandomRows) {
  uint32_t s = 99;
  auto next = [&] { return (s = s * 1103515245u + 12345u) >> 16; };
  for (int round = 0; round < 600; ++round) {
    const size_t n = next() % 700;
    Bytes row(n);
    BYTE v = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t r = next();
      if (round % 5 == 0 || r % (1 + round % 40) == 0) v = (BYTE)(r >> 3);
      row[i] = round % 3 == 0 ? v & 3 : v;
    }
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << n << " pixels");
    EXPECT_EQ(Decode(Encode8(row), false, n), row);
    Bytes nibbles(n);
    for (size_t i = 0; i < n; ++i) nibbles[i] = row[i] & 15;
    EXPECT_EQ(Decode(Encode4(nibbles), true, n), nibbles);
    if (HasFailure()) break;
  }
}

// The vector copy against the plain loop: every count up to a few steps of
// each loop, at odd offsets, into a buffer whose bytes around the copy must
// stay, and in place.
TEST(SwapCopy, VectorLoopMatchesThePlainLoop) {
  for (DWORD count = 0; count < 200; ++count) {
    for (size_t offset : {0u, 1u, 3u, 7u}) {
      SCOPED_TRACE(testing::Message() << count << " pixels at offset " << offset);
      Bytes source(offset + 3 * count + 8);
      for (size_t i = 0; i < source.size(); ++i) source[i] = (BYTE)(i * 37 + count);
      Bytes fast(source.size() + 8, 0xA5), plain(fast);
      CopySwapRedBlue(source.data() + offset, fast.data() + offset, count);
      CopySwapRedBluePlain(source.data() + offset, plain.data() + offset, count);
      ASSERT_EQ(fast, plain);
      Bytes inPlace = source;
      CopySwapRedBlue(inPlace.data() + offset, inPlace.data() + offset, count);
      ASSERT_TRUE(std::equal(inPlace.begin() + offset, inPlace.begin() + offset + 3 * count, plain.begin() + offset));
      ASSERT_TRUE(std::equal(inPlace.begin() + offset + 3 * count, inPlace.end(), source.begin() + offset + 3 * count));
    }
  }
}

// Every form of the packing of 16-colour pixels against the plain loop, the
// same way: junk in the high halves of the host's bytes is dropped.
TEST(PairPacking, VectorLoopsMatchThePlainLoop) {
  PackPairsFn forms[3];
  const uint32_t count = BmpPackPixelPairsForms(forms);
  ASSERT_GE(count, 1u);
  for (uint32_t f = 1; f < count; ++f) {
    for (uint32_t pairs = 0; pairs < 200; ++pairs) {
      for (size_t offset : {0u, 1u, 5u}) {
        SCOPED_TRACE(testing::Message() << "form " << f << ", " << pairs << " pairs at offset " << offset);
        Bytes line(offset + 2 * pairs + 8);
        for (size_t i = 0; i < line.size(); ++i) line[i] = (BYTE)(i * 101 + pairs);
        Bytes fast(offset + pairs + 16, 0xA5), plain(fast);
        forms[f](line.data() + offset, fast.data() + offset, pairs);
        BmpPackPixelPairsPlain(line.data() + offset, plain.data() + offset, pairs);
        ASSERT_EQ(fast, plain);
      }
    }
  }
}

// Every form of the row scan's map against the plain loop: rows of every
// length around the steps of each form, at odd offsets, with runs that start
// and end anywhere; the words past the row stay 0.
TEST(PairMap, VectorFormsMatchThePlainLoop) {
  PairMapFn forms[3];
  const uint32_t count = BmpRlePairMapForms(forms);
  ASSERT_GE(count, 1u);
  if (count == 1) GTEST_SKIP() << "this processor has no vector form of the map: only the plain loop runs";
  uint32_t s = 7;
  for (uint32_t f = 1; f < count; ++f) {
    for (uint32_t n = 0; n < 300; ++n) {
      for (size_t offset : {0u, 1u, 3u}) {
        SCOPED_TRACE(testing::Message() << "form " << f << ", " << n << " bytes at offset " << offset);
        Bytes row(offset + n);
        BYTE v = 0;
        for (BYTE& b : row) {
          s = s * 1103515245u + 12345u;
          if ((s >> 16) % 3 == 0) v = (BYTE)(s >> 24);
          b = v;
        }
        const size_t words = n / 64 + 3;
        std::vector<uint64_t> fast(BmpRleScanBytes(n).value() / 8, ~0ull), plain(fast);
        forms[f](row.data() + offset, n, fast.data());
        BmpRlePairMapPlain(row.data() + offset, n, plain.data());
        fast.resize(words);
        plain.resize(words);
        ASSERT_EQ(fast, plain);
        for (size_t w = (n + 63) / 64; w < words; ++w) ASSERT_EQ(plain[w], 0u) << "word " << w;
      }
    }
  }
}

// Every form of the list of a map's edges against the plain loop, on maps
// of every density, from none to an edge at every place, and of rows that
// end anywhere in a word; each stops with the row's length.
TEST(EdgeList, VectorFormMatchesThePlainLoop) {
  EdgeListFn forms[2];
  const uint32_t count = BmpRleEdgeListForms(forms);
  ASSERT_GE(count, 1u);
  if (count == 1) GTEST_SKIP() << "this processor has no vector form of the edge list: only the plain loop runs";
  uint64_t s = 11;
  for (uint32_t n = 1; n < 400; n += 7) {
    for (uint32_t density : {0u, 1u, 8u, 32u, 63u, 64u}) {
      SCOPED_TRACE(testing::Message() << n << " bytes, " << density << " bits of 64 set");
      std::vector<uint64_t> map(BmpRleScanBytes(n).value() / 8, 0);
      for (uint32_t i = 0; i + 1 < n; ++i) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        if ((s >> 58) < density) map[i / 64] |= 1ull << (i % 64);
      }
      std::vector<uint32_t> fast(n + 65, 0xEEEEEEEEu), plain(n + 65, 0xEEEEEEEEu);
      const uint32_t edges = BmpRleEdgeListPlain(map.data(), n, plain.data());
      ASSERT_EQ(forms[1](map.data(), n, fast.data()), edges);
      ASSERT_EQ(plain[edges], n);
      fast.resize(edges + 1);
      plain.resize(edges + 1);
      ASSERT_EQ(fast, plain);
      ASSERT_TRUE(std::is_sorted(plain.begin(), plain.end()));
    }
  }
}

}  // namespace
