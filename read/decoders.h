// Decoders of compressed pixel data: RLE8, RLE4, RLE24 and Huffman 1D. Each
// yields the rows of the image in file order (bottom row first) into one row
// buffer of its own, reading its codes from a FileSource as a stream that
// never seeks back. The rows come out in the row layouts of layout.h: one
// index byte per pixel (RLE8, RLE4), blue, green, red (RLE24), packed bits
// (Huffman 1D).
#pragma once
#include <cstdint>

#include "layout.h"
#include "source.h"

enum class DecodeResult {
  kRow,     // the next row is in the row buffer
  kNoData,  // the stream ended before the first code of a row that needs codes
  kBadData, // the stream ended inside a row's codes, or a code is not valid
};

// Bytes of a decoded row, slack included, for `width` pixels of an encoding:
// runs are filled in whole blocks, which may write past the row's end.
uint32_t DecodedRowBytes(Encoding encoding, uint32_t width);
constexpr uint32_t kDecodedRowSlack = 64;  // a run may write 47 bytes past its end

// RLE8's loop for its common codes: encoded runs and absolute runs that lie
// inside the line, taken from the window [p, limit) while it holds the
// longest code (258 bytes), into `row` from pixel *column on. Stops before
// any other code, a code that passes `width`, or the window's end; returns
// where it stopped, with *column moved on. Writes up to 47 bytes past the
// pixels it decodes. The form this processor runs, and the plain loop it
// must agree with.
using RleCodeLoop = const uint8_t* (*)(const uint8_t* p, const uint8_t* limit, uint8_t* row, uint32_t width,
                                       uint64_t* column);
RleCodeLoop Rle8CodesChosen();
const uint8_t* Rle8CodesPlain(const uint8_t* p, const uint8_t* limit, uint8_t* row, uint32_t width, uint64_t* column);
// The same for RLE4 (one pixel a byte in `row`), while the window holds 130
// bytes.
RleCodeLoop Rle4CodesChosen();
const uint8_t* Rle4CodesPlain(const uint8_t* p, const uint8_t* limit, uint8_t* row, uint32_t width, uint64_t* column);

class StreamDecoder {
 public:
  // `row` holds DecodedRowBytes(encoding, width) bytes, all zero.
  StreamDecoder(Encoding encoding, uint32_t width, FileSource* source, uint64_t start, uint8_t* row);

  // Decodes the next row into the row buffer. Pixels that no code writes
  // (skipped by a delta, left at the end of a line, after the end of the
  // bitmap) are 0. Runs and absolute runs that pass the end of the line are
  // clipped there; the rest of the line's codes are still read.
  DecodeResult Next();
  // Passes over up to `rows` rows that the stream does not hold (those after
  // the end of the bitmap, and those a delta moves down past) as one step,
  // leaving the decoder as that many calls of Next would (the row buffer
  // aside, which the next row clears or fills whole). How many it passed:
  // 0 when the next row is read from the codes.
  uint32_t PassBlankRows(uint32_t rows);
  // The next row is one that the stream does not hold: all zero, like every
  // other such row.
  bool NextRowBlank() const { return state_ != State::kDecoding; }
  const uint8_t* row() const { return row_; }
  // Bytes of the stream the codes so far have taken.
  uint64_t consumed() const { return Position(next_) - start_; }

 private:
  // The carry-over from one row to the next, as named states.
  enum class State {
    kDecoding,     // the next row is read from the codes
    kPendingRows,  // a delta moved down: `pendingRows_` rows of zeros come first
    kEndOfBitmap,  // every remaining row is zero; nothing more is read
  };

  DecodeResult DecodeRle();
  template <Encoding kEncoding>
  DecodeResult DecodeRleAs();
  DecodeResult DecodeHuffman();
  void ClearRow();
  void Zero(uint32_t from, uint32_t to);  // pixels [from, to)

  // The stream's window in the source's buffer: the next byte to decode
  // and the end of what the buffer holds. Refill moves the window on (the
  // bytes not yet used come along) and gives at least `bytes` from `next`.
  const uint8_t* Refill(const uint8_t* next, uint32_t bytes);
  uint64_t Position(const uint8_t* p) const { return windowOffset_ + (uint64_t)(p - windowBase_); }

  Encoding encoding_;
  uint32_t width_;
  uint32_t pixelBytes_;  // of the decoded row: 3 for RLE24, 1 otherwise
  FileSource* source_;
  uint64_t start_;
  uint64_t windowOffset_;                // file offset of windowBase_
  const uint8_t* windowBase_ = nullptr;  // (null before the first refill)
  const uint8_t* next_ = nullptr;
  const uint8_t* limit_ = nullptr;
  uint8_t* row_;
  State state_ = State::kDecoding;
  uint32_t pendingRows_ = 0;  // zero rows before the next decoded one
  uint32_t pendingSkip_ = 0;  // zero pixels at the start of the next decoded row
  bool rowZero_ = true;       // the row buffer holds only zeros

  // Huffman 1D: bits not yet used, most significant first.
  uint64_t bits_ = 0;
  uint32_t bitCount_ = 0;
  bool FillBits(uint32_t need);
};
