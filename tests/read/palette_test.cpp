// The palette loader through the probe: entry layouts, the grey ramp and the
// two-entry rules, and what each does to the block.
#include <gtest/gtest.h>

#include "read_host.h"

namespace {

// Builds one-line BMP files around a chosen colour table, sends them through the probe and checks
// how the table shapes the resulting block. WithTable makes the file, Probe turns it into a block,
// and Entries reads the block's palette back as plain numbers to compare with the input. The last
// test also reads the pixels, to show that indices reach the host unchanged.
class PaletteLoader : public ReaderTest {
 protected:
  // Returns the palette's colours in stored order, or an empty vector when the block has no
  // palette.
  std::vector<uint32_t> Entries(HGLOBAL h) {
    BlockView fd(h);
    std::vector<uint32_t> out;
    if (fd->hPalette == 0) return out;
    HPALETTE pal = RecToHandle<HPALETTE>(fd->hPalette);
    WORD count = 0;
    // For a palette, GetObject yields just a 16-bit entry count, so the buffer must be a WORD; the
    // count then sizes the vector before the entries are fetched.
    GetObjectA(pal, sizeof count, &count);
    std::vector<PALETTEENTRY> e(count);
    GetPaletteEntries(pal, 0, count, e.data());
    // Packs to 0xRRGGBB, the form the test tables use: red 0x11, green 0x22, blue 0x33 gives
    // 0x112233. The flags byte is dropped.
    for (const PALETTEENTRY& p : e) out.push_back(((uint32_t)p.peRed << 16) | (p.peGreen << 8) | p.peBlue);
    return out;
  }
};

BmpLayout WithTable(uint16_t bits, std::vector<uint32_t> table, uint32_t headerSize = 40) {
  BmpLayout s;
  s.headerSize = headerSize;
  s.bitCount = bits;
  s.width = 8;
  s.height = 1;
  s.palette = std::move(table);
  // A 12-byte header has no colour count field, so the count stays 0 there; other headers state
  // the table's exact length, which permits short tables such as three entries at 4 bits.
  s.colorsUsed = headerSize == 12 ? 0 : (uint32_t)s.palette.size();
  s.pixels = PackRows(bits, {std::vector<uint32_t>(8, 0)});
  return s;
}

TEST_F(PaletteLoader, EntryLayoutsOfBothHeaders) {
  // OS/2 tables hold 3 bytes per entry (blue, green, red), Windows tables 4.
  HGLOBAL os2 = Keep(Probe(WithTable(1, {0x000000, 0xFFFFFF}, 12)));
  HGLOBAL win = Keep(Probe(WithTable(4, {0x112233, 0x445566, 0x778899})));
  ASSERT_NE(os2, nullptr);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(Entries(os2), (std::vector<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_EQ(Entries(win), (std::vector<uint32_t>{0x112233, 0x445566, 0x778899}));
  // 14 bytes of file header plus the 12-byte info header put the table at 26.
  EXPECT_EQ(BlockView(os2)->priv.dwPaletteOffset, 26u);
}

TEST_F(PaletteLoader, GreyRampMakesGreyscaleWithoutPalette) {
  std::vector<uint32_t> offByOne = GrayRamp();
  // Grey level 77 is 0x4D4D4D; raising blue alone by one is the smallest departure from the ramp.
  offByOne[77] = 0x4D4D4E;
  std::vector<uint32_t> ramp16(16);
  for (uint32_t i = 0; i < 16; ++i) ramp16[i] = i * 0x010101u;
  struct Case {
    const char* name;
    uint16_t bits;
    std::vector<uint32_t> table;
    uint32_t grayRamp, dataType;
    bool palette;
  } cases[] = {
      {"ramp", 8, GrayRamp(), 1, 32, false},
      {"one entry off by one", 8, offByOne, 0, 4, true},
      {"16-entry ramp is not tested", 4, ramp16, 0, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = Keep(Probe(WithTable(c.bits, c.table)));
    ASSERT_NE(h, nullptr);
    BlockView fd(h);
    EXPECT_EQ(fd->priv.bGrayRamp, c.grayRamp);
    EXPECT_EQ(fd->dwDataType, c.dataType);
    EXPECT_EQ(fd->hPalette != 0, c.palette);
    if (c.dataType == 32) {
      EXPECT_EQ(fd->dwField648, 1u);
      EXPECT_EQ(fd->hPalette2, 0u);
    }
  }
  ExpectLive(3, 2 + 2);  // the two indexed files keep hPalette and hPalette2
}

TEST_F(PaletteLoader, TwoEntryTablesOfOneBitFiles) {
  // An exact black and white pair stays at 1 bit as type 64, and white first is also reordered to
  // black first and marked inverted. A pair with another colour keeps its order and becomes 8-bit
  // type 4 with the colour mark.
  struct Case {
    const char* name;
    std::vector<uint32_t> table, after;
    uint32_t inverted, colorMono, dataType, bitsPerPixel;
  } cases[] = {
      {"black, white", {0x000000, 0xFFFFFF}, {0x000000, 0xFFFFFF}, 0, 0, 64, 1},
      {"white, black", {0xFFFFFF, 0x000000}, {0x000000, 0xFFFFFF}, 1, 0, 64, 1},
      {"white, white", {0xFFFFFF, 0xFFFFFF}, {0xFFFFFF, 0xFFFFFF}, 0, 0, 64, 1},
      {"black, black", {0x000000, 0x000000}, {0x000000, 0x000000}, 0, 0, 64, 1},
      {"almost white", {0xFFFFFE, 0x000000}, {0xFFFFFE, 0x000000}, 0, 1, 4, 8},
      {"red, white", {0xFF0000, 0xFFFFFF}, {0xFF0000, 0xFFFFFF}, 0, 1, 4, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HGLOBAL h = Keep(Probe(WithTable(1, c.table)));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(Entries(h), c.after);
    BlockView fd(h);
    EXPECT_EQ(fd->priv.bInvertedMono, c.inverted);
    EXPECT_EQ(fd->priv.bColorMono, c.colorMono);
    EXPECT_EQ(fd->dwDataType, c.dataType);
    EXPECT_EQ(fd->dwBitsPerPixel, c.bitsPerPixel);
  }
}

// In 4- and 8-bit files a two-entry table is an ordinary table: its indices
// are read at the file's own depth and address the table as stored, so the
// 1-bit rules (expansion of bits, rewriting to black and white) stay away.
TEST_F(PaletteLoader, TwoEntryTablesOfDeeperFilesStayAsStored) {
  for (uint16_t bits : {4, 8}) {
    for (auto table : {std::vector<uint32_t>{0xFF0000, 0xFFFFFF}, std::vector<uint32_t>{0xFFFFFF, 0x000000}}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, first entry " << std::hex << table[0]);
      BmpLayout s = WithTable((uint16_t)bits, table);
      // Replaces the all-zero row with one that uses both entries, so swapped or expanded indices
      // would show.
      s.pixels = PackRows(bits, {{0, 1, 1, 0, 0, 0, 0, 1}});
      ReadHost host(0);
      ASSERT_EQ(ProbeAndRead(s, host), 1);
      BlockView fd(block_);
      EXPECT_EQ(fd->priv.bColorMono, 0u);
      EXPECT_EQ(fd->priv.bInvertedMono, 0u);
      EXPECT_EQ(fd->dwDataType, bits == 4 ? 8u : 4u);
      EXPECT_EQ(Entries(block_), table);
      ASSERT_EQ(host.calls.size(), 1u);
      // The host gets one byte per pixel at either depth: the 4-bit row is stored as 01 10 00 01
      // and arrives as eight separate indices.
      EXPECT_EQ(host.calls[0].bytes, (std::vector<BYTE>{0, 1, 1, 0, 0, 0, 0, 1}));
    }
  }
}

}  // namespace
