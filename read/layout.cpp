/*
 * Converts between raw colour masks, the one word that stores them in the block, and the
 * ReadLayout that the readers work from. ParseMask reduces a mask to a shift and a width, and
 * FromMasks packs three such pairs into the word. DescribeLayout unpacks that word again and
 * combines it with the block's classic fields. Packing and unpacking must keep the same bit
 * positions, or stored masks come back as different channels.
 */
#include "layout.h"

#include "data_types.h"

namespace {

bool Is(const ChannelMask& m, uint8_t shift, uint8_t width) { return m.shift == shift && m.width == width; }

// Width goes in bits 0-4 and shift in bits 5-9, so the green of 5-6-5 (shift 5, width 6) becomes 6
// | 5 << 5 = 166.
uint32_t PackChannel(const ChannelMask& m) { return (uint32_t)(m.width & 31u) | ((uint32_t)(m.shift & 31u) << 5); }
// Masking both fields to five bits drops the neighbouring channels, so callers need only shift the
// word.
ChannelMask UnpackChannel(uint32_t v) { return {(uint8_t)((v >> 5) & 31u), (uint8_t)(v & 31u)}; }

}  // namespace

bool ParseMask(uint32_t mask, uint32_t bits, ChannelMask* out) {
  *out = {};
  // Must come before __builtin_ctz, whose result is undefined for 0.
  if (mask == 0) return true;
  // The test on bits keeps the shift below 32, since shifting a 32-bit value by 32 is undefined.
  if (bits < 32 && (mask >> bits) != 0) return false;
  const uint32_t shift = (uint32_t)__builtin_ctz(mask);
  const uint32_t run = mask >> shift;
  // Adding 1 to an unbroken run of ones clears them all: 0x7E0 gives run 0x3F, and 0x3F & 0x40 is
  // 0. A run of 0x5 gives 0x5 & 0x6 = 4 and is refused.
  if ((run & (run + 1)) != 0) return false;  // not contiguous
  const uint32_t width = (uint32_t)__builtin_popcount(run);
  if (width > 31) return false;  // a colour channel spanning the whole pixel leaves no room for the others
  *out = {(uint8_t)shift, (uint8_t)width};
  return true;
}

// All three channels must match exactly; 5-6-5 with red and blue swapped is kOther.
MaskKind ClassifyMasks(uint32_t bits, const PixelMasks& m) {
  if (bits == 16 && Is(m.red, 10, 5) && Is(m.green, 5, 5) && Is(m.blue, 0, 5)) return MaskKind::k555;
  if (bits == 16 && Is(m.red, 11, 5) && Is(m.green, 5, 6) && Is(m.blue, 0, 5)) return MaskKind::k565;
  if (bits == 32 && Is(m.red, 16, 8) && Is(m.green, 8, 8) && Is(m.blue, 0, 8)) return MaskKind::kBgrx;
  return MaskKind::kOther;
}

uint32_t stored_layout::FromMasks(const PixelMasks& m) {
  return PackChannel(m.red) | (PackChannel(m.green) << 10) | (PackChannel(m.blue) << 20);
}

