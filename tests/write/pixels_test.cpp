// The uncompressed pixel writer: which lines it asks for, how each data type
// reaches the file, and where a region lands.
#include <gtest/gtest.h>

#include <algorithm>

#include "write_output.h"
#include "writer_fixture.h"

namespace {

class PixelWriter : public WriterTest {};

TEST_F(PixelWriter, AsksForRowsBottomFirstWithLineFlags) {
  struct Case {
    uint32_t height;
    std::vector<LONG> flags;
  } const cases[] = {{4, {5, 1, 1, 3}}, {2, {5, 3}}, {1, {7}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    HGLOBAL block = MakeTaggedBlock(kTypeGray, 3, c.height, true, false);
    WriteHost host(kTypeGray, 3, c.height);
    ASSERT_EQ(Write(block, host).result, 1);
    ASSERT_EQ(host.calls.size(), c.height);
    for (uint32_t i = 0; i < c.height; ++i) {
      const WriteHost::Call& call = host.calls[i];
      EXPECT_EQ(call.request, host.request());
      EXPECT_EQ(call.x, 0);
      EXPECT_EQ(call.y, (LONG)(c.height - 1 - i));
      EXPECT_EQ(call.count, 3);
      EXPECT_EQ(call.lines, 1);
      EXPECT_EQ(call.flags, c.flags[i]);
      EXPECT_EQ(call.arg7, -1);
      EXPECT_EQ(call.arg8, 7);
    }
    GlobalFree(block);
  }
}

// One row of each data type: the host's line and the bytes of the file row.
TEST_F(PixelWriter, ConvertsEachDataTypeToItsFileRow) {
  struct Case {
    const char* name;
    uint32_t dataType, width;
    std::vector<uint32_t> pixels;  // host pixel values (black and white: bits)
    std::vector<BYTE> fileRow;     // with padding
  } const cases[] = {
      {"True Color: red, green, blue becomes blue, green, red", kTypeTrueColor, 2, {0x030201, 0x060504},
       {3, 2, 1, 6, 5, 4, 0, 0}},
      {"16 colours: two a byte, left pixel high", kType16Color, 3, {1, 2, 3}, {0x12, 0x30, 0, 0}},
      {"16 colours: only the low half of each host byte", kType16Color, 2, {0xF1, 0xE2}, {0x12, 0, 0, 0}},
      {"256 colours unchanged", kType256Color, 5, {9, 8, 7, 6, 5}, {9, 8, 7, 6, 5, 0, 0, 0}},
      {"greyscale unchanged", kTypeGray, 1, {200}, {200, 0, 0, 0}},
      {"HiColor words unchanged", kTypeHiColor, 3, {0x7C00, 0x03E0, 0x001F}, {0x00, 0x7C, 0xE0, 0x03, 0x1F, 0, 0, 0}},
      {"black and white bits", kTypeBlackWhite, 10, {1, 0, 1, 0, 0, 0, 0, 1, 1, 1}, {0xA1, 0xC0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = MakeTaggedBlock(c.dataType, c.width, 1, true, false);
    WriteHost host(c.dataType, c.width, 1);
    for (uint32_t x = 0; x < c.width; ++x) host.SetPixel(x, 0, c.pixels[x]);
    const std::vector<BYTE> hostRow = host.row(0);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    const uint32_t off = LoadLe32(out.bytes, 10);
    ASSERT_EQ(out.bytes.size(), off + c.fileRow.size());
    EXPECT_EQ(std::vector<BYTE>(out.bytes.begin() + off, out.bytes.end()), c.fileRow);
    EXPECT_EQ(host.row(0), hostRow) << "the host's line is not changed";
    GlobalFree(block);
  }
}

// Images of several output blocks: every row lands in its place with its
// padding, whichever block it falls in and however the rows divide the
// block; a host that stops in the second block leaves the rows before the stop,
// the last one without its padding.
TEST_F(PixelWriter, RowsOfManyBlocksKeepTheirPlacesAndPadding) {
  struct Case {
    const char* name;
    uint32_t dataType, width, height;
  } const cases[] = {
      {"True Color, 3004-byte rows", kTypeTrueColor, 1001, 700},
      {"greyscale, tall and narrow", kTypeGray, 63, 40000},
      {"16 colours, odd width", kType16Color, 2001, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHost host(c.dataType, c.width, c.height);
    host.Fill([](uint32_t x, uint32_t y) { return (x * 7 + y * 13 + (x * y >> 5)) & 0xFFFFFF; });
    // The file rows, from the host's lines by the rules of each data type.
    const uint32_t rowSize = c.dataType == kTypeTrueColor ? (c.width * 3 + 3) / 4 * 4
                             : c.dataType == kType16Color ? (c.width + 7) / 8 * 4
                                                          : (c.width + 3) / 4 * 4;
    std::vector<BYTE> pixels;
    for (uint32_t r = 0; r < c.height; ++r) {
      const std::vector<BYTE>& line = host.row(c.height - 1 - r);
      std::vector<BYTE> fileRow(rowSize, 0);
      for (uint32_t x = 0; x < c.width; ++x) {
        if (c.dataType == kTypeTrueColor)
          for (int k = 0; k < 3; ++k) fileRow[3 * x + k] = line[3 * x + 2 - k];
        else if (c.dataType == kType16Color)
          fileRow[x / 2] |= (BYTE)((line[x] & 15) << (x % 2 ? 0 : 4));
        else
          fileRow[x] = line[x];
      }
      pixels.insert(pixels.end(), fileRow.begin(), fileRow.end());
    }
    ASSERT_GT(pixels.size(), 2u * WriterOutput::kBlockBytes) << "the rows span several blocks";

    HGLOBAL block = MakeTaggedBlock(c.dataType, c.width, c.height, true, false);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    const uint32_t off = LoadLe32(out.bytes, 10);
    ASSERT_EQ(out.bytes.size(), off + pixels.size());
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), out.bytes.begin() + off));

    // Stopped on a row of the second block.
    const uint32_t stopAt = (uint32_t)(WriterOutput::kBlockBytes / rowSize) + 5;
    WriteHost stopping(c.dataType, c.width, c.height);
    for (uint32_t y = 0; y < c.height; ++y) stopping.row(y) = host.row(y);
    stopping.cancelAt = (int)stopAt;
    const WriteOutput stopped = Write(block, stopping);
    EXPECT_EQ(stopped.result, -1);
    const size_t kept = (size_t)stopAt * rowSize - (rowSize - (c.dataType == kTypeTrueColor ? 3 * c.width
                                                                 : c.dataType == kType16Color ? rowSize
                                                                                              : c.width));
    ASSERT_EQ(stopped.bytes.size(), off + kept);
    EXPECT_TRUE(std::equal(stopped.bytes.begin() + off, stopped.bytes.end(), pixels.begin()));
    EXPECT_TRUE(reports().empty());
    GlobalFree(block);
  }
}

TEST_F(PixelWriter, BlackAndWhiteRowIsTakenWholeAsSupplied) {
  // The host's black-and-white line is the file row with its padding; what
  // it holds there reaches the file.
  HGLOBAL block = MakeTaggedBlock(kTypeBlackWhite, 5, 3, true, false);
  WriteHost host(kTypeBlackWhite, 5, 3);
  for (uint32_t y = 0; y < 3; ++y) host.row(y) = {(BYTE)(0x10 * y + 1), 0xEE, 0xDD, (BYTE)y};
  const WriteOutput out = Write(block, host);
  ASSERT_EQ(out.result, 1);
  ASSERT_EQ(out.bytes.size(), 74u);
  for (uint32_t r = 0; r < 3; ++r)
    EXPECT_EQ(std::vector<BYTE>(out.bytes.begin() + 62 + 4 * r, out.bytes.begin() + 66 + 4 * r), host.row(2 - r));
  GlobalFree(block);
}

TEST_F(PixelWriter, OnePixelWideTrueColorEndsWithItsPadding) {
  HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 1, 5, true, false);
  WriteHost host(kTypeTrueColor, 1, 5);
  host.Fill([](uint32_t, uint32_t y) { return 0x010101u * (y + 1); });
  const WriteOutput out = Write(block, host);
  ASSERT_EQ(out.result, 1);
  ASSERT_EQ(out.bytes.size(), 54u + 4 * 5);
  for (uint32_t r = 0; r < 5; ++r) {
    EXPECT_EQ(out.bytes[54 + 4 * r], 5 - r);
    EXPECT_EQ(out.bytes[54 + 4 * r + 3], 0) << "padding of file row " << r;
  }
  GlobalFree(block);
}

TEST_F(PixelWriter, RegionLandsInItsRowsAndColumns) {
  // 10x10, 256 colours, row size 12: rows 3 and 4, columns 2 to 5.
  HGLOBAL block = MakeTaggedBlock(kType256Color, 10, 10, true, false);
  WriteHost host(kType256Color, 10, 10);
  host.Fill([](uint32_t x, uint32_t y) { return 16 * y + x; });
  host.SetRegion(2, 3, 4, 2);
  const WriteOutput out = Write(block, host);
  ASSERT_EQ(out.result, 1);
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0].x, 2);
  EXPECT_EQ(host.calls[0].y, 4);
  EXPECT_EQ(host.calls[0].count, 4);
  EXPECT_EQ(host.calls[0].flags, 5);
  EXPECT_EQ(host.calls[1].y, 3);
  EXPECT_EQ(host.calls[1].flags, 3);
  // File rows 5 and 6; the rest of the file, up to the size the header
  // gives, reads as zeros.
  const size_t bits = 1078;
  ASSERT_EQ(out.bytes.size(), bits + 10 * 12);
  for (size_t i = bits; i < out.bytes.size(); ++i) {
    const size_t r = (i - bits) / 12, col = (i - bits) % 12;
    const bool inRegion = (r == 5 || r == 6) && col >= 2 && col < 6;
    const BYTE expected = inRegion ? (BYTE)(16 * (9 - r) + col) : 0;
    EXPECT_EQ(out.bytes[i], expected) << "file row " << r << " column " << col;
  }
  GlobalFree(block);
}

