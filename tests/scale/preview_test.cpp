// The preview (zfEscape 101, zfBmpGetPreview): whole-number steps against an
// independent pick, agreement with the full-resolution read, the rows that
// are read and those that are not, the pixel forms, and every refusal and
// failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "fault_site.h"
#include "platform_facts.h"
#include "preview.h"
#include "scale_model.h"

namespace scale_test {
namespace {

// The reference: preview line k (0 the top) shows image row k * H / h from
// the top and its pixel x image column x * W / w, both rounded down; these
// are every step-th row and column when the sizes divide, and a preview
// larger than the image enlarges it by the same rule.
std::vector<Bytes> SampleReference(Kind k, uint32_t W, uint32_t H, uint32_t w, uint32_t h) {
  const uint32_t px = PreviewPixelBytes(k);
  std::vector<Bytes> lines(h, Bytes((size_t)w * px, 0));
  for (uint32_t i = 0; i < h; ++i) {
    const uint32_t fromTop = (uint32_t)((uint64_t)i * H / h);
    for (uint32_t x = 0; x < w; ++x) {
      const Bytes p = PreviewPixel(k, FileValue(k, (uint32_t)((uint64_t)x * W / w), H - 1 - fromTop));
      std::copy(p.begin(), p.end(), lines[i].begin() + x * px);
    }
  }
  return lines;
}

class PreviewReader : public ScaleTest {};

// Sizes down, equal, wider and taller, against the reference; top-down
// files give the same preview as their bottom-up twins.
TEST_F(PreviewReader, MatchesSampleReference) {
  struct Size {
    uint32_t w, h;
  };
  struct Source {
    uint32_t W, H;
    std::vector<Size> sizes;
  } sources[] = {
      {100, 100, {{30, 30}, {60, 60}, {7, 50}, {100, 1}}},
      {90, 90, {{30, 30}}},
      {10, 10, {{6, 6}, {25, 40}}},  // not whole fractions: sampled across, not a corner
      {13, 9, {{13, 9}, {1, 1}, {20, 3}, {4, 2}, {26, 18}}},
  };
  for (Kind k : kAllKinds) {
    for (bool topDown : {false, true}) {
      for (const Source& src : sources) {
        HGLOBAL h = ProbeKind(k, src.W, src.H, topDown);
        for (const Size& s : src.sizes) {
          SCOPED_TRACE(testing::Message() << Name(k) << (topDown ? " top-down " : " ") << src.W << "x" << src.H
                                          << " to " << s.w << "x" << s.h);
          LONG result = 0;
          const auto lines = Preview(h, PreviewPixelBytes(k), s.w, s.h, &result);
          EXPECT_EQ(result, 1);
          EXPECT_EQ(lines, SampleReference(k, src.W, src.H, s.w, s.h));
        }
        FreeBlock(h);
        kept_.pop_back();
      }
    }
  }
  EXPECT_TRUE(reports().empty());
}

// Counters are 32 bits wide: lines of 20000 32-bit and 70000 4-bit pixels,
// and 70000 rows.
TEST_F(PreviewReader, SizesBeyondSixteenBitCounters) {
  for (const WideOrTall& c : kBeyondSixteenBitCounters) {
    SCOPED_TRACE(testing::Message() << Name(c.kind) << " " << c.W << "x" << c.H);
    HGLOBAL h = ProbeKind(c.kind, c.W, c.H);
    LONG result = 0;
    const auto lines = Preview(h, PreviewPixelBytes(c.kind), c.w, c.h, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lines, SampleReference(c.kind, c.W, c.H, c.w, c.h));
    FreeBlock(h);
    kept_.pop_back();
  }
}

// Red, green and blue as the host shows a pixel.
using Rgb = std::array<int, 3>;

// The block's palette; an index the table lacks shows black.
std::vector<Rgb> BlockColours(HGLOBAL block) {
  std::vector<Rgb> out;
  BlockView fd(block);
  if (fd->hPalette == 0) return out;
  HPALETTE palette = RecToHandle<HPALETTE>(fd->hPalette);
  WORD n = 0;
  GetObjectA(palette, sizeof n, &n);
  std::vector<PALETTEENTRY> entries(n);
  if (n) GetPaletteEntries(palette, 0, n, entries.data());
  for (const PALETTEENTRY& e : entries) out.push_back({e.peRed, e.peGreen, e.peBlue});
  return out;
}
Rgb Indexed(const std::vector<Rgb>& palette, uint32_t i) { return i < palette.size() ? palette[i] : Rgb{0, 0, 0}; }
int Widen5(uint32_t v) { return (int)((v * 255 + 15) / 31); }

// Pixel x of a full-resolution host line of the data type, as the host
// shows it: indices and bits through the palette, grey as grey, each 5-5-5
// channel widened to 8 bits.
Rgb FullReadColour(uint32_t type, const Bytes& line, uint32_t x, const std::vector<Rgb>& palette) {
  switch (type) {
    case kTypeBlackWhite:
      return Indexed(palette, (line[x / 8] >> (7 - x % 8)) & 1);
    case kTypeGray:
      return {line[x], line[x], line[x]};
    case kTypeHiColor: {
      const uint32_t v = line[2 * x] | (line[2 * x + 1] << 8);
      return {Widen5((v >> 10) & 31), Widen5((v >> 5) & 31), Widen5(v & 31)};
    }
    case kTypeTrueColor:
      return {line[3 * x], line[3 * x + 1], line[3 * x + 2]};
    default:
      return Indexed(palette, line[x]);
  }
}

// Pixel x of a preview line: black and white as the host library's grey
// levels, indices through the palette, red, green and blue as they are.
Rgb PreviewColour(uint32_t type, const Bytes& line, uint32_t x, const std::vector<Rgb>& palette) {
  switch (type) {
    case kTypeBlackWhite:
    case kTypeGray:
      return {line[x], line[x], line[x]};
    case kTypeHiColor:
    case kTypeTrueColor:
      return {line[3 * x], line[3 * x + 1], line[3 * x + 2]};
    default:
      return Indexed(palette, line[x]);
  }
}

// A preview shows the full-resolution read's picture, pixel for pixel, at
// the image's own size and at the rows and columns it samples, for every
// kind of file: both compared as the host shows them. HiColor previews come
// through the host library's six-bit green, which misses a five-bit level
// by at most 2 (and full scale and zero not at all); a 5-6-5 file's preview
// keeps the green bit that its host line drops, so there the two differ by
// up to half a five-bit step. Red and blue are exact.
TEST_F(PreviewReader, AgreesWithTheFullRead) {
  const uint32_t W = 13, H = 9;
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    HGLOBAL h = ProbeKind(k, W, H);
    const uint32_t type = HostType(k);
    const Image full = FullRead(h);
    const std::vector<Rgb> palette = BlockColours(h);
    const int greenSlack = k == Kind::k555 ? 2 : k == Kind::k565 ? 4 : 0;
    for (uint32_t w : {W, 10u, 20u}) {
      for (uint32_t lines : {H, 7u, 14u}) {
        LONG result = 0;
        const auto got = Preview(h, PreviewPixelBytes(k), w, lines, &result);
        ASSERT_EQ(result, 1);
        int mismatches = 0;
        for (uint32_t i = 0; i < lines; ++i) {
          for (uint32_t x = 0; x < w; ++x) {
            const Rgb want = FullReadColour(type, full.rows[i * H / lines], x * W / w, palette);
            const Rgb shown = PreviewColour(type, got[i], x, palette);
            const bool extreme = want[1] == 0 || want[1] == 255;
            const bool same = shown[0] == want[0] && shown[2] == want[2] &&
                              std::abs(shown[1] - want[1]) <= (extreme && k == Kind::k555 ? 0 : greenSlack);
            if (!same && mismatches++ < 3)
              ADD_FAILURE() << w << " by " << lines << ", line " << i << ", pixel " << x << ": shows " << shown[0]
                            << "," << shown[1] << "," << shown[2] << " for " << want[0] << "," << want[1] << ","
                            << want[2];
          }
        }
      }
    }
  }
}

// The extremes of a 5-5-5 pixel, spelled out: full scale in every channel
// is white, as the full read's is.
TEST_F(PreviewReader, HiColorFullScaleIsWhite) {
  BmpLayout s = FileOf(Kind::k555, 3, 1);
  s.pixels = PackRows(16, {{0x7FFF, 0x0000, 0x03E0}});
  HGLOBAL h = Keep(Probe(s));
  ASSERT_NE(h, nullptr);
  LONG result = 0;
  const auto lines = Preview(h, 3, 3, 1, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(lines[0], (Bytes{255, 255, 255, 0, 0, 0, 0, 255, 0}));
}

// Which rows reach which lines, and which bytes are read for them: rows far
// apart one by one (nothing between them), rows close together with the
// bytes between them in one read, from the first row shown to the last.
TEST_F(PreviewReader, ReadsTheRowsItShows) {
  struct Case {
    uint32_t width, H, count;
    bool oneByOne;
  } const cases[] = {
      {4, 100, 30, false}, {4, 90, 30, false}, {4, 100, 1, false}, {4, 5, 5, false}, {4, 7, 3, false},
      // 20000-byte rows picked four apart: 60000 bytes between two.
      {20000, 40, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.H << " rows into " << c.count);
    HGLOBAL h = ProbeKind(Kind::k8, c.width, c.H);
    const std::optional<unsigned long long> before = FileBytesRead();
    LONG result = 0;
    const auto lines = Preview(h, 1, c.width, c.count, &result);
    EXPECT_EQ(result, 1);
    for (uint32_t i = 0; i < c.count; ++i)
      EXPECT_EQ(lines[i][0], FileValue(Kind::k8, 0, c.H - 1 - i * c.H / c.count)) << "line " << i;
    if (before) {
      // The lowest row shown, counted from the bottom, and the rows from it
      // to the top.
      const uint32_t first = c.H - 1 - (c.count - 1) * c.H / c.count, stride = (c.width + 3) / 4 * 4;
      const unsigned long long want = c.oneByOne ? (unsigned long long)stride * c.count
                                                 : (unsigned long long)stride * (c.H - first);
      EXPECT_EQ(*FileBytesRead() - *before, want) << (c.oneByOne ? "one row per line" : "the shown rows' span");
    }
  }
}

// The passes over unshown rows cost what the shown rows cost, whatever height
// the header claims: here 50 million and a billion rows, of which the file
// holds one. (A billion rows of 4 bytes put the bottom-up file's top row
// beyond any 32-bit file position: a short read, not a wrapped offset.)
TEST_F(PreviewReader, PassesOverUnshownRowsAtOnce) {
  struct Case {
    int32_t claimed;
    bool topDown;
  } cases[] = {{50000000, true}, {50000000, false}, {1000000000, true}, {1000000000, false}};
  for (const auto [claimed, topDown] : cases) {
    SCOPED_TRACE(testing::Message() << claimed << " rows, "
                                    << (topDown ? "top-down: the shown row is stored first"
                                                : "bottom-up: the shown row is beyond the end"));
    BmpLayout s = FileOf(Kind::k8, 4, 1);
    s.height = topDown ? -claimed : claimed;
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, ProbeFailed());
    ClearReports();
    const std::optional<unsigned long> calls = FileSyscalls();
    LONG result = 0;
    const auto lines = Preview(h, 1, 4, 1, &result);
    if (calls) {
      EXPECT_LE(*FileSyscalls() - *calls, 8u);
    }
    if (topDown) {
      EXPECT_EQ(result, 1);
      EXPECT_EQ(lines[0], (Bytes{(BYTE)FileValue(Kind::k8, 0, 0), (BYTE)FileValue(Kind::k8, 1, 0),
                                 (BYTE)FileValue(Kind::k8, 2, 0), (BYTE)FileValue(Kind::k8, 3, 0)}));
      EXPECT_TRUE(reports().empty());
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(814, 2, 251, kMsgRead)}));
    }
  }
}

