// The stand-ins for the host's libraries: each helper does what the plug-in
// relies on, and the error service reaches the installed sink or stderr.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin_fixture.h"
#include "z32host.h"

namespace {

using Bytes = std::vector<BYTE>;

TEST(HostPixelHelpers, BitsExpandMostSignificantFirst) {
  const BYTE src[] = {0xA5, 0x80};  // 1010 0101 1...
  // Both buffers hold one byte more than the nine pixels asked for, so the tenth, still 0xEE,
  // shows that nothing is written past the count.
  Bytes index(10, 0xEE), grey(10, 0xEE);
  // The count is in pixels, not bytes: the ninth comes from the top bit of 0x80, and the other
  // seven bits of that byte are ignored.
  zkMiscMemBitToByte1(index.data(), src, 9);
  ZmBitsToGray(grey.data(), src, 9);
  EXPECT_EQ(index, (Bytes{1, 0, 1, 0, 0, 1, 0, 1, 1, 0xEE}));
  EXPECT_EQ(grey, (Bytes{255, 0, 255, 0, 0, 255, 0, 255, 255, 0xEE}));
}

TEST(HostPixelHelpers, InvertsInPlaceAndDownwardInOneBuffer) {
  Bytes buf = {0x00, 0xFF, 0x0F, 0x55, 0xAA, 0x01};
  ZmInvertBytes(buf.data(), buf.data(), 6);
  EXPECT_EQ(buf, (Bytes{0xFF, 0x00, 0xF0, 0xAA, 0x55, 0xFE}));
  // Destination two bytes below the source, overlapping it.
  Bytes line = {0x11, 0x22, 0x00, 0xFF, 0x0F, 0xF0};
  // Each write lands on a byte whose source value was already used two steps earlier, so the pass
  // has to run upward. Running downward, line[3] would become 0x0F before it was read for line[1],
  // giving 0xF0 there instead of 0x00. The last two bytes are only read and keep their values.
  ZmInvertBytes(line.data(), line.data() + 2, 4);
  EXPECT_EQ(line, (Bytes{0xFF, 0x00, 0xF0, 0x0F, 0x0F, 0xF0}));
}

TEST(HostPixelHelpers, FillsAndCopiesExactlyTheCount) {
  Bytes line(8, 0xEE);
  const BYTE zero = 0;
  ZmFillElements(line.data(), &zero, 1, 7);
  EXPECT_EQ(line, (Bytes{0, 0, 0, 0, 0, 0, 0, 0xEE}));
  const BYTE pixel[3] = {1, 2, 3};
  Bytes rgb(7, 0xEE);
  // The size of an element comes before the number of elements: two of three bytes fill six, and
  // the seventh stays 0xEE.
  ZmFillElements(rgb.data(), pixel, 3, 2);
  EXPECT_EQ(rgb, (Bytes{1, 2, 3, 1, 2, 3, 0xEE}));
  const BYTE row[] = {9, 8, 7, 6, 5};
  Bytes out(5, 0xEE);
  ZmCopyLine(out.data(), row, 3);
  EXPECT_EQ(out, (Bytes{9, 8, 7, 0xEE, 0xEE}));
}

// Input: the reordered form, first byte high: blue 15-11, green 10-5, red 4-0.
TEST(HostPixelHelpers, HiColorBecomesRoundedRedGreenBlue) {
  struct Case {
    BYTE hi, lo;
    BYTE r, g, b;
  };
  // Each channel is scaled to 255 and rounded to nearest. The last two rows tell this from
  // truncation: 16 * 255 / 31 = 131.6 must give 132, not 131, and 62 * 255 / 63 = 250.95 must give
  // 251, not 250.
  const Case cases[] = {
      {0x00, 0x1F, 255, 0, 0},    // red 31
      {0x07, 0xE0, 0, 255, 0},    // green 63
      {0xF8, 0x00, 0, 0, 255},    // blue 31
      {0x00, 0x00, 0, 0, 0},
      {0x08, 0x21, 8, 4, 8},      // 1 of 31 -> 8.2, 1 of 63 -> 4.05
      {0x84, 0x10, 132, 130, 132},  // 16 of 31 -> 131.6, 32 of 63 -> 129.5
      {0xFF, 0xDF, 255, 251, 255},  // 5-5-5 white: green 62 of 63
  };
  for (const Case& c : cases) {
    const BYTE src[2] = {c.hi, c.lo};
    BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ZmHiColorToRgb(out, src, 1);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes{c.r, c.g, c.b, 0xEE})) << std::hex << int(c.hi) << ' ' << int(c.lo);
  }
}

