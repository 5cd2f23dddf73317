// Preview: zfEscape code 101 and zfBmpGetPreview write a picture of the file
// at the host's size straight into the host's lines, sampling rows and
// columns across the whole image.
#pragma once
#include <cstdint>

#include "z32bmp.h"
#include "zwin.h"

// The escape code of the preview.
constexpr LONG kEscapePreview = 101;

// In place over `pixels` little-endian 16-bit file pixels (5-5-5 when is555,
// else 5-6-5): each becomes the two bytes that host library ordinal 30 turns
// into red, green, blue: read with the first byte as the high byte, blue in
// bits 15-11, a six-bit green in 10-5 (a five-bit green gets its top bit
// repeated below it) and red in 4-0.
void ReorderHiColorForHost(uint8_t* row, uint32_t pixels, bool is555);
