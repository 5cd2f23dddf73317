// The hot inner loops of the row procedures: plain loops, and SSSE3, AVX2 and
// AVX-512 (byte permutes) forms chosen at run time where the processor has
// them. The 32-bit DLL must
// run on a plain i686 too, so nothing outside the target-attributed functions
// assumes a vector unit. tests/read compares every vector form with its plain
// loop on every length and alignment class.
#include <cstring>

#include "convert.h"
#include "row_procs.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define Z32_HAVE_X86 1
#else
#define Z32_HAVE_X86 0
#endif

namespace {

// ---- plain loops -----------------------------------------------------------------
void Swap24Plain(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  if (dst == src) {
    SwapRedBlue(dst, pixels);
    return;
  }
  for (uint32_t i = 0; i < pixels; ++i) {
    dst[3 * (size_t)i] = src[3 * (size_t)i + 2];
    dst[3 * (size_t)i + 1] = src[3 * (size_t)i + 1];
    dst[3 * (size_t)i + 2] = src[3 * (size_t)i];
  }
}

void Pick32Plain(uint8_t* dst, const uint8_t* src, uint32_t pixels, const PickPlan& plan) {
  const uint32_t r = plan.byteOf[0], g = plan.byteOf[1], b = plan.byteOf[2];
  for (uint32_t i = 0; i < pixels; ++i) {
    const uint8_t* p = src + 4 * (size_t)i;
    uint8_t* q = dst + 3 * (size_t)i;
    q[0] = p[r];
    q[1] = p[g];
    q[2] = p[b];
  }
}

void NibblesPlain(uint8_t* dst, const uint8_t* src, uint32_t pixels) { Unpack4To8(dst, src, pixels); }

// Eight pixels of one source byte as eight bytes 0 or 1, most significant
// bit first, in memory order.
struct BitBytes {
  uint8_t b[256][8];
  constexpr BitBytes() : b() {
    for (int v = 0; v < 256; ++v)
      for (int k = 0; k < 8; ++k) b[v][k] = (uint8_t)((v >> (7 - k)) & 1);
  }
};
constexpr BitBytes kBitBytes;

void BitsPlain(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  const uint32_t whole = pixels / 8;
  for (uint32_t i = 0; i < whole; ++i) std::memcpy(dst + 8 * (size_t)i, kBitBytes.b[src[i]], 8);
  for (uint32_t x = whole * 8; x < pixels; ++x) dst[x] = (uint8_t)((src[x >> 3] >> (7 - (x & 7))) & 1);
}

void EveryPlain(uint8_t* dst, const uint8_t* src, uint32_t step, uint32_t pixels, size_t srcBytes) {
  (void)srcBytes;
  for (uint32_t i = 0; i < pixels; ++i) dst[i] = src[(size_t)i * step];
}

void Words565Plain(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  if (dst != src) std::memcpy(dst, src, 2 * (size_t)pixels);
  Convert565To555(dst, 2 * pixels);
}

#if Z32_HAVE_X86
#define Z32_SSSE3 __attribute__((target("ssse3")))
#define Z32_AVX2 __attribute__((target("avx2")))

// Shuffle masks that move bytes of up to four 16-byte input registers into
// one of three output registers: output byte k of register o takes input
// byte f(16 o + k) when that lies in register i, else zero (0x80).
struct Masks {
  alignas(16) uint8_t m[3][4][16];
};
template <class F>
constexpr Masks MakeMasks(F f) {
  Masks s{};
  for (int o = 0; o < 3; ++o)
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 16; ++k) {
        const int from = f(16 * o + k);
        s.m[o][i][k] = (from / 16 == i) ? (uint8_t)(from % 16) : 0x80;
      }
  return s;
}
// Blue, green, red to red, green, blue: byte k takes k + 2, k, k - 2.
constexpr Masks kSwapMasks = MakeMasks([](int k) { return k + 2 - 2 * (k % 3); });

Z32_SSSE3 inline __m128i Mask(const uint8_t* m) { return _mm_load_si128(reinterpret_cast<const __m128i*>(m)); }
Z32_SSSE3 inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
Z32_SSSE3 inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

Z32_SSSE3 void Swap24Ssse3(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  uint32_t i = 0;
  // 16 pixels (48 bytes, three registers) a step; all three are loaded
  // before any is stored, so the swap works in place as well.
  const Masks& m = kSwapMasks;
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* s = src + 3 * (size_t)i;
    const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32);
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, Mask(m.m[0][0])), _mm_shuffle_epi8(b, Mask(m.m[0][1])));
    const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, Mask(m.m[1][0])), _mm_shuffle_epi8(b, Mask(m.m[1][1]))),
                                    _mm_shuffle_epi8(c, Mask(m.m[1][2])));
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(b, Mask(m.m[2][1])), _mm_shuffle_epi8(c, Mask(m.m[2][2])));
    uint8_t* d = dst + 3 * (size_t)i;
    Store(d, o0);
    Store(d + 16, o1);
    Store(d + 32, o2);
  }
  Swap24Plain(dst + 3 * (size_t)i, src + 3 * (size_t)i, pixels - i);
}

