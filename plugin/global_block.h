// The one owner of a global block that a routine takes for itself: it
// allocates, locks, unlocks and frees, and whatever way the routine leaves,
// nothing stays behind unless it was handed on with Release(). It reports
// only through Take, with the sites the caller names.
#pragma once
#include <cstdint>

#include "report.h"
#include "safe_math.h"
#include "zwin.h"

class GlobalBlock {
 public:
  enum Status { kOk, kAllocFailed, kLockFailed };

  GlobalBlock() = default;
  GlobalBlock(const GlobalBlock&) = delete;
  GlobalBlock& operator=(const GlobalBlock&) = delete;
  ~GlobalBlock() { Free(); }

  // Zero-filled memory, movable unless `flags` is GMEM_FIXED; whatever the
  // holder held before is freed first. A size that overflowed, or that no
  // working buffer may take (SafeSize::FitsBuffer), is an allocation
  // failure, never a wrapped request.
  bool Allocate(SafeSize bytes, UINT flags = GMEM_MOVEABLE);
  // Locks the block once; later calls give the same address. Null without a
  // block or when the lock fails.
  BYTE* Lock();
  template <class T>
  T* LockAs() {
    return reinterpret_cast<T*>(Lock());
  }
  // Allocate, then Lock: which step failed. A block that cannot be locked is
  // freed at once.
  Status AllocateLocked(SafeSize bytes, UINT flags = GMEM_MOVEABLE);
  // AllocateLocked, reporting the site of the step that fails: the data, or
  // null after one report.
  BYTE* Take(SafeSize bytes, const FailureSite& allocFailure, const FailureSite& lockFailure,
             UINT flags = GMEM_MOVEABLE);
  // Take for one record of type T.
  template <class T>
  T* TakeRecord(const FailureSite& allocFailure, const FailureSite& lockFailure, UINT flags = GMEM_MOVEABLE) {
    return reinterpret_cast<T*>(Take(sizeof(T), allocFailure, lockFailure, flags));
  }

  void Unlock();
  BYTE* data() const { return data_; }
  HGLOBAL handle() const { return handle_; }
  // Unlocks the block and hands it on: the holder forgets it.
  HGLOBAL Release();
  // Unlocks and frees the block now.
  void Free();

 private:
  HGLOBAL handle_ = nullptr;
  BYTE* data_ = nullptr;
};
