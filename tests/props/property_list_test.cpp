// The extended property list through the exports, as a host reaches it:
// zfeGetProperty on a FileData block whose szFileName names the file.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "fault_site.h"
#include "platform_facts.h"
#include "plugin_fixture.h"
#include "props_helpers.h"

namespace {

using namespace props;

ReportTuple ReadError(DWORD location) { return ReportTuple{811, 1, location, 7121, "File reading error."}; }
ReportTuple MemoryError(DWORD location) { return ReportTuple{811, 1, location, 7115, "Insufficient global memory."}; }

class PropertyListTest : public PluginTest {
 protected:
  // One zfeGetProperty call; the caller's variable starts non-zero so that
  // storing 0 on a refusal shows.
  LONG Get(HGLOBAL block, DWORD* out) {
    *out = 0xDEADBEEF;
    return fn_.GetProperty(block, out);
  }
};

TEST_F(PropertyListTest, ListCarriesTheProfileAndTheHeaderExactly) {
  const Bytes profile = PatternBytes(3000);
  const Bytes file = V5File(1000, 3000, profile);
  ASSERT_EQ(file.size(), 4014u);
  TestFile f(file);
  Block block(f.path(), {.profileOffset = 1000, .profileSize = 3000});

  DWORD out = 0;
  ASSERT_EQ(Get(block.get(), &out), 1);
  ASSERT_NE(out, 0u);
  EXPECT_EQ(block.hProperties(), out);
  EXPECT_TRUE(host_.reports().empty());
  EXPECT_EQ(host_.dllErrInfo().calls, 0u);
  // Returned unlocked, as every record handed to the host.
  EXPECT_EQ(GlobalFlags(RecToHandle<HGLOBAL>(out)) & GMEM_LOCKCOUNT, 0u);
  EXPECT_GE(GlobalSize(RecToHandle<HGLOBAL>(out)), sizeof(PropertyList));

  const PropertyList list = CopyList(out);
  EXPECT_EQ(list.dwField0, 88u);
  EXPECT_EQ(list.dwCount, 2u);
  EXPECT_TRUE(AllZero(list.reserved168, sizeof list.reserved168));
  struct Expected {
    uint16_t id;
    const char* name;
    uint32_t length;
    uint32_t prefix;
    size_t fileFrom;
  };
  const Expected expected[2] = {{201, "Profile", 3004, 3000, 1014}, {5900, "Bitmap version 5 header", 128, 124, 14}};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].name);
    const PropertyEntry& e = list.entries[i];
    EXPECT_EQ(e.dwEntrySize, 80u);
    EXPECT_EQ(e.wKind, 5u);
    EXPECT_EQ(e.wPropertyId, expected[i].id);
    EXPECT_STREQ(e.szName, expected[i].name);
    EXPECT_TRUE(AllZero(reinterpret_cast<const uint8_t*>(e.szName) + std::strlen(expected[i].name),
                        sizeof e.szName - std::strlen(expected[i].name)));
    EXPECT_TRUE(AllZero(e.reserved70, sizeof e.reserved70));
    EXPECT_EQ(e.dwDataLength, expected[i].length);
    ASSERT_NE(e.hData, 0u);
    EXPECT_EQ(GlobalFlags(RecToHandle<HGLOBAL>(e.hData)) & GMEM_LOCKCOUNT, 0u);
    // Fixed memory: where a handle is its address, the host may take it so.
    if (FixedBlockHandleIsItsAddress()) {
      EXPECT_EQ(GlobalLock(RecToHandle<HGLOBAL>(e.hData)), RecToHandle<void*>(e.hData));
      GlobalUnlock(RecToHandle<HGLOBAL>(e.hData));
    }
    const Bytes data = DataBlock(e.hData, e.dwDataLength);
    EXPECT_EQ(Prefix(data), expected[i].prefix);
    const Bytes want(file.begin() + expected[i].fileFrom, file.begin() + expected[i].fileFrom + expected[i].prefix);
    EXPECT_TRUE(Bytes(data.begin() + 4, data.end()) == want) << "data block differs from the file's bytes";
  }
  FreePropertyList(out);
}

