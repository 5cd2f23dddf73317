// The strip reader: line order and flags, bands, the host layouts of every
// data type, top-down files, stops, and every failure site.
#include <gtest/gtest.h>

#include <cstring>

#include "fault_site.h"
#include "file_kinds.h"
#include "read_host.h"

namespace {

// One kind of file per host layout, with its pixels (file_kinds.h); below, a
// model of the host line.
using namespace file_kinds;

// The whole host line of bottom-up file row `row`.
std::vector<BYTE> HostLine(Kind k, uint32_t width, uint32_t row) {
  std::vector<BYTE> out;
  if (k == Kind::kMono || k == Kind::kMonoInverted) {
    std::vector<BYTE> packed = PackRows(1, {[&] {
                                          std::vector<uint32_t> v;
                                          for (uint32_t x = 0; x < width; ++x) v.push_back(FileValue(k, x, row));
                                          return v;
                                        }()});
    if (k == Kind::kMonoInverted)
      for (BYTE& b : packed) b = (BYTE)~b;
    return packed;
  }
  for (uint32_t x = 0; x < width; ++x) {
    const uint32_t v = FileValue(k, x, row);
    switch (k) {
      case Kind::k555:
        out.push_back((BYTE)v), out.push_back((BYTE)(v >> 8));
        break;
      case Kind::k565: {
        const uint32_t w = ((v & 0xFFC0) >> 1) | (v & 0x1F);
        out.push_back((BYTE)w), out.push_back((BYTE)(w >> 8));
        break;
      }
      case Kind::k24:
      case Kind::k32:
        out.push_back((BYTE)(v >> 16)), out.push_back((BYTE)(v >> 8)), out.push_back((BYTE)v);
        break;
      default:
        out.push_back((BYTE)v);
    }
  }
  return out;
}

// What the host is handed for a band starting at column x: lines whose
// pointer is not advanced start at pixel 0.
std::vector<BYTE> HostBand(Kind k, uint32_t width, uint32_t row, uint32_t x, uint32_t count) {
  std::vector<BYTE> line = HostLine(k, width, row);
  const uint32_t type = HostType(k);
  if (type == kTypeBlackWhite || type == kType16Color) {
    line.resize(HostLineBytes(type, (LONG)x, (LONG)count));
    return line;
  }
  const uint32_t bpp = type == kTypeHiColor ? 2 : type == kTypeTrueColor ? 3 : 1;
  return std::vector<BYTE>(line.begin() + x * bpp, line.begin() + (x + count) * bpp);
}

class StripReader : public ReaderTest {
 protected:
  // Reads a band of a probed block with a fresh host.
  std::vector<ReadHost::Call> ReadBand(HGLOBAL block, Kind k, uint32_t x, uint32_t y, uint32_t xc, uint32_t yc,
                                       LONG* result) {
    ReadHost host(HostType(k));
    host.SetBand(x, y, xc, yc);
    *result = Read(block, host);
    return host.calls;
  }
};

TEST_F(StripReader, DeliversRowsBottomFirstWithLineFlags) {
  struct Case {
    uint32_t height, yStart, yCount;
    std::vector<LONG> ys, flags;
  } cases[] = {
      {3, 0, 3, {2, 1, 0}, {5, 1, 3}},
      {1, 0, 1, {0}, {7}},
      {10, 2, 3, {4, 3, 2}, {5, 1, 3}},
      {10, 9, 1, {9}, {7}},
      {10, 4, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "height " << c.height << " band " << c.yStart << "+" << c.yCount);
    HGLOBAL h = Keep(Probe(FileOf(Kind::k8, 6, c.height)));
    LONG result = 0;
    auto calls = ReadBand(h, Kind::k8, 1, c.yStart, 4, c.yCount, &result);
    EXPECT_EQ(result, 1);
    ASSERT_EQ(calls.size(), c.ys.size());
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].y, c.ys[i]);
      EXPECT_EQ(calls[i].flags, c.flags[i]);
      EXPECT_EQ(calls[i].x, 1);
      EXPECT_EQ(calls[i].width, 4);
      EXPECT_EQ(calls[i].lines, 1);
      EXPECT_EQ(calls[i].arg8, -1);
      EXPECT_EQ(calls[i].arg9, 7);
      // The rows of the band, skipped to past the rows below it.
      EXPECT_EQ(calls[i].bytes, HostBand(Kind::k8, 6, c.height - 1 - (uint32_t)c.ys[i], 1, 4));
    }
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(StripReader, HostLayoutOfEveryDataType) {
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    const uint32_t w = 7, hgt = 3;
    HGLOBAL h = Keep(Probe(FileOf(k, w, hgt)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(BlockView(h)->dwDataType, HostType(k));
    for (uint32_t x : {0u, 1u, 5u}) {
      LONG result = 0;
      auto calls = ReadBand(h, k, x, 0, w - x, hgt, &result);
      ASSERT_EQ(result, 1);
      ASSERT_EQ(calls.size(), hgt);
      for (uint32_t i = 0; i < hgt; ++i) EXPECT_EQ(calls[i].bytes, HostBand(k, w, i, x, w - x)) << "x " << x;
    }
  }
}

// The values the conversions are defined by, each from one stored pixel.
TEST_F(StripReader, ConvertedPixelValues) {
  struct Case {
    const char* name;
    BmpLayout layout;
    uint32_t x;
    std::vector<BYTE> expect;
  };
  auto one = [](uint16_t bits, std::vector<uint8_t> row, std::vector<uint32_t> palette = {}, uint32_t comp = 0) {
    BmpLayout s;
    s.bitCount = bits;
    s.width = bits >= 8 ? (int32_t)(row.size() * 8 / bits) : 8 / bits;
    s.height = 1;
    s.palette = palette;
    s.compression = comp;
    if (comp == 3) s.masks = {0xF800, 0x07E0, 0x001F};
    row.resize((row.size() + 3) & ~size_t(3), 0);
    s.pixels = row;
    return s;
  };
  std::vector<Case> cases = {
      {"24-bit 10 20 30", one(24, {0x10, 0x20, 0x30}), 0, {0x30, 0x20, 0x10}},
      {"32-bit 10 20 30 40", one(32, {0x10, 0x20, 0x30, 0x40}), 0, {0x30, 0x20, 0x10}},
      {"5-6-5 FFFF", one(16, {0xFF, 0xFF}, {}, 3), 0, {0xFF, 0x7F}},
      {"5-6-5 0020", one(16, {0x20, 0x00}, {}, 3), 0, {0x00, 0x00}},
      {"5-6-5 F800", one(16, {0x00, 0xF8}, {}, 3), 0, {0x00, 0x7C}},
      {"5-6-5 07E0", one(16, {0xE0, 0x07}, {}, 3), 0, {0xE0, 0x03}},
      {"5-5-5 passes", one(16, {0xFF, 0xFF}), 0, {0xFF, 0xFF}},
      {"4-bit AB", one(4, {0xAB}, std::vector<uint32_t>(16)), 0, {10, 11}},
      {"inverted mono 0F", one(1, {0x0F}, {0xFFFFFF, 0}), 0, {0xF0}},
      {"colour mono A0", one(1, {0xA0}, {0xFF0000, 0xFFFFFF}), 0, {1, 0, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = Keep(Probe(c.layout));
    ASSERT_NE(h, nullptr);
    ReadHost host(BlockView(h)->dwDataType);
    host.SetBand(c.x, 0, (uint32_t)c.layout.width - c.x, 1);
    ASSERT_EQ(Read(h, host), 1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].bytes, c.expect);
  }
}

// A whole read equals the band reads over the same image, for every layout.
TEST_F(StripReader, BandsConcatenateToTheWholeRead) {
  const uint32_t w = 11, hgt = 9;
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    HGLOBAL h = Keep(Probe(FileOf(k, w, hgt)));
    LONG result = 0;
    auto whole = ReadBand(h, k, 0, 0, w, hgt, &result);
    ASSERT_EQ(result, 1);
    std::vector<ReadHost::Call> joined;
    for (uint32_t y : {6u, 3u, 1u, 0u}) {  // bands from the bottom up: 6..8, 3..5, 1..2, 0
      const uint32_t count = y == 6 ? 3 : y == 3 ? 3 : y == 1 ? 2 : 1;
      auto part = ReadBand(h, k, 0, y, w, count, &result);
      ASSERT_EQ(result, 1);
      joined.insert(joined.end(), part.begin(), part.end());
    }
    ASSERT_EQ(joined.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) {
      EXPECT_EQ(joined[i].y, whole[i].y);
      EXPECT_EQ(joined[i].bytes, whole[i].bytes);
    }
  }
}

// A top-down file reaches the host exactly as its bottom-up twin: the same
// lines, values, order, y and flags, for whole reads and bands.
TEST_F(StripReader, TopDownFilesReadLikeTheirBottomUpTwins) {
  const uint32_t w = 5, hgt = 6;
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    HGLOBAL up = Keep(Probe(FileOf(k, w, hgt)));
    std::unique_ptr<TempBmpFile> upFile = std::move(file_);
    HGLOBAL down = Keep(Probe(FileOf(k, w, hgt, true)));
    EXPECT_EQ(BlockView(down)->dwHeight, hgt);
    for (auto band : {std::pair<uint32_t, uint32_t>{0, hgt}, {1, 3}, {5, 1}}) {
      LONG r1 = 0, r2 = 0;
      auto a = ReadBand(down, k, 1, band.first, w - 1, band.second, &r1);
      std::swap(file_, upFile);
      auto b = ReadBand(up, k, 1, band.first, w - 1, band.second, &r2);
      std::swap(file_, upFile);
      ASSERT_EQ(r1, 1);
      ASSERT_EQ(r2, 1);
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].y, b[i].y);
        EXPECT_EQ(a[i].flags, b[i].flags);
        EXPECT_EQ(a[i].bytes, b[i].bytes);
      }
    }
  }
}

