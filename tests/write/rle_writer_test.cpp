// The run-length writer: whole files, the rewritten headers, the calls it
// makes, and the combinations that are written uncompressed instead.
#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace {

// Runs the run-length writer against a scripted host and checks three results of a write: the
// file's bytes, the calls the host received and the fields left in the tagged block. Each test
// builds a block and a host of the same type and size, fills or limits the host's rows, calls
// Write, then reads the block's fields before freeing it. The cases cover finished files, an empty
// image, a stopped write and combinations that fall back to uncompressed rows.
class RleWriter : public WriterTest {};

TEST_F(RleWriter, ThreeByTwoRle8File) {
  HGLOBAL block = MakeTaggedBlock(kType256Color, 3, 2, true, true);
  WriteHost host(kType256Color, 3, 2);
  host.row(1) = {1, 1, 1};  // bottom row, written first
  host.row(0) = {2, 3, 4};
  const WriteOutput out = Write(block, host);
  ASSERT_EQ(out.result, 1);
  // 14 + 40 header bytes and 256 four-byte palette entries put the pixels at 1078; 12 bytes of
  // codes follow.
  ASSERT_EQ(out.bytes.size(), 1090u);
  EXPECT_EQ(LoadLe32(out.bytes, 2), 1090u);
  EXPECT_EQ(LoadLe32(out.bytes, 10), 1078u);
  EXPECT_EQ(LoadLe32(out.bytes, 30), 1u);   // BI_RLE8
  EXPECT_EQ(LoadLe32(out.bytes, 34), 12u);  // encoded size
  EXPECT_EQ(std::vector<BYTE>(out.bytes.begin() + 1078, out.bytes.end()),
            (std::vector<BYTE>{3, 1, 0, 0, 0, 3, 2, 3, 4, 0, 0, 1}));
  const FileData fd = Fields(block);
  // The block has its own numbering: 2 here, where the file header holds 1.
  EXPECT_EQ(fd.dwCompression, 2u);
  EXPECT_EQ(fd.priv.dwBitsOffset, 1078u);
  GlobalFree(block);
}

TEST_F(RleWriter, Rle4FileLeavesTheHostLinesAlone) {
  HGLOBAL block = MakeTaggedBlock(kType16Color, 5, 2, true, true);
  WriteHost host(kType16Color, 5, 2);
  host.row(1) = {1, 2, 3, 4, 5};
  // The high half of 0xF6 must be ignored, so this row is still one run of five sixes.
  host.row(0) = {6, 6, 6, 6, 0xF6};
  const WriteOutput out = Write(block, host);
  ASSERT_EQ(out.result, 1);
  const uint32_t off = 54 + 64;
  EXPECT_EQ(LoadLe32(out.bytes, 30), 2u);  // BI_RLE4
  EXPECT_EQ(std::vector<BYTE>(out.bytes.begin() + off, out.bytes.end()),
            (std::vector<BYTE>{0, 5, 0x12, 0x34, 0x54, 0, 0, 0, 5, 0x66, 0, 1}));
  EXPECT_EQ(LoadLe32(out.bytes, 34), 12u);
  EXPECT_EQ(out.bytes.size(), LoadLe32(out.bytes, 2));
  EXPECT_EQ(host.row(1), (std::vector<BYTE>{1, 2, 3, 4, 5})) << "the host's lines are its own";
  EXPECT_EQ(host.row(0), (std::vector<BYTE>{6, 6, 6, 6, 0xF6}));
  GlobalFree(block);
}

TEST_F(RleWriter, AsksForTheRegionsRowsBottomFirst) {
  HGLOBAL block = MakeTaggedBlock(kTypeGray, 6, 5, true, true);
  WriteHost host(kTypeGray, 6, 5);
  host.SetRegion(2, 1, 3, 3);
  ASSERT_EQ(Write(block, host).result, 1);
  ASSERT_EQ(host.calls.size(), 3u);
  // Bit 1 is set in every call, 4 is added on the first and 2 on the last: 1+4, 1, 1+2.
  const LONG flags[] = {5, 1, 3};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(host.calls[i].request, host.request());
    EXPECT_EQ(host.calls[i].x, 2);
    // The region's rows are 1 to 3, so y runs 3, 2, 1.
    EXPECT_EQ(host.calls[i].y, 3 - i);
    EXPECT_EQ(host.calls[i].count, 3);
    EXPECT_EQ(host.calls[i].lines, 1);
    EXPECT_EQ(host.calls[i].flags, flags[i]);
    EXPECT_EQ(host.calls[i].arg7, -1);
    EXPECT_EQ(host.calls[i].arg8, 7);
  }
  GlobalFree(block);
}

TEST_F(RleWriter, ZeroHeightWritesHeadersOnly) {
  HGLOBAL block = MakeTaggedBlock(kType256Color, 4, 0, true, true);
  WriteHost host(kType256Color, 4, 0);
  const WriteOutput out = Write(block, host);
  ASSERT_EQ(out.result, 1);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(LoadLe32(out.bytes, 34), 0u);
  EXPECT_EQ(LoadLe32(out.bytes, 2), 1078u);
  // Not even an end of bitmap code follows the palette.
  EXPECT_EQ(out.bytes.size(), 1078u);
  GlobalFree(block);
}

TEST_F(RleWriter, StoppedWriteKeepsTheUncompressedSizes) {
  HGLOBAL block = MakeTaggedBlock(kType256Color, 4, 3, true, true);
  WriteHost host(kType256Color, 4, 3);
  host.cancelAt = 2;
  const WriteOutput out = Write(block, host);
  EXPECT_EQ(out.result, -1);
  EXPECT_TRUE(reports().empty());
  // The headers still count 3 rows of 4 bytes, though only 8 bytes of codes follow them.
  EXPECT_EQ(LoadLe32(out.bytes, 2), 1078u + 12);
  EXPECT_EQ(LoadLe32(out.bytes, 34), 12u);
  // Two rows of four equal pixels: 4, 0, then the end of line.
  EXPECT_EQ(std::vector<BYTE>(out.bytes.begin() + 1078, out.bytes.end()),
            (std::vector<BYTE>{4, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(Fields(block).dwCompression, 0u) << "the block is not updated";
  GlobalFree(block);
}

// A tagged block may carry bRle for a combination without run length (a host
// that changed the data type or header kind of a block read from an RLE
// file): the image is written uncompressed, and the block says so.
TEST_F(RleWriter, UncompressedWhereNoRunLengthExists) {
  struct Case {
    const char* name;
    uint32_t dataType;
    bool windows;
  } const cases[] = {
      {"True Color", kTypeTrueColor, true},
      {"HiColor", kTypeHiColor, true},
      {"black and white", kTypeBlackWhite, true},
      {"256 colours with the core header", kType256Color, false},
      {"16 colours with the core header", kType16Color, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = MakeTaggedBlock(c.dataType, 3, 2, c.windows, true);
    WriteHost host(c.dataType, 3, 2);
    host.Fill([](uint32_t x, uint32_t y) { return x + 2 * y; });
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    // The core header is too short to have a compression field at offset 30.
    if (c.windows) {
      EXPECT_EQ(LoadLe32(out.bytes, 30), 0u);
    }
    EXPECT_EQ(out.bytes.size(), LoadLe32(out.bytes, 2));
    const FileData fd = Fields(block);
    EXPECT_EQ(fd.dwCompression, 0u);
    EXPECT_EQ(fd.priv.bRle, 0u);
    GlobalFree(block);
  }
}

}  // namespace
