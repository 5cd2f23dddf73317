// The header probe: acceptance, classification, the fields it stores, the
// direct-read descriptor, and every failure with its report and leak check.
#include <gtest/gtest.h>

#include <cstring>

#include "probe.h"
#include "fault_site.h"
#include "platform_facts.h"
#include "read_host.h"

namespace {

// A 1-pixel file of the given depth with a colour table where one is needed.
BmpLayout Small(uint16_t bits, uint32_t headerSize = 40) {
  BmpLayout s;
  s.headerSize = headerSize;
  s.bitCount = bits;
  s.width = 1;
  s.height = 1;
  if (bits == 1) {
    s.palette = {0x000000, 0xFFFFFF};
  } else if (bits <= 8) {
    s.palette.resize(1u << bits);
    for (size_t i = 0; i < s.palette.size(); ++i) s.palette[i] = 0x102030u + (uint32_t)i;
  }
  s.pixels = PackRows(bits, {{0}});
  return s;
}

class HeaderProbe : public ReaderTest {};

TEST_F(HeaderProbe, RefusesWhatIsNotASupportedBmp) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    DWORD location;
    DWORD messageId;
  };
  std::vector<uint8_t> full = BuildBmp(Small(24));
  BmpLayout ba = Small(24);
  ba.type[1] = 'A';
  std::vector<Case> cases = {
      {"empty file", {}, 93, kMsgFormat},
      {"13 bytes", std::vector<uint8_t>(full.begin(), full.begin() + 13), 93, kMsgFormat},
      {"type BA", BuildBmp(ba), 98, kMsgFormat},
      {"file header only", std::vector<uint8_t>(full.begin(), full.begin() + 14), 105, kMsgFormat},
      {"12 bytes of header", std::vector<uint8_t>(full.begin(), full.begin() + 26), 105, kMsgFormat},
  };
  for (uint32_t size : {0u, 13u, 15u, 66u, 100u, 125u}) {
    BmpLayout s = Small(24, size);
    cases.push_back({"header size", BuildBmp(s), 132, kMsgFormat});
  }
  for (uint16_t bits : {0, 3, 5, 48, 30000}) {
    BmpLayout s = Small(24);
    s.bitCount = bits;
    cases.push_back({"bit count", BuildBmp(s), 272, kMsgUnsupportedFile});
  }
  // Files that no reader could serve soundly: compressed data the bit count
  // cannot have (it would be read as raw pixels), a negative width (four
  // billion columns), compressed rows stored top-down, 2^31 rows top-down
  // (no signed row count), and host lines beyond a 32-bit host's memory.
  struct Refused {
    uint16_t bits;
    uint32_t compression;
    int32_t width, height;
    DWORD location;
  } refused[] = {
      {4, 1, 1, 1, 274},  {8, 2, 1, 1, 274},  {8, 3, 1, 1, 274},  {24, 3, 1, 1, 274}, {16, 1, 1, 1, 274},
      {24, 4, 1, 1, 274}, {24, 5, 1, 1, 274}, {1, 6, 1, 1, 274},  {32, 11, 1, 1, 274},
      {24, 0, -1, 1, 276}, {8, 0, INT32_MIN, 1, 276},
      {8, 1, 4, -4, 277},  {4, 2, 4, -1, 277},  {8, 1, 1, INT32_MIN, 277},
      {24, 0, 65536, 21846, 278},        // 3 * 65536 * 21846 bytes: just beyond 2^32
      {8, 1, 715827871, 0x7FFFFFFF, 278},  // an RLE header of a kilobyte
      {8, 0, 1, INT32_MIN, 280},         // 2^31 rows top-down: no signed row count
      {16, 3, 1, 1, 279},  // bit fields whose masks are all zero
  };
  for (const Refused& r : refused) {
    BmpLayout s = Small(r.bits);
    s.compression = r.compression;
    s.width = r.width;
    s.height = r.height;
    cases.push_back({"unservable", BuildBmp(s), r.location, kMsgUnsupportedFile});
  }
  // The OS/2 2.x encodings, top-down.
  cases.push_back({"unservable", BuildBmp(BmpOf(64, 24, 4, 4, -3, {0x00, 0x01})), 277, kMsgUnsupportedFile});
  cases.push_back({"unservable", BuildBmp(BmpOf(64, 1, 3, 8, -3, {0x00, 0x01})), 277, kMsgUnsupportedFile});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " " << c.location);
    ClearReports();
    EXPECT_EQ(Probe(c.bytes), nullptr);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(811, 1, c.location, c.messageId));
    ExpectLive(0, 0);
  }
}

