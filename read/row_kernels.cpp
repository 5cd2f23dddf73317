// The hot inner loops of the row procedures: plain loops, and SSSE3 forms
// chosen at run time where the processor has them. The 32-bit DLL must run
// on a plain i686 too, so nothing outside the target-attributed functions
// assumes a vector unit. tests/read compares every vector form with its
// plain loop on every length and alignment class.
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

void Pick32Plain(uint8_t* dst, const uint8_t* src, uint32_t pixels, const uint8_t byteOf[3]) {
  const uint32_t r = byteOf[0], g = byteOf[1], b = byteOf[2];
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

#if Z32_HAVE_X86
#define Z32_SSSE3 __attribute__((target("ssse3")))

// Shuffle masks that move bytes of up to four 16-byte input registers into
// one output register: output byte k of register o takes input byte f(16 o + k)
// when that lies in register i, else zero (0x80).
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

Z32_SSSE3 void Swap24Vector(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  uint32_t i = 0;
  // 16 pixels (48 bytes, three registers) a step; all three are loaded
  // before any is stored, so the swap works in place as well.
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* s = src + 3 * (size_t)i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const Masks& m = kSwapMasks;
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, Mask(m.m[0][0])), _mm_shuffle_epi8(b, Mask(m.m[0][1])));
    const __m128i o1 = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, Mask(m.m[1][0])), _mm_shuffle_epi8(b, Mask(m.m[1][1]))),
                                    _mm_shuffle_epi8(c, Mask(m.m[1][2])));
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(b, Mask(m.m[2][1])), _mm_shuffle_epi8(c, Mask(m.m[2][2])));
    uint8_t* d = dst + 3 * (size_t)i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), o2);
  }
  Swap24Plain(dst + 3 * (size_t)i, src + 3 * (size_t)i, pixels - i);
}

Z32_SSSE3 void Pick32Vector(uint8_t* dst, const uint8_t* src, uint32_t pixels, const uint8_t byteOf[3]) {
  // The masks of this read's byte positions: byte k of the output takes
  // pixel k / 3's byte byteOf[k % 3].
  Masks m{};
  for (int o = 0; o < 3; ++o)
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 16; ++k) {
        const int out = 16 * o + k, from = 4 * (out / 3) + byteOf[out % 3];
        m.m[o][i][k] = (from / 16 == i) ? (uint8_t)(from % 16) : 0x80;
      }
  uint32_t i = 0;
  // 16 pixels (64 bytes in, 48 out) a step; dst and src are apart.
  for (; i + 16 <= pixels; i += 16) {
    const uint8_t* s = src + 4 * (size_t)i;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
    const __m128i o0 = _mm_or_si128(_mm_shuffle_epi8(a, Mask(m.m[0][0])), _mm_shuffle_epi8(b, Mask(m.m[0][1])));
    const __m128i o1 = _mm_or_si128(_mm_shuffle_epi8(b, Mask(m.m[1][1])), _mm_shuffle_epi8(c, Mask(m.m[1][2])));
    const __m128i o2 = _mm_or_si128(_mm_shuffle_epi8(c, Mask(m.m[2][2])), _mm_shuffle_epi8(e, Mask(m.m[2][3])));
    uint8_t* d = dst + 3 * (size_t)i;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), o0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), o1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), o2);
  }
  Pick32Plain(dst + 3 * (size_t)i, src + 4 * (size_t)i, pixels - i, byteOf);
}

Z32_SSSE3 void NibblesVector(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
  const __m128i low = _mm_set1_epi8(0x0F);
  uint32_t i = 0;
  // 16 source bytes (32 pixels) a step; the plain loop takes the rest.
  for (; i + 16 <= pixels / 2; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low);
    const __m128i lo = _mm_and_si128(v, low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * (size_t)i), _mm_unpacklo_epi8(hi, lo));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 2 * (size_t)i + 16), _mm_unpackhi_epi8(hi, lo));
  }
  Unpack4To8(dst + 2 * (size_t)i, src + i, pixels - 2 * i);
}

Z32_SSSE3 void BitsVector(uint8_t* dst, const uint8_t* src, uint32_t pixels) {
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
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * (size_t)i), _mm_and_si128(set, one));
  }
  BitsPlain(dst + 8 * (size_t)i, src + i, pixels - 8 * i);
}

bool HaveSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
#endif

}  // namespace

const RowKernels& PlainKernels() {
  static const RowKernels k = {Swap24Plain, Pick32Plain, NibblesPlain, BitsPlain};
  return k;
}

const RowKernels& VectorKernels() {
#if Z32_HAVE_X86
  static const RowKernels k = HaveSsse3() ? RowKernels{Swap24Vector, Pick32Vector, NibblesVector, BitsVector}
                                          : RowKernels{nullptr, nullptr, nullptr, nullptr};
#else
  static const RowKernels k = {nullptr, nullptr, nullptr, nullptr};
#endif
  return k;
}

const RowKernels& Kernels() {
  static const RowKernels k = [] {
    const RowKernels& v = VectorKernels();
    return v.swap24 != nullptr ? v : PlainKernels();
  }();
  return k;
}
