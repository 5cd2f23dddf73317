// The scaled read (bScaled): agreement with the full-resolution read, the
// nearest-neighbour rules against an independent pick, the single callback,
// and every refusal and failure with the palettes it deletes.
#include <gtest/gtest.h>

#include "fault_site.h"
#include "platform_facts.h"
#include "scale_model.h"
#include "scaled.h"

namespace scale_test {
namespace {

class ScaledReader : public ScaleTest {};

TEST_F(ScaledReader, OwnSizeEqualsFullReadForEveryLayout) {
  for (Kind k : kAllKinds) {
    for (bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << Name(k) << (topDown ? " top-down" : ""));
      HGLOBAL h = ProbeKind(k, 13, 5, topDown);
      const Image full = FullRead(h);
      ScaleHost host(HostBits(k), 13, 5);
      LONG result = 0;
      const Image scaled = Scaled(h, k, 13, 5, &result, &host);
      EXPECT_EQ(result, 1);
      EXPECT_EQ(host.calls, 1);
      EXPECT_TRUE(host.contiguous) << "lines are one unpadded block";
      EXPECT_EQ(scaled.rows, full.rows);
      EXPECT_TRUE(reports().empty());
    }
  }
}

// A few sizes up and down, each against the reference pick; top-down files
// give the same picture as their bottom-up twins. The wide enlargement of the
// two-colour file needs far more picked bits than one source line holds.
TEST_F(ScaledReader, MatchesNearestNeighbourReference) {
  struct Size {
    uint32_t w, h;
  };
  const Size sizes[] = {{5, 3}, {7, 4}, {26, 18}, {1, 1}, {40, 2}, {3, 27}, {12, 9}, {1000, 2}};
  for (Kind k : kAllKinds) {
    for (bool topDown : {false, true}) {
      HGLOBAL h = ProbeKind(k, 12, 9, topDown);
      const Image full = FullRead(h);
      for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << Name(k) << (topDown ? " top-down" : "") << " to " << s.w << "x" << s.h);
        LONG result = 0;
        const Image scaled = Scaled(h, k, s.w, s.h, &result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(scaled.rows, NearestNeighbour(full, HostBits(k), s.w, s.h).rows);
      }
    }
  }
  EXPECT_TRUE(reports().empty());
}

// An image without pixels (no columns or no rows, raw or run-length codes):
// the probe accepts it as it is stored, and no job reads the file. The band
// reader answers 1 without a line; the scaled read makes its one callback
// with a blank image of the size asked for; the preview answers 1 and leaves
// the host's lines as they were. A host tells that nothing was drawn from
// the block's width and height.
TEST_F(ScaledReader, ImagesWithoutPixelsAreNothingToEveryJob) {
  auto sized = [](BmpLayout s, int32_t width, int32_t height) {
    s.width = width;
    s.height = height;
    s.pixels.clear();
    return s;
  };
  BmpLayout rle = BmpOf(40, 8, 1, 4, 3, {0x04, 0x01, 0x00, 0x01});
  rle.palette.assign(256, 0x336699);
  struct Case {
    const char* name;
    BmpLayout file;
    Kind kind;
  } cases[] = {
      {"no columns", sized(FileOf(Kind::k24, 1, 1), 0, 3), Kind::k24},
      {"no rows", sized(FileOf(Kind::k8, 1, 1), 4, 0), Kind::k8},
      {"no columns, top-down", sized(FileOf(Kind::kMono, 1, 1), 0, -2), Kind::kMono},
      {"run-length codes, no columns", sized(rle, 0, 3), Kind::k8},
      {"run-length codes, no rows", sized(rle, 4, 0), Kind::k8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    HGLOBAL h = Keep(Probe(c.file));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, ProbeFailed());
    uint32_t W = 0, H = 0, type = 0;
    {
      BlockView fd(h);
      W = fd->dwWidth, H = fd->dwHeight, type = fd->dwDataType;
    }
    EXPECT_EQ(W * H, 0u);
    const std::optional<unsigned long long> before = FileBytesRead();

    ReadHost band(type);
    band.SetBand(0, 0, W, H);
    EXPECT_EQ(Read(h, band), 1);
    EXPECT_TRUE(band.calls.empty());

    ScaleHost scaled(HostBits(c.kind), 5, 4);
    LONG result = 0;
    const Image image = Scaled(h, c.kind, 5, 4, &result, &scaled);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(scaled.calls, 1);
    EXPECT_EQ(image.rows, std::vector<Bytes>(4, Bytes(image.lineBytes, 0))) << "a blank image";

    const auto lines = Preview(h, PreviewPixelBytes(c.kind), 5, 4, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lines, std::vector<Bytes>(4, Bytes(5 * PreviewPixelBytes(c.kind), 0xEE))) << "the host's lines untouched";

    EXPECT_EQ(FileBytesRead(), before) << "no job read the file";
    EXPECT_TRUE(reports().empty());
  }
}