TEST_F(HeaderProbe, ClassifiesByBitCountAndHeader) {
  struct Case {
    uint16_t bits;
    uint32_t headerSize, compression, colorsUsed;
    uint32_t dataType, bitsPerPixel, colorCount, format16, b32, rle, compressionField, paletteOffset;
  } cases[] = {
      {1, 40, 0, 0, 64, 1, 2, 0, 0, 0, 0, 54},
      {4, 40, 0, 0, 8, 8, 16, 0, 0, 0, 0, 54},
      {8, 40, 0, 0, 4, 8, 256, 0, 0, 0, 0, 54},
      {8, 40, 0, 100, 4, 8, 100, 0, 0, 0, 0, 54},
      {8, 40, 1, 0, 4, 8, 256, 0, 0, 1, 2, 54},   // RLE8
      {4, 40, 2, 0, 8, 8, 16, 0, 0, 1, 2, 54},    // RLE4
      {16, 40, 0, 0, 16, 16, 0, 15, 0, 0, 0, 0},
      {16, 40, 0, 256, 16, 16, 0, 15, 0, 0, 0, 0},  // a colour count is ignored
      {24, 40, 0, 0, 2, 24, 0, 0, 0, 0, 0, 0},
      {32, 40, 0, 0, 2, 24, 0, 0, 1, 0, 0, 0},
      {8, 12, 0, 0, 4, 8, 256, 0, 0, 0, 0, 26},
      {8, 124, 0, 0, 4, 8, 256, 0, 0, 0, 0, 138},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "bits " << c.bits << " header " << c.headerSize << " compression "
                                    << c.compression << " colours " << c.colorsUsed);
    BmpLayout s = Small(c.bits, c.headerSize);
    s.compression = c.compression;
    s.colorsUsed = c.colorsUsed;
    if (c.colorCount) s.palette.resize(c.colorCount, 0x404040);
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    BlockView fd(h);
    EXPECT_EQ(fd->dwDataType, c.dataType);
    EXPECT_EQ(fd->dwBitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(fd->priv.dwColorCount, c.colorCount);
    EXPECT_EQ(fd->priv.dw16BitFormat, c.format16);
    EXPECT_EQ(fd->priv.b32Bit, c.b32);
    EXPECT_EQ(fd->priv.bRle, c.rle);
    EXPECT_EQ(fd->dwCompression, c.compressionField);
    EXPECT_EQ(fd->priv.dwPaletteOffset, c.paletteOffset);
    EXPECT_EQ(fd->priv.bWindowsHeader, c.headerSize == 12 ? 0u : 1u);
    EXPECT_EQ(fd->priv.bV5Header, c.headerSize == 124 ? 1u : 0u);
    EXPECT_EQ(fd->hPalette != 0, c.colorCount != 0);
    EXPECT_EQ(fd->dwField648, (c.dataType == 64 || c.dataType == 8 || c.dataType == 4) ? 0u : 1u);
    EXPECT_EQ(fd->dwField652, fd->dwField648);
    EXPECT_TRUE(reports().empty());
  }
}

