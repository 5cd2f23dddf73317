// The table of row procedures: each source layout's way into the host's
// line (and into the preview's pixels where they differ), chosen once per
// read. The calls into the host support library are the ones the host's
// layouts are defined by: ordinal 24 inverts a black-and-white row whose
// table was rewritten, and the preview's black-and-white, two-colour and
// HiColor pixels come from ordinals 27, the bit-to-byte call and 30.
#include "row_procs.h"

#include <cstring>

#include "convert.h"
#include "preview.h"
#include "z32misc.h"

namespace {

// ---- host lines ------------------------------------------------------------------
void InvertBits(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  ZmInvertBytes(dst, src, (pixels + 7) / 8);
}
void BitsToBytes(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) { Kernels().bits(dst, src, pixels); }
void NibblesToBytes(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  Kernels().nibbles(dst, src, pixels);
}

// Four pixels of one source byte, most significant pair first.
struct CrumbBytes {
  uint8_t b[256][4];
  constexpr CrumbBytes() : b() {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 4; ++k) b[v][k] = (uint8_t)((v >> (6 - 2 * k)) & 3);
  }
};
constexpr CrumbBytes kCrumbBytes;

void CrumbsToBytes(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  const uint32_t whole = pixels / 4;
  for (uint32_t i = 0; i < whole; ++i) std::memcpy(dst + 4 * (size_t)i, kCrumbBytes.b[src[i]], 4);
  for (uint32_t x = whole * 4; x < pixels; ++x) dst[x] = kCrumbBytes.b[src[x >> 2]][x & 3];
}

void Words565To555(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  Kernels().words565(dst, src, pixels);
}
void SwapBgr(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) { Kernels().swap24(dst, src, pixels); }
void PickBytes32(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext& ctx) {
  Kernels().pick32(dst, src, pixels, ctx.pick);
}

inline uint8_t Channel(const ChannelScale& c, uint32_t value, uint32_t width) {
  const uint32_t v = (value >> c.shift) & c.mask;
  return width <= kScaledChannelBits ? c.table[v] : ScaleChannel(v, width);
}

// Masked pixels of `kBytes` bytes to red, green, blue.
template <int kBytes>
void Masked(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext& ctx) {
  const ChannelScale &r = ctx.channel[0], &g = ctx.channel[1], &b = ctx.channel[2];
  const uint32_t rw = (uint32_t)__builtin_popcount(r.mask), gw = (uint32_t)__builtin_popcount(g.mask),
                 bw = (uint32_t)__builtin_popcount(b.mask);
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint8_t* p = src + (size_t)kBytes * i;
    uint32_t v = (uint32_t)p[0] | ((uint32_t)p[1] << 8);
    if (kBytes == 4) v |= ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
    uint8_t* q = dst + 3 * (size_t)i;
    q[0] = Channel(r, v, rw);
    q[1] = Channel(g, v, gw);
    q[2] = Channel(b, v, bw);
  }
}

// 64-bit pixels: blue, green, red, alpha, each a signed 16-bit value in
// fixed point with 13 fraction bits (8192 is 1.0) of linear light. Each
// colour is clamped to 0..1 and encoded with the sRGB curve, which is how
// such files are meant to be shown; alpha is dropped, as for every layout.
// The curve comes from the first linear value of each 8-bit level (1 to
// 255), so that both builds give the same bytes without floating point.
constexpr uint16_t kSrgbLevelStarts[255] = {
    2,    4,    7,    9,    12,   14,   17,   19,   22,   24,   27,   29,   32,   35,   38,   41,   45,   48,   52,
    56,   60,   64,   68,   73,   78,   83,   88,   93,   98,   104,  110,  116,  122,  128,  135,  142,  149,  156,
    163,  170,  178,  186,  194,  203,  211,  220,  229,  238,  247,  257,  267,  277,  287,  297,  308,  319,  330,
    341,  353,  365,  377,  389,  401,  414,  427,  440,  454,  467,  481,  495,  509,  524,  539,  554,  569,  585,
    600,  617,  633,  649,  666,  683,  700,  718,  736,  754,  772,  791,  809,  828,  848,  867,  887,  907,  928,
    948,  969,  990,  1012, 1034, 1055, 1078, 1100, 1123, 1146, 1169, 1193, 1217, 1241, 1266, 1290, 1315, 1341, 1366,
    1392, 1418, 1444, 1471, 1498, 1525, 1553, 1581, 1609, 1637, 1666, 1695, 1724, 1754, 1784, 1814, 1844, 1875, 1906,
    1938, 1969, 2001, 2034, 2066, 2099, 2132, 2166, 2199, 2233, 2268, 2303, 2338, 2373, 2409, 2444, 2481, 2517, 2554,
    2591, 2629, 2667, 2705, 2743, 2782, 2821, 2860, 2900, 2940, 2981, 3021, 3062, 3104, 3145, 3187, 3229, 3272, 3315,
    3358, 3402, 3446, 3490, 3535, 3580, 3625, 3670, 3716, 3763, 3809, 3856, 3903, 3951, 3999, 4047, 4096, 4145, 4194,
    4244, 4294, 4344, 4394, 4445, 4497, 4548, 4600, 4653, 4706, 4759, 4812, 4866, 4920, 4974, 5029, 5084, 5140, 5196,
    5252, 5308, 5365, 5423, 5480, 5538, 5597, 5655, 5714, 5774, 5833, 5894, 5954, 6015, 6076, 6138, 6200, 6262, 6325,
    6388, 6451, 6515, 6579, 6643, 6708, 6773, 6839, 6905, 6971, 7038, 7105, 7173, 7240, 7309, 7377, 7446, 7515, 7585,
    7655, 7725, 7796, 7867, 7939, 8011, 8083, 8156,
};
struct SrgbTable {
  uint8_t level[8193];
  constexpr SrgbTable() : level() {
    uint32_t o = 0;
    for (uint32_t v = 0; v <= 8192; ++v) {
      while (o < 255 && v >= kSrgbLevelStarts[o]) ++o;
      level[v] = (uint8_t)o;
    }
  }
};
constexpr SrgbTable kSrgb;

