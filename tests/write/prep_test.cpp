// The write preparation: a host-made block is enlarged under its handle,
// stamped, and takes its header kind and compression from the settings file;
// a tagged block keeps its own.
#include <gtest/gtest.h>

#include "writer_fixture.h"

namespace {

// Exercises what a write does to its block before the first line is asked for, and which header
// kind and compression the file then gets. Each test makes a block, sends it through Write with a
// small host image, and checks three things against each other: the block's size, its fields read
// back, and the header bytes of the file. The same handle is used throughout, since the block
// grows in place and the test still frees it. Tests of refused or failed preparation expect an
// empty file and exactly one report.
class WritePreparation : public WriterTest {};

TEST_F(WritePreparation, HostBlockTakesTheSettingsFile) {
  struct Case {
    const char* name;
    const char* windowsBmp;  // null: key absent
    const char* rleCompress;
    uint32_t dataType;
    uint32_t windows, rle;
    uint32_t compression;  // biCompression written (Windows headers)
  } const cases[] = {
      {"no settings file", nullptr, nullptr, kType256Color, 1, 0, 0},
      {"RLECompress 1, 256 colours: RLE8", nullptr, "1", kType256Color, 1, 1, 1},
      {"RLECompress 1, greyscale: RLE8", nullptr, "1", kTypeGray, 1, 1, 1},
      {"RLECompress 1, 16 colours: RLE4", nullptr, "1", kType16Color, 1, 1, 2},
      {"RLECompress 7 counts as run length", "1", "7", kType256Color, 1, 1, 1},
      {"RLECompress 1, True Color: none", nullptr, "1", kTypeTrueColor, 1, 0, 0},
      {"RLECompress 1, black and white: none", nullptr, "1", kTypeBlackWhite, 1, 0, 0},
      {"WindowsBmp 0: OS/2, whatever RLECompress says", "0", "1", kType256Color, 0, 0, 0},
      {"WindowsBmp 2 counts as Windows", "2", "0", kType256Color, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null in the table means the key is absent, so values left by the case before must be gone
    // first; otherwise a 1 for RLECompress would carry over.
    ClearSettings();
    SetSettings(c.windowsBmp, c.rleCompress);
    HGLOBAL block = MakeHostBlock(c.dataType, 4, 2, 736);
    WriteHost host(c.dataType, 4, 2);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    // 736 bytes of common part plus the 65 that dwField684 also records make 801.
    EXPECT_EQ(GlobalSize(block), 801u) << "enlarged under the same handle";
    const FileData fd = Fields(block);
    EXPECT_EQ(std::string(fd.chFormatTag, 4), "BMPF");
    EXPECT_EQ(fd.dwField684, 65u);
    EXPECT_EQ(fd.wField734, 400u);
    EXPECT_EQ(fd.bReadable, 1u);
    EXPECT_EQ(fd.priv.bWindowsHeader, c.windows);
    EXPECT_EQ(fd.priv.bRle, c.rle);
    // The info header follows the 14-byte file header and begins with its own size: 40 for the
    // Windows kind, 12 for OS/2.
    EXPECT_EQ(LoadLe32(out.bytes, 14), c.windows ? 40u : 12u);
    // biCompression lies at 14 + 16 = 30. An OS/2 header ends at 26 and has no such field, so
    // those bytes would belong to what follows it.
    if (c.windows) {
      EXPECT_EQ(LoadLe32(out.bytes, 30), c.compression);
    }
    EXPECT_EQ(out.bytes.size(), LoadLe32(out.bytes, 2));
    GlobalFree(block);
  }
}

// 1024 bytes already exceed the 801 needed, so the size stays, yet the private fields are still
// filled in.
TEST_F(WritePreparation, LargerHostBlockIsNotShrunk) {
  HGLOBAL block = MakeHostBlock(kTypeGray, 2, 2, 1024);
  WriteHost host(kTypeGray, 2, 2);
  ASSERT_EQ(Write(block, host).result, 1);
  EXPECT_EQ(GlobalSize(block), 1024u);
  EXPECT_EQ(Fields(block).priv.bWindowsHeader, 1u);
  GlobalFree(block);
}

TEST_F(WritePreparation, TaggedBlockKeepsItsChoices) {
  // These settings ask for OS/2 without run lengths, the opposite of the first and third cases; a
  // block that wrongly took them would show 12 there instead of 40.
  SetSettings("0", "1");
  struct Case {
    uint32_t dataType;
    bool windows, rle;
    uint32_t headerSize, compression;
  } const cases[] = {
      {kType256Color, true, false, 40, 0},
      {kType256Color, false, false, 12, 0},
      {kTypeGray, true, true, 40, 1},
  };
  for (const Case& c : cases) {
    HGLOBAL block = MakeTaggedBlock(c.dataType, 3, 3, c.windows, c.rle);
    WriteHost host(c.dataType, 3, 3);
    const WriteOutput out = Write(block, host);
    ASSERT_EQ(out.result, 1);
    EXPECT_EQ(LoadLe32(out.bytes, 14), c.headerSize);
    if (c.windows) {
      EXPECT_EQ(LoadLe32(out.bytes, 30), c.compression);
    }
    EXPECT_EQ(Fields(block).priv.bWindowsHeader, c.windows ? 1u : 0u);
    GlobalFree(block);
  }
}

TEST_F(WritePreparation, StampsBeforeTheWriteEvenWhenTheHostStops) {
  HGLOBAL block = MakeTaggedBlock(kTypeTrueColor, 2, 2, true, false);
  // Each field starts with a value the stamp must change, so a stamp left out cannot pass
  // unnoticed.
  Edit(block, [](FileData& fd) {
    fd.dwField648 = 1;
    fd.dwField652 = 1;
    fd.bReadable = 0;
    fd.dwField684 = 0;
  });
  WriteHost host(kTypeTrueColor, 2, 2);
  // The host cancels at its very first line, which gives -1 and no report; the fields checked
  // below were therefore set before any pixel was written.
  host.cancelAt = 0;
  EXPECT_EQ(Write(block, host).result, -1);
  EXPECT_TRUE(reports().empty());
  const FileData fd = Fields(block);
  EXPECT_EQ(fd.dwField648, 0u);
  EXPECT_EQ(fd.dwField652, 0u);
  EXPECT_EQ(fd.bReadable, 1u);
  EXPECT_EQ(fd.dwField684, 65u);
  GlobalFree(block);
}

// A block that does not even span the common part would be overrun by the
// stamp at 730; it is refused and left as it was.
TEST_F(WritePreparation, RefusesBlockShorterThanTheCommonPart) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 700);
  const std::vector<BYTE> before = BlockBytes(block);
  WriteHost host(kType256Color, 1, 1);
  const WriteOutput out = Write(block, host);
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{{813, 2, 993, 7119, "Invalid parameter."}}));
  EXPECT_EQ(BlockBytes(block), before);
  EXPECT_TRUE(out.bytes.empty());
  GlobalFree(block);
}

