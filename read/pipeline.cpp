#include "pipeline.h"

#include "safe_math.h"

// ctx_ is declared before plan_, so it is already constructed when ChooseRowPlan gets its address;
// FetchRow later hands it to the procedure.
ReadPipeline::ReadPipeline(HFILE file, const ReadLayout& layout, RowForm form)
    : layout_(layout), plan_(ChooseRowPlan(layout, form, &ctx_)),
      source_(file, FileLength(file), layout.bitsOffset) {}

bool ReadPipeline::Open(const PipelineSites& sites, uint32_t firstRow, uint32_t rowCount, double rowsPerPick) {
  sites_ = sites;
  const ReadLayout& l = layout_;
  const int64_t length = source_.length();
  uint32_t capacity = 0;
  if (!l.compressed()) {
    const SafeSize stride = PaddedRowBytes(l.width, l.rowBits);
    const uint32_t fileRow = l.topDown ? l.height - 1 - firstRow : firstRow;
    const SafeSize first = SafeSize(l.bitsOffset) + SafeSize(fileRow) * stride;
    uint32_t strideBytes = 0;
    if (!stride.FitsU32(&strideBytes) || !first.valid() || !source_.Holds(first.value(), strideBytes)) {
      Report(sites.shortRead);
      return false;
    }
    stride_ = strideBytes;
    asStored_ = plan_.proc == nullptr;
    // Rows far apart are read one by one; rows close together a block at a
    // time, ahead of the reading for bottom-up files and behind it for
    // top-down ones, whose rows come backwards.
    fill_ = rowsPerPick >= 2.0 ? FileSource::Fill::kExact
            : l.topDown        ? FileSource::Fill::kBehind
                               : FileSource::Fill::kAhead;
    // The span is what the wanted rows occupy: 3 rows of 100 bytes give 300, or 100 with kExact.
    // No rows or an overflowing product falls back to one row, and the cap below never goes under
    // one row.
    SafeSize span = SafeSize(rowCount) * stride;
    if (fill_ == FileSource::Fill::kExact || !span.valid() || span.value() < strideBytes) span = stride;
    const uint64_t block = strideBytes > FileSource::kBlock ? strideBytes : FileSource::kBlock;
    capacity = span.value() < block ? (uint32_t)span.value() : (uint32_t)block;
    if (!SafeSize(capacity).FitsBuffer(&capacity)) {
      Report(sites.sourceAlloc);
      return false;
    }
  } else {
    // A stream: one block, or what the file holds from the bits offset when
    // that is less.
    uint64_t rest = FileSource::kBlock;
    // A negative length keeps the full block; an offset at or past the end leaves 0, raised below
    // to 16.
    if (length >= 0) rest = (uint64_t)length > l.bitsOffset ? (uint64_t)length - l.bitsOffset : 0;
    capacity = rest < FileSource::kBlock ? (uint32_t)rest : FileSource::kBlock;
    if (capacity < 16) capacity = 16;
  }
  uint8_t* block = sourceBuffer_.Take(capacity, sites.sourceAlloc, sites.sourceLock);
  if (block == nullptr) return false;
  source_.Attach(block, capacity);

  if (l.compressed()) {
    // DecodedRowBytes saturates at 2^32 - 1, which no buffer takes.
    const uint32_t rowBytes = DecodedRowBytes(l.encoding, l.width);
    uint8_t* row = rowBuffer_.Take(rowBytes, sites.sourceAlloc, sites.sourceLock);
    if (row == nullptr) return false;
    decoder_.emplace(l.encoding, l.width, &source_, l.bitsOffset, row);
  }

  if (NeedsConversionBuffer()) {
    conv_ = convBuffer_.Take(RowBytes(l.width, plan_.outBits) + SafeSize(kRowProcSlack), sites.convAlloc,
                             sites.convLock);
    if (conv_ == nullptr) return false;
  }
  return true;
}

bool ReadPipeline::DecodeRow() {
  const DecodeResult r = decoder_->Next();
  ++rowsStepped_;
  if (r != DecodeResult::kRow) {
    Report(r == DecodeResult::kNoData ? sites_.noData : sites_.badData);
    return false;
  }
  ++decodedRows_;
  return true;
}

uint8_t* ReadPipeline::FetchRow(uint32_t c) {
  if ((int64_t)c == lastRow_) return last_;
  const ReadLayout& l = layout_;
  uint8_t* src = nullptr;
  if (!decoder_) {
    const uint32_t fileRow = l.topDown ? l.height - 1 - c : c;
    const uint64_t offset = (uint64_t)l.bitsOffset + (uint64_t)fileRow * stride_;
    src = const_cast<uint8_t*>(source_.Fetch(offset, (uint32_t)stride_, fill_));
    if (src == nullptr) {
      Report(sites_.shortRead);
      return nullptr;
    }
  } else {
    // The rows before c that the stream does not hold cost one step however
    // many they are; the others are decoded, since their codes lead to the
    // next (and the row buffer then holds another row).
    while (decodedRows_ < c) {
      const uint32_t passed = decoder_->PassBlankRows(c - decodedRows_);
      decodedRows_ += passed;
      if (passed == 0) {
        if (!DecodeRow()) return nullptr;
        lastBlank_ = false;
      }
    }
    // Every row that the stream does not hold is the same known row: when
    // the last one handed out was such a row too, it is handed out again,
    // already in its form.
    const bool blank = decoder_->NextRowBlank();
    if (blank && lastBlank_) {
      decodedRows_ += decoder_->PassBlankRows(1);
      lastRow_ = c;
      return last_;
    }
    if (!DecodeRow()) return nullptr;
    lastBlank_ = blank;
    src = const_cast<uint8_t*>(decoder_->row());
  }
  uint8_t* out = src;
  if (plan_.proc != nullptr) {
    if (plan_.inPlace) {
      plan_.proc(src, src, l.width, ctx_);
    } else {
      plan_.proc(conv_, src, l.width, ctx_);
      out = conv_;
    }
  }
  lastRow_ = c;
  last_ = out;
  return out;
}
