// Scaled reading: zfBmpFileRead with bScaled set resamples the whole image to
// the host's destination size by nearest-neighbour picking and hands every
// line over in one callback. The entry point, ReadScaledRequest, is declared
// with the band reader (strip.h), which calls it.
#pragma once
#include <cstdint>

#include "z32bmp.h"
#include "zwin.h"

// Source column of every destination column: a running sum of the step
// srcWidth / dstWidth in double precision, each value rounded half up. The sum
// is accumulated, not recomputed as i * step, so the columns are the same for
// every line and every caller. A column that rounds up to the width takes the
// last source column, so no destination column is left unwritten.
void BuildColumnTable(uint32_t* columns, uint32_t srcWidth, uint32_t dstWidth);

// Picks dstPixels pixels from src into dst through the column table (every
// column below the source width). bytesPerPixel 1, 2 or 3 copies whole
// pixels; 0 selects bit mode (one bit per pixel, most significant bit first,
// in source and destination alike).
void PickColumns(uint8_t* dst, const uint8_t* src, uint32_t bytesPerPixel, const uint32_t* columns, uint32_t dstPixels);
