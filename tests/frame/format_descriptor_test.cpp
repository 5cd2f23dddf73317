// The format count, the FormatInfo descriptor and the exports that answer with
// a fixed value, through the loaded module.
#include <cstring>
#include <vector>

#include "plugin_fixture.h"
#include "resource.h"

namespace {

// The descriptor as the host reads it, byte for byte.
std::vector<BYTE> ExpectedFormatInfo() {
  std::vector<BYTE> b(112, 0);
  auto put16 = [&](size_t at, unsigned v) {
    b[at] = BYTE(v);
    b[at + 1] = BYTE(v >> 8);
  };
  put16(0, 575);
  put16(2, 63);
  b[4] = 1;
  b[8] = 1;
  std::memcpy(&b[28], "BMP", 3);
  std::memcpy(&b[32], "Windows Bitmap", 14);
  return b;
}

std::vector<BYTE> BlockBytes(HGLOBAL h) {
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
  if (p == nullptr) return {};
  std::vector<BYTE> bytes(p, p + GlobalSize(h));
  GlobalUnlock(h);
  return bytes;
}

const ReportTuple kFormatInfoNoMemory{810, 4, 102, IDS_NO_GLOBAL_MEMORY, "Insufficient global memory."};

using FormatDescriptor = PluginTest;

TEST_F(FormatDescriptor, CountsOneFormatOnEveryCall) {
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fn_.GetFileFmtNum(), 1);
}

TEST_F(FormatDescriptor, EachCallGivesANewUnlockedBlockWithExactlyTheDescriptorBytes) {
  HGLOBAL first = fn_.GetFormatInfo();
  HGLOBAL second = fn_.GetFormatInfo();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  for (HGLOBAL h : {first, second}) {
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "returned locked";
    EXPECT_EQ(BlockBytes(h), ExpectedFormatInfo());
  }
  EXPECT_TRUE(host_.reports().empty());
  // The blocks are the host's: it frees them.
  GlobalFree(first);
  GlobalFree(second);
}

// The two memory failures of zfBmpGetFormatInfo; the text comes from the
// buffer filled at attach, so it arrives even while no string can be loaded.
struct MemoryFailure {
  const char* name;
  Fault fault;
  bool stringsFail;
};
class FormatDescriptorFailure : public PluginTest, public ::testing::WithParamInterface<MemoryFailure> {};

TEST_P(FormatDescriptorFailure, ReportsInsufficientGlobalMemoryOnceAndReturnsZero) {
  Z32_REQUIRE_FAULTS();
  const MemoryFailure& c = GetParam();
  FailNth(c.fault, 1);
  if (c.stringsFail) FailFrom(Fault::LoadString, 1);
  EXPECT_EQ(fn_.GetFormatInfo(), nullptr);
  ResetFaults();
  EXPECT_EQ(host_.reports(), std::vector<ReportTuple>{kFormatInfoNoMemory});
}

INSTANTIATE_TEST_SUITE_P(, FormatDescriptorFailure,
                         ::testing::Values(MemoryFailure{"AllocationFails", Fault::GlobalAlloc, false},
                                           MemoryFailure{"AllocationFailsWithoutStrings", Fault::GlobalAlloc, true},
                                           // Mended: a lock failure must neither write
                                           // through null nor leak the block.
                                           MemoryFailure{"LockFails", Fault::GlobalLock, false}),
                         [](const ::testing::TestParamInfo<MemoryFailure>& i) { return std::string(i.param.name); });

using FixedExports = PluginTest;

TEST_F(FixedExports, AnswerTheirValueWhateverTheArguments) {
  const LONG_PTR args[][2] = {{0, 0}, {-1, -1}, {1, 0x7FFFFFFF}, {0x7FFFFFFF, -0x7FFFFFFF - 1}};
  for (const auto& a : args) {
    EXPECT_EQ(fn_.GetOffsetTable(a[0], a[1]), 0);
    EXPECT_EQ(fn_.SetProperty(a[0], a[1]), 0);
    EXPECT_EQ(fn_.GetPreviewImage(a[0], a[1]), -1);
  }
  EXPECT_TRUE(host_.reports().empty());
}

TEST_F(FixedExports, OffsetTableAndSetPropertyAreOneFunctionAndGapsAreEmpty) {
  EXPECT_EQ(GetProcAddress(module_, "zfeSetProperty"), GetProcAddress(module_, "zfBmpGetOffsetTable"));
  for (unsigned ordinal : {3u, 5u, 10u, 13u, 18u, 20u, 26u, 27u})
    EXPECT_EQ(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)), nullptr) << "ordinal " << ordinal;
}

}  // namespace
