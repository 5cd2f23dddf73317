// Regressions found by fuzzing: a header whose width alone would size a
// buffer of gigabytes, in a file that cannot hold even one of its rows. The
// scaled reader (its work block) and the preview (its row buffer) took the
// buffer first and only then found the file short; a few dozen bytes of
// header made them ask for up to 2 GiB. They now refuse such a file as the
// short read it is, before asking for anything of that size. The fuzz input
// (fuzz/corpus/scale/scaled-and-preview-buffers-sized-by-header-alone.bmp,
// which found both: the preview once the scaled read was mended) asks for
// 1.5 GiB, which libFuzzer's 1 GiB limit catches; here the rows are wider
// still, so that the old order shows as a memory report and the sound one as
// a read error.
#include <gtest/gtest.h>

#include "read_host.h"

namespace {

// A 24-bit image whose row alone would take about 2.25 GiB, followed by a
// few bytes of pixel data; one row high, or empty (the second input the
// fuzzer found: a height of 0 still sized the buffers).
BmpLayout WiderThanAnyBuffer(int32_t height) {
  BmpLayout s;
  s.bitCount = 24;
  s.width = 0x30000000;
  s.height = height;
  s.pixels.assign(16, 0x5A);
  return s;
}

struct ScaledOnce {
  ReadRequest request;  // first: the plug-in gets its address
  int calls = 0;
};

LONG WINAPI CountScaled(ReadRequest* pRequest, LONG, LONG, LONG, LONG, BYTE**, LONG, LONG, LONG) {
  ++reinterpret_cast<ScaledOnce*>(pRequest)->calls;
  return 1;
}

class SizesFromTheHeaderAlone : public ReaderTest, public testing::WithParamInterface<int32_t> {};

// The scaled read of a one-row image needs that row from the file; an empty
// image's scaled read reads nothing and needs no work block at all.
TEST_P(SizesFromTheHeaderAlone, ScaledReadDoesNotSizeItsWorkBlockBeforeTheFileHoldsARow) {
  HGLOBAL h = Keep(Probe(WiderThanAnyBuffer(GetParam())));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, ProbeFailed());
  ClearReports();
  ScaledOnce c{};
  c.request.bScaled = 1;
  c.request.dwDestWidth = 1;
  c.request.dwDestHeight = 1;
  const bool empty = GetParam() == 0;
  EXPECT_EQ(fn_.FileRead(file(), 0, h, &c.request, &CountScaled, 0), empty ? 1 : 0);
  EXPECT_EQ(c.calls, empty ? 1 : 0);
  if (empty) {
    EXPECT_TRUE(reports().empty()) << reports()[0];
  } else {
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(814, 2, 486, kMsgRead)) << "the short read, not a memory failure";
    EXPECT_EQ(BlockView(h)->hPalette2, 0u);
  }
  ExpectLive(1, 0);
}

// The preview of a one-row image needs that row from the file; an empty
// image's preview reads nothing and needs no buffer at all.
TEST_P(SizesFromTheHeaderAlone, PreviewDoesNotSizeItsRowBufferBeforeTheFileHoldsARow) {
  HGLOBAL h = Keep(Probe(WiderThanAnyBuffer(GetParam())));
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h, ProbeFailed());
  ClearReports();
  BYTE line[3] = {7, 7, 7};
  BYTE* lines[1] = {line};
  const bool empty = GetParam() == 0;
  EXPECT_EQ(fn_.Escape(file(), h, 101, 1, 1, (LONG_PTR)lines), empty ? 1 : 0);
  if (empty) {
    EXPECT_TRUE(reports().empty()) << reports()[0];
  } else {
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(814, 2, 251, kMsgRead)) << "the short read, not a memory failure";
  }
  EXPECT_EQ(line[0], 7) << "nothing is written into the host's line";
  ExpectLive(1, 0);
}

INSTANTIATE_TEST_SUITE_P(OneRowOrEmpty, SizesFromTheHeaderAlone, testing::Values(1, 0),
                         [](const testing::TestParamInfo<int32_t>& info) {
                           return info.param ? std::string("OneRow") : std::string("Empty");
                         });

}  // namespace