// Bit-field masks, after a 40-byte header or inside a larger one: 5-5-5 and
// 5-6-5 stay HiColor, B-G-R-X stays the classic 32-bit file, any other
// contiguous masks make True Color with the masks kept in the block; masks
// that are not contiguous, do not fit the pixel or are missing are refused.
TEST_F(HeaderProbe, BitFieldMasks) {
  struct Case {
    uint16_t bits;
    uint32_t headerSize, compression;
    std::vector<uint32_t> masks;
    uint32_t dataType, format16, b32;  // dataType 0: refused at 279
    bool kept;                         // the masks are kept in the block
  } cases[] = {
      {16, 40, 3, {0x7C00, 0x03E0, 0x001F}, 16, 15, 0, false},
      {16, 124, 3, {0x7C00, 0x03E0, 0x001F}, 16, 15, 0, false},
      {16, 40, 6, {0x7C00, 0x03E0, 0x001F, 0x8000}, 16, 15, 0, false},
      {16, 56, 3, {0x7C00, 0x03E0, 0x001F, 0x8000}, 16, 15, 0, false},
      {16, 40, 3, {0xF800, 0x07E0, 0x001F}, 16, 16, 0, false},
      {16, 52, 3, {0xF800, 0x07E0, 0x001F}, 16, 16, 0, false},
      {16, 40, 3, {0x7C00, 0x03E0, 0x001E}, 2, 0, 0, true},
      {16, 108, 3, {0x0F00, 0x00F0, 0x000F}, 2, 0, 0, true},
      {16, 40, 3, {0xFF00, 0x00FF, 0x0000}, 2, 0, 0, true},  // a channel the file does not store
      {32, 40, 3, {0xFF0000, 0x00FF00, 0x0000FF}, 2, 0, 1, false},
      {32, 124, 3, {0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000}, 2, 0, 1, true},
      {32, 40, 3, {0x3FF00000, 0x000FFC00, 0x000003FF}, 2, 0, 1, true},
      {32, 40, 0, {0x0000FF, 0x00FF00, 0xFF0000}, 2, 0, 1, false},  // masks only count with bit fields
      {16, 40, 3, {0x7C01, 0x03E0, 0x001F}, 0, 0, 0, false},       // not contiguous
      {16, 40, 3, {0x17C00, 0x03E0, 0x001F}, 0, 0, 0, false},      // beyond 16 bits
      {32, 40, 3, {0xFFFFFFFF, 0, 0}, 0, 0, 0, false},             // no room for the other channels
      {16, 40, 3, {0, 0, 0}, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, header " << c.headerSize << ", masks " << std::hex
                                    << c.masks[0] << " " << c.masks[1] << " " << c.masks[2]);
    ClearReports();
    BmpLayout s = Small(c.bits, c.headerSize);
    s.compression = c.compression;
    s.masks = c.masks;
    HGLOBAL h = Keep(Probe(s));
    if (c.dataType == 0) {
      EXPECT_EQ(h, nullptr);
      EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(811, 1, 279, kMsgUnsupportedFile)}));
      continue;
    }
    ASSERT_NE(h, nullptr);
    BlockView fd(h);
    EXPECT_EQ(fd->dwDataType, c.dataType);
    EXPECT_EQ(fd->dwBitsPerPixel, c.dataType == 2 ? 24u : 16u);
    EXPECT_EQ(fd->priv.dw16BitFormat, c.format16);
    EXPECT_EQ(fd->priv.b32Bit, c.b32);
    EXPECT_EQ(fd->priv.dwField748 != 0, c.kept);
  }
  // A 40-byte header whose file ends before its masks.
  ClearReports();
  BmpLayout cut = Small(16);
  cut.compression = 3;
  cut.pixels.clear();
  std::vector<uint8_t> bytes = BuildBmp(cut);
  bytes.resize(54 + 8);
  EXPECT_EQ(Probe(bytes), nullptr);
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(811, 1, 279, kMsgUnsupportedFile)}));
}

