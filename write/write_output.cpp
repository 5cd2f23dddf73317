#include "write_output.h"

#include <cstring>

WriterOutput::WriterOutput(HFILE file) : file_(file), block_(head_), capacity_(sizeof head_) {
  // Blocks go to absolute offsets from here on; a host may hand over a file
  // that does not stand at its start.
  const LONG at = _llseek(file, 0, FILE_CURRENT);
  start_ = filePos_ = at > 0 ? (uint64_t)at : 0;
}

GlobalBlock::Status WriterOutput::Grow(SafeSize run, SafeSize expected, SafeSize scratch, BYTE** scratchOut) {
  // The block: the longest run the caller reserves, else the usual block
  // size, cut to what the write still needs when that is less.
  uint64_t want = kBlockBytes;
  const SafeSize total = expected + SafeSize(used_);
  if (total.valid() && total.value() < want) want = total.value();
  SafeSize blockBytes = SafeSize(want);
  if (!run.valid() || run.value() > want) blockBytes = run;
  const SafeSize front = scratch.RoundUp(16);
  const GlobalBlock::Status status = grown_.AllocateLocked(front + blockBytes + SafeSize(kSlack), GMEM_FIXED);
  if (status != GlobalBlock::kOk) return status;
  if (scratchOut) *scratchOut = grown_.data();
  BYTE* block = grown_.data() + front.value();
  std::memcpy(block, block_, used_);
  block_ = block;
  capacity_ = (uint32_t)blockBytes.value() + kSlack;
  return GlobalBlock::kOk;
}

void WriterOutput::Charge(uint32_t end, const FailureSite& site) {
  if (markCount_ > 0 && (marks_[markCount_ - 1].site == &site || *marks_[markCount_ - 1].site == site)) {
    marks_[markCount_ - 1].end = end;
    return;
  }
  marks_[markCount_++] = {end, &site};
}

bool WriterOutput::MakeRoom(uint32_t n) {
  // Two marks may be added (the padding and the new bytes).
  if (used_ + zeros_ + n <= capacity_ && markCount_ + 2 <= kMaxMarks) return true;
  return Flush();
}

BYTE* WriterOutput::Reserve(uint32_t n, const FailureSite& site) {
  if (failed_ || !MakeRoom(n)) return nullptr;
  if (used_ + zeros_ + n > capacity_) {
    // A run longer than the one the block was grown for: refused whole
    // rather than written past the block.
    failed_ = true;
    Report(site);
    return nullptr;
  }
  if (zeros_) {
    std::memset(block_ + used_, 0, zeros_);
    used_ += zeros_;
    zeros_ = 0;
    Charge(used_, *zeroSite_);
  }
  reserveSite_ = &site;
  return block_ + used_;
}

BYTE* WriterOutput::ReserveUnits(uint32_t unit, uint32_t most, uint32_t* units, const FailureSite& site) {
  *units = 0;
  const uint32_t usable = capacity_ - kSlack;
  if (failed_ || unit == 0 || most == 0 || zeros_ > usable || unit > usable - zeros_) return nullptr;
  if (used_ + zeros_ + unit > usable && !Flush()) return nullptr;
  const uint32_t fit = (usable - used_ - zeros_) / unit;
  const uint32_t n = fit < most ? fit : most;
  BYTE* at = Reserve(n * unit, site);
  if (at) *units = n;
  return at;
}

void WriterOutput::Commit(uint32_t n) {
  if (n == 0) return;
  used_ += n;
  Charge(used_, *reserveSite_);
}

bool WriterOutput::PutSlow(const void* data, uint32_t n, const FailureSite& site) {
  const BYTE* p = static_cast<const BYTE*>(data);
  while (n > 0) {
    // Whatever fits now; a run longer than the block goes in pieces.
    uint32_t room = capacity_ - kSlack > used_ + zeros_ ? capacity_ - kSlack - used_ - zeros_ : 0;
    if (room == 0 && !Flush()) return false;
    room = capacity_ - kSlack - used_ - zeros_;
    const uint32_t piece = n < room ? n : room;
    BYTE* dst = Reserve(piece, site);
    if (!dst) return false;
    std::memcpy(dst, p, piece);
    Commit(piece);
    p += piece;
    n -= piece;
  }
  return !failed_;
}

bool WriterOutput::Skip(uint64_t n) { return MoveTo(position() + n); }

bool WriterOutput::MoveTo(uint64_t offset) {
  if (offset == position() && zeros_ == 0) return !failed_;
  if (!Flush()) return false;
  start_ = offset;
  zeros_ = 0;
  return true;
}

bool WriterOutput::Seek(uint64_t offset) {
  if (offset == filePos_) return true;
  // _llseek takes and answers a signed 32-bit position: back to the start,
  // then forward in steps. A position it cannot reach fails the block that
  // was to go there, rather than letting it land where the file stands.
  if (offset > 0x7FFFFFFFu) return false;
  if (offset < filePos_) {
    if (_llseek(file_, 0, FILE_BEGIN) != 0) return false;
    filePos_ = 0;
  }
  const LONG at = _llseek(file_, (LONG)(offset - filePos_), FILE_CURRENT);
  if (at != (LONG)offset) return false;
  filePos_ = offset;
  return true;
}

bool WriterOutput::Flush() {
  if (failed_) return false;
  if (used_ == 0) return true;
  const bool placed = Seek(start_);
  ++writes_;
  const UINT n = placed ? _lwrite(file_, (LPCCH)block_, used_) : 0;
  if (n == used_) {
    filePos_ = start_ + used_;
    start_ += used_;
    used_ = 0;
    markCount_ = 0;
    return true;
  }
  // HFILE_ERROR, or fewer bytes: the first one missing decides the site.
  const uint32_t written = n < used_ ? n : 0;
  if (placed) filePos_ = start_ + written;
  failed_ = true;
  uint32_t k = 0;
  while (k + 1 < markCount_ && marks_[k].end <= written) ++k;
  Report(*marks_[k].site);
  return false;
}

bool WriterOutput::EndFileHere(const FailureSite& site) {
  if (!Flush()) return false;
  start_ += zeros_;
  zeros_ = 0;
  ++writes_;
  static const char kNothing[1] = {0};
  if (!Seek(start_) || _lwrite(file_, kNothing, 0) != 0) {
    failed_ = true;
    Report(site);
    return false;
  }
  return true;
}

void WriterOutput::Report(const FailureSite& site) {
  if (reported_) return;
  reported_ = true;
  ::Report(site);
}