// Each pixel form spelled out: the file's bytes and the preview's.
TEST_F(PreviewReader, PixelForms) {
  struct Case {
    const char* name;
    Kind kind;
    uint32_t width;
    Bytes stored;  // the one stored row
    Bytes shown;
  } cases[] = {
      {"24-bit blue, green, red", Kind::k24, 1, {0x10, 0x20, 0x30, 0}, {0x30, 0x20, 0x10}},
      {"32-bit blue, green, red, fourth byte", Kind::k32, 1, {0x10, 0x20, 0x30, 0x40}, {0x30, 0x20, 0x10}},
      {"16 colours, high nibble first", Kind::k4, 2, {0xA5, 0, 0, 0}, {10, 5}},
      {"5-6-5 pure red", Kind::k565, 1, {0x00, 0xF8, 0, 0}, {255, 0, 0}},
      {"5-5-5 pure blue", Kind::k555, 1, {0x1F, 0x00, 0, 0}, {0, 0, 255}},
      {"black, white", Kind::kMono, 8, {0x0F, 0, 0, 0}, {0, 0, 0, 0, 255, 255, 255, 255}},
      {"white, black: inverted first", Kind::kMonoInverted, 8, {0x0F, 0, 0, 0}, {255, 255, 255, 255, 0, 0, 0, 0}},
      {"two colours: indices", Kind::kColorMono, 8, {0xA0, 0, 0, 0}, {1, 0, 1, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout s = FileOf(c.kind, c.width, 1);
    s.pixels = c.stored;
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    LONG result = 0;
    const auto lines = Preview(h, PreviewPixelBytes(c.kind), c.width, 1, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lines[0], c.shown);
  }
}

// The two bytes that ordinal 30 reads, blue first: exact values.
TEST_F(PreviewReader, HiColorReorderingForTheHostLibrary) {
  struct Case {
    uint16_t in;
    bool is555;
    Bytes out;
  } cases[] = {
      {0xF800, false, {0x00, 0x1F}},  // red
      {0x07E0, false, {0x07, 0xE0}},  // green, six bits
      {0x001F, false, {0xF8, 0x00}},  // blue
      {0x001F, true, {0xF8, 0x00}},   // blue
      {0x7C00, true, {0x00, 0x1F}},   // red
      {0x03E0, true, {0x07, 0xE0}},   // green: five bits and the top one again, full scale
      {0x01E0, true, {0x03, 0xC0}},   // 15 of 31 is 30 of 63
      {0x0200, true, {0x04, 0x20}},   // 16 of 31 is 33 of 63
      {0xFFFF, true, {0xFF, 0xFF}},   // bit 15 is not a colour
  };
  for (const Case& c : cases) {
    uint8_t px[2] = {(uint8_t)c.in, (uint8_t)(c.in >> 8)};
    ReorderHiColorForHost(px, 1, c.is555);
    EXPECT_EQ(Bytes(px, px + 2), c.out) << std::hex << c.in << (c.is555 ? " 5-5-5" : " 5-6-5");
  }
}

// Refusals leave the lines and hPalette as they were.
TEST_F(PreviewReader, RefusalsTouchNothing) {
  struct Case {
    const char* name;
    LONG code;
    uint32_t w, h;
    bool nullLines, untag, hugeHeight;
    DWORD location, messageId;
  } cases[] = {
      {"escape code 100", 100, 4, 3, false, false, false, 78, kMsgParameter},
      {"width 0", 101, 0, 3, false, false, false, 104, kMsgParameter},
      {"height 0", 101, 4, 0, false, false, false, 104, kMsgParameter},
      {"no line array", 101, 4, 3, true, false, false, 104, kMsgParameter},
      {"block without the tag", 101, 4, 3, false, true, false, 112, kMsgParameter},
      {"height beyond a signed count", 101, 4, 3, false, false, true, 121, kMsgUnsupportedFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    BmpLayout s = FileOf(Kind::k8, 9, 6);
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    uint32_t pal = 0;
    {
      BlockView fd(h);
      if (c.untag) fd->chFormatTag[0] = 'X';
      if (c.hugeHeight) fd->dwHeight = 0x80000000u;  // a block beyond a signed row count, which the probe never makes
      pal = fd->hPalette;
    }
    std::vector<Bytes> lines(7, Bytes(9, 0xEE));
    std::vector<BYTE*> pointers;
    for (Bytes& l : lines) pointers.push_back(l.data());
    const LONG result = EscapeExport()(file(), h, c.code, c.w, c.h, c.nullLines ? 0 : (LONG_PTR)pointers.data());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(814, 1, c.location, c.messageId)}));
    EXPECT_EQ(lines, std::vector<Bytes>(7, Bytes(9, 0xEE)));
    BlockView fd(h);
    EXPECT_EQ(fd->hPalette, pal);
  }
  ExpectLive((long)kept_.size(), 2 * (long)kept_.size());
}

