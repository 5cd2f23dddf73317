// Fault injection: each kind fails the call it names, once or from the n-th
// call on, leaves nothing behind, and the call counters see every call.
#include <cstring>
#include <functional>
#include <string>

#include "platform_util.h"

using zplat_test::ExpectNothingLeaked;
using zplat_test::LiveSnapshot;
using zplat_test::ScratchDir;
using zplat_test::WriteAll;

namespace {

// Runs one small call per fault kind under two schedules, a single failure and a lasting one, and
// checks results, call counts and leak counters. The fixture prepares a scratch folder with two
// files and a loaded module, which the tests hand to each table entry's lambda. The armed faults
// and the counters are reached through free functions and outlive a single test, so they are reset
// on both sides of each test. A last test checks that a fault can be cancelled and that one kind
// does not disturb another.
class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first so that a fault or a count left by an earlier test cannot reach this one.
    zplat_reset_faults();
    WriteAll(dir_.file("data.bin"), std::string(100, 'd'));
    WriteAll(dir_.file("listed.ini"), "[s]\nk=v\n");
    module_ = LoadLibraryA("ZTESTMOD.dll");
    // A fatal failure in SetUp skips the test body, but TearDown still runs.
    ASSERT_NE(module_, nullptr);
  }
  void TearDown() override {
    zplat_reset_faults();
    FreeLibrary(module_);
  }
  ScratchDir dir_;
  HMODULE module_ = nullptr;
};

// One call of each kind: true when it succeeded in full. Whatever it took is
// released again, so that the leak counters show only a layer's own leak.
struct Kind {
  int kind;
  const char* name;
  // Must make exactly one call that counts for its kind, because the tests expect three runs to
  // give a count of 3. Calls of other kinds may be added freely.
  std::function<bool(FaultInjection&, const std::string& dir, HMODULE)> call;
};

bool OpenAndClose(HFILE f) {
  if (f == HFILE_ERROR) return false;
  _lclose(f);
  return true;
}

const Kind kKinds[] = {
    {ZPLAT_FAULT_GLOBAL_ALLOC, "GlobalAlloc",
     [](FaultInjection&, const std::string&, HMODULE) {
       HGLOBAL h = GlobalAlloc(GHND, 10);
       // After a failed allocation GlobalFree(nullptr) also gives null, so the test of h is what
       // decides.
       return GlobalFree(h) == nullptr && h != nullptr;
     }},
    {ZPLAT_FAULT_GLOBAL_REALLOC, "GlobalReAlloc",
     [](FaultInjection&, const std::string&, HMODULE) {
       HGLOBAL h = GlobalAlloc(GHND, 10);
       char* p = (char*)GlobalLock(h);
       p[0] = 'k';
       GlobalUnlock(h);
       bool ok = GlobalReAlloc(h, 1000, GMEM_MOVEABLE) == h;
       // The same handle coming back is not enough for success: the block must also report 1000
       // bytes and still start with the 'k' written before it grew.
       bool kept = GlobalSize(h) == (ok ? 1000u : 10u) && ((char*)GlobalLock(h))[0] == 'k';
       GlobalUnlock(h);
       GlobalFree(h);
       return ok && kept;
     }},
    {ZPLAT_FAULT_GLOBAL_LOCK, "GlobalLock",
     [](FaultInjection&, const std::string&, HMODULE) {
       HGLOBAL h = GlobalAlloc(GHND, 10);
       void* p = GlobalLock(h);
       // Only a lock that was granted is undone; the block itself is freed either way.
       if (p) GlobalUnlock(h);
       GlobalFree(h);
       return p != nullptr;
     }},
    {ZPLAT_FAULT_HEAP_ALLOC, "HeapAlloc",
     [](FaultInjection&, const std::string&, HMODULE) {
       void* p = HeapAlloc(GetProcessHeap(), 0, 10);
       HeapFree(GetProcessHeap(), 0, p);
       return p != nullptr;
     }},
    {ZPLAT_FAULT_PALETTE, "CreatePalette",
     [](FaultInjection&, const std::string&, HMODULE) {
       // LOGPALETTE has room for one entry, so a one-colour palette needs no larger buffer.
       LOGPALETTE log = {0x300, 1, {{1, 2, 3, 0}}};
       HPALETTE p = CreatePalette(&log);
       if (p) DeleteObject(p);
       return p != nullptr;
     }},
    {ZPLAT_FAULT_IC, "CreateICA",
     [](FaultInjection&, const std::string&, HMODULE) {
       HDC dc = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
       if (dc) DeleteDC(dc);
       return dc != nullptr;
     }},
    {ZPLAT_FAULT_LOAD_STRING, "LoadStringA",
     [](FaultInjection&, const std::string&, HMODULE m) {
       // The old text makes a buffer that was emptied differ from one that was never touched.
       char buf[32] = "stale";
       int n = LoadStringA(m, 1, buf, sizeof buf);
       if (n != 10) {
         EXPECT_STREQ(buf, "") << "a failed load leaves an empty buffer";
       }
       return n == 10 && strcmp(buf, "Plain text") == 0;
     }},
    {ZPLAT_FAULT_FILE_OPEN, "_lopen/_lcreat",
     [](FaultInjection&, const std::string& dir, HMODULE) {
       return OpenAndClose(_lopen((dir + "/data.bin").c_str(), OF_READ));
     }},
    {ZPLAT_FAULT_SHORT_READ, "_lread",
     [](FaultInjection&, const std::string& dir, HMODULE) {
       HFILE f = _lopen((dir + "/data.bin").c_str(), OF_READ);
       char buf[32];
       // An odd count shows the rounding: half of 31 is 15.
       UINT n = _lread(f, buf, 31);
       // Moving by 0 from the current position only reports it.
       LONG pos = _llseek(f, 0, FILE_CURRENT);
       _lclose(f);
       if (n != 31) {
         EXPECT_TRUE(n == 15 && pos == 15) << "half, and the position moved by as much";
       }
       return n == 31;
     }},
    {ZPLAT_FAULT_DIRECTORY_READ, "readdir",
     [](FaultInjection&, const std::string& dir, HMODULE) {
       // Another case of the name than the file's: found by listing the folder.
       char buf[8] = "";
       // SetUp wrote k=v under [s] in listed.ini; v comes back once the listing has matched that
       // name to LISTED.INI.
       GetPrivateProfileStringA("s", "k", "", buf, sizeof buf, (dir + "/LISTED.INI").c_str());
       return strcmp(buf, "v") == 0;
     }},
    {ZPLAT_FAULT_SHORT_WRITE, "_lwrite",
     [](FaultInjection&, const std::string& dir, HMODULE) {
       // Creating truncates, so each run starts from length 0. Without that, the 10 bytes of the
       // run before would hide a write cut to 5.
       HFILE f = _lcreat((dir + "/out.bin").c_str(), 0);
       UINT n = _lwrite(f, "0123456789", 10);
       // Seeking to the end measures the file itself, not just the count that _lwrite reported.
       LONG end = _llseek(f, 0, FILE_END);
       _lclose(f);
       if (n != 10) {
         EXPECT_TRUE(n == 5 && end == 5) << "fewer bytes, and those written";
       }
       return n == 10;
     }},
};

