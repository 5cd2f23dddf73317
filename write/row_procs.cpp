// The writers' row procedures: host pixels into the file's layout.
//
// The copy with red and blue exchanged, from the host's red, green, blue
// pixels to the file's blue, green, red: a plain loop, and a vector loop for
// processors with SSSE3 (byte shuffles), chosen once at run time. Tests hold
// the vector loop to the plain one.
//
// Packing 16-colour indexes two a byte, left pixel high: thirty-two pairs a
// step on processors with AVX2, chosen at run time; else sixteen pairs a step
// where SSE2 is part of the target (x86-64), else pair by pair. Tests hold
// the chosen form to the plain loop.
#include "bmp_write.h"

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#define Z32_SWAP_SSSE3 1
#endif

void BmpPackPixelPairsPlain(const BYTE* line, BYTE* packed, uint32_t pairs) {
  for (uint32_t i = 0; i < pairs; ++i) packed[i] = (BYTE)(((line[2 * i] & 0x0F) << 4) | (line[2 * i + 1] & 0x0F));
}

namespace {

// Sixteen pairs a step where SSE2 is part of the target (x86-64), else the
// plain loop.
void PackPairsBase(const BYTE* line, BYTE* packed, uint32_t pairs) {
  uint32_t i = 0;
#if defined(__SSE2__)
  // In each 16-bit lane the left pixel is the low byte.
  const __m128i nibbles = _mm_set1_epi8(0x0F), lowByte = _mm_set1_epi16(0x00FF);
  for (; i + 16 <= pairs; i += 16) {
    const __m128i a = _mm_and_si128(_mm_loadu_si128((const __m128i*)(line + 2 * i)), nibbles);
    const __m128i b = _mm_and_si128(_mm_loadu_si128((const __m128i*)(line + 2 * i + 16)), nibbles);
    const __m128i pa = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, lowByte), 4), _mm_srli_epi16(a, 8));
    const __m128i pb = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, lowByte), 4), _mm_srli_epi16(b, 8));
    _mm_storeu_si128((__m128i*)(packed + i), _mm_packus_epi16(pa, pb));
  }
#endif
  BmpPackPixelPairsPlain(line + 2 * i, packed + i, pairs - i);
}

#ifdef Z32_SWAP_SSSE3
// Thirty-two pairs a step with AVX2: the packing works within each 128-bit
// half, so the two middle quarters of the result change places.
__attribute__((target("avx2"))) void PackPairsAvx2(const BYTE* line, BYTE* packed, uint32_t pairs) {
  uint32_t i = 0;
  const __m256i nibbles = _mm256_set1_epi8(0x0F), lowByte = _mm256_set1_epi16(0x00FF);
  for (; i + 32 <= pairs; i += 32) {
    const __m256i a = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(line + 2 * i)), nibbles);
    const __m256i b = _mm256_and_si256(_mm256_loadu_si256((const __m256i*)(line + 2 * i + 32)), nibbles);
    const __m256i pa = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(a, lowByte), 4), _mm256_srli_epi16(a, 8));
    const __m256i pb = _mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(b, lowByte), 4), _mm256_srli_epi16(b, 8));
    _mm256_storeu_si256((__m256i*)(packed + i), _mm256_permute4x64_epi64(_mm256_packus_epi16(pa, pb), 0xD8));
  }
  PackPairsBase(line + 2 * i, packed + i, pairs - i);
}
#endif

}  // namespace

uint32_t BmpPackPixelPairsForms(PackPairsFn (&forms)[3]) {
  PackPairsFn sse2 = nullptr, avx2 = nullptr;
#if defined(__SSE2__)
  sse2 = &PackPairsBase;
#endif
#ifdef Z32_SWAP_SSSE3
  avx2 = &PackPairsAvx2;
#endif
  return BmpKernelForms<PackPairsFn>(forms, &BmpPackPixelPairsPlain, sse2, avx2);
}

void BmpPackPixelPairs(const BYTE* line, BYTE* packed, uint32_t pairs) {
  static const PackPairsFn pack = BmpFastestForm(&BmpPackPixelPairsForms);
  pack(line, packed, pairs);
}

void CopySwapRedBluePlain(const BYTE* source, BYTE* destination, DWORD count) {
  for (DWORD i = 0; i < count; ++i, source += 3, destination += 3) {
    const BYTE r = source[0], g = source[1], b = source[2];
    destination[0] = b;
    destination[1] = g;
    destination[2] = r;
  }
}

#ifdef Z32_SWAP_SSSE3
namespace {

// Five pixels a step: 16 bytes are loaded and stored and the next step
// starts 15 bytes on. Byte 15 (the first byte of the sixth pixel) is stored
// unchanged and then rewritten by the next step, so the copy also works in
// place. No byte beyond 3 × count is read or written.
__attribute__((target("ssse3"))) void CopySwapRedBlueSsse3(const BYTE* source, BYTE* destination, DWORD count) {
  const __m128i shuffle = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t bytes = (size_t)count * 3;
  while (bytes >= 64) {
    const __m128i a = _mm_loadu_si128((const __m128i*)source);
    const __m128i b = _mm_loadu_si128((const __m128i*)(source + 15));
    const __m128i c = _mm_loadu_si128((const __m128i*)(source + 30));
    const __m128i d = _mm_loadu_si128((const __m128i*)(source + 45));
    _mm_storeu_si128((__m128i*)destination, _mm_shuffle_epi8(a, shuffle));
    _mm_storeu_si128((__m128i*)(destination + 15), _mm_shuffle_epi8(b, shuffle));
    _mm_storeu_si128((__m128i*)(destination + 30), _mm_shuffle_epi8(c, shuffle));
    _mm_storeu_si128((__m128i*)(destination + 45), _mm_shuffle_epi8(d, shuffle));
    source += 60;
    destination += 60;
    bytes -= 60;
  }
  while (bytes >= 16) {
    _mm_storeu_si128((__m128i*)destination, _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)source), shuffle));
    source += 15;
    destination += 15;
    bytes -= 15;
  }
  CopySwapRedBluePlain(source, destination, (DWORD)(bytes / 3));
}

using SwapFn = void (*)(const BYTE*, BYTE*, DWORD);

SwapFn ChooseSwap() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") ? &CopySwapRedBlueSsse3 : &CopySwapRedBluePlain;
}

}  // namespace

void CopySwapRedBlue(const BYTE* source, BYTE* destination, DWORD count) {
  static const SwapFn swap = ChooseSwap();
  swap(source, destination, count);
}
#else
void CopySwapRedBlue(const BYTE* source, BYTE* destination, DWORD count) {
  CopySwapRedBluePlain(source, destination, count);
}
#endif
