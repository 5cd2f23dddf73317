// The writer frame: header bytes for each header kind and data type, the
// colour table rules, and what the block says after a write.
#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace {

// One image with the header values its file must carry. A row is padded to a multiple of 4 bytes,
// offBits is 14 plus the header (40 or 12) plus the colour table, and fileSize adds the rows. For
// the 3x2 OS/2 image a row of 12 bits takes 4 bytes, the table 16 * 3 = 48, so the bits begin at
// 26 + 48 = 74 and the file ends at 74 + 2 * 4 = 82.
struct HeaderCase {
  const char* name;
  uint32_t dataType, width, height;
  bool windows;
  // paletteOffset and colorCount are 0 for the images of 16 and 24 bits, which have no colour
  // table; otherwise the table follows the headers directly, at 54 or 26.
  uint32_t rowSize, offBits, fileSize, bitCount, paletteOffset, colorCount;
};

class WriterHeaders : public WriterTest {};

// Each image is checked twice: first the bytes in the file, then the offsets the writer left in
// the block, which have to agree with them.
TEST_F(WriterHeaders, LayoutOfListedImages) {
  const HeaderCase cases[] = {
      {"1x1 True Color, Windows", kTypeTrueColor, 1, 1, true, 4, 54, 58, 24, 0, 0},
      {"3x2 16 colours, OS/2", kType16Color, 3, 2, false, 4, 74, 82, 4, 26, 16},
      {"10x10 256 colours, Windows", kType256Color, 10, 10, true, 12, 1078, 1198, 8, 54, 256},
      {"5x3 black and white, Windows", kTypeBlackWhite, 5, 3, true, 4, 62, 74, 1, 54, 2},
      {"7x1 HiColor, Windows", kTypeHiColor, 7, 1, true, 16, 54, 70, 16, 0, 0},
      {"7x1 HiColor, OS/2", kTypeHiColor, 7, 1, false, 16, 26, 42, 16, 0, 0},
      {"2x2 greyscale, OS/2", kTypeGray, 2, 2, false, 4, 26 + 768, 26 + 768 + 8, 8, 26, 256},
      {"33x2 black and white, OS/2", kTypeBlackWhite, 33, 2, false, 8, 32, 48, 1, 26, 2},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Run length stays off, so that the file size follows from the dimensions alone and the
    // compression field is 0.
    HGLOBAL block = MakeTaggedBlock(c.dataType, c.width, c.height, c.windows, false);
    WriteHost host(c.dataType, c.width, c.height);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    const std::vector<BYTE>& b = out.bytes;
    // 26 bytes are the file header and the core header together, the shortest start a case can
    // have; the loads below need at least that much.
    ASSERT_GE(b.size(), 26u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(LoadLe32(b, 2), c.fileSize);
    EXPECT_EQ(LoadLe32(b, 6), 0u);  // both reserved words
    EXPECT_EQ(LoadLe32(b, 10), c.offBits);
    EXPECT_EQ(b.size(), c.fileSize) << "the file is as long as its header says";
    if (c.windows) {
      EXPECT_EQ(LoadLe32(b, 14), 40u);
      EXPECT_EQ(LoadLe32(b, 18), c.width);
      EXPECT_EQ(LoadLe32(b, 22), c.height);
      EXPECT_EQ(LoadLe16(b, 26), 1u);
      EXPECT_EQ(LoadLe16(b, 28), c.bitCount);
      EXPECT_EQ(LoadLe32(b, 30), 0u);
      // The image size counts padded rows: the 10x10 image of 256 colours gives 12 * 10 = 120, not
      // 100.
      EXPECT_EQ(LoadLe32(b, 34), c.rowSize * c.height);
      EXPECT_EQ(LoadLe32(b, 46), 0u);  // colours used
      EXPECT_EQ(LoadLe32(b, 50), 0u);  // colours important
    } else {
      // The core header holds width and height in 16 bits each, so the planes and the bit count
      // move up to offsets 22 and 24, and it has no compression or resolution fields to check.
      EXPECT_EQ(LoadLe32(b, 14), 12u);
      EXPECT_EQ(LoadLe16(b, 18), c.width);
      EXPECT_EQ(LoadLe16(b, 20), c.height);
      EXPECT_EQ(LoadLe16(b, 22), 1u);
      EXPECT_EQ(LoadLe16(b, 24), c.bitCount);
    }
    // Read the block only after the write, and before it is freed: these private fields are filled
    // in by the write itself.
    const FileData fd = Fields(block);
    EXPECT_EQ(fd.priv.dwPaletteOffset, c.paletteOffset);
    EXPECT_EQ(fd.priv.dwBitsOffset, c.offBits);
    EXPECT_EQ(fd.priv.dwColorCount, c.colorCount);
    GlobalFree(block);
  }
}

// The expected values are the resolution divided by 254, with halves rounded up: 720000 / 254 =
// 2834.6 gives 2835, 127 / 254 is exactly a half and gives 1, 126 falls just below and gives 0.
// For 0xFFFFFFFF, adding 127 for the rounding in 32 bits would leave 126, and so 0 after the
// division.
TEST_F(WriterHeaders, ResolutionInPixelsPerMetre) {
  struct {
    uint32_t resolution;
    uint32_t pelsPerMeter;
  } const cases[] = {
      {720000, 2835}, {0, 0}, {127, 1}, {126, 0}, {381, 2},
      // Wide arithmetic: the largest resolution does not wrap to 0.
      {0xFFFFFFFFu, 16909320},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.resolution);
    HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 1, 1, true, false);
    // Only the horizontal value changes from case to case. The vertical one stays at 720000, so
    // swapped axes show up in every case but the first.
    Edit(block, [&](FileData& fd) {
      fd.dwXResolution = c.resolution;
      fd.dwYResolution = 720000;
    });
    WriteHost host(kTypeTrueColor, 1, 1);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(LoadLe32(out.bytes, 38), c.pelsPerMeter);
    EXPECT_EQ(LoadLe32(out.bytes, 42), 2835u);
    GlobalFree(block);
  }
}

