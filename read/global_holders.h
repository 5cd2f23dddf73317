// Small owners of global memory, locks and palettes for the readers.
//
// Each holder owns exactly one resource and releases it on every way out of
// the routine that took it, so that failure paths cannot leak. None of them
// reports anything: the routine that sees the failure does.
#pragma once
#include <cstdint>

#include "z32bmp.h"
#include "zwin.h"

// A working buffer of global memory: allocated, then locked for the whole
// call; unlocked and freed by the destructor.
class GlobalBuffer {
 public:
  GlobalBuffer() = default;
  GlobalBuffer(const GlobalBuffer&) = delete;
  GlobalBuffer& operator=(const GlobalBuffer&) = delete;
  ~GlobalBuffer() { Release(); }

  // Movable, zero-initialised memory, as the readers' buffers are specified.
  bool Allocate(uint32_t bytes) {
    Release();
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    return handle_ != nullptr;
  }
  BYTE* Lock() {
    if (handle_ != nullptr && data_ == nullptr) data_ = static_cast<BYTE*>(GlobalLock(handle_));
    return data_;
  }
  BYTE* data() const { return data_; }

  void Release() {
    if (data_ != nullptr) GlobalUnlock(handle_);
    if (handle_ != nullptr) GlobalFree(handle_);
    data_ = nullptr;
    handle_ = nullptr;
  }

 private:
  HGLOBAL handle_ = nullptr;
  BYTE* data_ = nullptr;
};

// A lock on a block that someone else owns (the host's FileData): unlocked,
// never freed, by the destructor.
class GlobalLockHolder {
 public:
  explicit GlobalLockHolder(HGLOBAL handle) : handle_(handle) {
    if (handle_ != nullptr) data_ = GlobalLock(handle_);
  }
  GlobalLockHolder(const GlobalLockHolder&) = delete;
  GlobalLockHolder& operator=(const GlobalLockHolder&) = delete;
  ~GlobalLockHolder() { Unlock(); }

  void* get() const { return data_; }
  template <class T>
  T* as() const {
    return static_cast<T*>(data_);
  }
  void Unlock() {
    if (data_ != nullptr) GlobalUnlock(handle_);
    data_ = nullptr;
  }

 private:
  HGLOBAL handle_ = nullptr;
  void* data_ = nullptr;
};

// Delete the palette kept in hPalette (or hPalette2) and store 0 there: what
// every failed or stopped read does. The fields are read and written through
// the packed record, never through a pointer to the field.
inline void DeleteFilePalette(FileData* fd) {
  if (fd->hPalette != 0) {
    DeleteObject(RecToHandle<HPALETTE>(fd->hPalette));
    fd->hPalette = 0;
  }
}
inline void DeleteFilePalette2(FileData* fd) {
  if (fd->hPalette2 != 0) {
    DeleteObject(RecToHandle<HPALETTE>(fd->hPalette2));
    fd->hPalette2 = 0;
  }
}
