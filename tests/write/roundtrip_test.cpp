// Round trips: an image written by the plug-in reads back through the
// plug-in to the same host lines, and decodes to the same pixels in Pillow
// and ImageMagick, which serve as independent readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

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

bool HavePillow() {
#ifdef _WIN32
  return false;
#else
  return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
#endif
}
bool HaveMagick() {
#ifdef _WIN32
  return false;
#else
  return std::system("convert -version >/dev/null 2>&1") == 0;
#endif
}

// The command's standard output, or empty.
std::vector<BYTE> RunCapture(const std::string& command) {
  std::vector<BYTE> out;
#ifndef _WIN32
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  BYTE buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.insert(out.end(), buf, buf + n);
  pclose(p);
#else
  (void)command;
#endif
  return out;
}

class WriteRoundTrip : public WriterTest, public testing::WithParamInterface<Combo> {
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
  image.serveCopies = true;  // RLE4 packs the lines it is given

  HPALETTE palette = (c.dataType == kType16Color || c.dataType == kType256Color) ? MakeIndexPalette(c.dataType)
                                                                               : nullptr;
  HGLOBAL block = MakeTaggedBlock(c.dataType, w, h, c.windows, c.rle);
  Edit(block, [&](FileData& fd) { fd.hPalette = HandleToRec(palette); });

  const std::string path = TempPath(".bmp");
  HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  ASSERT_EQ(fn_.FileWrite(file, block, image.request(), &WriteHost::Proc), 1);
  _lclose(file);
  GlobalFree(block);
  if (palette) DeleteObject(palette);
  const std::vector<BYTE> bytes = ReadWholeFile(path);
  ASSERT_GE(bytes.size(), 30u);
  EXPECT_EQ(bytes.size(), Le32(bytes, 2)) << "the file is as long as its header says";
  if (c.windows) {
    EXPECT_EQ(bytes.size(), Le32(bytes, 10) + Le32(bytes, 34)) << "bits offset plus image size";
  }

  // Through the plug-in: probe, then a whole read.
  file = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(file, HFILE_ERROR);
  HGLOBAL probed = fn_.GetFileData(file, 0, 0, 0);
  ASSERT_NE(probed, nullptr) << "the probe refused the written file";
  const FileData fd = Fields(probed);
  EXPECT_EQ(fd.dwDataType, c.dataType);
  EXPECT_EQ(fd.dwWidth, w);
  EXPECT_EQ(fd.dwHeight, h);
  EXPECT_EQ(fd.priv.bWindowsHeader, c.windows ? 1u : 0u);
  EXPECT_EQ(fd.priv.bRle, c.rle ? 1u : 0u);
  ReadHost reader(c.dataType);
  reader.SetBand(0, 0, w, h);
  EXPECT_EQ(fn_.FileRead(file, 0, probed, reader.request(), &ReadHost::Proc, 0), 1);
  _lclose(file);
  for (uint32_t y = 0; y < h; ++y) {
    const std::vector<BYTE>* line = reader.RowBytes((LONG)y);
    ASSERT_NE(line, nullptr) << "row " << y << " was not delivered";
    const size_t n = c.dataType == kTypeBlackWhite ? (w + 7) / 8 : image.lineBytes();
    ASSERT_GE(line->size(), n);
    EXPECT_EQ(std::vector<BYTE>(line->begin(), line->begin() + n),
              std::vector<BYTE>(image.row(y).begin(), image.row(y).begin() + n))
        << "row " << y;
  }
  const FileData after = Fields(probed);
  if (after.hPalette) DeleteObject(RecToHandle<HPALETTE>(after.hPalette));
  if (after.hPalette2) DeleteObject(RecToHandle<HPALETTE>(after.hPalette2));
  GlobalFree(probed);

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

}  // namespace
