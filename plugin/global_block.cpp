/*
 * Take builds on AllocateLocked, which builds on Allocate and Lock; a failure of either step there
 * leaves the holder empty. data_ is set only while the block is locked.
 */
#include "global_block.h"

bool GlobalBlock::Allocate(SafeSize bytes, UINT flags) {
  Free();
  uint32_t size = 0;
  // The earlier block is already gone when a size is refused here.
  if (!bytes.FitsBuffer(&size)) return false;
  handle_ = GlobalAlloc(flags | GMEM_ZEROINIT, size);
  return handle_ != nullptr;
}

BYTE* GlobalBlock::Lock() {
  // Testing data_ keeps the lock count at one, matching the single GlobalUnlock in Unlock.
  if (handle_ != nullptr && data_ == nullptr) data_ = static_cast<BYTE*>(GlobalLock(handle_));
  return data_;
}

GlobalBlock::Status GlobalBlock::AllocateLocked(SafeSize bytes, UINT flags) {
  if (!Allocate(bytes, flags)) return kAllocFailed;
  if (Lock() == nullptr) {
    Free();
    return kLockFailed;
  }
  return kOk;
}

BYTE* GlobalBlock::Take(SafeSize bytes, const FailureSite& allocFailure, const FailureSite& lockFailure,
                        UINT flags) {
  switch (AllocateLocked(bytes, flags)) {
    case kOk:
      return data_;
    case kAllocFailed:
      Report(allocFailure);
      return nullptr;
    case kLockFailed:
      Report(lockFailure);
      return nullptr;
  }
  return nullptr;
}

void GlobalBlock::Unlock() {
  if (data_ != nullptr) GlobalUnlock(handle_);
  data_ = nullptr;
}

HGLOBAL GlobalBlock::Release() {
  Unlock();
  HGLOBAL h = handle_;
  // With handle_ cleared, the destructor finds nothing to free.
  handle_ = nullptr;
  return h;
}

void GlobalBlock::Free() {
  Unlock();
  if (handle_ != nullptr) GlobalFree(handle_);
  handle_ = nullptr;
}
