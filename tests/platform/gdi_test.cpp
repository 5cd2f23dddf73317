// Palettes and the display information context.
#include <cstring>
#include <vector>

#include "platform_util.h"

using zplat_test::ExpectNothingLeaked;
using zplat_test::LiveSnapshot;

namespace {

// Checks that palettes copy their entries, clamp reads to their count and refuse use after
// deletion, and that a display context reports the configured resolution. LogPalette builds the
// input: entry i has red i, green 255 - i and blue i * 3 cut to a byte, so a value read back tells
// which entry it came from. Both tests compare the live counters with a snapshot taken at their
// start.
std::vector<BYTE> LogPalette(WORD count) {
  std::vector<BYTE> raw(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* log = (LOGPALETTE*)raw.data();
  log->palVersion = 0x300;
  log->palNumEntries = count;
  for (WORD i = 0; i < count; ++i) log->palPalEntry[i] = {(BYTE)i, (BYTE)(255 - i), (BYTE)(i * 3), 0};
  return raw;
}

TEST(Palettes, CopyTheEntriesAndAnswerTheirCount) {
  LiveSnapshot before;
  std::vector<BYTE> raw = LogPalette(256);
  HPALETTE pal = CreatePalette((LOGPALETTE*)raw.data());
  ASSERT_NE(pal, nullptr);
  EXPECT_LE((uint64_t)(uintptr_t)pal, 0xFFFFFFFFu);
  ((LOGPALETTE*)raw.data())->palPalEntry[5].peRed = 99;  // the palette has its own copy
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 256u);
  PALETTEENTRY e[300];
  // Entries 250 to 255 are all that is left, so 6 of the 300 asked for are copied. e[5] is then
  // entry 255, whose green is 255 - 255 = 0.
  EXPECT_EQ(GetPaletteEntries(pal, 250, 300, e), 6u) << "clamped to the palette";
  EXPECT_EQ(e[0].peRed, 250);
  EXPECT_EQ(e[5].peGreen, 0);
  EXPECT_EQ(GetPaletteEntries(pal, 5, 1, e), 1u);
  EXPECT_EQ(e[0].peRed, 5);
  // 256 is the first index past the end.
  EXPECT_EQ(GetPaletteEntries(pal, 256, 1, e), 0u);
  WORD count = 0;
  // For a palette GetObjectA gives the entry count as a WORD, hence the answer of 2 bytes.
  EXPECT_EQ(GetObjectA(pal, sizeof count, &count), 2);
  EXPECT_EQ(count, 256);
  EXPECT_EQ(zplat_live(ZPLAT_LIVE_PALETTES), before.values[ZPLAT_LIVE_PALETTES] + 1);
  EXPECT_TRUE(DeleteObject(pal));
  EXPECT_FALSE(DeleteObject(pal)) << "deleted once";
  EXPECT_EQ(GetPaletteEntries(pal, 0, 0, nullptr), 0u);
  EXPECT_EQ(GetObjectA(pal, sizeof count, &count), 0);
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  ExpectNothingLeaked(before);
}

TEST(DisplayContext, GivesTheConfiguredResolution) {
  LiveSnapshot before;
  EXPECT_EQ(CreateICA("PRINTER", nullptr, nullptr, nullptr), nullptr);
  HDC dc = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  // Changed while dc is open: the context must answer with the current setting, not the one from
  // its creation.
  zplat_set_display_dpi(120, 144);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 120);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 144);
  // The setting is not tied to dc, so it is put back for whatever runs next.
  zplat_set_display_dpi(96, 96);
  EXPECT_EQ(zplat_live(ZPLAT_LIVE_DCS), before.values[ZPLAT_LIVE_DCS] + 1);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
  ExpectNothingLeaked(before);
}

}  // namespace
