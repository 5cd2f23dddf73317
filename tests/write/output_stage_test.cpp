// The writers' output stage on its own: whole blocks to the file instead of
// one write a row, padding that only a following byte makes real, skipped
// bytes that keep what the file holds, and a block that does not go out
// whole reported as the site of its first missing byte, once.
#include <gtest/gtest.h>

#include <string>

#include "write_output.h"
#include "writer_fixture.h"

namespace {

// Two sites of the table, for blocks charged to them.
const FailureSite& kSiteA = site::kWriteFrameFileHeader;
const FailureSite& kSiteB = site::kWritePixelsRowWrite;

class OutputStage : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    path_ = TempPath(".bin");
    file_ = _lcreat(path_.c_str(), 0);
    ASSERT_NE(file_, HFILE_ERROR);
  }
  void TearDown() override {
    if (file_ != HFILE_ERROR) _lclose(file_);
    DeleteFileA(path_.c_str());
    WriterTest::TearDown();
  }
  std::string Contents() {
    const std::vector<BYTE> bytes = ReadWholeFile(path_);
    return std::string(bytes.begin(), bytes.end());
  }
  std::string path_;
  HFILE file_ = HFILE_ERROR;
};

TEST_F(OutputStage, RowsGoOutInWholeBlocks) {
  const std::string row(1000, 'r');
  {
    WriterOutput out(file_);
    ASSERT_EQ(out.Grow(0, 3000000, 0, nullptr), GlobalBlock::kOk);
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(out.Put(row.data(), (uint32_t)row.size(), kSiteB));
    ASSERT_TRUE(out.Flush());
    EXPECT_EQ(out.writes(), (3000000 + WriterOutput::kBlockBytes - 1) / WriterOutput::kBlockBytes);
  }
  EXPECT_EQ(Contents().size(), 3000000u);
  EXPECT_TRUE(reports().empty());
}

TEST_F(OutputStage, PaddingIsWrittenOnlyBeforeMoreBytes) {
  {
    WriterOutput out(file_);
    out.Put("ab", 2, kSiteA);
    out.PadZeros(3, kSiteB);
    out.Put("cd", 2, kSiteB);
    out.PadZeros(2, kSiteB);
    EXPECT_EQ(out.position(), 9u);
    ASSERT_TRUE(out.Flush());
  }
  EXPECT_EQ(Contents(), std::string("ab\0\0\0cd", 7)) << "the last padding is only passed over";
}

TEST_F(OutputStage, SkippedBytesKeepWhatTheFileHolds) {
  ASSERT_EQ(_lwrite(file_, "xxxxxxxxxxxx", 12), 12u);
  _llseek(file_, 0, FILE_BEGIN);
  {
    WriterOutput out(file_);
    out.Put("ab", 2, kSiteA);
    ASSERT_TRUE(out.Skip(3));
    out.Put("cd", 2, kSiteB);
    ASSERT_TRUE(out.MoveTo(10));
    out.Put("e", 1, kSiteB);
    ASSERT_TRUE(out.Flush());
  }
  EXPECT_EQ(Contents(), "abxxxcdxxxex");
}

TEST_F(OutputStage, EndOfFileIsSetWhereTheStageStands) {
  ASSERT_EQ(_lwrite(file_, "xxxxxxxxxxxx", 12), 12u);
  _llseek(file_, 0, FILE_BEGIN);
  {
    WriterOutput out(file_);
    out.Put("ab", 2, kSiteA);
    ASSERT_TRUE(out.EndFileHere(kSiteB));
    ASSERT_TRUE(out.MoveTo(5));
    ASSERT_TRUE(out.EndFileHere(kSiteB));
  }
  EXPECT_EQ(Contents(), std::string("ab\0\0\0", 5));
}

TEST_F(OutputStage, ShortBlockReportsTheSiteOfItsFirstMissingByteOnce) {
  Z32_REQUIRE_FAULTS();
  for (uint32_t full : {0u, 9u, 10u, 15u}) {
    SCOPED_TRACE(full);
    host_.Clear();
    _llseek(file_, 0, FILE_BEGIN);
    DiskFullAt(full);
    {
      WriterOutput out(file_);
      out.Put("0123456789", 10, kSiteA);
      out.Put("abcdefghij", 10, kSiteB);
      EXPECT_FALSE(out.Flush());
      EXPECT_TRUE(out.failed());
      EXPECT_FALSE(out.Put("k", 1, kSiteA)) << "nothing more after a failed block";
      EXPECT_FALSE(out.Flush());
      out.Report(kSiteA);  // a failure found later is not reported twice
    }
    ResetFaults();
    const ReportTuple want = full < 10 ? ReportTuple{813, 3, 271, 7122, "File writing error."}
                                  : ReportTuple{813, 5, 704, 7122, "File writing error."};
    EXPECT_EQ(reports(), std::vector<ReportTuple>{want});
  }
}

}  // namespace