TEST_F(PreviewReader, EscapeHandsOnToThePreview) {
  HGLOBAL h = ProbeKind(Kind::k24, 10, 8);
  LONG direct = 0;
  const auto want = Preview(h, 3, 5, 4, &direct);
  std::vector<Bytes> lines(4, Bytes(15, 0xEE));
  std::vector<BYTE*> pointers;
  for (Bytes& l : lines) pointers.push_back(l.data());
  EXPECT_EQ(EscapeExport()(file(), h, kEscapePreview, 5, 4, (LONG_PTR)pointers.data()), 1);
  EXPECT_EQ(direct, 1);
  EXPECT_EQ(lines, want);
}

// An image of no rows or no columns is an empty preview.
TEST_F(PreviewReader, EmptyImageGivesOneWithoutReading) {
  for (auto [width, height] : {std::pair{4u, 0u}, {0u, 3u}}) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    HGLOBAL h = ProbeKind(Kind::k8, 4, 3);
    {
      BlockView fd(h);
      fd->dwWidth = width;
      fd->dwHeight = height;
    }
    const std::optional<unsigned long long> before = FileBytesRead();
    LONG result = 0;
    const auto lines = Preview(h, 1, 4, 2, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(lines, std::vector<Bytes>(2, Bytes(4, 0xEE)));
    EXPECT_EQ(FileBytesRead(), before);
  }
  EXPECT_TRUE(reports().empty());
}