TEST_F(FaultInjection, EveryKindFailsTheNthCallOnceAndLeaksNothing) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    zplat_reset_faults();
    // Taken anew for each kind, so a leak is reported under the kind that caused it. The fixture's
    // module is already loaded and belongs to the baseline.
    LiveSnapshot before;
    zplat_fail(k.kind, 2);
    EXPECT_TRUE(k.call(*this, dir_.path(), module_)) << "1st call";
    EXPECT_FALSE(k.call(*this, dir_.path(), module_)) << "2nd call fails";
    EXPECT_TRUE(k.call(*this, dir_.path(), module_)) << "only once";
    // The failed call counts as well: two successes and one failure make 3.
    EXPECT_EQ(zplat_calls(k.kind), 3u);
    ExpectNothingLeaked(before);
  }
}

TEST_F(FaultInjection, FailFromKeepsFailingUntilReset) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    zplat_reset_faults();
    LiveSnapshot before;
    zplat_fail_from(k.kind, 2);
    EXPECT_TRUE(k.call(*this, dir_.path(), module_));
    EXPECT_FALSE(k.call(*this, dir_.path(), module_));
    EXPECT_FALSE(k.call(*this, dir_.path(), module_));
    // Clears the schedule and the counts together, so the count must read 0 before the next call
    // is made.
    zplat_reset_faults();
    EXPECT_EQ(zplat_calls(k.kind), 0u);
    EXPECT_TRUE(k.call(*this, dir_.path(), module_));
    ExpectNothingLeaked(before);
  }
}

TEST_F(FaultInjection, CancellingAndOtherKindsLeaveCallsAlone) {
  zplat_fail(ZPLAT_FAULT_GLOBAL_ALLOC, 1);
  // Arming with 1 would fail the very next GlobalAlloc; this takes it back before that call.
  zplat_fail(ZPLAT_FAULT_GLOBAL_ALLOC, 0);
  HGLOBAL h = GlobalAlloc(GHND, 4);
  EXPECT_NE(h, nullptr) << "n = 0 cancels";
  zplat_fail(ZPLAT_FAULT_HEAP_ALLOC, 1);
  void* p = GlobalLock(h);
  EXPECT_NE(p, nullptr) << "a heap fault does not touch global memory";
  GlobalUnlock(h);
  GlobalFree(h);
  // The heap fault armed above is still pending, since the global memory calls in between did not
  // use it up. The result is null, so there is nothing to free.
  EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 4), nullptr);
  EXPECT_EQ(zplat_calls(ZPLAT_FAULT_DIALOG), 0u);
}

}  // namespace