Z32_SSSE3 void Pick32Ssse3(uint8_t* dst, const uint8_t* src, uint32_t pixels, const PickPlan& plan) {
  uint32_t i = 0;
  // 16 pixels (64 bytes in, 48 out) a step; dst and src are apart.
  const auto& m = plan.ssse3;
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* s = src + 4 * (size_t)i;
    const __m128i a = Load(s), b = Load(s + 16), c = Load(s + 32), e = Load(s + 48);
    uint8_t* d = dst + 3 * (size_t)i;
    Store(d, _mm_or_si128(_mm_shuffle_epi8(a, Mask(m[0][0])), _mm_shuffle_epi8(b, Mask(m[0][1]))));
    Store(d + 16, _mm_or_si128(_mm_shuffle_epi8(b, Mask(m[1][1])), _mm_shuffle_epi8(c, Mask(m[1][2]))));
    Store(d + 32, _mm_or_si128(_mm_shuffle_epi8(c, Mask(m[2][2])), _mm_shuffle_epi8(e, Mask(m[2][3]))));
  }
  Pick32Plain(dst + 3 * (size_t)i, src + 4 * (size_t)i, pixels - i, plan);
}

// Every second or every fourth byte, sixteen a step, while the step's loads
// stay within the source's bytes; other steps, and the rest, go the plain
// way.
Z32_SSSE3 void EverySsse3(uint8_t* dst, const uint8_t* src, uint32_t step, uint32_t pixels, size_t srcBytes) {
  uint32_t i = 0;
  if (step == 2) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    for (; i + 16 <= pixels && 2 * ((size_t)i + 16) <= srcBytes; i += 16) {
      const uint8_t* s = src + 2 * (size_t)i;
      Store(dst + i, _mm_packus_epi16(_mm_and_si128(Load(s), low), _mm_and_si128(Load(s + 16), low)));
    }
  } else if (step == 4) {
    // Bytes 0, 4, 8 and 12 of each register to its own four places.
    const __m128i first = _mm_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    for (; i + 16 <= pixels && 4 * ((size_t)i + 16) <= srcBytes; i += 16) {
      const uint8_t* s = src + 4 * (size_t)i;
      const __m128i a = _mm_shuffle_epi8(Load(s), first);
      const __m128i b = _mm_shuffle_epi8(Load(s + 16), first);
      const __m128i c = _mm_shuffle_epi8(Load(s + 32), first);
      const __m128i d = _mm_shuffle_epi8(Load(s + 48), first);
      Store(dst + i, _mm_unpacklo_epi64(_mm_unpacklo_epi32(a, b), _mm_unpacklo_epi32(c, d)));
    }
  }
  EveryPlain(dst + i, src + (size_t)i * step, step, pixels - i, 0);
}

Z32_SSSE3 void NibblesSsse3(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  const __m128i low = _mm_set1_epi8(0x0F);
  uint32_t i = 0;
  // 16 source bytes (32 pixels) a step; the plain loop takes the rest.
  for (; i + 16 <= pixels / 2; i += 16) {
    const __m128i v = Load(src + i);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
    const __m128i lo = _mm_and_si128(v, low);
    Store(dst + 2 * (size_t)i, _mm_unpacklo_epi8(hi, lo));
    Store(dst + 2 * (size_t)i + 16, _mm_unpackhi_epi8(hi, lo));
  }
  Unpack4To8(dst + 2 * (size_t)i, src + i, pixels - 2 * i);
}

Z32_SSSE3 void BitsSsse3(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  const __m128i select = _mm_set_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i bit = _mm_set_epi8(1, 2, 4, 8, 16, 32, 64, (char)128, 1, 2, 4, 8, 16, 32, 64, (char)128);
  const __m128i one = _mm_set1_epi8(1);
  uint32_t i = 0;
  // Two source bytes (16 pixels) a step: each byte spread over eight lanes,
  // each lane testing its own bit.
  for (; i + 2 <= pixels / 8; i += 2) {
    uint16_t two;
    std::memcpy(&two, src + i, 2);
    const __m128i v = _mm_shuffle_epi8(_mm_cvtsi32_si128(two), select);
    const __m128i set = _mm_cmpeq_epi8(_mm_and_si128(v, bit), bit);
    Store(dst + 8 * (size_t)i, _mm_and_si128(set, one));
  }
  BitsPlain(dst + 8 * (size_t)i, src + i, pixels - 8 * i);
}