// A host may write an image in bands, one call each, into one file: every
// call leaves the file at its full length without touching the rows that
// other calls wrote.
TEST_F(PixelWriter, BandsWrittenByTwoCallsMakeOneFile) {
  HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 5, 6, true, false);
  WriteHost host(kTypeTrueColor, 5, 6);
  host.Fill([](uint32_t x, uint32_t y) { return 0x010203u * (x + 8 * y + 1); });
  const std::vector<BYTE> whole = Write(block, host).bytes;
  ASSERT_EQ(whole.size(), 54u + 16 * 6);

  const std::string path = TempPath(".bmp");
  const HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  for (int32_t band : {0, 1}) {  // the lower band first, as a host saving bottom-up would
    host.SetRegion(0, band == 0 ? 3 : 0, 5, 3);
    _llseek(file, 0, FILE_BEGIN);
    EXPECT_EQ(fn_.FileWrite(file, block, host.request(), &WriteHost::Proc), 1);
  }
  _lclose(file);
  EXPECT_EQ(ReadWholeFile(path), whole);
  DeleteFileA(path.c_str());
  GlobalFree(block);
}

// A region of no columns asks for its rows and writes nothing; in particular
// no write of zero bytes, which would cut the file at that row and lose rows
// that an earlier call wrote above it.
TEST_F(PixelWriter, EmptyRegionKeepsRowsWrittenBefore) {
  HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 3, 4, true, false);
  WriteHost host(kTypeTrueColor, 3, 4);
  host.Fill([](uint32_t x, uint32_t y) { return 0x102030u + x + 16 * y; });
  const std::string path = TempPath(".bmp");
  const HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(fn_.FileWrite(file, block, host.request(), &WriteHost::Proc), 1);
  const std::vector<BYTE> whole = ReadWholeFile(path);
  host.SetRegion(1, 1, 0, 3);
  _llseek(file, 0, FILE_BEGIN);
  EXPECT_EQ(fn_.FileWrite(file, block, host.request(), &WriteHost::Proc), 1);
  _lclose(file);
  EXPECT_EQ(host.calls.size(), 4u + 3u);
  EXPECT_EQ(ReadWholeFile(path), whole);
  DeleteFileA(path.c_str());
  GlobalFree(block);
}