TEST_F(PropertyListTest, SecondCallReturnsTheCachedListWithoutOpeningTheFile) {
  TestFile f(V5File(1000, 3000, PatternBytes(3000)));
  Block block(f.path(), {.profileOffset = 1000, .profileSize = 3000});
  DWORD first = 0, second = 0;
  ASSERT_EQ(Get(block.get(), &first), 1);
  // Gone from disk: a second build would have to report that it cannot open it.
  f.Remove();
  EXPECT_EQ(Get(block.get(), &second), 1);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(host_.reports().empty());
  FreePropertyList(first);
}

// Files and blocks that offer no profile: result 0, 0 stored, no report,
// nothing cached, nothing left allocated. The block names a file that does
// not exist, so any attempt to open it would show as a report.
TEST_F(PropertyListTest, RefusesSilentlyWithoutAProfile) {
  struct Case {
    const char* name;
    BlockFields fields;
  };
  const Case cases[] = {
      {"profile size 0", {.profileOffset = 1000, .profileSize = 0}},
      {"profile offset 0", {.profileOffset = 0, .profileSize = 3000}},
      {"12-byte header", {.windowsHeader = 0, .v5Header = 0}},
      {"40-byte header", {.windowsHeader = 1, .v5Header = 0}},
      {"OS/2 chosen in the save options", {.windowsHeader = 0, .profileOffset = 1000, .profileSize = 3000}},
      {"block without the tag", {.tagged = false, .profileOffset = 1000, .profileSize = 3000}},
      {"tagged block of only 736 bytes", {.profileOffset = 1000, .profileSize = 3000, .bytes = 736}},
  };
  const std::string missing = TempPath(".bmp");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    Block block(missing, c.fields);
    const LiveSnapshot before = TakeLiveSnapshot();
    DWORD out = 0;
    EXPECT_EQ(Get(block.get(), &out), 0);
    EXPECT_EQ(out, 0u);
    if (c.fields.bytes >= kFileDataSize) {
      EXPECT_EQ(block.hProperties(), 0u);
    }
    EXPECT_TRUE(host_.reports().empty());
    EXPECT_EQ(host_.dllErrInfo().calls, 0u);
    ExpectLiveUnchanged(before);
  }
}

// The refusal and the report of a block that has served to save a file: it
// still holds the version 5 fields of the file that was read, while its name
// now leads elsewhere.
TEST_F(PropertyListTest, BlockNamingAnotherFileGetsNoStaleProfile) {
  BmpLayout plain;  // what a save with a Windows header writes: 40 bytes, no profile
  plain.width = 40;
  plain.height = 40;
  plain.pixels = Bytes(StoredRowBytes(24, 40) * 40, 0x5A);
  BmpLayout tiny;  // shorter than a version 5 header alone
  tiny.pixels = PackRows(24, {{0x123456}});
  Bytes cut = V5File(1000, 3000, PatternBytes(3000));
  cut.resize(100);  // ends inside its version 5 header
  struct Case {
    const char* name;
    Bytes file;  // empty: no file at that name
    DWORD reportedAt;  // 0: refused without a report
  };
  const Case cases[] = {
      {"40-byte header file", BuildBmp(plain), 0},
      {"40-byte header file shorter than a version 5 header", BuildBmp(tiny), 0},
      {"version 5 file with another profile", V5File(1200, 2000, PatternBytes(2000)), 0},
      {"version 5 file without a profile", V5File(0, 0, {}), 0},
      {"version 5 header cut short", cut, 962},
      {"no file of that name", {}, 931},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    TestFile f(c.file);
    Block block(f.path(), {.profileOffset = 1000, .profileSize = 3000});
    DWORD out = 0;
    EXPECT_EQ(Get(block.get(), &out), 0);
    EXPECT_EQ(out, 0u);
    EXPECT_EQ(block.hProperties(), 0u);
    if (c.reportedAt != 0) {
      EXPECT_EQ(host_.reports(), std::vector<ReportTuple>{ReadError(c.reportedAt)});
    } else {
      EXPECT_TRUE(host_.reports().empty());
    }
  }
}