// ---- colour table -----------------------------------------------------------------

HPALETTE MakePalette(const std::vector<uint32_t>& rgb) {
  // LOGPALETTE already contains one entry, so the buffer is one entry longer than needed and is
  // large enough for an empty list too.
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + rgb.size() * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = (LOGPALETTE*)mem.data();
  lp->palVersion = 0x300;
  // The count is a 16-bit field; a list of more than 65535 colours would be cut here while the
  // loop below still copied all of it.
  lp->palNumEntries = (WORD)rgb.size();
  for (size_t i = 0; i < rgb.size(); ++i)
    lp->palPalEntry[i] = {(BYTE)(rgb[i] >> 16), (BYTE)(rgb[i] >> 8), (BYTE)rgb[i], 0};
  // The palette belongs to the caller, who has to release it with DeleteObject.
  return CreatePalette(lp);
}

// Entry i of the written table as 0xRRGGBB.
uint32_t TableEntry(const std::vector<BYTE>& b, uint32_t offset, uint32_t entrySize, uint32_t i) {
  // An entry is stored as blue, green, red, so red is at + 2; four-byte entries add a reserved
  // byte that is not read here. Entry 2 of a core header's table at 26 starts at 26 + 2 * 3 = 32.
  // Nothing checks the range, so the caller must know that the table is complete.
  const size_t at = offset + (size_t)i * entrySize;
  return (uint32_t)b[at + 2] << 16 | (uint32_t)b[at + 1] << 8 | b[at];
}

class ColorTable : public WriterTest {};