// The result is built in a local, so *out stays untouched when a check refuses the block.
bool DescribeLayout(const FileData& fd, ReadLayout* out) {
  const BmpPrivate& priv = fd.priv;
  ReadLayout l;
  l.width = fd.dwWidth;
  l.height = fd.dwHeight;
  l.bitsOffset = priv.dwBitsOffset;
  l.topDown = priv.bReserved[kTopDownByte] != 0;
  l.dataType = fd.dwDataType;
  l.invertedMono = priv.bInvertedMono != 0;
  l.colorMono = priv.bColorMono != 0;
  const bool compressed = fd.dwCompression == 2;
  const uint32_t stored = priv.dwField748;
  const bool special = (stored & stored_layout::kSpecial) != 0;
  const bool masked = !special && stored != stored_layout::kClassic;
  if (masked) {
    l.masks.red = UnpackChannel(stored);
    l.masks.green = UnpackChannel(stored >> 10);
    l.masks.blue = UnpackChannel(stored >> 20);
  }
  auto set = [&](Encoding e, RowLayout row, uint32_t bits) {
    l.encoding = e;
    l.row = row;
    l.rowBits = bits;
  };
  // Which special code, if any, fits the data type; any other combination is
  // a block the probe never makes.
  bool fits = !special;
  switch (fd.dwDataType) {
    case kTypeBlackWhite:
    case kType256Color:
    case kTypeGray:
      // A 256-colour or gray type with colorMono set skips this branch and is laid out as one-bit
      // rows below.
      if (fd.dwDataType != kTypeBlackWhite && !l.colorMono) {
        if (special || masked) return false;
        set(compressed ? Encoding::kRle8 : Encoding::kRaw, RowLayout::kBytes8, 8);
        break;
      }
      if (masked || (compressed && stored != stored_layout::kHuffman1D)) return false;
      fits = fits || stored == stored_layout::kHuffman1D;
      set(stored == stored_layout::kHuffman1D ? Encoding::kHuffman1D : Encoding::kRaw, RowLayout::kBits1, 1);
      break;
    case kType16Color:
      if (masked || (special && stored != stored_layout::kIndexed2) || (compressed && special)) return false;
      fits = true;
      if (compressed)
        set(Encoding::kRle4, RowLayout::kBytes8, 8);
      else if (stored == stored_layout::kIndexed2)
        set(Encoding::kRaw, RowLayout::kCrumbs2, 2);
      else
        set(Encoding::kRaw, RowLayout::kNibbles4, 4);
      break;
    case kTypeHiColor:
      if (special || masked || compressed) return false;
      set(Encoding::kRaw, RowLayout::kWords16, 16);
      l.maskKind = priv.dw16BitFormat == 16 ? MaskKind::k565 : MaskKind::k555;
      l.masks = priv.dw16BitFormat == 16 ? PixelMasks{{11, 5}, {5, 6}, {0, 5}} : PixelMasks{{10, 5}, {5, 5}, {0, 5}};
      break;
    case kTypeTrueColor:
      if (stored == stored_layout::kRle24) {
        if (!compressed) return false;
        set(Encoding::kRle24, RowLayout::kBgr24, 24);
        fits = true;
        break;
      }
      if (compressed) return false;
      if (stored == stored_layout::kRgba64) {
        set(Encoding::kRaw, RowLayout::kQwords64, 64);
        fits = true;
      } else if (masked) {
        set(Encoding::kRaw, priv.b32Bit != 0 ? RowLayout::kDwords32 : RowLayout::kWords16, priv.b32Bit != 0 ? 32 : 16);
        // Classifying uses rowBits, so it has to follow set.
        l.maskKind = ClassifyMasks(l.rowBits, l.masks);
      } else if (priv.b32Bit != 0) {
        set(Encoding::kRaw, RowLayout::kDwords32, 32);
        l.masks = {{16, 8}, {8, 8}, {0, 8}};
        l.maskKind = MaskKind::kBgrx;
      } else {
        set(Encoding::kRaw, RowLayout::kBgr24, 24);
      }
      break;
    default:
      return false;
  }
  // Still false when a special code belongs to another data type: kIndexed2 on True Color, for
  // example, is given an ordinary layout above and is refused here.
  if (!fits) return false;
  // The host's bits per pixel must be those of its data type: every host
  // line is sized from them.
  l.hostBits = FactsOf(l.dataType)->hostBits;
  if (fd.dwBitsPerPixel != l.hostBits) return false;
  if (l.width > kMaxImageDimension || l.height > kMaxImageDimension) return false;
  // Compressed rows run bottom-up by definition: a negative height is no
  // valid compressed file.
  if (l.compressed() && l.topDown) return false;
  *out = l;
  return true;
}
