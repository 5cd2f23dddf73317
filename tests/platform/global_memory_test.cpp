// Global memory: handles that survive reallocation, lock counts, fixed
// blocks reached through GlobalLock, and handles that are not (or no longer)
// valid.
#include <cstring>

#include "platform_util.h"

using zplat_test::ExpectNothingLeaked;
using zplat_test::LiveSnapshot;

namespace {

// Follows global memory blocks through allocation, locking, resizing and freeing, then does a
// shorter round on the process heap. Handles and addresses are kept apart throughout: data is
// reached only through GlobalLock, and a handle must stay the same while its block grows or
// shrinks. Refused calls are checked by their return value and, where that is ambiguous, by the
// last error. Tests that take a LiveSnapshot first also prove that all they took was given back.
constexpr DWORD kInvalidHandle = 6;

TEST(GlobalMemory, GrowingAMovableBlockKeepsHandleDataAndZeroesTheTail) {
  LiveSnapshot before;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 736);
  ASSERT_NE(h, nullptr);
  EXPECT_LE((uint64_t)(uintptr_t)h, 0xFFFFFFFFu) << "handles must fit the 32-bit record fields";
  auto* p = (unsigned char*)GlobalLock(h);
  ASSERT_NE(p, nullptr);
  // The values change from byte to byte, so data that was shifted or lost while the block grew
  // would show.
  for (int i = 0; i < 736; ++i) p[i] = (unsigned char)(i * 7 + 1);
  GlobalUnlock(h);

  // Dirty the heap so that a tail that is not zeroed would show.
  void* junk = malloc(4096);
  memset(junk, 0xAB, 4096);
  free(junk);

  // 65 bytes are new, 736 to 800, and the zeroing must cover exactly those. The old pointer p may
  // be dead after this, so the block is locked again.
  EXPECT_EQ(GlobalReAlloc(h, 801, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 801u);
  p = (unsigned char*)GlobalLock(h);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 736; ++i) ASSERT_EQ(p[i], (unsigned char)(i * 7 + 1)) << "byte " << i;
  for (int i = 736; i < 801; ++i) ASSERT_EQ(p[i], 0) << "byte " << i;
  GlobalUnlock(h);

  // Shrinking keeps the head, growing again zeroes what comes back.
  EXPECT_EQ(GlobalReAlloc(h, 100, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 100u);
  // Bytes 100 to 199 held pattern data before the shrink. They must come back as zeros, while byte
  // 99 keeps its value.
  EXPECT_EQ(GlobalReAlloc(h, 200, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  p = (unsigned char*)GlobalLock(h);
  EXPECT_EQ(p[99], (unsigned char)(99 * 7 + 1));
  EXPECT_EQ(p[100], 0);
  EXPECT_EQ(p[199], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  ExpectNothingLeaked(before);
}

TEST(GlobalMemory, LockCountsOfAMovableBlock) {
  LiveSnapshot before;
  HGLOBAL h = GlobalAlloc(GHND, 16);
  void* a = GlobalLock(h);
  void* b = GlobalLock(h);
  EXPECT_EQ(a, b);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
  EXPECT_EQ(zplat_live(ZPLAT_LIVE_LOCKS), before.values[ZPLAT_LIVE_LOCKS] + 2);
  EXPECT_NE(GlobalUnlock(h), FALSE) << "still locked once";
  // A marker value, so that the 0 read below must have been set by GlobalUnlock and cannot be left
  // over.
  SetLastError(1234);
  EXPECT_EQ(GlobalUnlock(h), FALSE) << "count reached 0";
  EXPECT_EQ(GetLastError(), 0u) << "reaching 0 is no error";
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
  // Returns FALSE just like the unlock that reached 0; only the last error, 158 against 0, tells
  // the two apart.
  EXPECT_EQ(GlobalUnlock(h), FALSE) << "not locked";
  EXPECT_EQ(GetLastError(), 158u);  // ERROR_NOT_LOCKED
  // The address still leads back to its handle after the last unlock, because the block has not
  // been freed.
  EXPECT_EQ(GlobalHandle(a), h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  ExpectNothingLeaked(before);
}

TEST(GlobalMemory, FixedBlockIsReachedThroughLockAndHandle) {
  LiveSnapshot before;
  HGLOBAL h = GlobalAlloc(GPTR, 64);
  ASSERT_NE(h, nullptr);
  auto* p = (unsigned char*)GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_NE((void*)p, (void*)h) << "a handle is never the address";
  EXPECT_EQ(p[63], 0);
  EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "fixed blocks keep no lock count";
  EXPECT_EQ(GlobalHandle(p), h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);
  ExpectNothingLeaked(before);
}

TEST(GlobalMemory, LockedBlockIsNotMovedUnlessAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 32);
  void* p = GlobalLock(h);
  // In place only: a locked block's address is in use.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GlobalSize(h), 32u);
  // Getting the same address shows that the refused growth left the block in place. This is a
  // second lock, so two unlocks follow before the block may move.
  EXPECT_EQ(GlobalLock(h), p);
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 1u << 20);
  GlobalFree(h);
}

TEST(GlobalMemory, InvalidAndStaleHandlesFailSafely) {
  LiveSnapshot before;
  HGLOBAL stale = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(stale), nullptr);
  // A freed handle, a tiny number, an arbitrary one and a stack address: none may be followed as a
  // pointer.
  const HGLOBAL bad[] = {stale, (HGLOBAL)(uintptr_t)1, (HGLOBAL)(uintptr_t)0x12345678, (HGLOBAL)&before};
  for (HGLOBAL h : bad) {
    SCOPED_TRACE((uintptr_t)h);
    // Cleared on each round, so the error checked below comes from this GlobalLock and not from
    // the previous handle.
    SetLastError(0);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GetLastError(), kInvalidHandle);
    EXPECT_EQ(GlobalUnlock(h), FALSE);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalFlags(h), (UINT)GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE), nullptr);
    // Success is null here, so a caller must compare with null and not treat a non-null result as
    // good.
    EXPECT_EQ(GlobalFree(h), h) << "a failed free gives the handle back";
  }
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
  EXPECT_EQ(GlobalHandle(&before), nullptr);
  ExpectNothingLeaked(before);
}

TEST(GlobalMemory, ZeroSizedMovableBlockHasNoAddress) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalLock(h), nullptr);
  // The handle is valid although it has no memory yet, so it can be grown. All ten bytes are new
  // and must be zero; p[9] is the last.
  EXPECT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  auto* p = (unsigned char*)GlobalLock(h);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[9], 0);
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(ProcessHeap, AllocatesZeroedBlocksAndCountsThem) {
  LiveSnapshot before;
  auto* p = (unsigned char*)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, 300);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[299], 0);
  EXPECT_EQ(zplat_live(ZPLAT_LIVE_HEAP), before.values[ZPLAT_LIVE_HEAP] + 1);
  EXPECT_EQ(HeapFree(GetProcessHeap(), 0, p), TRUE);
  // The freed address is only passed as a value to be looked up, never read through.
  EXPECT_EQ(HeapFree(GetProcessHeap(), 0, p), FALSE) << "a second free is refused, not a crash";
  // Freeing null succeeds, so clean-up code need not test its pointer first.
  EXPECT_EQ(HeapFree(GetProcessHeap(), 0, nullptr), TRUE);
  ExpectNothingLeaked(before);
}

}  // namespace