TEST_F(ColorTable, ChoosesColoursByRule) {
  struct Case {
    const char* name;
    uint32_t dataType;
    bool windows;
    std::vector<uint32_t> palette;  // empty: no hPalette
    // The leading entries only, as many as are listed. Where a palette is short, the list goes one
    // past its end, to show that the entry after the last palette colour is black.
    std::vector<uint32_t> expectFirst;
    uint32_t expectLast;
  } const cases[] = {
      {"greyscale writes the ramp even with a palette", kTypeGray, true, {0xFF0000, 0x00FF00}, {0, 0x010101, 0x020202},
       0xFFFFFF},
      {"16 colours without palette: levels 0 to 15", kType16Color, true, {}, {0, 0x010101, 0x020202}, 0x0F0F0F},
      {"black and white without palette", kTypeBlackWhite, true, {}, {0x000000}, 0xFFFFFF},
      {"256 colours: palette entries, the rest black", kType256Color, true, {0x102030, 0xA0B0C0, 0xFFFFFF},
       {0x102030, 0xA0B0C0, 0xFFFFFF, 0}, 0},
      {"OS/2: three-byte entries from the palette", kType16Color, false, {0x010203, 0x040506}, {0x010203, 0x040506, 0},
       0},
      {"black and white from its palette", kTypeBlackWhite, false, {0x112233, 0x445566}, {0x112233}, 0x445566},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL block = MakeTaggedBlock(c.dataType, 2, 1, c.windows, false);
    HPALETTE pal = c.palette.empty() ? nullptr : MakePalette(c.palette);
    Edit(block, [&](FileData& fd) { fd.hPalette = HandleToRec(pal); });
    WriteHost host(c.dataType, 2, 1);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    const uint32_t offset = c.windows ? 54 : 26, entrySize = c.windows ? 4 : 3;
    const uint32_t entries = Fields(block).priv.dwColorCount;
    // The count from the block must match the offset in the file, 54 + 256 * 4 = 1078 for 256
    // colours with an info header. It is asserted because the table reads below index by this
    // count.
    ASSERT_EQ(LoadLe32(out.bytes, 10), offset + entries * entrySize);
    for (size_t i = 0; i < c.expectFirst.size(); ++i)
      EXPECT_EQ(TableEntry(out.bytes, offset, entrySize, (uint32_t)i), c.expectFirst[i]) << "entry " << i;
    EXPECT_EQ(TableEntry(out.bytes, offset, entrySize, entries - 1), c.expectLast) << "last entry";
    if (c.windows) {
      for (uint32_t i = 0; i < entries; ++i) EXPECT_EQ(out.bytes[offset + 4 * i + 3], 0) << "reserved byte " << i;
    }
    EXPECT_EQ(Fields(block).hPalette, HandleToRec(pal)) << "the palette stays the host's";
    // The test made the palette, so it deletes it, and only after the handle in the block has been
    // compared.
    if (pal) DeleteObject(pal);
    GlobalFree(block);
  }
}

// ---- the block after a write ----------------------------------------------------------

class FileDataAfterWrite : public WriterTest {};

TEST_F(FileDataAfterWrite, DescribesTheFileJustWritten) {
  struct Case {
    uint32_t dataType;
    bool rle;
    // field648 is expected as 1 for uncompressed rows of 8 bits or more and 0 otherwise, and
    // dwField652 must equal it. The compression here is the block's own code, not the file's: both
    // run-length depths give 2, although an RLE8 file carries 1 in its header.
    uint32_t field648, compression;
  } const cases[] = {
      {kTypeTrueColor, false, 1, 0}, {kTypeHiColor, false, 1, 0}, {kTypeGray, false, 1, 0},
      {kType256Color, false, 1, 0},  {kType16Color, false, 0, 0}, {kTypeBlackWhite, false, 0, 0},
      {kType256Color, true, 0, 2},   {kTypeGray, true, 0, 2},     {kType16Color, true, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "data type " << c.dataType << (c.rle ? " RLE" : ""));
    HGLOBAL block = MakeTaggedBlock(c.dataType, 3, 2, true, c.rle);
    // Each field starts with a value the write must replace, such as 9 where 0 or 1 is expected,
    // so a field the writer forgets is noticed. bV5Header and dwProfileSize are the exception:
    // they are set so that their survival can be seen.
    Edit(block, [](FileData& fd) {
      fd.bDirectInfo = 1;
      fd.dwField576 = 9;
      fd.dwField584 = 9;
      fd.priv.dwField748 = 9;
      fd.priv.bV5Header = 1;
      fd.priv.dwProfileSize = 77;
      fd.bReadable = 0;
    });
    WriteHost host(c.dataType, 3, 2);
    ASSERT_EQ(Write(block, host).result, 1);
    const FileData fd = Fields(block);
    EXPECT_EQ(fd.dwField648, c.field648);
    EXPECT_EQ(fd.dwField652, c.field648);
    EXPECT_EQ(fd.dwCompression, c.compression);
    EXPECT_EQ(fd.priv.bRle, c.rle ? 1u : 0u);
    EXPECT_EQ(fd.bDirectInfo, 0u);
    EXPECT_EQ(fd.bReadable, 1u);
    EXPECT_EQ(fd.dwField576, 0u);
    EXPECT_EQ(fd.dwField584, 1u);
    EXPECT_EQ(fd.priv.dwField748, 0u);
    // Fields that describe the image or the original file stay.
    EXPECT_EQ(fd.priv.bV5Header, 1u);
    EXPECT_EQ(fd.priv.dwProfileSize, 77u);
    EXPECT_EQ(fd.dwWidth, 3u);
    EXPECT_EQ(fd.dwDataType, c.dataType);
    GlobalFree(block);
  }
}

