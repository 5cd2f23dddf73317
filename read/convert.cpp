#include "convert.h"

#include <cstring>

uint32_t SwapRedBlue(uint8_t* line, uint32_t pixels) {
  // Three bytes per step; the compiler turns the fixed-stride access into
  // shuffles where the target has them.
  uint8_t* p = line;
  for (uint32_t i = 0; i < pixels; ++i, p += 3) {
    uint8_t b = p[0];
    p[0] = p[2];
    p[2] = b;
  }
  return pixels;
}

uint32_t Compact32To24(uint8_t* __restrict dst, const uint8_t* __restrict src, uint32_t srcBytes) {
  const uint32_t pixels = srcBytes / 4;
  for (uint32_t i = 0; i < pixels; ++i) {
    dst[3 * i + 0] = src[4 * i + 2];
    dst[3 * i + 1] = src[4 * i + 1];
    dst[3 * i + 2] = src[4 * i + 0];
  }
  return pixels;
}

uint32_t Convert565To555(uint8_t* line, uint32_t byteCount) {
  const uint32_t words = byteCount / 2;
  // Byte-wise little-endian access: the line carries no alignment promise and
  // the result must not depend on the host's byte order.
  for (uint32_t i = 0; i < words; ++i) {
    uint32_t w = (uint32_t)line[2 * i] | ((uint32_t)line[2 * i + 1] << 8);
    w = ((w & 0xFFC0u) >> 1) | (w & 0x001Fu);
    line[2 * i] = (uint8_t)w;
    line[2 * i + 1] = (uint8_t)(w >> 8);
  }
  return words;
}

uint32_t Unpack4To8(uint8_t* __restrict dst, const uint8_t* __restrict src, uint32_t pixels) {
  const uint32_t pairs = pixels / 2 + (pixels & 1u);
  for (uint32_t i = 0; i < pairs; ++i) {
    dst[2 * i] = (uint8_t)(src[i] >> 4);
    dst[2 * i + 1] = (uint8_t)(src[i] & 0x0Fu);
  }
  return pixels;
}