// Every failure of the reader: its report, result 0, hPalette deleted (and
// hPalette2 kept), lines filled before the failure kept, nothing leaked.
struct PreviewFailure {
  LONG result = 0;
  std::vector<Bytes> lines;
  bool paletteDeleted = false, secondPaletteKept = false, onePaletteGone = false;
};

class PreviewFailures : public PreviewReader {
 protected:
  // The preview of `layout` into 4 x 3 lines, the fault armed just before it.
  std::vector<ReportTuple> Attempt(const BmpLayout& layout, Kind kind, unsigned nth, PreviewFailure* out) {
    const Probed p = ProbeForFailure(layout);
    ArmFault(nth);
    out->lines = Preview(p.block, PreviewPixelBytes(kind), 4, 3, &out->result);
    DisarmFault();
    {
      BlockView fd(p.block);
      out->paletteDeleted = fd->hPalette == 0;
      out->secondPaletteKept = fd->hPalette2 == p.secondPalette;
    }
    out->onePaletteGone = LiveCount(Live::Palettes) == p.livePalettes - (p.palette != 0);
    FreeBlock(p.block);
    ExpectLive(0, 0);
    return reports();
  }
  static void ExpectFailed(const PreviewFailure& f) {
    EXPECT_EQ(f.result, 0);
    EXPECT_TRUE(f.paletteDeleted);
    EXPECT_TRUE(f.secondPaletteKept);
    EXPECT_TRUE(f.onePaletteGone);
  }
};