TEST_F(WritePreparation, EnlargeFailureWritesNothing) {
  Z32_REQUIRE_FAULTS();
  HGLOBAL block = MakeHostBlock(kType256Color, 2, 2, 736);
  WriteHost host(kType256Color, 2, 2);
  // Taken once the block and host exist, so that only what the failing write itself leaves behind
  // counts as a difference.
  const LiveSnapshot live = TakeLiveSnapshot();
  const WriteOutput out = Write(block, host, [] { FailNth(Fault::GlobalRealloc, 1); });
  EXPECT_EQ(out.result, 0);
  EXPECT_EQ(reports(), (std::vector<ReportTuple>{{813, 2, 995, 7115, "Insufficient global memory."}}));
  EXPECT_TRUE(out.bytes.empty());
  EXPECT_TRUE(host.calls.empty());
  // A failed GlobalReAlloc leaves the old block valid, so the handle can be used again below.
  EXPECT_EQ(GlobalSize(block), 736u);
  ExpectLiveUnchanged(live);

  // The stamp is already in the common part; the next write still completes
  // the short block instead of trusting a private area it does not have.
  host_.Clear();
  const WriteOutput again = Write(block, host);
  EXPECT_EQ(again.result, 1);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(GlobalSize(block), 801u);
  EXPECT_EQ(Fields(block).priv.bWindowsHeader, 1u);
  GlobalFree(block);
}

}  // namespace
