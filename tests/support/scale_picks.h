// The rule of the scaled read's picks: the one model that the scaled-read
// tests and the scale fuzzer hold the reader against, written here
// independently of the reader. Destination column i takes source column
// x + 0.5 cut to an integer, x the running sum of W / W' steps; a column
// rounded up to the width takes the last source column. Destination line j,
// counted from the bottom, takes source row y cut to an integer, y the
// running sum of H / H' steps (rows counted from the bottom). The sums are
// IEEE double additions (SSE) in the 32-bit build as well, as in the reader.
// No test framework here: the fuzz programs include it too.
#pragma once
#include <cstdint>
#include <vector>

#if defined(__clang__)
// clang takes no fpmath in the attribute; its one build here (x86-64) does
// double arithmetic in SSE in any case.
#define Z32_PICKS_IN_SSE __attribute__((target("sse2")))
#else
#define Z32_PICKS_IN_SSE __attribute__((target("sse2,fpmath=sse")))
#endif

namespace scale_picks {

// The source column of each destination column.
Z32_PICKS_IN_SSE inline std::vector<uint32_t> Columns(uint32_t W, uint32_t dW) {
  std::vector<uint32_t> out;
  double x = 0;
  for (uint32_t i = 0; i < dW; ++i, x += (double)W / dW) {
    const uint32_t c = (uint32_t)(x + 0.5);
    out.push_back(c < W ? c : W - 1);
  }
  return out;
}

// The source row (from the bottom) of each destination line (from the
// bottom), as far as the rows reach.
Z32_PICKS_IN_SSE inline std::vector<uint32_t> Rows(uint32_t H, uint32_t dH) {
  std::vector<uint32_t> out;
  double y = 0;
  for (uint32_t j = 0; j < dH; ++j, y += (double)H / dH) {
    if ((uint32_t)y >= H) break;
    out.push_back((uint32_t)y);
  }
  return out;
}

}  // namespace scale_picks