// The header sizes beside 12, 40 and 124: OS/2 2.x headers of 16 to 64 bytes
// (the fields beyond the size are zero; compression 3 is Huffman 1D and 4 is
// RLE24 there), and the Windows headers of 52, 56 and 108 bytes.
TEST_F(HeaderProbe, OtherHeaderSizes) {
  struct Case {
    uint32_t headerSize;
    uint16_t bits;
    uint32_t compression, colorsUsed;
    uint32_t dataType, colorCount, windows, compressed;
  } cases[] = {
      {16, 8, 0, 0, 4, 256, 0, 0},     // no room for a compression or a colour count
      {20, 8, 1, 0, 4, 256, 0, 2},     // RLE8
      {36, 8, 0, 100, 4, 100, 0, 0},   // the colour count is the header's last field
      {64, 4, 2, 0, 8, 16, 0, 2},      // RLE4
      {64, 1, 3, 0, 64, 2, 0, 2},      // Huffman 1D
      {64, 24, 4, 0, 2, 0, 0, 2},      // RLE24
      {52, 8, 0, 0, 4, 256, 1, 0},
      {56, 24, 0, 0, 2, 0, 1, 0},
      {108, 8, 0, 20, 4, 20, 1, 0},
      {40, 2, 0, 0, 8, 4, 1, 0},       // 2 bits: four colours as 16-colour indices
      {40, 64, 0, 0, 2, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "header " << c.headerSize << ", " << c.bits << " bits, compression "
                                    << c.compression);
    ClearReports();
    BmpLayout s = Small(c.bits, c.headerSize);
    s.compression = c.compression;
    s.colorsUsed = c.colorsUsed;
    s.palette.resize(c.colorCount, 0x405060);
    if (c.bits == 1 && c.colorCount) s.palette = {0x000000, 0xFFFFFF};
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, ProbeFailed());
    BlockView fd(h);
    EXPECT_EQ(fd->dwDataType, c.dataType);
    EXPECT_EQ(fd->priv.dwColorCount, c.colorCount);
    EXPECT_EQ(fd->priv.dwPaletteOffset, c.colorCount ? 14 + c.headerSize : 0u);
    EXPECT_EQ(fd->priv.bWindowsHeader, c.windows);
    EXPECT_EQ(fd->priv.bV5Header, 0u);
    EXPECT_EQ(fd->dwCompression, c.compressed);
    EXPECT_EQ(fd->priv.bRle, c.compressed ? 1u : 0u);
    EXPECT_EQ(fd->bDirectInfo, c.compressed ? 0u : 1u);
    EXPECT_TRUE(reports().empty());
  }
  // Huffman 1D and RLE24 are OS/2 meanings: a Windows header with
  // compression 4 holds JPEG data.
  ClearReports();
  BmpLayout jpeg = Small(24, 40);
  jpeg.compression = 4;
  EXPECT_EQ(Probe(jpeg), nullptr);
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{Expected(811, 1, 274, kMsgUnsupportedFile)}));
}

TEST_F(HeaderProbe, StoresTheFixedFieldsAndNothingElse) {
  BmpLayout s = Small(24);
  s.width = 3;
  s.height = 2;
  s.bitsOffset = 60;
  s.pixels = PackRows(24, {{1, 2, 3}, {4, 5, 6}});
  HGLOBAL h = Keep(Probe(s));
  ASSERT_NE(h, nullptr);
  BlockView fd(h);
  EXPECT_EQ(std::memcmp(fd->chFormatTag, "BMPF", 4), 0);
  EXPECT_EQ(fd->dwField684, 65u);
  EXPECT_EQ(fd->wField734, 400u);
  EXPECT_EQ(fd->wField560, 1u);
  EXPECT_EQ(fd->wField562, 1u);
  EXPECT_EQ(fd->bReadable, 1u);
  EXPECT_EQ(fd->dwField584, 1u);
  EXPECT_EQ(fd->dwField692, -1);
  EXPECT_EQ(fd->dwWidth, 3u);
  EXPECT_EQ(fd->dwHeight, 2u);
  EXPECT_EQ(fd->priv.dwBitsOffset, 60u);
  // Every byte that no field names is zero.
  struct Named {
    size_t at, size;
  } named[] = {{560, 4}, {572, 4}, {584, 4}, {588, 4}, {592, 4}, {596, 4}, {600, 4}, {604, 4}, {608, 4},
               {616, 32}, {648, 8}, {684, 4}, {692, 4}, {730, 6}, {740, 4}, {760, 4}};
  for (size_t i = 0; i < kFileDataSize; ++i) {
    bool isNamed = false;
    for (const Named& n : named) isNamed |= i >= n.at && i < n.at + n.size;
    if (!isNamed) {
      EXPECT_EQ(fd.bytes()[i], 0) << "offset " << i;
    }
  }
}