TEST_F(PixelWriter, RegionReachingTheTopRowCompletesTheFile) {
  struct Case {
    const char* name;
    uint32_t dataType, width;
    int32_t x, w;
  } const cases[] = {
      {"padding written after the top row", kTypeTrueColor, 3, 1, 1},    // row 12, pad 3
      {"no padding: the end is set after the row", kType256Color, 8, 0, 3},  // row 8, pad 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = MakeTaggedBlock(c.dataType, c.width, 4, true, false);
    WriteHost host(c.dataType, c.width, 4);
    host.Fill([](uint32_t x, uint32_t y) { return 0x111111u * (x + 1) + y; });
    host.SetRegion(c.x, 0, c.w, 1);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].flags, 7);
    EXPECT_EQ(out.bytes.size(), LoadLe32(out.bytes, 2)) << "as long as the header says";
    GlobalFree(block);
  }
}

// 16 colours with a region that does not start at column 0: the region's
// pixels go to their own columns, not to the start of the row.
TEST_F(PixelWriter, SixteenColourRegionKeepsItsColumns) {
  struct Case {
    int32_t x, w;
    std::vector<BYTE> row;
  } const cases[] = {
      {0, 3, {0xAB, 0xC0, 0, 0}},
      {1, 3, {0x0A, 0xBC, 0, 0}},
      {2, 4, {0x00, 0xAB, 0xCD, 0}},
      {5, 1, {0x00, 0x00, 0x0A, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " count " << c.w);
    HGLOBAL block = MakeTaggedBlock(kType16Color, 8, 2, true, false);
    WriteHost host(kType16Color, 8, 2);
    for (int32_t i = 0; i < c.w; ++i) {
      host.SetPixel(c.x + i, 0, 0xA + i);
      host.SetPixel(c.x + i, 1, 0xA + i);
    }
    host.SetRegion(c.x, 0, c.w, 2);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    ASSERT_EQ(out.bytes.size(), 118u + 8);
    for (int r = 0; r < 2; ++r)
      EXPECT_EQ(std::vector<BYTE>(out.bytes.begin() + 118 + 4 * r, out.bytes.begin() + 122 + 4 * r), c.row);
    GlobalFree(block);
  }
}

// A region outside the image would seek in front of the pixel data (over
// the headers) or past the end; it is refused before any line is asked for.
TEST_F(PixelWriter, RefusesRegionOutsideTheImage) {
  struct Region {
    int32_t x, y, w, h;
  } const cases[] = {{0, 0, 5, 1}, {4, 0, 1, 1}, {0, 3, 1, 2}, {0, 0, 1, 5}, {-1, 0, 1, 1}, {0, -1, 1, 1},
                     {0, 0, -1, 1}, {0, 0, 1, -1}, {0x7FFFFFFF, 0, 2, 1}};
  for (const Region& r : cases) {
    SCOPED_TRACE(testing::Message() << r.x << "," << r.y << "," << r.w << "," << r.h);
    host_.Clear();
    HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 4, 4, true, false);
    WriteHost host(kTypeTrueColor, 4, 4);
    host.SetRegion(r.x, r.y, r.w, r.h);
    const WriteOutput out = Write(block, host);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(reports(), (std::vector<ReportTuple>{{813, 5, 530, 7119, "Invalid parameter."}}));
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(out.bytes.size(), 54u) << "the headers stay intact";
    GlobalFree(block);
  }
}

