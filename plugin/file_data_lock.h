// The host's FileData block for the length of one call: locked once,
// unlocked on every way out, never freed (the host owns it). The holder also
// answers, in the one place where it is decided, whether the block is one of
// ours: whole (the private area included) and tagged "BMPF".
#pragma once
#include "report.h"
#include "z32bmp.h"
#include "zwin.h"

class FileDataLock {
 public:
  // Locks the block when it spans at least `minimumBytes`. A shorter block,
  // or none, is left alone: its fields would lie beyond its end.
  explicit FileDataLock(HGLOBAL handle, SIZE_T minimumBytes = kFileDataSize);
  FileDataLock(const FileDataLock&) = delete;
  FileDataLock& operator=(const FileDataLock&) = delete;
  ~FileDataLock() { Unlock(); }

  // A block of at least the minimum size was given (locked or not).
  bool present() const { return present_; }
  // The locked block; null when absent, too short, or the lock failed.
  FileData* get() const { return fd_; }
  // The block's size in bytes (0 without a block).
  SIZE_T size() const { return size_; }
  // Locked, at least kFileDataSize bytes long and carrying the format tag:
  // a block that the probe, the writer or the save options filled.
  bool tagged() const;
  // The block when tagged; otherwise the lock is given up, `refusal` is
  // reported, and the result is null.
  FileData* TaggedOrRefuse(const FailureSite& refusal);
  // The locked block; otherwise null after reporting `tooShort` (no block,
  // or one below the minimum size) or `lockFailure`.
  FileData* LockedOrRefuse(const FailureSite& tooShort, const FailureSite& lockFailure);

  void Unlock();
  // Takes the lock again after the caller let go of it (to enlarge the
  // block, which may move it): the size is taken anew. The block, or null.
  FileData* Relock(SIZE_T minimumBytes = kFileDataSize);

 private:
  HGLOBAL handle_;
  SIZE_T size_ = 0;
  bool present_ = false;
  FileData* fd_ = nullptr;
};

// Stores the format tag with its companions, 65 in dwField684 and 400 in
// wField734. Touches only the common part, so it is safe on a 736-byte host
// block.
void StoreFormatTag(FileData* fd);
