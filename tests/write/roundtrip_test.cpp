// Round trips: an image written by the plug-in reads back through the
// plug-in to the same host lines, and decodes to the same pixels in Pillow
// and ImageMagick, which serve as independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform_facts.h"
#include "read_host.h"
#include "writer_fixture.h"

namespace {

struct Combo {
  uint32_t dataType;
  bool windows, rle;
};

std::string ComboName(const Combo& c) {
  const char* type = "";
  switch (c.dataType) {
    case kTypeBlackWhite: type = "BlackWhite"; break;
    case kType16Color: type = "Colors16"; break;
    case kType256Color: type = "Colors256"; break;
    case kTypeGray: type = "Gray"; break;
    case kTypeHiColor: type = "HiColor"; break;
    case kTypeTrueColor: type = "TrueColor"; break;
  }
  return std::string(type) + (c.windows ? "_Windows" : "_OS2") + (c.rle ? "_Rle" : "");
}

std::vector<Combo> AllCombos() {
  std::vector<Combo> all;
  for (uint32_t t : {kTypeBlackWhite, kType16Color, kType256Color, kTypeGray, kTypeHiColor, kTypeTrueColor}) {
    all.push_back({t, true, false});
    all.push_back({t, false, false});
    if (t == kType16Color || t == kType256Color || t == kTypeGray) all.push_back({t, true, true});
  }
  return all;
}

// Colours of the indexed tables (not a grey ramp, so that the probe keeps
// the data type).
uint32_t IndexColour(uint32_t dataType, uint32_t i) {
  if (dataType == kType16Color) return (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7);
  return i << 16 | (255 - i) << 8 | ((i * 37) & 255);
}

HPALETTE MakeIndexPalette(uint32_t dataType) {
  const uint32_t n = dataType == kType16Color ? 16 : 256;
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = (LOGPALETTE*)mem.data();
  lp->palVersion = 0x300;
  lp->palNumEntries = (WORD)n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = IndexColour(dataType, i);
    lp->palPalEntry[i] = {(BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c, 0};
  }
  return CreatePalette(lp);
}

// Runs on the left (so that the encoders emit encoded runs), noise on the
// right (absolute runs), values masked to the data type's range.
uint32_t PixelValue(uint32_t dataType, uint32_t x, uint32_t y) {
  uint32_t v = x < 6 ? y * 3 + (x < 3) : (x * 2654435761u) ^ (y * 40503u) ^ (x * y * 97u);
  v ^= v >> 13;
  switch (dataType) {
    case kTypeBlackWhite: return x < 6 ? (y & 1) : (v & 1);
    case kType16Color: return v & 15;
    case kTypeHiColor: return v & 0x7FFF;
    case kTypeTrueColor: return v & 0xFFFFFF;
    default: return v & 255;
  }
}

// The pixel as red, green and blue, the way a reader should show it.
uint32_t ExpectedRgb(uint32_t dataType, uint32_t v) {
  switch (dataType) {
    case kTypeBlackWhite: return v ? 0xFFFFFF : 0;
    case kType16Color:
    case kType256Color: return IndexColour(dataType, v);
    case kTypeGray: return v * 0x010101u;
    case kTypeTrueColor: return (v & 255) << 16 | (v & 0xFF00) | v >> 16;  // host bytes red, green, blue
    default: return v;  // HiColor is compared channel by channel below
  }
}

// The peers, where they run (platform_facts.h).
bool HavePillow() { return ShellStatus("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }
bool HaveMagick() { return ShellStatus("convert -version >/dev/null 2>&1") == 0; }
std::vector<BYTE> RunCapture(const std::string& command) { return ShellOutput(command).value_or(std::vector<BYTE>{}); }

// Writing an image through the plug-in and reading the file back through it.
class RoundTrip : public WriterTest {
 protected:
  // The host's image written as a file by zfBmpFileWrite (indexed types with
  // a palette of their own); the file's bytes, the file left at `path`.
  std::vector<BYTE> WriteFile(WriteHost& image, bool windows, bool rle, const std::string& path) {
    const uint32_t type = image.dataType();
    image.serveCopies = true;  // the stored image stays as filled whatever the writer does
    HPALETTE palette = (type == kType16Color || type == kType256Color) ? MakeIndexPalette(type) : nullptr;
    HGLOBAL block = MakeTaggedBlock(type, image.width(), image.height(), windows, rle);
    Edit(block, [&](FileData& fd) { fd.hPalette = HandleToRec(palette); });
    const HFILE file = _lcreat(path.c_str(), 0);
    EXPECT_NE(file, HFILE_ERROR);
    EXPECT_EQ(fn_.FileWrite(file, block, image.request(), &WriteHost::Proc), 1);
    _lclose(file);
    GlobalFree(block);
    if (palette) DeleteObject(palette);
    return ReadWholeFile(path);
  }

  // The file through the plug-in (probe, then a whole read) gives back the
  // image's host lines.
  void ExpectReadsBack(const std::string& path, const WriteHost& image, bool windows, bool rle) {
    const uint32_t w = image.width(), h = image.height();
    const HFILE file = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    HGLOBAL probed = fn_.GetFileData(file, 0, 0, 0);
    ASSERT_NE(probed, nullptr) << "the probe refused the written file";
    const FileData fd = Fields(probed);
    EXPECT_EQ(fd.dwDataType, image.dataType());
    EXPECT_EQ(fd.dwWidth, w);
    EXPECT_EQ(fd.dwHeight, h);
    EXPECT_EQ(fd.priv.bWindowsHeader, windows ? 1u : 0u);
    EXPECT_EQ(fd.priv.bRle, rle ? 1u : 0u);
    ReadHost reader(image.dataType());
    reader.SetBand(0, 0, w, h);
    EXPECT_EQ(fn_.FileRead(file, 0, probed, reader.request(), &ReadHost::Proc, 0), 1);
    _lclose(file);
    for (uint32_t y = 0; y < h; ++y) {
      const std::vector<BYTE>* line = reader.RowBytes((LONG)y);
      EXPECT_NE(line, nullptr) << "row " << y << " was not delivered";
      if (line == nullptr) continue;
      const size_t n = image.dataType() == kTypeBlackWhite ? (w + 7) / 8 : image.lineBytes();
      ASSERT_GE(line->size(), n);
      EXPECT_EQ(std::vector<BYTE>(line->begin(), line->begin() + n),
                std::vector<BYTE>(image.row(y).begin(), image.row(y).begin() + n))
          << "row " << y;
    }
    const FileData after = Fields(probed);
    if (after.hPalette) DeleteObject(RecToHandle<HPALETTE>(after.hPalette));
    if (after.hPalette2) DeleteObject(RecToHandle<HPALETTE>(after.hPalette2));
    GlobalFree(probed);
  }
};

class WriteRoundTrip : public RoundTrip, public testing::WithParamInterface<Combo> {
 protected:
  void CheckPeer(const char* peer, const std::vector<BYTE>& rgb, const WriteHost& image) {
    ASSERT_EQ(rgb.size(), (size_t)image.width() * image.height() * 3) << peer << " decoded a different size";
    int wrong = 0;
    for (uint32_t y = 0; y < image.height(); ++y)
      for (uint32_t x = 0; x < image.width(); ++x) {
        const uint32_t v = PixelValue(image.dataType(), x, y);
        const BYTE* p = &rgb[((size_t)y * image.width() + x) * 3];
        bool same;
        if (image.dataType() == kTypeHiColor) {
          // Any expansion of a 5-bit channel keeps its top five bits.
          same = (p[0] >> 3) == ((v >> 10) & 31) && (p[1] >> 3) == ((v >> 5) & 31) && (p[2] >> 3) == (v & 31);
        } else {
          const uint32_t e = ExpectedRgb(image.dataType(), v);
          same = p[0] == (BYTE)(e >> 16) && p[1] == (BYTE)(e >> 8) && p[2] == (BYTE)e;
        }
        if (!same && ++wrong <= 3) ADD_FAILURE() << peer << ": pixel " << x << "," << y << " differs";
      }
    EXPECT_EQ(wrong, 0) << peer;
  }
};

TEST_P(WriteRoundTrip, ReadsBackThroughThePluginAndPeers) {
  const Combo c = GetParam();
  const uint32_t w = 13, h = 7;
  WriteHost image(c.dataType, w, h);
  image.Fill([&](uint32_t x, uint32_t y) { return PixelValue(c.dataType, x, y); });
  const std::string path = TempPath(".bmp");
  const std::vector<BYTE> bytes = WriteFile(image, c.windows, c.rle, path);
  ASSERT_GE(bytes.size(), 30u);
  EXPECT_EQ(bytes.size(), LoadLe32(bytes, 2)) << "the file is as long as its header says";
  if (c.windows) {
    EXPECT_EQ(bytes.size(), LoadLe32(bytes, 10) + LoadLe32(bytes, 34)) << "bits offset plus image size";
  }
  ExpectReadsBack(path, image, c.windows, c.rle);

  // Independent readers. Pillow 9.4 mishandles odd-length absolute runs in
  // RLE4, so RLE4 files are judged by ImageMagick alone.
  if (HavePillow() && !(c.rle && c.dataType == kType16Color)) {
    CheckPeer("Pillow",
              RunCapture("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                         "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" '" +
                         path + "'"),
              image);
  }
  if (HaveMagick()) CheckPeer("ImageMagick", RunCapture("convert '" + path + "' -depth 8 rgb:-"), image);
  DeleteFileA(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, WriteRoundTrip, testing::ValuesIn(AllCombos()),
                         [](const testing::TestParamInfo<Combo>& info) { return ComboName(info.param); });

// The run-length encoders' output read back by our own decoder: rows that
// take each rule of the encoders (the shortest rows, runs of 255 and beyond,
// absolute runs of three and of odd lengths, pixels that alternate, runs
// beside noise, lines that end inside a pair), each written whole as an RLE8
// or RLE4 file and read back to the very host lines it was written from.
using RleRoundTrip = RoundTrip;

TEST_F(RleRoundTrip, EncodedRowsDecodeToTheirPixels) {
  using Rows = std::vector<std::vector<uint32_t>>;
  auto run = [](uint32_t n, uint32_t v) { return std::vector<uint32_t>(n, v); };
  auto noise = [](uint32_t n, uint32_t seed, uint32_t values) {
    std::vector<uint32_t> r;
    for (uint32_t i = 0; i < n; ++i) r.push_back(((i + seed) * 2654435761u >> 13) % values);
    return r;
  };
  auto alternate = [](uint32_t n, uint32_t a, uint32_t b) {
    std::vector<uint32_t> r;
    for (uint32_t i = 0; i < n; ++i) r.push_back(i % 2 ? b : a);
    return r;
  };
  auto cat = [](std::initializer_list<std::vector<uint32_t>> parts) {
    std::vector<uint32_t> r;
    for (const auto& p : parts) r.insert(r.end(), p.begin(), p.end());
    return r;
  };
  struct Case {
    const char* name;
    uint32_t dataType;  // kType256Color: RLE8; kType16Color: RLE4
    Rows rows;          // top row first, all of one width
  };
  const uint32_t k8 = kType256Color, k4 = kType16Color;
  const Case cases[] = {
      {"RLE8 one pixel", k8, {{7}}},
      {"RLE8 two equal pixels", k8, {{5, 5}}},
      {"RLE8 two different pixels", k8, {{1, 2}}},
      {"RLE8 absolute run of three", k8, {{1, 2, 3}}},
      {"RLE8 run of 255", k8, {run(255, 9)}},
      {"RLE8 run of 256", k8, {run(256, 9)}},
      {"RLE8 run of 600", k8, {run(600, 200)}},
      {"RLE8 absolute run of 255", k8, {noise(255, 1, 256)}},
      {"RLE8 noise beyond 255", k8, {noise(300, 2, 256)}},
      {"RLE8 run, noise, run", k8, {cat({run(8, 5), noise(5, 3, 256), run(7, 3)})}},
      {"RLE8 pairs", k8, {{1, 1, 2, 2, 3, 3, 4, 4, 5}}},
      {"RLE8 pairs between singles", k8, {{1, 2, 2, 3, 4, 4, 5, 6, 6, 7}}},
      {"RLE8 rows that differ", k8, {run(6, 0), noise(6, 4, 256), run(6, 255)}},
      {"RLE8 zero rows", k8, {run(5, 0), run(5, 0)}},
      {"RLE4 one pixel", k4, {{3}}},
      {"RLE4 two equal pixels", k4, {{3, 3}}},
      {"RLE4 two different pixels", k4, {{3, 4}}},
      {"RLE4 absolute run of three", k4, {{1, 2, 3}}},
      {"RLE4 odd absolute run", k4, {noise(7, 5, 16)}},
      {"RLE4 alternating pixels", k4, {alternate(9, 1, 2)}},
      {"RLE4 alternating run of 255", k4, {alternate(255, 6, 9)}},
      {"RLE4 run of 300", k4, {run(300, 15)}},
      {"RLE4 noise beyond 255", k4, {noise(301, 6, 16)}},
      {"RLE4 run, noise, run of odd lengths", k4, {cat({run(5, 2), noise(3, 7, 16), run(7, 11)})}},
      {"RLE4 rows that differ", k4, {run(5, 0), noise(5, 8, 16), alternate(5, 15, 0)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t w = (uint32_t)c.rows[0].size(), h = (uint32_t)c.rows.size();
    WriteHost image(c.dataType, w, h);
    image.Fill([&](uint32_t x, uint32_t y) { return c.rows[y][x]; });
    const std::string path = TempPath(".bmp");
    const std::vector<BYTE> bytes = WriteFile(image, true, true, path);
    ASSERT_GE(bytes.size(), 34u);
    EXPECT_EQ(LoadLe32(bytes, 30), c.dataType == k4 ? 2u : 1u) << "written as BI_RLE4 or BI_RLE8";
    ExpectReadsBack(path, image, true, true);
    DeleteFileA(path.c_str());
  }
}

}  // namespace
