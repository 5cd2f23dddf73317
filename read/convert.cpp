#include "convert.h"

#include <bit>
#include <cstring>

// Each converter runs over fixed blocks of pixels first (an inner loop of a
// known length, which the compiler turns into vector code even at -O2), then
// over the few pixels left.

uint32_t SwapRedBlue(uint8_t* line, uint32_t pixels) {
  // In place, three bytes a step: the plain loop measures faster than a
  // blocked one here.
  uint8_t* p = line;
  for (uint32_t i = 0; i < pixels; ++i, p += 3) {
    const uint8_t b = p[0];
    p[0] = p[2];
    p[2] = b;
  }
  return pixels;
}

uint32_t Compact32To24(uint8_t* __restrict dst, const uint8_t* __restrict src, uint32_t srcBytes) {
  const uint32_t pixels = srcBytes / 4;
  uint32_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* s = src + 4 * (size_t)i;
    uint8_t* d = dst + 3 * (size_t)i;
    for (int j = 0; j < 16; ++j) {
      d[3 * j + 0] = s[4 * j + 2];
      d[3 * j + 1] = s[4 * j + 1];
      d[3 * j + 2] = s[4 * j + 0];
    }
  }
  for (; i < pixels; ++i) {
    dst[3 * (size_t)i + 0] = src[4 * (size_t)i + 2];
    dst[3 * (size_t)i + 1] = src[4 * (size_t)i + 1];
    dst[3 * (size_t)i + 2] = src[4 * (size_t)i + 0];
  }
  return pixels;
}

namespace {
inline uint32_t To555(uint32_t w) { return ((w & 0xFFC0u) >> 1) | (w & 0x001Fu); }
}  // namespace

uint32_t Convert565To555(uint8_t* line, uint32_t byteCount) {
  const uint32_t words = byteCount / 2;
  uint32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Whole words through memcpy: the line carries no alignment promise.
    for (; i + 8 <= words; i += 8) {
      uint16_t w[8];
      std::memcpy(w, line + 2 * (size_t)i, sizeof w);
      for (int j = 0; j < 8; ++j) w[j] = (uint16_t)To555(w[j]);
      std::memcpy(line + 2 * (size_t)i, w, sizeof w);
    }
  }
  // Byte-wise little-endian words: the rest, and every word on a big-endian
  // host.
  for (; i < words; ++i) {
    const uint32_t w = To555((uint32_t)line[2 * (size_t)i] | ((uint32_t)line[2 * (size_t)i + 1] << 8));
    line[2 * (size_t)i] = (uint8_t)w;
    line[2 * (size_t)i + 1] = (uint8_t)(w >> 8);
  }
  return words;
}

uint32_t Unpack4To8(uint8_t* __restrict dst, const uint8_t* __restrict src, uint32_t pixels) {
  const uint32_t pairs = pixels / 2 + (pixels & 1u);
  uint32_t i = 0;
  for (; i + 16 <= pairs; i += 16) {
    const uint8_t* s = src + i;
    uint8_t* d = dst + 2 * (size_t)i;
    for (int j = 0; j < 16; ++j) {
      d[2 * j] = (uint8_t)(s[j] >> 4);
      d[2 * j + 1] = (uint8_t)(s[j] & 0x0Fu);
    }
  }
  for (; i < pairs; ++i) {
    dst[2 * (size_t)i] = (uint8_t)(src[i] >> 4);
    dst[2 * (size_t)i + 1] = (uint8_t)(src[i] & 0x0Fu);
  }
  return pixels;
}
