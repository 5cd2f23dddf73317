// Rows decoded from a stream of codes by the plug-in's own decoders
// (read/decoders.h), on their own: what the decoder tests check code by code
// and what the encoder tests read their codes back with.
#pragma once
#include <cstdint>
#include <vector>

#include "decoders.h"

struct Decoded {
  std::vector<std::vector<uint8_t>> rows;  // the first width * pixel bytes of each row
  DecodeResult last;                       // kRow when every row asked for decoded
  uint64_t consumed;
};

// Decodes `rows` rows of `width` pixels from `codes`, stopping at the first
// failure, through a source buffer of `blockBytes` (small by default, so
// that the decoder's refills are exercised; an absolute run must fit whole).
Decoded DecodeRows(Encoding encoding, const std::vector<uint8_t>& codes, uint32_t width, uint32_t rows,
                   uint32_t blockBytes = 64);
