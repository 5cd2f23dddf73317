/*
 * Relock sets the size, the presence flag and the pointer together; the tag test and the two
 * refusing accessors then judge by that state.
 */
#include "file_data_lock.h"

#include <cstring>

namespace {
constexpr char kFormatTagText[4] = {'B', 'M', 'P', 'F'};
}  // namespace

FileDataLock::FileDataLock(HGLOBAL handle, SIZE_T minimumBytes) : handle_(handle) { Relock(minimumBytes); }

FileData* FileDataLock::Relock(SIZE_T minimumBytes) {
  // Locks are counted: a second one without this would outlast the destructor's single unlock.
  Unlock();
  size_ = 0;
  present_ = false;
  if (handle_ == nullptr) return nullptr;
  size_ = GlobalSize(handle_);
  // Kept apart from the lock's result: LockedOrRefuse uses it to choose its report.
  present_ = size_ >= minimumBytes;
  if (present_) fd_ = static_cast<FileData*>(GlobalLock(handle_));
  return fd_;
}

bool FileDataLock::tagged() const {
  return fd_ != nullptr && size_ >= kFileDataSize && std::memcmp(fd_->chFormatTag, kFormatTagText, 4) == 0;
}

FileData* FileDataLock::TaggedOrRefuse(const FailureSite& refusal) {
  if (tagged()) return fd_;
  Unlock();
  Report(refusal);
  return nullptr;
}

FileData* FileDataLock::LockedOrRefuse(const FailureSite& tooShort, const FailureSite& lockFailure) {
  if (fd_ == nullptr) Report(present_ ? lockFailure : tooShort);
  return fd_;
}

void FileDataLock::Unlock() {
  if (fd_ != nullptr) GlobalUnlock(handle_);
  // A cleared pointer makes a repeated Unlock do nothing.
  fd_ = nullptr;
}

void StoreFormatTag(FileData* fd) {
  std::memcpy(fd->chFormatTag, kFormatTagText, 4);
  fd->dwField684 = 65;
  fd->wField734 = 400;
}
