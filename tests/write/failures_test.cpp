// Every failure of a write, made to happen through the platform's fault
// injection: the one report, the result, the block left as the preparation
// left it, and nothing leaked.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "fault_site.h"
#include "writer_fixture.h"

namespace {

const char kWriteError[] = "File writing error.";
const char kNoMemory[] = "Insufficient global memory.";

struct FailureCase {
  const char* name;
  uint32_t dataType, width, height;
  bool tagged, windows, rle;
  Fault fault;
  unsigned calls;       // the calls of the kind after the call of zfBmpFileWrite that fail at the site
  int64_t diskFullAt;   // >= 0: the disk fills at this file offset instead of a fault
  ReportTuple report;
};

constexpr int64_t kNoLimit = -1;

// The writer gathers the headers, the colour table and the rows into blocks
// of up to 1 MiB, so one _lwrite takes everything of a small file, and a
// write failure is reported as the site of the first byte that did not reach
// the file: a full disk names the byte, a short write fails half the block.
// The run-length writer puts its two headers back in two more writes. A
// fault case names its site and the kind of call that fails there
// (fault_site.h), and says how many such calls there are.
const FailureCase kCases[] = {
    {"file header", kType256Color, 2, 2, true, true, false, Fault::ShortWrite, 0, 5, {813, 3, 271, 7122, kWriteError}},
    {"info header", kType256Color, 2, 2, true, true, false, Fault::ShortWrite, 0, 14, {813, 3, 281, 7122, kWriteError}},
    {"core header", kType256Color, 2, 2, true, false, false, Fault::ShortWrite, 0, 25,
     {813, 3, 289, 7122, kWriteError}},
    {"colour table write", kType256Color, 2, 2, true, true, false, Fault::ShortWrite, 0, 600,
     {813, 3, 308, 7122, kWriteError}},
    {"colour table written half", kType256Color, 2, 2, true, true, false, Fault::ShortWrite, 1, kNoLimit,
     {813, 3, 308, 7122, kWriteError}},
    {"colour table buffers", kTypeBlackWhite, 2, 2, true, true, false, Fault::GlobalAlloc, 2, kNoLimit,
     {813, 3, 308, 7122, kWriteError}},
    {"colour table buffers of a core header", kTypeGray, 2, 2, true, false, false, Fault::GlobalAlloc, 2, kNoLimit,
     {813, 3, 308, 7122, kWriteError}},
    {"colour table buffer locks", kType16Color, 2, 2, true, true, false, Fault::GlobalLock, 2, kNoLimit,
     {813, 3, 308, 7122, kWriteError}},
    {"line buffer", kTypeTrueColor, 2, 2, true, true, false, Fault::GlobalAlloc, 1, kNoLimit,
     {813, 5, 519, 7115, kNoMemory}},
    {"line buffer lock", kTypeTrueColor, 2, 2, true, true, false, Fault::GlobalLock, 1, kNoLimit,
     {813, 5, 524, 7115, kNoMemory}},
    {"16-colour line buffer", kType16Color, 2, 2, true, true, false, Fault::GlobalAlloc, 1, kNoLimit,
     {813, 5, 519, 7115, kNoMemory}},
    {"output block", kType256Color, 2, 2, true, true, false, Fault::GlobalAlloc, 1, kNoLimit,
     {813, 5, 519, 7115, kNoMemory}},
    {"output block lock", kTypeHiColor, 2, 2, true, true, false, Fault::GlobalLock, 1, kNoLimit,
     {813, 5, 524, 7115, kNoMemory}},
    {"row write", kTypeTrueColor, 2, 3, true, true, false, Fault::ShortWrite, 0, 54 + 8 + 3,
     {813, 5, 704, 7122, kWriteError}},
    {"row written half", kTypeTrueColor, 64, 64, true, true, false, Fault::ShortWrite, 1, kNoLimit,
     {813, 5, 704, 7122, kWriteError}},
    {"row in the second block", kTypeTrueColor, 512, 800, true, true, false, Fault::ShortWrite, 0, 1100000,
     {813, 5, 704, 7122, kWriteError}},
    {"each block of rows written half", kTypeGray, 1024, 1200, true, true, false, Fault::ShortWrite, 2, kNoLimit,
     {813, 5, 704, 7122, kWriteError}},
    {"whole-row write", kTypeBlackWhite, 9, 2, true, true, false, Fault::ShortWrite, 0, 63,
     {813, 5, 704, 7122, kWriteError}},
    {"padding between rows", kTypeTrueColor, 1, 3, true, true, false, Fault::ShortWrite, 0, 54 + 3,
     {813, 5, 704, 7122, kWriteError}},
    {"padding of the top row", kTypeTrueColor, 1, 1, true, true, false, Fault::ShortWrite, 0, 57,
     {813, 5, 704, 7122, kWriteError}},
    {"scratch block", kType256Color, 3, 2, true, true, true, Fault::GlobalAlloc, 1, kNoLimit,
     {815, 4, 273, 7115, kNoMemory}},
    {"scratch block lock", kTypeGray, 3, 2, true, true, true, Fault::GlobalLock, 1, kNoLimit,
     {815, 4, 273, 7115, kNoMemory}},
    {"encoded row", kType16Color, 3, 2, true, true, true, Fault::ShortWrite, 0, 54 + 64 + 3,
     {815, 4, 319, 7122, kWriteError}},
    {"each block of encoded rows written half", kType256Color, 4096, 300, true, true, true, Fault::ShortWrite, 2,
     kNoLimit, {815, 4, 319, 7122, kWriteError}},
    {"file header rewrite", kType256Color, 3, 2, true, true, true, Fault::ShortWrite, 1, kNoLimit,
     {815, 4, 337, 7122, kWriteError}},
    {"info header rewrite", kType256Color, 3, 2, true, true, true, Fault::ShortWrite, 1, kNoLimit,
     {815, 4, 345, 7122, kWriteError}},
    {"block enlargement", kType256Color, 2, 2, false, true, false, Fault::GlobalRealloc, 1, kNoLimit,
     {813, 2, 995, 7115, kNoMemory}},
    {"preparation lock", kType256Color, 2, 2, true, true, false, Fault::GlobalLock, 1, kNoLimit,
     {813, 2, 991, 7115, kNoMemory}},
    {"preparation locks of a host block", kType256Color, 2, 2, false, true, false, Fault::GlobalLock, 2, kNoLimit,
     {813, 2, 991, 7115, kNoMemory}},
    {"frame lock", kType256Color, 2, 2, true, true, false, Fault::GlobalLock, 1, kNoLimit,
     {813, 3, 250, 7115, kNoMemory}},
};

// The bytes of a failed write against the start of the complete file. A
// run-length file's headers carry the uncompressed sizes until its end, so
// bfSize and biSizeImage are left out there.
bool StartsLike(const std::vector<BYTE>& part, const std::vector<BYTE>& complete, bool rle) {
  if (part.size() > complete.size()) return false;
  for (size_t i = 0; i < part.size(); ++i) {
    if (rle && ((i >= 2 && i < 6) || (i >= 34 && i < 38))) continue;
    if (part[i] != complete[i]) return false;
  }
  return true;
}

// Noise, so that run-length rows stay long and every byte differs from the
// one a wrong writer would put there.
void FillNoise(WriteHost& host) {
  uint32_t s = 0x1234567u;
  host.Fill([&](uint32_t, uint32_t) { return (s = s * 1103515245u + 12345u) >> 8; });
}

class WriterFailures : public WriterTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(WriterFailures, ReportsOnceAndReleasesEverything) {
  Z32_REQUIRE_FAULTS();
  const FailureCase& c = GetParam();
  auto makeBlock = [&] {
    HGLOBAL block = c.tagged ? MakeTaggedBlock(c.dataType, c.width, c.height, c.windows, c.rle)
                             : MakeHostBlock(c.dataType, c.width, c.height);
    Edit(block, [](FileData& fd) { fd.dwCompression = 77; });
    return block;
  };
  WriteHost host(c.dataType, c.width, c.height);
  FillNoise(host);
  HGLOBAL whole = makeBlock();
  const std::vector<BYTE> complete = Write(whole, host).bytes;
  GlobalFree(whole);