TEST_F(StripReader, ChoiceOfRunLengthForTheNextWriteDoesNotChangeTheRead) {
  // The save options store the next write's compression in bRle; the file
  // read through the block is still the uncompressed one.
  const uint32_t w = 6, hgt = 4;
  HGLOBAL h = Keep(Probe(FileOf(Kind::k8, w, hgt)));
  LONG before = 0, after = 0;
  const auto plain = ReadBand(h, Kind::k8, 0, 0, w, hgt, &before);
  BlockView(h)->priv.bRle = 1;
  const auto chosen = ReadBand(h, Kind::k8, 0, 0, w, hgt, &after);
  ASSERT_EQ(before, 1);
  ASSERT_EQ(after, 1);
  ASSERT_EQ(chosen.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(chosen[i].bytes, plain[i].bytes) << "line " << i;
  EXPECT_TRUE(reports().empty());
}

TEST_F(StripReader, TheHostStopsTheRead) {
  for (LONG stop : {0, -1, -7}) {
    SCOPED_TRACE(stop);
    ReadHost host(kType256Color);
    host.stopAt = 1;
    host.stopValue = stop;
    EXPECT_EQ(ProbeAndRead(FileOf(Kind::k8, 4, 5), host), stop);
    EXPECT_EQ(host.calls.size(), 2u);
    EXPECT_TRUE(reports().empty());
    // The palette object goes with a stopped read; the host's second one stays.
    EXPECT_EQ(BlockView(block_)->hPalette, 0u);
    EXPECT_NE(BlockView(block_)->hPalette2, 0u);
    ExpectLive(1, 1);
  }
}

TEST_F(StripReader, FileEndingInsideThePixelData) {
  BmpLayout s = FileOf(Kind::k8, 4, 5);
  s.pixels.resize(4 * 2 + 3);  // two whole rows and part of the third
  ReadHost host(kType256Color);
  EXPECT_EQ(ProbeAndRead(s, host), 0);
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[1].y, 3);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], Expected(812, 2, 345, kMsgRead));
  EXPECT_EQ(BlockView(block_)->hPalette, 0u);
  ExpectLive(1, 1);
}

