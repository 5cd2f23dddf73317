// The one read pipeline under every reader: the buffered source, the decoder
// that yields rows in file order, and the row procedure chosen once per read.
// The band reader, the scaled reader and the preview differ only in which
// rows they ask for and which columns they pick from what Row returns.
#pragma once
#include <cstdint>
#include <optional>

#include "decoders.h"
#include "global_block.h"
#include "layout.h"
#include "report.h"
#include "row_procs.h"
#include "source.h"

// Where each failure of a pipeline is reported: the job's own sites.
struct PipelineSites {
  FailureSite sourceAlloc, sourceLock;  // the file block (and a decoder's row)
  FailureSite convAlloc, convLock;      // the converted row, where the procedure needs one
  FailureSite shortRead;                // a stored row the file does not hold
  FailureSite noData;                   // compressed: the codes end before a row
  FailureSite badData;                  // compressed: the codes end inside a row, or are not valid
};

class ReadPipeline {
 public:
  ReadPipeline(HFILE file, const ReadLayout& layout, RowForm form);
  ReadPipeline(const ReadPipeline&) = delete;
  ReadPipeline& operator=(const ReadPipeline&) = delete;

  // What the converted-row buffer needs, known before Open: the job reports
  // the site that belongs to it.
  bool NeedsConversionBuffer() const { return plan_.proc != nullptr && !plan_.inPlace; }

  // Takes the buffers for reading `rowCount` rows from row `firstRow` on
  // (counted from the bottom), picked `rowsPerPick` rows apart on average.
  // A first stored row that the file cannot hold is reported as the short
  // read it would be before any buffer of its size is asked for. False after
  // a report.
  bool Open(const PipelineSites& sites, uint32_t firstRow, uint32_t rowCount, double rowsPerPick);

  // Row `c` counted from the bottom, in the form chosen, or null after a
  // report. Rows must be asked for in non-decreasing order; asking for the
  // same row again returns it without reading or converting it again.
  uint8_t* Row(uint32_t c) {
    // Stored rows handed over as they lie in the buffer: no call at all.
    if (asStored_) {
      const uint32_t fileRow = layout_.topDown ? layout_.height - 1 - c : c;
      const uint64_t offset = (uint64_t)layout_.bitsOffset + (uint64_t)fileRow * stride_;
      if (const uint8_t* p = source_.Held(offset, (uint32_t)stride_)) return const_cast<uint8_t*>(p);
    }
    return FetchRow(c);
  }

  // Stored rows handed over as they lie: row `c` and up to `most` - 1 rows
  // after it that the buffer holds, each `*step` bytes after the one before
  // (negative for top-down files), their count in *held. Null with *held 0
  // when row `c` needs a read or a procedure (ask Row for it then).
  const uint8_t* HeldRows(uint32_t c, uint32_t most, uint32_t* held, ptrdiff_t* step) const {
    *held = 0;
    if (!asStored_ || most == 0) return nullptr;
    const uint32_t fileRow = layout_.topDown ? layout_.height - 1 - c : c;
    const uint64_t offset = (uint64_t)layout_.bitsOffset + (uint64_t)fileRow * stride_;
    const uint8_t* p = source_.Held(offset, (uint32_t)stride_);
    if (p == nullptr) return nullptr;
    // Rows held from row c on in the direction of reading.
    const uint64_t before = source_.HeldBefore(offset), after = source_.HeldFrom(offset);
    const uint64_t rows = layout_.topDown ? 1 + before / stride_ : after / stride_;
    *held = rows < most ? (uint32_t)rows : most;
    *step = layout_.topDown ? -(ptrdiff_t)stride_ : (ptrdiff_t)stride_;
    return p;
  }
  // Bits per pixel of what Row returns.
  uint32_t outBits() const { return plan_.outBits; }
  // Rows the decoder has produced one at a time: what a read of compressed
  // data costs, which follows the codes, not the rows the image claims.
  uint64_t rowsStepped() const { return rowsStepped_; }

 private:
  uint8_t* FetchRow(uint32_t c);
  // The decoder's next row; false after a report.
  bool DecodeRow();

  ReadLayout layout_;
  bool asStored_ = false;  // raw rows that need no procedure
  RowContext ctx_;
  RowPlan plan_;
  PipelineSites sites_{};
  FileSource source_;
  GlobalBlock sourceBuffer_, rowBuffer_, convBuffer_;
  uint8_t* conv_ = nullptr;
  uint64_t stride_ = 0;  // stored row length (raw data)
  FileSource::Fill fill_ = FileSource::Fill::kAhead;
  std::optional<StreamDecoder> decoder_;
  uint32_t decodedRows_ = 0;  // rows the decoder has yielded or passed over
  uint64_t rowsStepped_ = 0;
  bool lastBlank_ = false;  // last_ is a row the stream does not hold, in its form
  int64_t lastRow_ = -1;
  uint8_t* last_ = nullptr;
};
