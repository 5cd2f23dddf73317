// The writers' one way to the file: headers, colour table and rows gather in
// a block that reaches the file with one _lwrite, instead of one write per
// row.
//
// Every byte is charged to the failure site that owns it (a header, the
// colour table, a row), so that a block that does not go out whole is
// reported as the site of its first byte that did not reach the file, when
// that block is flushed; what was written before it stays in the file, as it
// did row by row. A write reports at most one failure, here or through
// Report(); after a failed flush nothing more reaches the file.
//
// The position is the stage's own: the file is moved only when a block
// starts somewhere else than where the last one ended. A block whose place
// the file cannot be moved to (beyond the 2 GiB that _llseek reaches) fails
// like one that is not written.
#pragma once
#include <cstdint>
#include <cstring>

#include "bmp_headers.h"
#include "global_block.h"
#include "report.h"
#include "safe_math.h"

class WriterOutput {
 public:
  // A block holds at least this much unless the whole write needs less.
  static constexpr uint32_t kBlockBytes = 1024 * 1024;
  // Before the pixel writer grows it the stage gathers into a block of its
  // own, which holds the largest headers and colour table.
  static constexpr uint32_t kHeadBytes = kFileHeaderSize + kInfoHeaderSize + 256 * 4;

  // The file stays where it is until the first block goes out.
  explicit WriterOutput(HFILE file);
  WriterOutput(const WriterOutput&) = delete;
  WriterOutput& operator=(const WriterOutput&) = delete;

  // Takes the working block for the pixel data in one allocation: room for
  // Reserve(run) at any time, at least kBlockBytes unless `expected` (the
  // bytes still to come) is less, and `scratch` bytes for the caller in
  // front of it (*scratchOut, 16-byte aligned, zero-filled; it lives as long
  // as the stage). The bytes gathered so far move into it. Reports nothing.
  GlobalBlock::Status Grow(SafeSize run, SafeSize expected, SafeSize scratch, BYTE** scratchOut);

  // Appends n bytes charged to site. False once a flush has failed. The
  // common case, bytes that fit and continue the last site's, is inline.
  bool Put(const void* data, uint32_t n, const FailureSite& site) {
    if (!failed_ && zeros_ == 0 && markCount_ > 0 && marks_[markCount_ - 1].site == &site &&
        n <= capacity_ - kSlack - used_) {
      std::memcpy(block_ + used_, data, n);
      used_ += n;
      marks_[markCount_ - 1].end = used_;
      return true;
    }
    return PutSlow(data, n, site);
  }
  // n contiguous bytes at the current position, to be filled and then
  // committed (Commit(k), k <= n) before any other call; n is at most the
  // run given to Grow. Null once a flush has failed.
  BYTE* Reserve(uint32_t n, const FailureSite& site);
  void Commit(uint32_t n);
  // Room for whole units of `unit` bytes at the current position: as many
  // as the block holds (after a flush when it holds none), at most `most`,
  // their count in *units; filled and committed like Reserve. Null with
  // *units 0 when one unit is more than a block holds, or once a flush has
  // failed (reported).
  BYTE* ReserveUnits(uint32_t unit, uint32_t most, uint32_t* units, const FailureSite& site);
  // n zero bytes of row padding: written when more bytes follow them, and
  // otherwise only passed over, so that a write that stops after a row
  // leaves the file where that row ended.
  void PadZeros(uint32_t n, const FailureSite& site) {
    if (n == 0 || failed_) return;
    zeros_ += n;
    zeroSite_ = &site;
  }
  // Passes over n bytes without writing them: what the file holds there
  // stays. Goes to an absolute position in the same way.
  bool Skip(uint64_t n);
  bool MoveTo(uint64_t offset);
  // Everything gathered goes out, then the end of the file is set at the
  // position (a write of no bytes), reported as site if it fails.
  bool EndFileHere(const FailureSite& site);

  // Hands the gathered bytes to the file. False after a failure, which was
  // reported unless a report had been made before.
  bool Flush();
  // Reports a failure that the caller found, unless one was reported already.
  void Report(const FailureSite& site);

  uint64_t position() const { return start_ + used_ + zeros_; }
  bool failed() const { return failed_; }
  // _lwrite calls made, for tests of the block size.
  uint32_t writes() const { return writes_; }

 private:
  static constexpr uint32_t kMaxMarks = 16;
  static constexpr uint32_t kSlack = 16;  // room for pending padding beside a full run
  struct Mark {
    uint32_t end;  // block offset just past the site's bytes
    const FailureSite* site;
  };

  bool PutSlow(const void* data, uint32_t n, const FailureSite& site);
  void Charge(uint32_t end, const FailureSite& site);
  bool MakeRoom(uint32_t n);
  bool Seek(uint64_t offset);

  HFILE file_;
  BYTE* block_;
  uint32_t capacity_;
  uint32_t used_ = 0;
  uint32_t zeros_ = 0;  // padding not yet placed in the block
  const FailureSite* zeroSite_ = nullptr;
  const FailureSite* reserveSite_ = nullptr;
  uint64_t start_ = 0;     // file offset of block_[0]
  uint64_t filePos_ = 0;   // where the file's own position stands
  Mark marks_[kMaxMarks];
  uint32_t markCount_ = 0;
  uint32_t writes_ = 0;
  bool failed_ = false;
  bool reported_ = false;
  GlobalBlock grown_;
  BYTE head_[kHeadBytes + kSlack];
};