TEST_F(HeaderProbe, ResolutionFromPixelsPerMetreOrTheDisplay) {
  // The display's resolution where the tests may set it, else its own 96.
  const bool set = SetDisplayDpi(120, 144);
  const uint32_t displayX = set ? 1200000 : 960000, displayY = set ? 1440000 : 960000;
  struct Case {
    int32_t x, y;
    uint32_t expectX, expectY;
  } cases[] = {
      {2835, 2835, 720090, 720090},
      {0, 2835, displayX, 720090},
      {2000001, 2000000, displayX, 508000000},
      {3000000, 2835, displayX, 720090},
      {-1, 0, 0xFFFFFF02u, displayY},  // negative counts as in range; unsigned product
      {INT32_MIN, 1, (uint32_t)INT32_MIN * 254u, 254},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
    BmpLayout s = Small(24);
    s.xPelsPerMeter = c.x;
    s.yPelsPerMeter = c.y;
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    BlockView fd(h);
    EXPECT_EQ(fd->dwXResolution, c.expectX);
    EXPECT_EQ(fd->dwYResolution, c.expectY);
  }
  ExpectLive((long)kept_.size(), 0);
  SetDisplayDpi(96, 96);
}

TEST_F(HeaderProbe, WithoutADisplayContextTheResolutionIs72Dpi) {
  Z32_REQUIRE_FAULTS();
  FailFrom(Fault::InfoContext, 1);
  BmpLayout s = Small(24);
  s.xPelsPerMeter = 0;
  s.yPelsPerMeter = 2000001;
  HGLOBAL h = Keep(Probe(s));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(BlockView(h)->dwXResolution, 720000u);
  EXPECT_EQ(BlockView(h)->dwYResolution, 720000u);
  EXPECT_TRUE(reports().empty());
  ExpectLive(1, 0);
}

TEST_F(HeaderProbe, TopDownFilesGetTheAbsoluteHeightAndTheMark) {
  struct Case {
    uint32_t headerSize;
    int32_t height;
    uint32_t expectHeight;
    uint8_t mark;
  } cases[] = {
      {40, -64, 64, 1}, {124, -3, 3, 1}, {40, 64, 64, 0}, {40, -0x7FFFFFFF, 0x7FFFFFFFu, 1},
      {12, 0xFFFF, 0xFFFF, 0},  // core heights are unsigned 16-bit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    BmpLayout s = Small(8, c.headerSize);
    s.height = c.height;
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    BlockView fd(h);
    EXPECT_EQ(fd->dwHeight, c.expectHeight);
    EXPECT_EQ(fd->priv.bReserved[0], c.mark);
  }
}

TEST_F(HeaderProbe, VersionFiveFields) {
  BmpLayout s = Small(8, 124);
  s.csType = 0x4D424544;  // 'MBED'
  s.profileOffset = 1000;
  s.profileSize = 3000;
  HGLOBAL h = Keep(Probe(s));
  ASSERT_NE(h, nullptr);
  BlockView fd(h);
  EXPECT_EQ(fd->priv.bV5Header, 1u);
  EXPECT_EQ(fd->priv.dwCSType, 0x4D424544u);
  EXPECT_EQ(fd->priv.dwProfileOffset, 1000u);
  EXPECT_EQ(fd->priv.dwProfileSize, 3000u);
  EXPECT_EQ(fd->priv.dwPaletteOffset, 138u);
}