inline uint8_t Srgb(const uint8_t* p) {
  const int32_t v = (int16_t)(uint16_t)(p[0] | (p[1] << 8));
  return v <= 0 ? 0 : v >= 8192 ? 255 : kSrgb.level[v];
}
void Linear64ToRgb(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint8_t* p = src + 8 * (size_t)i;
    uint8_t* q = dst + 3 * (size_t)i;
    q[0] = Srgb(p + 4);
    q[1] = Srgb(p + 2);
    q[2] = Srgb(p);
  }
}

// ---- preview pixels where they differ from the host line -----------------------
void PreviewBits(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  ZmBitsToGray(dst, src, pixels);
}
void PreviewInvertedBits(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  ZmInvertBytes(src, src, (pixels + 7) / 8);
  ZmBitsToGray(dst, src, pixels);
}
void PreviewTwoColours(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  zkMiscMemBitToByte1(dst, src, pixels);
}
template <bool k555>
void PreviewHiColor(uint8_t* dst, uint8_t* src, uint32_t pixels, const RowContext&) {
  ReorderHiColorForHost(src, pixels, k555);
  ZmHiColorToRgb(dst, src, pixels);
}

void FillScale(ChannelScale* c, const ChannelMask& m) {
  c->shift = m.shift;
  c->mask = m.width == 0 ? 0 : (uint32_t)((1ull << m.width) - 1);
  if (m.width == 0) {
    c->table[0] = 0;
  } else if (m.width <= kScaledChannelBits) {
    for (uint32_t v = 0; v <= c->mask; ++v) c->table[v] = ScaleChannel(v, m.width);
  }
}

}  // namespace

RowPlan ChooseRowPlan(const ReadLayout& l, RowForm form, RowContext* ctx) {
  const bool preview = form == RowForm::kPreview;
  switch (l.row) {
    case RowLayout::kBits1:
      if (l.colorMono) return {preview ? PreviewTwoColours : BitsToBytes, false, 8};
      if (preview) return {l.invertedMono ? PreviewInvertedBits : PreviewBits, false, 8};
      return {l.invertedMono ? InvertBits : nullptr, true, 1};
    case RowLayout::kCrumbs2:
      return {CrumbsToBytes, false, 8};
    case RowLayout::kNibbles4:
      return {NibblesToBytes, false, 8};
    case RowLayout::kBytes8:
      return {nullptr, true, 8};
    case RowLayout::kBgr24:
      // Into a line of its own: the widest vector forms cannot work in place.
      return {SwapBgr, false, 24};
    case RowLayout::kQwords64:
      return {Linear64ToRgb, false, 24};
    case RowLayout::kWords16:
    case RowLayout::kDwords32:
      break;
  }
  const uint32_t bits = l.row == RowLayout::kWords16 ? 16 : 32;
  if (bits == 16 && l.maskKind == MaskKind::k555)
    return preview ? RowPlan{PreviewHiColor<true>, false, 24} : RowPlan{nullptr, true, 16};
  if (bits == 16 && l.maskKind == MaskKind::k565)
    return preview ? RowPlan{PreviewHiColor<false>, false, 24} : RowPlan{Words565To555, true, 16};
  // True Color from masks: whole bytes are picked, any other masks scaled.
  const ChannelMask* m[3] = {&l.masks.red, &l.masks.green, &l.masks.blue};
  bool bytes = bits == 32;
  for (int c = 0; c < 3; ++c) bytes = bytes && m[c]->width == 8 && m[c]->shift % 8 == 0;
  if (bytes) {
    const uint8_t byteOf[3] = {(uint8_t)(m[0]->shift / 8), (uint8_t)(m[1]->shift / 8), (uint8_t)(m[2]->shift / 8)};
    ctx->pick = MakePickPlan(byteOf);
    return {PickBytes32, false, 24};
  }
  for (int c = 0; c < 3; ++c) FillScale(&ctx->channel[c], *m[c]);
  return {bits == 16 ? Masked<2> : Masked<4>, false, 24};
}