// The profile's place and size are taken from the file, so they are checked
// against the file's length before anything is allocated; in 32-bit
// arithmetic several of these would wrap round to a small block or to the
// file header.
TEST_F(PropertyListTest, ProfileMustLieWhollyInsideTheFile) {
  const Bytes profile = PatternBytes(3000);
  const uint32_t fileLength = static_cast<uint32_t>(V5File(1000, 3000, profile).size());
  struct Case {
    const char* name;
    uint32_t offset, size;
    bool fits;
  };
  const Case cases[] = {
      {"ends at the last byte", 1000, 3000, true},
      {"one byte past the end", 1000, 3001, false},
      {"starts at the end", fileLength - 14, 1, false},
      {"offset wraps to the file header", 0xFFFFFFF2u, 16, false},
      {"size plus prefix overflows", 1000, 0xFFFFFFFDu, false},
      {"offset plus size wraps", 1000, 0xFFFFFFFFu - 1000, false},
      {"offset beyond any seek", 0x90000000u, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.Clear();
    // The header says the same as the block, the bytes stay where they are.
    Bytes file = V5File(1000, 3000, profile);
    std::memcpy(&file[14 + 112], &c.offset, 4);
    std::memcpy(&file[14 + 116], &c.size, 4);
    TestFile f(file);
    Block block(f.path(), {.profileOffset = c.offset, .profileSize = c.size});
    const LiveSnapshot before = TakeLiveSnapshot();
    DWORD out = 0;
    const LONG result = Get(block.get(), &out);
    if (c.fits) {
      EXPECT_EQ(result, 1);
      EXPECT_TRUE(host_.reports().empty());
      FreePropertyList(out);
    } else {
      EXPECT_EQ(result, 0);
      EXPECT_EQ(out, 0u);
      EXPECT_EQ(block.hProperties(), 0u);
      EXPECT_EQ(host_.reports(), std::vector<ReportTuple>{ReadError(940)});
      ExpectLiveUnchanged(before);
    }
  }
}

// Every failure of the build, injected: its report (or c32SetDLLErrInfo for
// the list itself), result 0 with 0 stored and nothing cached, everything it
// took released, and the next call tries again.
TEST_F(PropertyListTest, EachFailureReportsOnceAndReleasesWhatItTook) {
  Z32_REQUIRE_FAULTS();
  // Each site by the kind of call that fails there; the list's own
  // allocation and lock are recorded with c32SetDLLErrInfo instead of a
  // report.
  struct Case {
    const char* name;
    Fault fault;
    std::vector<ReportTuple> reports;  // empty: the error record 811/1/907
  };
  const Case cases[] = {
      {"list cannot be allocated", Fault::GlobalAlloc, {}},
      {"list cannot be locked", Fault::GlobalLock, {}},
      {"block cannot be locked", Fault::GlobalLock, {MemoryError(905)}},
      {"block cannot be locked by the list builder", Fault::GlobalLock, {MemoryError(906)}},
      {"profile block cannot be allocated", Fault::GlobalAlloc, {MemoryError(920)}},
      {"profile block cannot be locked", Fault::GlobalLock, {MemoryError(921)}},
      {"header block cannot be allocated", Fault::GlobalAlloc, {MemoryError(950)}},
      {"header block cannot be locked", Fault::GlobalLock, {MemoryError(951)}},
      {"file cannot be opened", Fault::FileOpen, {ReadError(931)}},
      {"header read short", Fault::ShortRead, {ReadError(962)}},
      {"profile read short", Fault::ShortRead, {ReadError(940)}},
  };
  const std::array<DWORD, 6> kListRecord{0, 1004, 0, 811, 1, 907};
  TestFile f(V5File(1000, 3000, PatternBytes(3000)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LONG result = 1, retried = 0;
    DWORD out = 1;
    bool cached = true;
    const SiteCalls calls = FailAtSite(c.fault, [&](unsigned nth) {
      host_.Clear();
      Block block(f.path(), {.profileOffset = 1000, .profileSize = 3000});
      const LiveSnapshot before = TakeLiveSnapshot();
      ArmFault(nth);
      result = Get(block.get(), &out);
      DisarmFault();
      cached = block.hProperties() != 0;
      if (result == 1) FreePropertyList(out);
      ExpectLiveUnchanged(before);
      const RecordingHost::DllErrInfo info = host_.dllErrInfo();
      const bool atSite = c.reports.empty() ? host_.reports().empty() && info.calls == 1 && info.args == kListRecord
                                            : host_.reports() == c.reports && info.calls == 0;
      if (atSite) {
        DWORD again = 0;
        retried = Get(block.get(), &again);  // the next call builds the list
        if (retried == 1) FreePropertyList(again);
      }
      return atSite;
    });
    EXPECT_EQ(calls.count, 1u) << "calls of the kind that fail at the site";
    ASSERT_NE(calls.first, 0u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, 0u);
    EXPECT_FALSE(cached);
    EXPECT_EQ(retried, 1) << "the next call builds the list";
  }
}

// Every call of these kinds that one build makes, failed in turn: each
// failure ends in result 0 with exactly one report or error record, so that
// a host never takes it for a file without a profile, and nothing is left.
TEST_F(PropertyListTest, EveryInjectedFailureIsReported) {
  Z32_REQUIRE_FAULTS();
  TestFile f(V5File(1000, 3000, PatternBytes(3000)));
  for (Fault kind : {Fault::GlobalAlloc, Fault::GlobalLock, Fault::FileOpen, Fault::ShortRead}) {
    unsigned long calls = 0;
    {
      Block block(f.path(), {.profileOffset = 1000, .profileSize = 3000});
      ResetFaults();
      DWORD out = 0;
      ASSERT_EQ(Get(block.get(), &out), 1);
      calls = FaultCalls(kind);
      FreePropertyList(out);
    }
    ASSERT_GT(calls, 0u);
    for (unsigned n = 1; n <= calls; ++n) {
      SCOPED_TRACE("call " + std::to_string(n) + " of kind " + std::to_string(static_cast<int>(kind)));
      host_.Clear();
      Block block(f.path(), {.profileOffset = 1000, .profileSize = 3000});
      const LiveSnapshot before = TakeLiveSnapshot();
      ResetFaults();
      ASSERT_TRUE(FailNth(kind, n));
      DWORD out = 0;
      EXPECT_EQ(Get(block.get(), &out), 0);
      ResetFaults();
      EXPECT_EQ(out, 0u);
      EXPECT_EQ(host_.reports().size() + host_.dllErrInfo().calls, 1u) << ::testing::PrintToString(host_.reports());
      ExpectLiveUnchanged(before);
    }
  }
}

TEST_F(PropertyListTest, ProbedVersion5FileGivesItsProfile) {
  const Bytes profile = PatternBytes(3000);
  TempBmpFile f(V5File(1000, 3000, profile));
  HGLOBAL probed = fn_.GetFileData(f.handle(), 0, 0, 0);
  ASSERT_NE(probed, nullptr) << "the probe refused the file";
  Block block(probed, f.path());
  DWORD out = 0;
  ASSERT_EQ(Get(block.get(), &out), 1);
  const PropertyList list = CopyList(out);
  const Bytes data = DataBlock(list.entries[0].hData, list.entries[0].dwDataLength);
  EXPECT_EQ(Prefix(data), 3000u);
  EXPECT_TRUE(Bytes(data.begin() + 4, data.end()) == profile);
  EXPECT_TRUE(host_.reports().empty());
  FreePropertyList(out);
}

TEST_F(PropertyListTest, SetPropertyAcceptsNothing) {
  DWORD variable = 7;
  const LONG_PTR args[][2] = {{0, 0}, {1, 2}, {-1, reinterpret_cast<LONG_PTR>(&variable)}};
  for (const auto& a : args) EXPECT_EQ(fn_.SetProperty(a[0], a[1]), 0);
  EXPECT_EQ(variable, 7u);
  EXPECT_TRUE(host_.reports().empty());
}

TEST_F(PropertyListTest, NullVariableIsRefused) {
  TestFile f(V5File(1000, 3000, PatternBytes(3000)));
  Block block(f.path(), {.profileOffset = 1000, .profileSize = 3000});
  EXPECT_EQ(fn_.GetProperty(block.get(), nullptr), 0);
  EXPECT_EQ(block.hProperties(), 0u);
}

}  // namespace