// ((w & 0xFFC0) >> 1) | (w & 0x001F) on eight words at a time.
Z32_SSSE3 void Words565Ssse3(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  const __m128i high = _mm_set1_epi16((short)0xFFC0), blue = _mm_set1_epi16(0x001F);
  uint32_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m128i w = Load(src + 2 * (size_t)i);
    Store(dst + 2 * (size_t)i, _mm_or_si128(_mm_srli_epi16(_mm_and_si128(w, high), 1), _mm_and_si128(w, blue)));
  }
  Words565Plain(dst + 2 * (size_t)i, src + 2 * (size_t)i, pixels - i);
}

Z32_AVX2 inline __m256i Load256(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
Z32_AVX2 inline void Store256(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

Z32_AVX2 void Pick32Avx2(uint8_t* dst, const uint8_t* src, uint32_t pixels, const PickPlan& plan) {
  // Eight pixels a step: each 16-byte lane turns its four pixels into 12
  // bytes, then the two lanes' 12 bytes are put side by side. The 32-byte
  // store writes 8 bytes past the 24 made, which the next step (or the
  // slack) takes.
  const __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(plan.avx2));
  const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  uint32_t i = 0;
  for (; i + 8 <= pixels; i += 8) {
    const __m256i v = _mm256_shuffle_epi8(Load256(src + 4 * (size_t)i), lane);
    Store256(dst + 3 * (size_t)i, _mm256_permutevar8x32_epi32(v, together));
  }
  Pick32Plain(dst + 3 * (size_t)i, src + 4 * (size_t)i, pixels - i, plan);
}

Z32_AVX2 void NibblesAvx2(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  // 16 source bytes a step, widened to words: each word takes its byte's
  // high nibble in its low byte and its low nibble in its high byte.
  const __m256i low = _mm256_set1_epi16(0x000F);
  uint32_t i = 0;
  for (; i + 16 <= pixels / 2; i += 16) {
    const __m256i w = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    Store256(dst + 2 * (size_t)i, _mm256_or_si256(_mm256_srli_epi16(w, 4), _mm256_slli_epi16(_mm256_and_si256(w, low), 8)));
  }
  Unpack4To8(dst + 2 * (size_t)i, src + i, pixels - 2 * i);
}

Z32_AVX2 void Words565Avx2(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  const __m256i high = _mm256_set1_epi16((short)0xFFC0), blue = _mm256_set1_epi16(0x001F);
  uint32_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const __m256i w = Load256(src + 2 * (size_t)i);
    Store256(dst + 2 * (size_t)i,
             _mm256_or_si256(_mm256_srli_epi16(_mm256_and_si256(w, high), 1), _mm256_and_si256(w, blue)));
  }
  Words565Plain(dst + 2 * (size_t)i, src + 2 * (size_t)i, pixels - i);
}

// AVX-512 with byte permutes (VBMI): one permute moves a whole block of
// pixels, whatever lanes their bytes lie in.
#define Z32_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Index vectors of vpermb: output byte k takes input byte f(k) for the
// first `bytes` bytes, byte 0 after them (bytes that the next step or the
// slack takes).
struct ByteIndex {
  alignas(64) uint8_t b[64];
};
template <class F>
constexpr ByteIndex MakeIndex(F f, int bytes) {
  ByteIndex x{};
  for (int k = 0; k < 64; ++k) x.b[k] = (uint8_t)(k < bytes ? f(k) : 0);
  return x;
}
// Byte 63 keeps its own byte, so that the swap works in place: each step's
// store writes back, unchanged, the first byte of the next step's load.
constexpr ByteIndex kSwapIndex = MakeIndex([](int k) { return k < 63 ? k + 2 - 2 * (k % 3) : 63; }, 64);

Z32_VBMI void Swap24Vbmi(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  // 21 pixels (63 bytes) a step; each load stays within the row's pixels,
  // and each store's 64th byte is taken by the next step or the slack (in
  // place, it is that byte as it was).
  const __m512i index = _mm512_load_si512(kSwapIndex.b);
  uint32_t i = 0;
  for (; 3 * (size_t)i + 64 <= 3 * (size_t)pixels; i += 21)
    _mm512_storeu_si512(dst + 3 * (size_t)i, _mm512_maskz_permutexvar_epi8(~0ull, index, _mm512_loadu_si512(src + 3 * (size_t)i)));
  Swap24Plain(dst + 3 * (size_t)i, src + 3 * (size_t)i, pixels - i);
}