  if (c.diskFullAt >= 0) {
    HGLOBAL block = makeBlock();
    host_.Clear();
    const LiveSnapshot live = TakeLiveSnapshot();
    const WriteOutput out = Write(block, host, [&] { DiskFullAt((uint32_t)c.diskFullAt); });
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(reports(), std::vector<ReportTuple>{c.report});
    EXPECT_EQ(Fields(block).dwCompression, 77u) << "the block does not describe a file that failed";
    // Everything before the full disk's offset is in the file, as written.
    EXPECT_EQ(out.bytes.size(), (size_t)c.diskFullAt);
    EXPECT_TRUE(StartsLike(out.bytes, complete, c.rle));
    ExpectLiveUnchanged(live);
    GlobalFree(block);
    return;
  }
  LONG result = 1;
  uint32_t compression = 0;
  const SiteCalls calls = FailAtSite(c.fault, c.report, [&](unsigned nth) {
    HGLOBAL block = makeBlock();
    host_.Clear();
    const LiveSnapshot live = TakeLiveSnapshot();
    result = Write(block, host, [&] { ArmFault(nth); }).result;
    compression = Fields(block).dwCompression;
    ExpectLiveUnchanged(live);
    GlobalFree(block);
    return reports();
  });
  EXPECT_EQ(calls.count, c.calls) << "calls of the kind that fail at " << SiteName(c.report);
  ASSERT_NE(calls.first, 0u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(compression, 77u) << "the block does not describe a file that failed";
}

INSTANTIATE_TEST_SUITE_P(EachFailureSite, WriterFailures, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FailureCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             name += (std::isalnum((unsigned char)*p) ? *p : '_');
                           return name;
                         });

// A full disk at every offset of small files: the one report names the part
// of the file that holds the first byte missing, the file holds exactly the
// bytes before it, and nothing leaks, wherever the block is cut.
class WriterFullDisk : public WriterTest {};

TEST_F(WriterFullDisk, EveryOffsetReportsTheSiteThatOwnsIt) {
  Z32_REQUIRE_FAULTS();
  struct Layout {
    const char* name;
    uint32_t dataType, width, height;
    bool windows, rle;
    int32_t x, y, w, h;  // region; w < 0 the whole image
  } const layouts[] = {
      {"True Color with padding", kTypeTrueColor, 3, 3, true, false, 0, 0, -1, -1},
      {"black and white, core header", kTypeBlackWhite, 9, 2, false, false, 0, 0, -1, -1},
      {"16 colours, core header", kType16Color, 5, 3, false, false, 0, 0, -1, -1},
      {"RLE4", kType16Color, 7, 3, true, true, 0, 0, -1, -1},
      {"RLE8 of a region", kType256Color, 6, 4, true, true, 1, 1, 4, 2},
      {"HiColor region up to the top row", kTypeHiColor, 5, 4, true, false, 1, 0, 3, 3},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.name);
    WriteHost host(l.dataType, l.width, l.height);
    FillNoise(host);
    if (l.w >= 0) host.SetRegion(l.x, l.y, l.w, l.h);
    HGLOBAL whole = MakeTaggedBlock(l.dataType, l.width, l.height, l.windows, l.rle);
    const std::vector<BYTE> complete = Write(whole, host).bytes;
    GlobalFree(whole);
    ASSERT_GT(complete.size(), 26u);
    const uint32_t header = l.windows ? 54 : 26, bits = LoadLe32(complete, 10);
    for (uint32_t at = 0; at < complete.size(); ++at) {
      SCOPED_TRACE(at);
      host_.Clear();
      HGLOBAL block = MakeTaggedBlock(l.dataType, l.width, l.height, l.windows, l.rle);
      const LiveSnapshot live = TakeLiveSnapshot();
      const WriteOutput out = Write(block, host, [&] { DiskFullAt(at); });
      ExpectLiveUnchanged(live);
      GlobalFree(block);
      ReportTuple want = at < 14       ? ReportTuple{813, 3, 271, 7122, kWriteError}
                    : at < header ? ReportTuple{813, 3, l.windows ? 281u : 289u, 7122, kWriteError}
                    : at < bits   ? ReportTuple{813, 3, 308, 7122, kWriteError}
                    : l.rle       ? ReportTuple{815, 4, 319, 7122, kWriteError}
                                  : ReportTuple{813, 5, 704, 7122, kWriteError};
      // Bytes that a region write passes over are not written, so no full
      // disk is met there; the next byte written meets it.
      if (out.result == 1) {
        EXPECT_TRUE(l.w >= 0 && !l.rle) << "only a region leaves bytes unwritten";
        continue;
      }
      ASSERT_EQ(out.result, 0);
      ASSERT_EQ(reports(), std::vector<ReportTuple>{want});
      ASSERT_LE(out.bytes.size(), (size_t)at);
      ASSERT_TRUE(StartsLike(out.bytes, complete, l.rle)) << "the bytes before the offset";
      if (l.w < 0) {
        ASSERT_EQ(out.bytes.size(), (size_t)at);
      }
    }
  }
}

}  // namespace
