// The source layout of a file's pixel data: how it is encoded, what a row
// looks like once decoded, and what the host is handed. The probe works it
// out once and keeps it in the block; every reader asks DescribeLayout for it
// and re-derives nothing.
//
// Most files are described by the block's classic fields (data type, bits
// per pixel, compression, dw16BitFormat, b32Bit and the table flags). Files
// they cannot describe (2 and 64 bits per pixel, bit-field masks other than
// 5-5-5, 5-6-5 and B-G-R-X, RLE24, Huffman 1D) carry a descriptor in the
// private area's word at 748, which the writer clears when it makes the block
// describe a file it wrote; the top-down mark is the first reserved byte.
#pragma once
#include <cstdint>

#include "z32bmp.h"

// The private area's first reserved byte: 1 when the file stores its rows
// top-down (a negative height in a Windows header). Every reader delivers such
// a file exactly as it delivers the bottom-up file of the same image.
constexpr int kTopDownByte = 0;

// How the stored pixel data is encoded.
enum class Encoding : uint8_t { kRaw, kRle8, kRle4, kRle24, kHuffman1D };

// What one row looks like when the decoder yields it: raw rows as stored,
// RLE8 and RLE4 as one index byte per pixel, RLE24 as blue, green, red,
// Huffman 1D as packed bits.
enum class RowLayout : uint8_t { kBits1, kCrumbs2, kNibbles4, kBytes8, kWords16, kBgr24, kDwords32, kQwords64 };

// A contiguous bit-field mask: `width` bits from bit `shift`; width 0 is a
// channel the file does not store (it reads as 0).
struct ChannelMask {
  uint8_t shift = 0, width = 0;
};
struct PixelMasks {
  ChannelMask red, green, blue;
};

// The masks as the file's rows need them: 16-bit 5-5-5 and 5-6-5 stay HiColor
// for the host; 32-bit B-G-R-X (and B-G-R-A) is the classic 32-bit file;
// anything else is handed over as True Color through the masks.
enum class MaskKind { k555, k565, kBgrx, kOther };
MaskKind ClassifyMasks(uint32_t bits, const PixelMasks& masks);

// Reads one stored mask. False when it is not contiguous or does not fit a
// pixel of `bits` bits (the file then has no usable layout). A zero mask is a
// channel of width 0.
bool ParseMask(uint32_t mask, uint32_t bits, ChannelMask* out);

// The word at 748 for a file the classic fields cannot describe.
namespace stored_layout {
constexpr uint32_t kClassic = 0;
constexpr uint32_t kSpecial = 0x80000000u;  // bit 31: one of the codes below
constexpr uint32_t kIndexed2 = kSpecial | 1;
constexpr uint32_t kRgba64 = kSpecial | 2;
constexpr uint32_t kRle24 = kSpecial | 3;
constexpr uint32_t kHuffman1D = kSpecial | 4;
// Bit 31 clear and nonzero: the masks of a 16-bit (b32Bit 0) or 32-bit file,
// ten bits a channel (width in bits 0-4, shift in bits 5-9), red first. At
// least one channel has a width, so the word is never 0.
uint32_t FromMasks(const PixelMasks& masks);
}  // namespace stored_layout

struct ReadLayout {
  Encoding encoding = Encoding::kRaw;
  RowLayout row = RowLayout::kBytes8;
  uint32_t rowBits = 8;  // bits per pixel of a decoded row (of a stored row for raw data)
  bool topDown = false;
  PixelMasks masks;      // kWords16 and kDwords32
  uint32_t width = 0, height = 0, bitsOffset = 0;
  // The host's side: its data type and bits per pixel, and the table flags.
  uint32_t dataType = 0, hostBits = 0;
  bool invertedMono = false, colorMono = false;
  MaskKind maskKind = MaskKind::kOther;
  bool compressed() const { return encoding != Encoding::kRaw; }
};

// The layout of a tagged block. False when the block describes no layout the
// readers know or one they cannot serve safely (a block not filled by the
// probe, sizes the host's signed arguments cannot carry, a top-down
// compressed file); the caller reports its own refusal. An empty image (a
// width or height of 0) is described: each job decides what it makes of it.
bool DescribeLayout(const FileData& fd, ReadLayout* out);

// Largest width or height that any reader serves: the values are handed to
// the host as signed 32-bit arguments.
constexpr uint32_t kMaxImageDimension = 0x7FFFFFFF;
