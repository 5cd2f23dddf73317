/*
 * Runs a decoder over codes held in a temporary file, which a FileSource reads through a small
 * block. The decoder writes every row into one shared buffer, so each is copied out before the
 * next call.
 */
#include "decoded_rows.h"

#include "bmp_builder.h"  // TempBmpFile
#include "source.h"

Decoded DecodeRows(Encoding encoding, const std::vector<uint8_t>& codes, uint32_t width, uint32_t rows,
                   uint32_t blockBytes) {
  TempBmpFile file(codes);
  FileSource source(file.handle(), FileLength(file.handle()), 0);
  std::vector<uint8_t> block(blockBytes);
  source.Attach(block.data(), (uint32_t)block.size());
  std::vector<uint8_t> row(DecodedRowBytes(encoding, width), 0);
  StreamDecoder decoder(encoding, width, &source, 0, row.data());
  const size_t bytes = encoding == Encoding::kRle24 ? 3 * (size_t)width
                       : encoding == Encoding::kHuffman1D ? ((size_t)width + 7) / 8
                                                          : width;
  // Starts as kRow, so asking for zero rows reports success. A row that fails is not added.
  Decoded d{{}, DecodeResult::kRow, 0};
  for (uint32_t i = 0; i < rows; ++i) {
    d.last = decoder.Next();
    if (d.last != DecodeResult::kRow) break;
    d.rows.emplace_back(row.begin(), row.begin() + (ptrdiff_t)bytes);
  }
  d.consumed = decoder.consumed();
  return d;
}
