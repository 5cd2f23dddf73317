// Every failure of a write, made to happen through the platform's fault
// injection: the one report, the result, the block left as the preparation
// left it, and nothing leaked.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "writer_fixture.h"

namespace {

const char kWriteError[] = "File writing error.";
const char kNoMemory[] = "Insufficient global memory.";

struct FailureCase {
  const char* name;
  uint32_t dataType, width, height;
  bool tagged, windows, rle;
  Fault fault;
  unsigned nth;  // counted from the call of zfBmpFileWrite
  ReportTuple report;
};

// Write order of a tagged block: file header, info or core header, colour
// table, then one write per row; the run-length writer rewrites the two
// headers at the end. Memory: colour table output and work buffers, then the
// line buffer (True Color, 16 colours) or the scratch block (run length).
// Locks: the preparation's, the frame's, then one per buffer.
const FailureCase kCases[] = {
    {"file header", kType256Color, 2, 2, true, true, false, Fault::ShortWrite, 1, {813, 3, 271, 7122, kWriteError}},
    {"info header", kType256Color, 2, 2, true, true, false, Fault::ShortWrite, 2, {813, 3, 281, 7122, kWriteError}},
    {"core header", kType256Color, 2, 2, true, false, false, Fault::ShortWrite, 2, {813, 3, 289, 7122, kWriteError}},
    {"colour table write", kType256Color, 2, 2, true, true, false, Fault::ShortWrite, 3,
     {813, 3, 308, 7122, kWriteError}},
    {"colour table buffer", kTypeBlackWhite, 2, 2, true, true, false, Fault::GlobalAlloc, 1,
     {813, 3, 308, 7122, kWriteError}},
    {"colour table work buffer", kTypeGray, 2, 2, true, false, false, Fault::GlobalAlloc, 2,
     {813, 3, 308, 7122, kWriteError}},
    {"colour table buffer lock", kType16Color, 2, 2, true, true, false, Fault::GlobalLock, 3,
     {813, 3, 308, 7122, kWriteError}},
    {"line buffer", kTypeTrueColor, 2, 2, true, true, false, Fault::GlobalAlloc, 1, {813, 5, 519, 7115, kNoMemory}},
    {"line buffer lock", kTypeTrueColor, 2, 2, true, true, false, Fault::GlobalLock, 3,
     {813, 5, 524, 7115, kNoMemory}},
    {"16-colour line buffer", kType16Color, 2, 2, true, true, false, Fault::GlobalAlloc, 3,
     {813, 5, 519, 7115, kNoMemory}},
    {"row write", kTypeTrueColor, 2, 3, true, true, false, Fault::ShortWrite, 4, {813, 5, 704, 7122, kWriteError}},
    {"whole-row write", kTypeBlackWhite, 9, 2, true, true, false, Fault::ShortWrite, 4,
     {813, 5, 704, 7122, kWriteError}},
    {"padding of the top row", kTypeTrueColor, 1, 1, true, true, false, Fault::ShortWrite, 4,
     {813, 5, 704, 7122, kWriteError}},
    {"scratch block", kType256Color, 3, 2, true, true, true, Fault::GlobalAlloc, 3, {815, 4, 273, 7115, kNoMemory}},
    {"scratch block lock", kTypeGray, 3, 2, true, true, true, Fault::GlobalLock, 5, {815, 4, 273, 7115, kNoMemory}},
    {"encoded row", kType16Color, 3, 2, true, true, true, Fault::ShortWrite, 5, {815, 4, 319, 7122, kWriteError}},
    {"file header rewrite", kType256Color, 3, 2, true, true, true, Fault::ShortWrite, 6,
     {815, 4, 337, 7122, kWriteError}},
    {"info header rewrite", kType256Color, 3, 2, true, true, true, Fault::ShortWrite, 7,
     {815, 4, 345, 7122, kWriteError}},
    {"block enlargement", kType256Color, 2, 2, false, true, false, Fault::GlobalRealloc, 1,
     {813, 2, 995, 7115, kNoMemory}},
    {"preparation lock", kType256Color, 2, 2, true, true, false, Fault::GlobalLock, 1,
     {813, 2, 991, 7115, kNoMemory}},
    {"second preparation lock", kType256Color, 2, 2, false, true, false, Fault::GlobalLock, 2,
     {813, 2, 991, 7115, kNoMemory}},
    {"frame lock", kType256Color, 2, 2, true, true, false, Fault::GlobalLock, 2, {813, 3, 250, 7115, kNoMemory}},
};

class WriterFailures : public WriterTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(WriterFailures, ReportsOnceAndReleasesEverything) {
  Z32_REQUIRE_FAULTS();
  const FailureCase& c = GetParam();
  HGLOBAL block = c.tagged ? MakeTaggedBlock(c.dataType, c.width, c.height, c.windows, c.rle)
                           : MakeHostBlock(c.dataType, c.width, c.height);
  Edit(block, [](FileData& fd) { fd.dwCompression = 77; });
  WriteHost host(c.dataType, c.width, c.height);
  const LiveSnapshot live = TakeLiveSnapshot();
  const WriteOutput out = Write(block, host, [&] { FailNth(c.fault, c.nth); });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(reports(), std::vector<ReportTuple>{c.report});
  EXPECT_EQ(Fields(block).dwCompression, 77u) << "the block does not describe a file that failed";
  ExpectLiveUnchanged(live);
  GlobalFree(block);
}

INSTANTIATE_TEST_SUITE_P(EachFailureRow, WriterFailures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += (std::isalnum((unsigned char)*p) ? *p : '_');
                           return name;
                         });

}  // namespace
