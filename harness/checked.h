// Sizes in checked 64-bit arithmetic, the same on the 64-bit Linux build and
// the 32-bit Windows build: every count that a header, a request or the
// command line gives passes through these before it sizes a buffer or a loop.
#pragma once
#include <cstddef>
#include <cstdint>

// a * b, or false when it does not fit in 64 bits.
inline bool CheckedMul(uint64_t a, uint64_t b, uint64_t* out) { return !__builtin_mul_overflow(a, b, out); }
inline bool CheckedAdd(uint64_t a, uint64_t b, uint64_t* out) { return !__builtin_add_overflow(a, b, out); }
// a * b * c that also fits in this platform's size_t (32 bits on Windows).
inline bool CheckedSize(uint64_t a, uint64_t b, uint64_t c, size_t* out) {
  uint64_t ab = 0, abc = 0;
  if (!CheckedMul(a, b, &ab) || !CheckedMul(ab, c, &abc) || abc > (uint64_t)SIZE_MAX) return false;
  *out = (size_t)abc;
  return true;
}