TEST_F(PixelWriter, HostStopsTheWrite) {
  struct Case {
    const char* name;
    int failAt, cancelAt, nullLineAt;
    LONG result;
    size_t rowsInFile;
  } const cases[] = {
      {"null on the first line", 0, -1, -1, 0, 0},
      {"-1 on the third line", -1, 2, -1, -1, 2},
      {"a cell without a line", -1, -1, 1, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 2, 4, true, false);
    WriteHost host(kTypeTrueColor, 2, 4);
    host.failAt = c.failAt;
    host.cancelAt = c.cancelAt;
    host.nullLineAt = c.nullLineAt;
    const WriteOutput out = Write(block, host);
    EXPECT_EQ(out.result, c.result);
    EXPECT_TRUE(reports().empty());
    // Rows are 6 bytes of pixels and 2 of padding; the padding of a row is
    // skipped, not written, until a later row follows it.
    EXPECT_EQ(out.bytes.size(), c.rowsInFile ? 54 + 8 * c.rowsInFile - 2 : 54);
    EXPECT_EQ(Fields(block).priv.dwBitsOffset, 0u) << "the block is not updated";
    GlobalFree(block);
  }
}

// A region whose rows lie beyond the 2 GiB that _llseek can reach: the row
// is not written wherever the file happens to stand, the write fails as a
// row write, and the headers before it stay.
TEST_F(PixelWriter, RowBeyondTheReachOfASeekFails) {
  static BYTE pixel[3] = {1, 2, 3};
  static BYTE* cell = pixel;
  struct OneLine {
    static BYTE** WINAPI Proc(WriteRequest*, LONG, LONG, LONG, LONG, LONG, LONG, LONG) { return &cell; }
  };
  const uint32_t height = 600000000;  // rows of 4 bytes: the top row lies at 2.4 GB
  HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 1, height, true, false);
  WriteRequest request{0, 0, 0, 1, 1};
  const std::string path = TempPath(".bmp");
  const HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(fn_.FileWrite(file, block, &request, &OneLine::Proc), 0);
  _lclose(file);
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{{813, 5, 704, 7122, "File writing error."}}));
  EXPECT_EQ(ReadWholeFile(path).size(), 54u);
  DeleteFileA(path.c_str());
  GlobalFree(block);
}

}  // namespace