TEST_F(ScaledReader, ColumnTableRoundsAnAccumulatedSum) {
  struct Case {
    uint32_t src, dst;
    std::vector<uint32_t> columns;
  } cases[] = {
      {4, 2, {0, 2}},
      {3, 2, {0, 2}},
      {8, 4, {0, 2, 4, 6}},
      {5, 5, {0, 1, 2, 3, 4}},
      {10, 3, {0, 3, 7}},
      // Enlargement: a column rounded up to the width takes the last one, so
      // no destination column is left unwritten.
      {1, 2, {0, 0}},
      {2, 5, {0, 0, 1, 1, 1}},
      {3, 7, {0, 0, 1, 1, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> columns(c.dst);
    BuildColumnTable(columns.data(), c.src, c.dst);
    EXPECT_EQ(columns, c.columns) << c.src << " to " << c.dst;
  }
}

// Compressed files are scaled and previewed from the same pipeline as the
// full read: an RLE8 file with runs, a delta and the end of the bitmap, and
// an RLE4 file, against the pick from their full reads.
TEST_F(ScaledReader, CompressedFilesScaleAndPreview) {
  BmpLayout rle8 = FileOf(Kind::k8, 6, 5);
  rle8.compression = 1;
  rle8.pixels = {6, 1, 0, 0, 3, 2, 3, 3, 0, 0, 0, 2, 2, 1, 2, 4, 0, 0, 0, 4, 9, 8, 7, 6, 0, 1};
  BmpLayout rle4 = FileOf(Kind::k4, 7, 3);
  rle4.compression = 2;
  rle4.pixels = {7, 0x12, 0, 0, 0, 5, 0x34, 0x56, 0x70, 0, 0, 0, 3, 0xAB, 0, 1};
  for (const BmpLayout* file : {&rle8, &rle4}) {
    SCOPED_TRACE(file->bitCount == 8 ? "RLE8" : "RLE4");
    HGLOBAL h = Keep(Probe(*file));
    ASSERT_NE(h, nullptr);
    const Image full = FullRead(h);
    for (auto [w, lines] : {std::pair{3u, 2u}, {13u, 11u}, {(uint32_t)file->width, (uint32_t)file->height}}) {
      LONG result = 0;
      const Image scaled = Scaled(h, Kind::k8, w, lines, &result);
      ASSERT_EQ(result, 1);
      EXPECT_EQ(scaled.rows, NearestNeighbour(full, 8, w, lines).rows) << w << "x" << lines;
      const auto preview = Preview(h, 1, w, lines, &result);
      ASSERT_EQ(result, 1);
      for (uint32_t i = 0; i < lines; ++i)
        for (uint32_t x = 0; x < w; ++x)
          ASSERT_EQ(preview[i][x], full.rows[i * full.height / lines][x * full.width / w]) << w << "x" << lines;
    }
  }
  EXPECT_TRUE(reports().empty());
}

// Files spelled out byte for byte, and what the host gets.
TEST_F(ScaledReader, PicksRowsAndColumnsAsSpelledOut) {
  struct Case {
    const char* name;
    BmpLayout file;
    uint32_t w, h, hostBits;
    std::vector<Bytes> rows;  // top first
  };
  BmpLayout mono8 = FileOf(Kind::kMono, 8, 1);
  mono8.pixels = {0xAA, 0, 0, 0};
  BmpLayout rows4 = FileOf(Kind::k8, 1, 4);
  rows4.pixels = PackRows(8, {{40}, {41}, {42}, {43}});  // file order: image rows 3, 2, 1, 0
  BmpLayout rows2 = FileOf(Kind::k8, 1, 2);
  rows2.pixels = PackRows(8, {{50}, {51}});  // image rows 1, 0
  BmpLayout one8 = FileOf(Kind::k8, 1, 1);
  one8.pixels = PackRows(8, {{9}});
  // White, black table (rewritten): stored 0 is white, host bit 1; the
  // inverted padding must not show up as a second white pixel.
  BmpLayout oneInverted = FileOf(Kind::kMonoInverted, 1, 1);
  oneInverted.pixels = {0x00, 0, 0, 0};
  BmpLayout rgb24 = FileOf(Kind::k24, 2, 1);
  rgb24.pixels = PackRows(24, {{0x302010, 0x605040}});
  BmpLayout rgb32 = FileOf(Kind::k32, 2, 1);
  rgb32.pixels = PackRows(32, {{0x40302010, 0x80605040}});
  BmpLayout mono20 = FileOf(Kind::kMono, 20, 1);
  mono20.pixels = {0xFF, 0x00, 0xF0, 0};
  const Case cases[] = {
      {"1-bit 0xAA, 8 to 4 columns", mono8, 4, 1, 1, {{0xF0}}},
      {"4 rows to 2: file lines 0 and 2", rows4, 1, 2, 8, {{42}, {40}}},
      {"2 rows to 4: each twice", rows2, 1, 4, 8, {{51}, {51}, {50}, {50}}},
      {"1 to 2 columns, bytes: both pixels written", one8, 2, 1, 8, {{9, 9}}},
      {"1 to 2 columns, bits: both pixels written", oneInverted, 2, 1, 1, {{0xC0}}},
      {"24-bit to width 5: 15 bytes, red first", rgb24, 5, 1, 24,
       {{0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x60, 0x50, 0x40, 0x60, 0x50, 0x40}}},
      {"32-bit to width 5: 15 bytes, red first", rgb32, 5, 1, 24,
       {{0x30, 0x20, 0x10, 0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x60, 0x50, 0x40, 0x60, 0x50, 0x40}}},
      {"1-bit to width 10: 2 bytes", mono20, 10, 1, 1, {{0xF0, 0xC0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = Keep(Probe(c.file));
    ASSERT_NE(h, nullptr);
    ScaleHost host(c.hostBits, c.w, c.h);
    const LONG result = Plugin().fileRead(file(), 0, h, host.request(), &ScaleHost::Proc, 0);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(host.contiguous);
    EXPECT_EQ(host.image.rows, c.rows);
  }
  EXPECT_TRUE(reports().empty());
}

// Counters are 32 bits wide: 32-bit lines of 20000 pixels (80000 bytes to
// compact), 4-bit lines of 70000 pixels and 70000 rows are scaled whole.
TEST_F(ScaledReader, SizesBeyondSixteenBitCounters) {
  for (const WideOrTall& c : kBeyondSixteenBitCounters) {
    SCOPED_TRACE(testing::Message() << Name(c.kind) << " " << c.W << "x" << c.H);
    HGLOBAL h = ProbeKind(c.kind, c.W, c.H);
    const Image full = FullRead(h);
    LONG result = 0;
    const Image scaled = Scaled(h, c.kind, c.w, c.h, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(scaled.rows, NearestNeighbour(full, HostBits(c.kind), c.w, c.h).rows);
    FreeBlock(h);
    kept_.pop_back();
  }
}

// One callback with (0, 0, W', H', lines, 0, 0, 0); whatever it answers is the
// result, and no palette is deleted for it.
TEST_F(ScaledReader, SingleCallbackAnswerIsTheResult) {
  for (LONG answer : {1, 7, 0, -1}) {
    SCOPED_TRACE(answer);
    HGLOBAL h = ProbeKind(Kind::k8, 9, 6);
    uint32_t pal = 0, pal2 = 0;
    {
      BlockView fd(h);
      pal = fd->hPalette;
      pal2 = fd->hPalette2;
      ASSERT_NE(pal2, 0u) << "a small indexed file has a second palette";
    }
    ScaleHost host(8, 4, 3);
    host.answer = answer;
    EXPECT_EQ(Plugin().fileRead(file(), 0, h, host.request(), &ScaleHost::Proc, 0), answer);
    EXPECT_EQ(host.calls, 1);
    EXPECT_EQ(host.args, (std::vector<LONG>{0, 0, 4, 3, 0, 0, 0}));
    BlockView fd(h);
    EXPECT_NE(fd->hPalette, 0u);
    EXPECT_EQ(fd->hPalette, pal);
    EXPECT_EQ(fd->hPalette2, pal2);
  }
  EXPECT_TRUE(reports().empty());
}

// Every refusal and failure: the one report, result 0, no callback, the
// palettes that the row deletes gone (and only those), nothing leaked.
TEST_F(ScaledReader, RefusalsAndFailuresDeleteTheirPalettes) {
  struct Case {
    const char* name;
    BmpLayout file;
    uint32_t w, h;
    unsigned calls;  // injected: the calls of the kind that fail at the site; 0: no fault armed
    Fault fault;
    DWORD routine, location, messageId;
    bool keepsPalette;  // hPalette survives (hPalette2 never does)
  };
  BmpLayout indexed = FileOf(Kind::k8, 9, 6);
  BmpLayout rle = indexed;
  rle.compression = 1;  // RLE8: a row of runs, then codes cut short
  rle.pixels = {9, 3, 0, 0, 9};
  rle.height = 2;
  BmpLayout truncated = indexed;
  truncated.pixels.resize(truncated.pixels.size() - 13);
  BmpLayout rgb = FileOf(Kind::k24, 9, 6);
  BmpLayout mono = FileOf(Kind::kMono, 9, 6);
  const Fault kAlloc = Fault::GlobalAlloc, kLock = Fault::GlobalLock, kShort = Fault::ShortRead, kNone = kAlloc;
  const Case cases[] = {
      {"destination width 0", indexed, 0, 3, 0, kNone, 1, 582, kMsgParameter, true},
      {"destination height 0", indexed, 4, 0, 0, kNone, 1, 582, kMsgParameter, true},
      {"RLE codes cut short", rle, 4, 3, 0, kNone, 2, 486, kMsgRead, false},
      {"rows beyond the end of the file", truncated, 4, 3, 0, kNone, 2, 486, kMsgRead, false},
      // Destination sizes whose products wrap 32 bits (3 x 0x55555556 is
      // 2 modulo 2^32) are the allocation failures they would be.
      {"line length wraps", rgb, 0x55555556u, 1, 0, kNone, 2, 123, kMsgMemory, true},
      {"block size wraps", rgb, 1, 0x55555556u, 0, kNone, 2, 123, kMsgMemory, true},
      {"both at the maximum", indexed, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, kNone, 2, 123, kMsgMemory, true},
      // 2^31 one-bit pixels make a 256 MiB line, but no signed width.
      {"wider than a signed width", mono, 0x80000000u, 1, 0, kNone, 2, 123, kMsgMemory, true},
      // Fault injection, each site by the kind of call that fails there.
      {"destination block", indexed, 4, 3, 1, kAlloc, 2, 123, kMsgMemory, true},
      {"destination block lock", indexed, 4, 3, 1, kLock, 2, 123, kMsgMemory, true},
      {"work block", indexed, 4, 3, 1, kAlloc, 2, 438, kMsgMemory, false},
      {"work block lock", indexed, 4, 3, 1, kLock, 2, 438, kMsgMemory, false},
      {"column table", indexed, 4, 3, 1, kAlloc, 2, 470, kMsgMemory, false},
      {"row read cut short", indexed, 4, 3, 3, kShort, 2, 486, kMsgRead, false},  // each row picked
      {"line pointer array", indexed, 4, 3, 1, kAlloc, 2, 146, kMsgMemory, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.calls != 0 && !FaultsAvailable()) continue;
    const ReportTuple site = Expected(814, c.routine, c.location, c.messageId);
    LONG result = 0;
    int callbacks = 0;
    bool secondPaletteGone = false, paletteAsExpected = false, palettesGone = false;
    auto attempt = [&](unsigned nth) {
      const Probed p = ProbeForFailure(c.file);
      ScaleHost host(8, c.w, c.h);
      ArmFault(nth);
      result = Plugin().fileRead(file(), 0, p.block, host.request(), &ScaleHost::Proc, 0);
      DisarmFault();
      callbacks = host.calls;
      {
        BlockView fd(p.block);
        secondPaletteGone = fd->hPalette2 == 0;
        paletteAsExpected = fd->hPalette == (c.keepsPalette ? p.palette : 0u);
      }
      // hPalette2 is a palette of its own: one gone, or both.
      palettesGone = LiveCount(Live::Palettes) ==
                     p.livePalettes - (p.secondPalette != 0) - (!c.keepsPalette && p.palette != 0);
      FreeBlock(p.block);
      ExpectLive(0, 0);
      return reports();
    };
    if (c.calls == 0) {
      EXPECT_EQ(attempt(0), std::vector<ReportTuple>{site});
    } else {
      const SiteCalls calls = FailAtSite(c.fault, site, attempt);
      EXPECT_EQ(calls.count, c.calls) << "calls of the kind that fail at " << SiteName(site);
      ASSERT_NE(calls.first, 0u);
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(callbacks, 0);
    EXPECT_TRUE(secondPaletteGone);
    EXPECT_TRUE(paletteAsExpected);
    EXPECT_TRUE(palettesGone);
  }
}

}  // namespace
}  // namespace scale_test