Z32_VBMI void Pick32Vbmi(uint8_t* dst, const uint8_t* src, uint32_t pixels, const PickPlan& plan) {
  // 16 pixels (64 bytes in, 48 out) a step; the store's last 16 bytes are
  // taken by the next step or the slack.
  const __m512i index = _mm512_load_si512(plan.vbmi);
  uint32_t i = 0;
  for (; i + 16 <= pixels; i += 16)
    _mm512_storeu_si512(dst + 3 * (size_t)i, _mm512_maskz_permutexvar_epi8(~0ull, index, _mm512_loadu_si512(src + 4 * (size_t)i)));
  Pick32Plain(dst + 3 * (size_t)i, src + 4 * (size_t)i, pixels - i, plan);
}

// 64 source bytes a step: their quadwords put in the order that the in-lane
// unpacks need, each byte split into its two nibbles, and the nibbles
// interleaved high first, 128 pixels in two stores; the AVX2 form takes the
// rest.
Z32_VBMI void NibblesAvx512(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  const __m512i order = _mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7);
  const __m512i low = _mm512_set1_epi8(0x0F);
  uint32_t i = 0;
  for (; i + 64 <= pixels / 2; i += 64) {
    const __m512i b = _mm512_maskz_permutexvar_epi64(0xFF, order, _mm512_loadu_si512(src + i));
    const __m512i high = _mm512_and_si512(_mm512_srli_epi16(b, 4), low), lowNibbles = _mm512_and_si512(b, low);
    _mm512_storeu_si512(dst + 2 * (size_t)i, _mm512_unpacklo_epi8(high, lowNibbles));
    _mm512_storeu_si512(dst + 2 * (size_t)i + 64, _mm512_unpackhi_epi8(high, lowNibbles));
  }
  NibblesAvx2(dst + 2 * (size_t)i, src + i, pixels - 2 * i);
}

bool Have(int set) {
  __builtin_cpu_init();
  switch (set) {
    case 0:
      return __builtin_cpu_supports("ssse3");
    case 1:
      return __builtin_cpu_supports("avx2");
    default:
      return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  }
}
#endif

}  // namespace

PickPlan MakePickPlan(const uint8_t byteOf[3]) {
  PickPlan p{};
  for (int c = 0; c < 3; ++c) p.byteOf[c] = byteOf[c];
  // Output byte k of register o takes pixel (16 o + k) / 3's byte for its channel.
  for (int o = 0; o < 3; ++o)
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 16; ++k) {
        const int out = 16 * o + k, from = 4 * (out / 3) + byteOf[out % 3];
        p.ssse3[o][i][k] = (from / 16 == i) ? (uint8_t)(from % 16) : 0x80;
      }
  // Within a lane: bytes 0 to 11 from its four pixels, 12 to 15 zero.
  for (int l = 0; l < 2; ++l)
    for (int k = 0; k < 16; ++k) p.avx2[16 * l + k] = k < 12 ? (uint8_t)(4 * (k / 3) + byteOf[k % 3]) : 0x80;
  // Across the whole register: 48 bytes from 16 pixels.
  for (int k = 0; k < 64; ++k) p.vbmi[k] = k < 48 ? (uint8_t)(4 * (k / 3) + byteOf[k % 3]) : 0;
  return p;
}

const RowKernels& PlainKernels() {
  static const RowKernels k = {Swap24Plain, Pick32Plain, NibblesPlain, BitsPlain, Words565Plain, EveryPlain};
  return k;
}

const RowKernels& VectorKernels(int set) {
#if Z32_HAVE_X86
  static const RowKernels none = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  static const RowKernels ssse3 =
      Have(0) ? RowKernels{Swap24Ssse3, Pick32Ssse3, NibblesSsse3, BitsSsse3, Words565Ssse3, EverySsse3} : none;
  // AVX2 where it helps; the rest of the set is SSSE3's.
  static const RowKernels avx2 =
      Have(1) ? RowKernels{Swap24Ssse3, Pick32Avx2, NibblesAvx2, BitsSsse3, Words565Avx2, EverySsse3} : none;
  // Byte permutes for the pixels of three bytes, 64 bytes a step for the
  // nibbles; the rest is AVX2's.
  static const RowKernels vbmi =
      Have(1) && Have(2) ? RowKernels{Swap24Vbmi, Pick32Vbmi, NibblesAvx512, BitsSsse3, Words565Avx2, EverySsse3} : none;
  return set == 0 ? ssse3 : set == 1 ? avx2 : vbmi;
#else
  static const RowKernels none = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  (void)set;
  return none;
#endif
}

const RowKernels& Kernels() {
  static const RowKernels k = [] {
    for (int set = kVectorKernelSets - 1; set >= 0; --set)
      if (VectorKernels(set).swap24 != nullptr) return VectorKernels(set);
    return PlainKernels();
  }();
  return k;
}
