// Small owners for the writer's working memory and for the host's locked
// FileData block, so that every way out of a routine releases what it took.
#pragma once
#include <cstdint>

#include "safe_math.h"
#include "z32bmp.h"

// A zero-filled global block, locked for as long as the holder lives.
class WriterBuffer {
 public:
  enum Status { kOk, kAllocFailed, kLockFailed };

  WriterBuffer() = default;
  WriterBuffer(const WriterBuffer&) = delete;
  WriterBuffer& operator=(const WriterBuffer&) = delete;
  ~WriterBuffer() { Release(); }

  // bytes comes from checked arithmetic; a size that overflowed or that no
  // working buffer may take is an allocation failure, never a wrapped request.
  Status Allocate(SafeSize bytes, UINT flags = GMEM_MOVEABLE | GMEM_ZEROINIT) {
    Release();
    uint32_t size;
    if (!bytes.FitsBuffer(&size)) return kAllocFailed;
    handle_ = GlobalAlloc(flags | GMEM_ZEROINIT, size);
    if (!handle_) return kAllocFailed;
    data_ = (BYTE*)GlobalLock(handle_);
    if (!data_) {
      GlobalFree(handle_);
      handle_ = nullptr;
      return kLockFailed;
    }
    return kOk;
  }

  void Release() {
    if (handle_) {
      if (data_) GlobalUnlock(handle_);
      GlobalFree(handle_);
    }
    handle_ = nullptr;
    data_ = nullptr;
  }

  BYTE* data() const { return data_; }

 private:
  HGLOBAL handle_ = nullptr;
  BYTE* data_ = nullptr;
};

// The host's block, locked for one call and unlocked on every way out.
class FileDataLock {
 public:
  explicit FileDataLock(HGLOBAL handle) : handle_(handle), fd_((FileData*)GlobalLock(handle)) {}
  FileDataLock(const FileDataLock&) = delete;
  FileDataLock& operator=(const FileDataLock&) = delete;
  ~FileDataLock() {
    if (fd_) GlobalUnlock(handle_);
  }
  FileData* get() const { return fd_; }

 private:
  HGLOBAL handle_;
  FileData* fd_;
};