// A block read from a top-down, 32-bit, 5-6-5 or inverted file carries flags
// that would make a later read of the new file through the same block decode
// the wrong layout; after the write they describe the file written.
TEST_F(FileDataAfterWrite, ClearsLayoutFlagsOfTheOriginalFile) {
  struct Case {
    uint32_t dataType;
    // The format expected after the write: 15 for HiColor and 0 for the other types. The block
    // starts with 16, which matches neither.
    uint32_t bitFormat;
  } const cases[] = {{kTypeTrueColor, 0}, {kTypeHiColor, 15}, {kTypeBlackWhite, 0}, {kType256Color, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataType);
    HGLOBAL block = MakeTaggedBlock(c.dataType, 2, 2, true, false);
    Edit(block, [](FileData& fd) {
      fd.priv.b32Bit = 1;
      fd.priv.dw16BitFormat = 16;
      fd.priv.bInvertedMono = 1;
      fd.priv.bColorMono = 1;
      fd.priv.bReserved[0] = 1;
    });
    WriteHost host(c.dataType, 2, 2);
    ASSERT_EQ(Write(block, host).result, 1);
    const FileData fd = Fields(block);
    EXPECT_EQ(fd.priv.b32Bit, 0u);
    EXPECT_EQ(fd.priv.dw16BitFormat, c.bitFormat);
    EXPECT_EQ(fd.priv.bInvertedMono, 0u);
    EXPECT_EQ(fd.priv.bColorMono, 0u);
    EXPECT_EQ(fd.priv.bReserved[0], 0u);
    GlobalFree(block);
  }
}

TEST_F(FileDataAfterWrite, FailedWriteLeavesThePrivateArea) {
  HGLOBAL block = MakeTaggedBlock(kType256Color, 4, 4, true, false);
  // A successful write would put 54, 1078 and 256 in the three private fields and 0 in
  // dwCompression, so these values can only remain if the failed write left them alone.
  Edit(block, [](FileData& fd) {
    fd.priv.dwPaletteOffset = 111;
    fd.priv.dwBitsOffset = 222;
    fd.priv.dwColorCount = 333;
    fd.dwCompression = 2;
    // Set to 1 because success would also give 1 for 256 colours; the 0 found afterwards therefore
    // comes from the preparation, which runs before the rows are asked for.
    fd.dwField648 = 1;
  });
  WriteHost host(kType256Color, 4, 4);
  // The host fails at its first call, when the headers and the table of 54 + 256 * 4 = 1078 bytes
  // are already due in the file but no row is.
  host.failAt = 0;
  const WriteOutput out = Write(block, host);
  EXPECT_EQ(out.result, 0);
  EXPECT_TRUE(reports().empty()) << "a host failure is the host's to report";
  EXPECT_EQ(out.bytes.size(), 1078u) << "headers and colour table only";
  const FileData fd = Fields(block);
  EXPECT_EQ(fd.priv.dwPaletteOffset, 111u);
  EXPECT_EQ(fd.priv.dwBitsOffset, 222u);
  EXPECT_EQ(fd.priv.dwColorCount, 333u);
  EXPECT_EQ(fd.dwCompression, 2u);
  EXPECT_EQ(fd.dwField648, 0u) << "the preparation clears it";
  EXPECT_EQ(fd.dwField652, 0u);
  GlobalFree(block);
}

// ---- refusals -------------------------------------------------------------------------

class WriterRefusals : public WriterTest {};