class HostPalette : public ::testing::Test {
 protected:
  void SetUp() override { live_ = TakeLiveSnapshot(); }
  // The comparison runs after the test body, so the body has to delete both the original palette
  // and its copy first.
  void TearDown() override { ExpectLiveUnchanged(live_); }
  LiveSnapshot live_{};
};

TEST_F(HostPalette, CopyHasTheEntriesAndLivesApart) {
  // LOGPALETTE declares room for a single entry; the array behind it holds the second and third,
  // which CreatePalette reads as a continuation of the first.
  struct {
    LOGPALETTE head;
    PALETTEENTRY more[2];
  } log{};
  log.head.palVersion = 0x300;
  log.head.palNumEntries = 3;
  log.head.palPalEntry[0] = {1, 2, 3, 0};
  log.more[0] = {4, 5, 6, 0};
  log.more[1] = {7, 8, 9, 0};
  HPALETTE original = CreatePalette(&log.head);
  ASSERT_NE(original, nullptr);
  HPALETTE copy = ZmCopyPalette(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, original);
  // The original goes before the copy is read, so a copy that merely shared its handle or storage
  // would fail below.
  DeleteObject(original);
  PALETTEENTRY got[4] = {};
  // Asking for four entries and getting three shows that the copy has not grown.
  ASSERT_EQ(GetPaletteEntries(copy, 0, 4, got), 3u);
  const BYTE expected[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got[i].peRed, expected[3 * i]);
    EXPECT_EQ(got[i].peGreen, expected[3 * i + 1]);
    EXPECT_EQ(got[i].peBlue, expected[3 * i + 2]);
  }
  DeleteObject(copy);
  EXPECT_EQ(ZmCopyPalette(nullptr), nullptr);
}

TEST(HostErrorService, DefaultSinkPrintsOneLineToStandardError) {
  ZmSetErrorSink(nullptr, nullptr);
  ::testing::internal::CaptureStderr();
  ZmReportError(811, 1, 931, 7121, "File reading error.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Z32MISC: 811/1/931 7121 File reading error.\n");
}

TEST(HostErrorService, InstalledSinkGetsEveryReportUntilRemoved) {
  {
    // The inner block bounds the life of the recording sink: once it closes, the next report must
    // come out on standard error again.
    RecordingHost host;
    ZmReportError(810, 4, 102, 7115, "Insufficient global memory.");
    ZmReportError(812, 1, 89, 7119, "Invalid parameter.");
    EXPECT_EQ(host.reports(), (std::vector<ReportTuple>{{810, 4, 102, 7115, "Insufficient global memory."},
                                                   {812, 1, 89, 7119, "Invalid parameter."}}));
  }
  ::testing::internal::CaptureStderr();
  ZmReportError(810, 5, 1, 7117, "Unable to load string.");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Z32MISC: 810/5/1 7117 Unable to load string.\n");
}

TEST(HostErrorService, DllErrInfoKeepsTheSixArgumentsOfTheLastCall) {
  RecordingHost host;
  // The nines differ from every argument of the next call, so any value left over from this one
  // would show.
  c32SetDLLErrInfo(9, 9, 9, 9, 9, 9);
  c32SetDLLErrInfo(0, 1004, 0, 811, 1, 907);
  RecordingHost::DllErrInfo info = host.dllErrInfo();
  EXPECT_EQ(info.calls, 2u);
  EXPECT_EQ(info.args, (std::array<DWORD, 6>{0, 1004, 0, 811, 1, 907}));
  // This call is recorded apart from the reports made through ZmReportError.
  EXPECT_TRUE(host.reports().empty());
  host.Clear();
  EXPECT_EQ(host.dllErrInfo().calls, 0u);
}

}  // namespace
