// What a region means, for both pixel writers: only the region's rows are
// asked for, with the region's columns, and the file holds the region's
// pixels at their own rows and columns and index 0 (zero bytes) everywhere
// else; read back, an RLE file and an uncompressed one of the same region
// are the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "read_host.h"
#include "writer_fixture.h"

namespace {

// A host that has only the region's lines: a call for anything else is
// counted and answered with null.
struct RegionOnly {
  static int outside;
  static BYTE** WINAPI Proc(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG lines, LONG flags, LONG arg7,
                            LONG arg8) {
    const WriteRequest& r = *pRequest;
    if (y < r.dwYStart || y >= r.dwYStart + r.dwYCount || x != r.dwXStart || count != r.dwXCount) {
      ++outside;
      return nullptr;
    }
    return WriteHost::Proc(pRequest, x, y, count, lines, flags, arg7, arg8);
  }
};
int RegionOnly::outside = 0;

// Colour tables that are no grey ramp, so that the read back keeps the
// data type.
HPALETTE MakePalette(uint32_t entries) {
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + entries * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = (LOGPALETTE*)mem.data();
  lp->palVersion = 0x300;
  lp->palNumEntries = (WORD)entries;
  for (uint32_t i = 0; i < entries; ++i) lp->palPalEntry[i] = {(BYTE)i, (BYTE)(255 - i), (BYTE)(i * 7), 0};
  return CreatePalette(lp);
}

class WriteRegions : public WriterTest {
 protected:
  // The host lines that reading the written file gives, top row first.
  std::vector<std::vector<BYTE>> ReadBack(const std::vector<BYTE>& bytes, uint32_t dataType, uint32_t w, uint32_t h) {
    std::vector<std::vector<BYTE>> rows;
    const std::string path = TempPath(".bmp");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    const HFILE file = _lopen(path.c_str(), OF_READ);
    HGLOBAL probed = fn_.GetFileData(file, 0, 0, 0);
    EXPECT_NE(probed, nullptr);
    if (probed) {
      EXPECT_EQ(Fields(probed).dwDataType, dataType);
      ReadHost reader(dataType);
      reader.SetBand(0, 0, w, h);
      EXPECT_EQ(fn_.FileRead(file, 0, probed, reader.request(), &ReadHost::Proc, 0), 1);
      for (uint32_t y = 0; y < h; ++y) {
        const std::vector<BYTE>* line = reader.RowBytes((LONG)y);
        rows.push_back(line ? *line : std::vector<BYTE>());
      }
      const FileData after = Fields(probed);
      if (after.hPalette) DeleteObject(RecToHandle<HPALETTE>(after.hPalette));
      if (after.hPalette2) DeleteObject(RecToHandle<HPALETTE>(after.hPalette2));
      GlobalFree(probed);
    }
    _lclose(file);
    DeleteFileA(path.c_str());
    return rows;
  }
};

TEST_F(WriteRegions, BothWritersKeepToTheRegion) {
  const uint32_t w = 9, h = 5;
  struct Region {
    int32_t x, y, w, h;
  } const regions[] = {{2, 1, 5, 3}, {0, 0, 9, 5}, {0, 3, 9, 2}, {3, 0, 1, 5}, {1, 1, 0, 2}, {8, 4, 1, 1}};
  for (uint32_t type : {kType16Color, kType256Color, kTypeGray, kTypeTrueColor, kTypeHiColor, kTypeBlackWhite}) {
    const bool rleExists = type == kType16Color || type == kType256Color || type == kTypeGray;
    for (const Region& region : regions) {
      SCOPED_TRACE(testing::Message() << "data type " << type << ", region " << region.x << "," << region.y << " "
                                      << region.w << "x" << region.h);
      WriteHost host(type, w, h);
      uint32_t s = 77;
      host.Fill([&](uint32_t, uint32_t) { return 1 + (s = s * 1103515245u + 12345u) % 13; });
      host.SetRegion(region.x, region.y, region.w, region.h);

      std::vector<std::vector<std::vector<BYTE>>> images;
      for (bool rle : {false, true}) {
        if (rle && !rleExists) continue;
        SCOPED_TRACE(rle ? "RLE" : "uncompressed");
        const uint32_t entries = type == kType16Color ? 16 : type == kType256Color ? 256 : 0;
        HPALETTE palette = entries ? MakePalette(entries) : nullptr;
        HGLOBAL block = MakeTaggedBlock(type, w, h, true, rle);
        Edit(block, [&](FileData& fd) { fd.hPalette = HandleToRec(palette); });
        host.calls.clear();
        RegionOnly::outside = 0;
        const std::string path = TempPath(".bmp");
        const HFILE file = _lcreat(path.c_str(), 0);
        ASSERT_EQ(fn_.FileWrite(file, block, host.request(), &RegionOnly::Proc), 1);
        _lclose(file);
        GlobalFree(block);
        if (palette) DeleteObject(palette);
        EXPECT_EQ(RegionOnly::outside, 0) << "every line asked for is in the region";
        ASSERT_EQ(host.calls.size(), (size_t)region.h);
        for (int32_t i = 0; i < region.h; ++i) {
          EXPECT_EQ(host.calls[i].y, region.y + region.h - 1 - i) << "bottom row first";
          EXPECT_EQ(host.calls[i].flags, 1 | (i == 0 ? 4 : 0) | (i + 1 == region.h ? 2 : 0));
        }
        const std::vector<BYTE> bytes = ReadWholeFile(path);
        DeleteFileA(path.c_str());
        EXPECT_EQ(bytes.size(), LoadLe32(bytes, 2)) << "as long as the header says";
        images.push_back(ReadBack(bytes, type, w, h));
      }

      // The region's pixels at their places, zero around them; black and
      // white rows go whole.
      const std::vector<std::vector<BYTE>>& got = images[0];
      ASSERT_EQ(got.size(), h);
      for (uint32_t y = 0; y < h; ++y) {
        const bool inRows = (int32_t)y >= region.y && (int32_t)y < region.y + region.h;
        if (type == kTypeBlackWhite) {
          const std::vector<BYTE> want = inRows ? host.row(y) : std::vector<BYTE>(host.lineBytes(), 0);
          EXPECT_TRUE(std::equal(got[y].begin(), got[y].begin() + (w + 7) / 8, want.begin())) << "row " << y;
          continue;
        }
        const uint32_t bpp = host.bytesPerPixel();
        ASSERT_GE(got[y].size(), (size_t)w * bpp) << "row " << y;
        for (uint32_t x = 0; x < w; ++x) {
          const bool in = inRows && (int32_t)x >= region.x && (int32_t)x < region.x + region.w;
          for (uint32_t b = 0; b < bpp; ++b)
            EXPECT_EQ(got[y][x * bpp + b], in ? host.row(y)[x * bpp + b] : 0) << "pixel " << x << "," << y;
        }
      }
      if (images.size() == 2) {
        EXPECT_EQ(images[1], images[0]) << "RLE and uncompressed files are the same image";
      }
    }
  }
}

// A region outside the image is refused by the run-length writer too,
// before any line is asked for.
TEST_F(WriteRegions, RunLengthWriterRefusesRegionOutsideTheImage) {
  HGLOBAL block = MakeTaggedBlock(kType256Color, 4, 4, true, true);
  WriteHost host(kType256Color, 4, 4);
  host.SetRegion(1, 2, 4, 1);
  const WriteOutput out = Write(block, host);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{{815, 4, 270, 7119, "Invalid parameter."}}));
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(out.bytes.size(), 1078u) << "the headers and the colour table stay";
  GlobalFree(block);
}

}  // namespace