// Offsets and lines that lie beyond the file read short: no negative seek,
// and no buffer of the line's size is asked for.
TEST_F(StripReader, LinesBeyondTheFileReadShort) {
  struct Case {
    const char* name;
    int32_t width;
    uint16_t bits;
    uint32_t bitsOffset;
  } cases[] = {
      {"bits offset 2^31", 4, 24, 0x80000000u},
      {"bits offset 2^32 - 1", 4, 24, 0xFFFFFFFFu},
      {"bits offset past the end", 4, 24, 100000},
      {"line of 9000000 bytes", 3000000, 24, 54},
      {"line of 2^31 bytes", 0x20000000, 32, 54},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    BmpLayout s = FileOf(Kind::k24, 4, 2);
    s.bitCount = c.bits;
    s.width = c.width;
    std::vector<uint8_t> bytes = BuildBmp(s);
    for (int i = 0; i < 4; ++i) bytes[10 + i] = (uint8_t)(c.bitsOffset >> (8 * i));  // the file stays short
    HGLOBAL h = Keep(Probe(bytes));
    ASSERT_NE(h, nullptr);
    ReadHost host(kTypeTrueColor);
    host.SetBand(0, 0, 1, 2);
    ResetFaults();
    EXPECT_EQ(Read(h, host), 0);
    if (c.width > 4) {
      EXPECT_EQ(FaultCalls(Fault::GlobalAlloc), 0u);
    }
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(812, 2, 345, kMsgRead));
  }
}

