// The readers' buffered source over the host's file handle.
//
// One buffer of the reader's own serves raw rows and compressed streams
// alike: a row or a run of codes that the buffer holds costs no call at all,
// and a refill costs one seek (only where the file position is not already
// there) and one _lread of a whole block, never one per line. Bytes that a
// stream still needs are moved to the front of the buffer on a refill, so
// the stream never seeks back. A read that brings fewer bytes than asked
// ends the file there, as _lread only does at the end of a file.
#pragma once
#include <cstdint>

#include "zwin.h"

// The length of the file, or -1 when the file layer cannot tell; the file
// position is left at the end.
int64_t FileLength(HFILE hFile);

class FileSource {
 public:
  // How a refill places its block around the bytes asked for.
  enum class Fill {
    kAhead,   // a whole block from the bytes asked for on (sequential reading)
    kBehind,  // a whole block that ends with them (rows read backwards)
    kExact,   // just those bytes (rows far apart)
  };

  // `length` from FileLength (-1: unknown). `floor` is the lowest offset a
  // block read backwards starts at (the pixel data's start).
  FileSource(HFILE file, int64_t length, uint32_t floor) : file_(file), length_(length), floor_(floor) {}
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  // The buffer, owned by the caller, of `capacity` bytes; every Fetch asks
  // for at most that many.
  void Attach(uint8_t* buffer, uint32_t capacity) {
    buffer_ = buffer;
    capacity_ = capacity;
    bufferStart_ = 0;
    bufferLength_ = 0;
  }

  // True when the file (as far as its length is known) holds `bytes` bytes
  // at `offset`: a row beyond it is a short read before any buffer is sized.
  bool Holds(uint64_t offset, uint64_t bytes) const {
    return offset + bytes >= offset && (length_ < 0 || offset + bytes <= (uint64_t)length_);
  }

  // The bytes at `offset` when the buffer holds them all, else null.
  const uint8_t* Held(uint64_t offset, uint32_t bytes) const {
    return offset >= bufferStart_ && offset + bytes <= bufferStart_ + bufferLength_ ? buffer_ + (offset - bufferStart_)
                                                                                     : nullptr;
  }

  // For an offset the buffer holds: how many bytes it holds from there on,
  // and how many before it.
  uint64_t HeldFrom(uint64_t offset) const { return bufferStart_ + bufferLength_ - offset; }
  uint64_t HeldBefore(uint64_t offset) const { return offset - bufferStart_; }

  // The `bytes` bytes at file offset `offset`, contiguous in the buffer, or
  // null when the file ends before them (or `bytes` exceeds the capacity).
  const uint8_t* Fetch(uint64_t offset, uint32_t bytes, Fill fill) {
    if (const uint8_t* p = Held(offset, bytes)) return p;
    return Refill(offset, bytes, fill);
  }

  // Sequential reading: at least `bytes` bytes at `offset`, and in
  // *available how many the buffer holds from there on (the stream's window).
  const uint8_t* FetchSpan(uint64_t offset, uint32_t bytes, uint32_t* available) {
    const uint8_t* p = Fetch(offset, bytes, Fill::kAhead);
    *available = p != nullptr ? (uint32_t)(bufferStart_ + bufferLength_ - offset) : 0;
    return p;
  }

  // The file's length as given (-1: unknown).
  int64_t length() const { return length_; }

  // The size of one sequential block: what a refill reads when it may.
  static constexpr uint32_t kBlock = 128 * 1024;

 private:
  const uint8_t* Refill(uint64_t offset, uint32_t bytes, Fill fill);

  HFILE file_;
  int64_t length_;
  uint64_t floor_;
  uint8_t* buffer_ = nullptr;
  uint32_t capacity_ = 0;
  uint64_t bufferStart_ = 0;   // file offset of buffer_[0]
  uint32_t bufferLength_ = 0;  // valid bytes
  int64_t filePosition_ = -1;  // where the file layer stands (-1: unknown)
  uint64_t end_ = ~0ull;       // where a short read found the file to end
};
