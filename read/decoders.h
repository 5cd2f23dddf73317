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
constexpr uint32_t kDecodedRowSlack = 64;

class StreamDecoder {
 public:
  // `row` holds DecodedRowBytes(encoding, width) bytes, all zero.
  StreamDecoder(Encoding encoding, uint32_t width, FileSource* source, uint64_t start, uint8_t* row);

  // Decodes the next row into the row buffer. Pixels that no code writes
  // (skipped by a delta, left at the end of a line, after the end of the
  // bitmap) are 0. Runs and absolute runs that pass the end of the line are
  // clipped there; the rest of the line's codes are still read.
  DecodeResult Next();
  const uint8_t* row() const { return row_; }
  // Bytes of the stream the codes so far have taken.
  uint64_t consumed() const { return position_ - start_; }

 private:
  // The carry-over from one row to the next, as named states.
  enum class State {
    kDecoding,     // the next row is read from the codes
    kPendingRows,  // a delta moved down: `pendingRows_` rows of zeros come first
    kEndOfBitmap,  // every remaining row is zero; nothing more is read
  };

  DecodeResult DecodeRle();
  DecodeResult DecodeHuffman();
  void ClearRow();
  void Zero(uint32_t from, uint32_t to);  // pixels [from, to)

  Encoding encoding_;
  uint32_t width_;
  uint32_t pixelBytes_;  // of the decoded row: 3 for RLE24, 1 otherwise
  FileSource* source_;
  uint64_t start_, position_;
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
