// Failure sites reached through the system's own file handles instead of
// injected faults: a handle that is already closed, one open for writing
// only, one open for reading only. The kernel answers _lread and _lwrite on
// them with HFILE_ERROR, which as a UINT is the largest count there is; the
// plug-in must take it as a failure and never as bytes transferred. Under
// Wine this is the real kernel's behaviour; on Linux the platform layer's.
#include <gtest/gtest.h>

#include "read_host.h"
#include "write_host.h"

namespace {

BmpLayout Small24() {
  BmpLayout s;
  s.width = 3;
  s.height = 2;
  s.bitCount = 24;
  s.pixels = PackRows(24, {{0x102030, 0x405060, 0x708090}, {0xA0B0C0, 0xD0E0F0, 0x010203}});
  return s;
}

BmpLayout Small8() {
  BmpLayout s = Small24();
  s.bitCount = 8;
  s.palette = GrayRamp();
  s.pixels = PackRows(8, {{1, 2, 3}, {4, 5, 6}});
  return s;
}

class SystemFileFailures : public ReaderTest {};

TEST_F(SystemFileFailures, ProbeThroughAClosedHandleIsRefused) {
  Open(BuildBmp(Small24()));
  const HFILE closed = file();
  file_->Close();
  EXPECT_EQ(fn_.GetFileData(closed, 0, 0, 0), nullptr);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], Expected(811, 1, 93, kMsgFormat));
  ExpectLive(0, 0);
}

TEST_F(SystemFileFailures, ReadThroughAWriteOnlyHandleFailsAndDropsThePalette) {
  for (const BmpLayout& layout : {Small24(), Small8()}) {
    SCOPED_TRACE(testing::Message() << layout.bitCount << " bits");
    ClearReports();
    HGLOBAL block = Keep(Probe(layout));
    ASSERT_NE(block, nullptr);
    ASSERT_NE(block, ProbeFailed());
    const HFILE writeOnly = _lopen(file_->path().c_str(), OF_WRITE);
    ASSERT_NE(writeOnly, HFILE_ERROR);
    ReadHost host(BlockView(block)->dwDataType);
    host.SetBand(0, 0, 3, 2);
    EXPECT_EQ(fn_.FileRead(writeOnly, 0, block, host.request(), &ReadHost::Proc, 0), 0);
    _lclose(writeOnly);
    EXPECT_TRUE(host.calls.empty());
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0], Expected(812, 2, 345, kMsgRead));
    EXPECT_EQ(BlockView(block)->hPalette, 0u);
  }
}

TEST_F(SystemFileFailures, WriteThroughAReadOnlyHandleFailsAtTheFileHeader) {
  HGLOBAL block = Keep(Probe(Small24()));
  ASSERT_NE(block, nullptr);
  ASSERT_NE(block, ProbeFailed());
  const FileData before = *BlockView(block).get();
  WriteHost image(kTypeTrueColor, 3, 2);
  // The fixture's own handle is open for reading only.
  EXPECT_EQ(fn_.FileWrite(file(), block, image.request(), &WriteHost::Proc), 0);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], (ReportTuple{813, 3, 271, 7122, "File writing error."}));
  // The rows gather with the headers in the writer's first block, so the
  // host may have been asked for the lines of that block, never more.
  EXPECT_LE(image.calls.size(), 2u);
  // The file is not touched, and the block still describes it.
  EXPECT_EQ(ReadWholeFile(file_->path()), BuildBmp(Small24()));
  EXPECT_EQ(BlockView(block)->dwWidth, before.dwWidth);
  EXPECT_EQ(BlockView(block)->dwBitsPerPixel, before.dwBitsPerPixel);
}

}  // namespace