TEST_F(StripReader, BlockWithoutTheTagIsRefused) {
  HGLOBAL h = Keep(Probe(FileOf(Kind::k8, 2, 2)));
  {
    BlockView fd(h);
    fd->chFormatTag[3] = 'X';
  }
  const uint32_t palette = BlockView(h)->hPalette;
  ReadHost host(kType256Color);
  host.SetBand(0, 0, 2, 2);
  EXPECT_EQ(Read(h, host), 0);
  EXPECT_TRUE(host.calls.empty());
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], Expected(812, 1, 89, kMsgParameter));
  EXPECT_EQ(BlockView(h)->hPalette, palette);
  ExpectLive(1, 2);  // unlocked, palettes kept
}

// A host block of the common part only may carry the tag (the write
// preparation tags it before it enlarges it): the readers must not take it
// for one of theirs and read the private area beyond its end.
TEST_F(StripReader, TaggedBlockWithoutThePrivateAreaIsRefused) {
  HGLOBAL probed = Keep(Probe(FileOf(Kind::k8, 2, 2)));
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, kFileDataCommonSize);
  ASSERT_NE(h, nullptr);
  {
    void* p = GlobalLock(h);
    std::memcpy(p, BlockView(probed).bytes(), kFileDataCommonSize);
    GlobalUnlock(h);
  }
  ReadHost host(kType256Color);
  host.SetBand(0, 0, 2, 2);
  EXPECT_EQ(Read(h, host), 0);
  std::vector<BYTE> line(2, 0xEE);
  BYTE* lines[2] = {line.data(), line.data()};
  EXPECT_EQ(fn_.Escape(file(), h, 101, 2, 2, (LONG_PTR)lines), 0);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(812, 1, 89, kMsgParameter), Expected(814, 1, 112, kMsgParameter)}));
  GlobalFree(h);
}

TEST_F(StripReader, BandOutsideTheImageIsRefused) {
  struct Band {
    uint32_t x, y, xc, yc;
  } bands[] = {{0, 0, 4, 6}, {0, 5, 4, 1}, {0, 3, 4, 0xFFFFFFFFu}, {1, 0, 4, 1}, {5, 0, 0, 1}, {0xFFFFFFFFu, 0, 2, 1}};
  for (const Band& b : bands) {
    SCOPED_TRACE(testing::Message() << b.x << "," << b.y << " " << b.xc << "x" << b.yc);
    ClearReports();
    HGLOBAL h = Keep(Probe(FileOf(Kind::k24, 4, 5)));
    ReadHost host(kTypeTrueColor);
    host.SetBand(b.x, b.y, b.xc, b.yc);
    EXPECT_EQ(Read(h, host), 0);
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(812, 2, 365, kMsgParameter));
  }
}