TEST(DirectInfoHost, NamedHostsByTheirExecutableName) {
  struct Case {
    const char* path;
    bool named;
  } cases[] = {
      {"C:\\Apps\\Tavra32.exe", true}, {"C:\\Apps\\TAVRA.EXE", true}, {"C:\\Apps\\tavra", true},
      {"C:\\Apps\\Tavr.exe", false},   {"C:\\Apps\\qxedit.exe", true}, {"C:\\Apps\\Q", false},
      {"C:\\Apps\\zfhost.exe", false}, {"zfhost.exe", true},           {"C:\\QX\\Viewer.exe", false},
      {"C:\\Apps\\", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HostGetsDirectInfo(c.path), c.named) << c.path;
}

// 800 x 640 True Color is 1536000 bytes: no descriptor for an unnamed host
// (the test program); 800 x 639 gets it. RLE files never get it.
TEST_F(HeaderProbe, DirectReadDescriptorBySize) {
  struct Case {
    uint16_t bits;
    int32_t width, height;
    uint32_t compression;
    bool expect;
  } cases[] = {
      {24, 800, 639, 0, true}, {24, 800, 640, 0, false}, {8, 1, 1, 1, false},
      {1, 8, 1535999, 0, true},  // unpadded rows of one byte
      {1, 8, 1536000, 0, false},
      {1, 0x10000, 0x10000, 0, false},  // half a gigabyte of host lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    BmpLayout s = Small(c.bits);
    s.width = c.width;
    s.height = c.height;
    s.compression = c.compression;
    HGLOBAL h = Keep(Probe(s));
    ASSERT_NE(h, nullptr);
    BlockView fd(h);
    EXPECT_EQ(fd->bDirectInfo, c.expect ? 1u : 0u);
    if (c.expect) {
      EXPECT_EQ(fd->dwDirectBitsPerPixel, fd->dwBitsPerPixel);
      EXPECT_EQ(fd->dwDirectWidth, -1);
      EXPECT_EQ(fd->dwDirectHeight, -1);
      EXPECT_EQ(fd->dwDirectXResolution, fd->dwXResolution);
      EXPECT_EQ(fd->dwDirectYResolution, fd->dwYResolution);
      EXPECT_EQ(fd->dwDirectDataType, fd->dwDataType);
    } else {
      EXPECT_EQ(fd->dwDirectDataType, 0u);
      EXPECT_EQ(fd->hPalette2, 0u);
    }
  }
}

TEST_F(HeaderProbe, SecondPaletteForIndexedImagesOnly) {
  HGLOBAL mono = Keep(Probe(Small(1)));
  HGLOBAL indexed = Keep(Probe(Small(8)));
  ASSERT_NE(mono, nullptr);
  ASSERT_NE(indexed, nullptr);
  EXPECT_NE(BlockView(mono)->hPalette, 0u);
  EXPECT_EQ(BlockView(mono)->hPalette2, 0u);
  EXPECT_NE(BlockView(indexed)->hPalette2, 0u);
  EXPECT_NE(BlockView(indexed)->hPalette2, BlockView(indexed)->hPalette);
  ExpectLive(2, 3);
}

// Pixel data never starts inside the headers or inside a colour table whose
// length the header states: such an offset (0 among them) means the data
// right after the table. A core header's table has no stated length, so an
// offset inside it (a shorter table) is kept.
TEST_F(HeaderProbe, BitsOffsetInsideTheHeadersOrTheTable) {
  struct Case {
    const char* name;
    uint16_t bits;
    uint32_t headerSize, colorsUsed, compression, bitsOffset, expect;
  } cases[] = {
      {"offset 0", 24, 40, 0, 0, 0, 54},
      {"inside the file header", 8, 40, 0, 0, 10, 54 + 1024},
      {"inside the info header", 8, 124, 0, 0, 100, 138 + 1024},
      {"inside the masks", 16, 40, 0, 3, 60, 66},
      {"inside a stated table", 8, 40, 16, 0, 60, 54 + 64},
      {"inside an implied table", 8, 40, 0, 0, 60, 60},
      {"inside a core table", 8, 12, 0, 0, 30, 30},
      {"after the table", 8, 40, 16, 0, 200, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpLayout s = Small(c.bits, c.headerSize);
    s.colorsUsed = c.colorsUsed;
    s.compression = c.compression;
    if (c.compression == 3) s.masks = {0xF800, 0x07E0, 0x001F};
    if (c.colorsUsed) s.palette.resize(c.colorsUsed);
    std::vector<uint8_t> bytes = BuildBmp(s);
    bytes.resize(bytes.size() + 300);
    for (int i = 0; i < 4; ++i) bytes[10 + i] = (uint8_t)(c.bitsOffset >> (8 * i));
    HGLOBAL h = Keep(Probe(bytes));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(BlockView(h)->priv.dwBitsOffset, c.expect);
  }
}

// Every failure site of the probe: the report, the result, and nothing left
// allocated. A direct-read descriptor whose palette copy fails is reported,
// not handed over as a descriptor without its second palette.
TEST_F(HeaderProbe, MemoryAndPaletteFailures) {
  Z32_REQUIRE_FAULTS();
  struct Case {
    const char* name;
    Fault kind;
    DWORD location, messageId;
    unsigned calls;  // the calls of the kind that fail at the site
  } cases[] = {
      {"block allocation", Fault::GlobalAlloc, 158, kMsgMemory, 1},
      {"block lock", Fault::GlobalLock, 158, kMsgMemory, 1},
      {"raw table and palette record buffers", Fault::GlobalAlloc, 329, kMsgPalette, 2},
      {"raw table and palette record locks", Fault::GlobalLock, 329, kMsgPalette, 2},
      {"palette creation", Fault::Palette, 329, kMsgPalette, 1},
      {"second palette", Fault::Palette, 340, kMsgPalette, 1},
      {"short table", Fault::ShortRead, 329, kMsgPalette, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReportTuple site = Expected(811, 1, c.location, c.messageId);
    HGLOBAL result = nullptr;
    const SiteCalls calls = FailAtSite(c.kind, site, [&](unsigned nth) {
      ClearReports();
      // The file is opened before the marker, so that only the probe's own
      // calls are counted.
      file_ = std::make_unique<TempBmpFile>(BuildBmp(Small(8)));
      ArmFault(nth);
      result = fn_.GetFileData(file(), 0, 0, 0);
      DisarmFault();
      // A read cut short where the probe asked for more than it needs still
      // gives a block.
      if (result != nullptr && result != ProbeFailed()) FreeBlock(result);
      ExpectLive(0, 0);
      return reports();
    });
    EXPECT_EQ(calls.count, c.calls) << "calls of the kind that fail at " << SiteName(site);
    ASSERT_NE(calls.first, 0u);
    EXPECT_EQ(result, ProbeFailed());
  }
}

TEST_F(HeaderProbe, ColourTablesThatCannotBeLoaded) {
  struct Case {
    const char* name;
    uint32_t colorsUsed;
    size_t tableEntries;
  } cases[] = {
      {"table cut by the end of the file", 256, 100},
      {"count beyond the palette's 16-bit entry count", 65536, 256},
      {"count of 305402420", 305402420, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearReports();
    BmpLayout s = Small(8);
    s.colorsUsed = c.colorsUsed;
    s.palette.resize(c.tableEntries);
    s.pixels.clear();
    EXPECT_EQ(Probe(s), ProbeFailed());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(811, 1, 329, kMsgPalette));
    ExpectLive(0, 0);
  }
}

}  // namespace