TEST_F(PreviewFailures, EachSiteDeletesThePalette) {
  Z32_REQUIRE_FAULTS();
  const Fault kAlloc = Fault::GlobalAlloc, kLock = Fault::GlobalLock;
  struct Case {
    const char* name;
    Kind kind;
    Fault fault;
    DWORD location, messageId;
    unsigned calls;  // the calls of the kind that fail at the site
  } cases[] = {
      {"row buffer", Kind::k8, kAlloc, 177, kMsgMemory, 1},
      {"row buffer lock", Kind::k8, kLock, 177, kMsgMemory, 1},
      {"16-colour conversion buffer", Kind::k4, kAlloc, 191, kMsgMemory, 1},
      {"16-colour conversion buffer lock", Kind::k4, kLock, 191, kMsgMemory, 1},
      {"32-bit conversion buffer", Kind::k32, kAlloc, 191, kMsgMemory, 1},
      {"two-colour conversion buffer", Kind::kColorMono, kAlloc, 191, kMsgMemory, 1},
      {"black-and-white conversion buffer", Kind::kMono, kAlloc, 201, kMsgMemory, 1},
      {"HiColor conversion buffer", Kind::k555, kAlloc, 217, kMsgMemory, 1},
      {"row read cut short", Kind::k8, Fault::ShortRead, 251, kMsgRead, 1},  // the rows shown lie close: one read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportTuple site = Expected(814, 2, c.location, c.messageId);
    PreviewFailure failure;
    const SiteCalls calls = FailAtSite(c.fault, site, [&](unsigned nth) {
      return Attempt(FileOf(c.kind, 8, 6), c.kind, nth, &failure);
    });
    EXPECT_EQ(calls.count, c.calls) << "calls of the kind that fail at " << SiteName(site);
    ASSERT_NE(calls.first, 0u);
    ExpectFailed(failure);
  }
}

// A file that ends inside its fourth row: the bottom line, read before the
// end, is kept; the lines above it are left as they were.
TEST_F(PreviewFailures, FileEndingInsideTheRows) {
  BmpLayout s = FileOf(Kind::k8, 8, 6);
  s.pixels.resize(s.pixels.size() - 20);
  PreviewFailure failure;
  EXPECT_EQ(Attempt(s, Kind::k8, 0, &failure), (std::vector<ReportTuple>{Expected(814, 2, 251, kMsgRead)}));
  ExpectFailed(failure);
  EXPECT_NE(failure.lines[2], Bytes(failure.lines[2].size(), 0xEE));
  EXPECT_EQ(failure.lines[1], Bytes(failure.lines[1].size(), 0xEE));
}

}  // namespace
}  // namespace scale_test