// A block that describes no layout the reader knows (here one whose host bits
// per pixel are not those of its data type, which the probe never makes) is
// refused before anything is read.
TEST_F(StripReader, BlockWithoutAKnownLayoutIsRefused) {
  HGLOBAL h = Keep(Probe(FileOf(Kind::k24, 2, 2)));
  ASSERT_NE(h, nullptr);
  BlockView(h)->dwBitsPerPixel = 8;
  ClearReports();
  ReadHost host(kTypeTrueColor);
  host.SetBand(0, 0, 2, 2);
  EXPECT_EQ(Read(h, host), 0);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(812, 2, 360, kMsgUnsupportedFile)}));
}

// Images beyond the 16-bit counts: more than 65535 rows, 4-bit lines of more
// than 65535 pixels, 32-bit lines of more than 16383 pixels.
TEST_F(StripReader, LargeImagesAreReadWhole) {
  {
    const uint32_t rows = 70000;
    BmpLayout s = FileOf(Kind::kMono, 1, 1);
    s.height = (int32_t)rows;
    s.pixels.assign(4 * rows, 0);
    s.pixels[4 * (rows - 1)] = 0x80;  // top row's pixel set
    ReadHost host(kTypeBlackWhite);
    ASSERT_EQ(ProbeAndRead(s, host), 1);
    ASSERT_EQ(host.calls.size(), rows);
    EXPECT_EQ(host.calls.back().y, 0);
    EXPECT_EQ(host.calls.back().flags, 3);
    EXPECT_EQ(host.calls.back().bytes[0], 0x80);
    EXPECT_EQ(host.calls[rows - 2].bytes[0], 0x00);
  }
  for (auto [kind, width] : {std::pair{Kind::k4, 70001u}, std::pair{Kind::k32, 20000u}}) {
    SCOPED_TRACE(Name(kind));
    ReadHost host(HostType(kind));
    ASSERT_EQ(ProbeAndRead(FileOf(kind, width, 2), host), 1);
    ASSERT_EQ(host.calls.size(), 2u);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(host.calls[i].bytes, HostLine(kind, width, i));
  }
}

// Every allocation and lock of a read, and a short line read, through fault
// injection: the report, the result, the palette and the leak counters.
TEST_F(StripReader, EveryFailureSite) {
  Z32_REQUIRE_FAULTS();
  struct Case {
    const char* name;
    Kind kind;
    Fault fault;
    DWORD location, messageId;
  } cases[] = {
      {"line buffer", Kind::k24, Fault::GlobalAlloc, 230, kMsgMemory},
      {"line buffer lock", Kind::k24, Fault::GlobalLock, 235, kMsgMemory},
      {"True Color line", Kind::k24, Fault::GlobalAlloc, 275, kMsgMemory},
      {"True Color line lock", Kind::k24, Fault::GlobalLock, 282, kMsgMemory},
      {"16-colour line", Kind::k4, Fault::GlobalAlloc, 250, kMsgMemory},
      {"16-colour line lock", Kind::k4, Fault::GlobalLock, 257, kMsgMemory},
      {"True Color line of a 32-bit file", Kind::k32, Fault::GlobalAlloc, 275, kMsgMemory},
      {"True Color line lock of a 32-bit file", Kind::k32, Fault::GlobalLock, 282, kMsgMemory},
      {"two-colour line", Kind::kColorMono, Fault::GlobalAlloc, 297, kMsgMemory},
      {"two-colour line lock", Kind::kColorMono, Fault::GlobalLock, 304, kMsgMemory},
      {"short line read", Kind::k8, Fault::ShortRead, 345, kMsgRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " (" << Name(c.kind) << ")");
    const ReportTuple site = Expected(812, 2, c.location, c.messageId);
    ArmedRead read;
    const SiteCalls calls = FailAtSite(c.fault, site, [&](unsigned nth) {
      ReadHost host(HostType(c.kind));
      host.SetBand(0, 0, 5, 3);
      return ReadArmed(FileOf(c.kind, 5, 3), host, nth, &read);
    });
    ASSERT_EQ(calls.count, 1u) << "calls of the kind that fail at " << SiteName(site);
    EXPECT_EQ(read.result, 0);
    // A short read comes after the first line (the first block read brings one).
    EXPECT_EQ(read.lines, c.fault == Fault::ShortRead ? 1u : 0u);
    EXPECT_EQ(read.palette, 0u);
  }
}

}  // namespace