// Each size lies just past what its header field holds, 65536 for 16 bits and 0x80000000 for 31.
// The last case has sides that fit but a file that does not: 40000 rows of 120000 bytes are
// 4,800,000,000, above 4,294,967,295.
TEST_F(WriterRefusals, ImagesNoHeaderCanDescribe) {
  struct Case {
    const char* name;
    uint32_t dataType, width, height;
    bool windows;
    ReportTuple report;
  } const cases[] = {
      {"data type outside the six codes", 7, 2, 2, true, {813, 3, 255, 7119, "Invalid parameter."}},
      {"core header width above 16 bits", kType256Color, 65536, 1, false, {813, 3, 258, 7119, "Invalid parameter."}},
      {"core header height above 16 bits", kType256Color, 1, 65536, false, {813, 3, 258, 7119, "Invalid parameter."}},
      {"info header width above 31 bits", kType256Color, 0x80000000u, 1, true,
       {813, 3, 258, 7119, "Invalid parameter."}},
      {"info header height above 31 bits", kType256Color, 1, 0x80000000u, true,
       {813, 3, 258, 7119, "Invalid parameter."}},
      {"file size above 32 bits", kTypeTrueColor, 40000, 40000, true, {813, 3, 258, 7119, "Invalid parameter."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports gather in the fixture's host across the loop; without this the comparison with
    // exactly one report would fail from the second case on.
    host_.Clear();
    HGLOBAL block = MakeTaggedBlock(c.dataType, c.width, c.height, c.windows, false);
    WriteHost host(kType256Color, 1, 1);  // never asked
    const WriteOutput out = Write(block, host);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(reports(), std::vector<ReportTuple>{c.report});
    EXPECT_TRUE(host.calls.empty());
    EXPECT_TRUE(out.bytes.empty()) << "nothing is written";
    GlobalFree(block);
  }
}

// Rows whose working buffer no 32-bit process could hold: the size is
// computed wide and refused as a memory failure, never wrapped into a small
// buffer that the row would overrun.
TEST_F(WriterRefusals, WorkingBufferBeyondReach) {
  // The widths must pass the header checks to get as far as the buffers, hence a height of 1. A
  // True Color row of 716,000,000 pixels takes 2,148,000,000 bytes: that fits a 32-bit file size,
  // but lies just above 2^31.
  struct Case {
    const char* name;
    uint32_t dataType, width;
    bool rle;
    ReportTuple report;
  } const cases[] = {
      {"True Color line buffer", kTypeTrueColor, 716000000, false, {813, 5, 519, 7115, "Insufficient global memory."}},
      {"run-length scratch block", kType256Color, 1100000000, true, {815, 4, 273, 7115, "Insufficient global memory."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    HGLOBAL block = MakeTaggedBlock(c.dataType, c.width, 1, true, c.rle);
    WriteHost host(kType256Color, 1, 1);  // never asked
    const WriteOutput out = Write(block, host);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(reports(), std::vector<ReportTuple>{c.report});
    EXPECT_TRUE(host.calls.empty());
    GlobalFree(block);
  }
}

TEST_F(WriterRefusals, LargestSidesEachHeaderCarries) {
  // 65535 rows in a core header are written, not refused; one pixel wide
  // keeps the file small.
  HGLOBAL block = MakeTaggedBlock(kType256Color, 1, 65535, false, false);
  WriteHost host(kType256Color, 1, 65535);
  const WriteOutput out = Write(block, host);
  EXPECT_EQ(out.result, 1);
  EXPECT_EQ(LoadLe16(out.bytes, 20), 65535u);
  EXPECT_EQ(host.calls.size(), 65535u);
  // Rows are asked for one at a time and from the bottom up, the order in which the file stores
  // them, so the first call is for y = 65534 and the last for y = 0.
  EXPECT_EQ(host.calls.front().y, 65534);
  EXPECT_EQ(host.calls.back().y, 0);
  // One pixel of 8 bits is padded to a row of 4 bytes: 26 + 768 + 262140 = 262934.
  EXPECT_EQ(out.bytes.size(), 26u + 768 + 4u * 65535);
  GlobalFree(block);
}

TEST_F(WriterRefusals, NoCallback) {
  // An untagged host block is the sensitive choice here, since the preparation would enlarge it;
  // comparing all its bytes shows that the refusal comes earlier.
  HGLOBAL block = MakeHostBlock(kType256Color, 2, 2);
  const std::vector<BYTE> before = BlockBytes(block);
  const std::string path = TempPath(".bmp");
  // The file is real and open for writing, which leaves the null callback as the only reason to
  // refuse.
  const HFILE file = _lcreat(path.c_str(), 0);
  WriteHost host(kType256Color, 2, 2);
  EXPECT_EQ(fn_.FileWrite(file, block, host.request(), nullptr), 0);
  _lclose(file);
  DeleteFileA(path.c_str());
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{{813, 3, 240, 7119, "Invalid parameter."}}));
  EXPECT_EQ(BlockBytes(block), before) << "refused before the block is touched";
  GlobalFree(block);
}

}  // namespace
