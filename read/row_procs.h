// Row procedures: one decoded row of a source layout into the line the host
// is handed, chosen once per read from a small table keyed by the layout.
//
// A procedure reads `pixels` pixels from `src` and writes the host's form of
// them to `dst`. Procedures that keep the pixel size may be given dst == src
// (they then convert in place); the others need a dst apart from src. The
// source row belongs to the reader and may be changed. A procedure may write
// up to kRowProcSlack bytes past the end of its output (whole vector
// stores), which every destination buffer has room for.
#pragma once
#include <cstddef>
#include <cstdint>

#include "layout.h"

constexpr uint32_t kRowProcSlack = 32;

// ---- the hot inner loops, each a plain loop and, where the processor has
// them, vector forms chosen at run time --------------------------------------

// Which bytes of a 4-byte pixel become red, green and blue, with the shuffle
// masks of the vector forms, worked out once per read.
struct PickPlan {
  uint8_t byteOf[3];
  alignas(16) uint8_t ssse3[3][4][16];  // output register, input register
  alignas(32) uint8_t avx2[32];         // within each 16-byte lane
  alignas(64) uint8_t vbmi[64];         // across the whole register
};
PickPlan MakePickPlan(const uint8_t byteOf[3]);

struct RowKernels {
  // In place or apart: blue, green, red to red, green, blue.
  void (*swap24)(uint8_t* dst, const uint8_t* src, uint32_t pixels);
  // 4-byte pixels to 3 bytes: dst byte 3i + c is src byte 4i + byteOf[c];
  // dst apart from src.
  void (*pick32)(uint8_t* dst, const uint8_t* src, uint32_t pixels, const PickPlan& plan);
  // 4-bit indices, high nibble first, to one byte each (pairs: an odd count
  // writes one byte more).
  void (*nibbles)(uint8_t* dst, const uint8_t* src, uint32_t pixels);
  // 1-bit pixels, most significant first, to bytes 0 or 1.
  void (*bits)(uint8_t* dst, const uint8_t* src, uint32_t pixels);
  // In place or apart: 16-bit 5-6-5 words to 5-5-5 (as Convert565To555).
  void (*words565)(uint8_t* dst, const uint8_t* src, uint32_t pixels);
  // One-byte pixels a whole number of pixels apart: dst[i] = src[i * step]
  // for i below `pixels`; nothing is read at or past src[srcBytes].
  void (*every)(uint8_t* dst, const uint8_t* src, uint32_t step, uint32_t pixels, size_t srcBytes);
};
// The plain loops.
const RowKernels& PlainKernels();
// The vector forms: set 0 needs SSSE3, set 1 AVX2, set 2 AVX-512 with byte
// permutes (VBMI); a set's members are null where the processor lacks what
// it needs.
constexpr int kVectorKernelSets = 3;
const RowKernels& VectorKernels(int set);
// What the readers use: the widest vector forms the processor has, the plain
// loops otherwise. Chosen once.
const RowKernels& Kernels();

// ---- the procedures ----------------------------------------------------------------

// The per-read state of the masked procedures: for each channel its shift,
// mask and the 8-bit value of every channel value (value * 255 / max,
// rounded) up to kScaledChannelBits wide; wider channels compute it.
constexpr uint32_t kScaledChannelBits = 12;
struct ChannelScale {
  uint32_t shift = 0, mask = 0;
  uint8_t table[1u << kScaledChannelBits];
};
struct RowContext {
  ChannelScale channel[3];  // red, green, blue
  PickPlan pick;            // 32-bit pixels whose channels are whole bytes
};

using RowProc = void (*)(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext& ctx);

// Where a row's host form lands: the band and scaled readers hand over host
// lines; the preview hands one byte (indices, grey levels, black-and-white
// as the host library's grey) or three (red, green, blue) per pixel.
enum class RowForm { kHostLine, kPreview };

struct RowPlan {
  RowProc proc = nullptr;  // null: the decoded row is already the host's form
  bool inPlace = false;    // the procedure keeps the size: it converts the row where it lies
  uint32_t outBits = 0;    // bits per pixel of the output (1, 8, 16 or 24)
};

// The procedure for a layout and a form; fills the context it needs.
RowPlan ChooseRowPlan(const ReadLayout& layout, RowForm form, RowContext* ctx);

// 8-bit value of a channel value of `width` bits: value * 255 / (2^width - 1),
// rounded to the nearest (halves up).
constexpr uint8_t ScaleChannel(uint32_t value, uint32_t width) {
  const uint64_t max = (1ull << width) - 1;
  return (uint8_t)(((uint64_t)value * 510 + max) / (2 * max));
}
static_assert(ScaleChannel(31, 5) == 255 && ScaleChannel(16, 5) == 132 && ScaleChannel(1, 1) == 255);
