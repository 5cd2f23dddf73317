// Line converters shared by every reader (full-resolution, scaled, preview).
//
// Each one turns one file line into the host's line layout for its data type.
// They are plain loops over explicit lengths, without per-pixel calls, so the
// compiler can unroll and vectorise them; a count of zero does nothing. Counts
// are 32-bit so that lines of any width the readers accept are converted whole.
#pragma once
#include <cstdint>

// In place: exchanges bytes 0 and 2 of each 3-byte pixel, turning the file's
// blue, green, red into the host's red, green, blue. Returns `pixels`.
uint32_t SwapRedBlue(uint8_t* line, uint32_t pixels);

// Each 4-byte file pixel (blue, green, red, reserved) of `src` becomes three
// bytes red, green, blue in `dst`; the fourth byte is dropped. `srcBytes` is
// four bytes per pixel (a remainder below 4 is ignored). dst and src must not
// overlap. Returns the number of pixels written.
uint32_t Compact32To24(uint8_t* dst, const uint8_t* src, uint32_t srcBytes);

// In place over byteCount / 2 little-endian 16-bit words: 5-6-5 becomes 5-5-5,
// w -> ((w & 0xFFC0) >> 1) | (w & 0x001F). The lowest green bit is dropped and
// bit 15 becomes 0. Returns the number of pixels converted.
uint32_t Convert565To555(uint8_t* line, uint32_t byteCount);

// Each file byte gives two pixels, high nibble first, one byte each. Pixels are
// taken in pairs: an odd count writes one byte more (dst needs pixels + 1 bytes
// then). dst and src must not overlap. Returns `pixels`.
uint32_t Unpack4To8(uint8_t* dst, const uint8_t* src, uint32_t pixels);

// 5-bit channel value to 8 bits, rounded: v * 255 / 31 to the nearest integer.
constexpr uint8_t Widen5To8(uint32_t v) { return (uint8_t)((v * 255u + 15u) / 31u); }
static_assert(Widen5To8(0) == 0 && Widen5To8(31) == 255 && Widen5To8(16) == 132);
