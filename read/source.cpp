#include "source.h"

#include <cstring>

int64_t FileLength(HFILE hFile) {
  const LONG end = _llseek(hFile, 0, FILE_END);
  return end < 0 ? -1 : end;
}

const uint8_t* FileSource::Refill(uint64_t offset, uint32_t bytes, Fill fill) {
  if (bytes > capacity_ || offset + bytes > end_ || !Holds(offset, bytes)) return nullptr;
  // The block to hold, within what the file has.
  uint64_t limit = end_;
  if (length_ >= 0 && (uint64_t)length_ < limit) limit = (uint64_t)length_;
  uint64_t lo = offset, hi = offset + bytes;
  switch (fill) {
    case Fill::kAhead:
      hi = offset + capacity_;
      break;
    case Fill::kBehind:
      lo = hi - capacity_ >= floor_ && hi >= capacity_ ? hi - capacity_ : (floor_ < offset ? floor_ : offset);
      break;
    case Fill::kExact:
      break;
  }
  if (hi > limit) hi = limit;
  if (hi < offset + bytes) hi = offset + bytes;
  // A stream keeps the bytes it has not used yet: they move to the front.
  uint32_t kept = 0;
  if (lo >= bufferStart_ && lo < bufferStart_ + bufferLength_) {
    kept = (uint32_t)(bufferStart_ + bufferLength_ - lo);
    std::memmove(buffer_, buffer_ + (lo - bufferStart_), kept);
  }
  bufferStart_ = lo;
  bufferLength_ = kept;
  const uint64_t from = lo + kept;
  const uint32_t want = (uint32_t)(hi - from);
  if ((int64_t)from != filePosition_) {
    // _llseek takes positions up to 2^31 - 1: anything beyond lies past any
    // file the layer can read.
    if (from > 0x7FFFFFFFull || _llseek(file_, (LONG)from, FILE_BEGIN) != (LONG)from) {
      filePosition_ = -1;
      return nullptr;
    }
  }
  UINT got = want == 0 ? 0 : _lread(file_, buffer_ + kept, want);
  if (got == (UINT)HFILE_ERROR) got = 0;
  filePosition_ = (int64_t)(from + got);
  if (got < want) end_ = from + got;
  bufferLength_ = kept + got;
  if (offset + bytes > bufferStart_ + bufferLength_) return nullptr;
  return buffer_ + (offset - bufferStart_);
}
