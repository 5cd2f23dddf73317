// Checked size arithmetic.
//
// Every size that comes from a file or from a host record (width times bits
// per pixel, line lengths, image sizes, colour-table bytes, offsets plus
// lengths) is computed through SafeSize before it sizes a buffer, a seek or a
// loop. A SafeSize holds its value in 64 bits, which takes any product of two
// 32-bit values exactly; an operation that would leave 64 bits marks the value
// invalid, and the mark sticks through every later operation. Callers test the
// result once, where it is used, with FitsU32 / FitsSeek / FitsBuffer.
#pragma once
#include <cstdint>

class SafeSize {
 public:
  constexpr SafeSize() = default;
  constexpr SafeSize(uint64_t v) : value_(v) {}  // NOLINT: implicit from counts is the point

  static constexpr SafeSize Invalid() {
    SafeSize s;
    s.valid_ = false;
    return s;
  }

  constexpr bool valid() const { return valid_; }
  // Only meaningful when valid().
  constexpr uint64_t value() const { return value_; }

  friend constexpr SafeSize operator+(SafeSize a, SafeSize b) {
    uint64_t r = 0;
    if (!a.valid_ || !b.valid_ || __builtin_add_overflow(a.value_, b.value_, &r)) return Invalid();
    return SafeSize(r);
  }
  friend constexpr SafeSize operator*(SafeSize a, SafeSize b) {
    uint64_t r = 0;
    if (!a.valid_ || !b.valid_ || __builtin_mul_overflow(a.value_, b.value_, &r)) return Invalid();
    return SafeSize(r);
  }
  // a - b, invalid when b > a (a size never goes below zero).
  friend constexpr SafeSize operator-(SafeSize a, SafeSize b) {
    if (!a.valid_ || !b.valid_ || b.value_ > a.value_) return Invalid();
    return SafeSize(a.value_ - b.value_);
  }
  // Integer division; a zero divisor gives an invalid value.
  friend constexpr SafeSize operator/(SafeSize a, SafeSize b) {
    if (!a.valid_ || !b.valid_ || b.value_ == 0) return Invalid();
    return SafeSize(a.value_ / b.value_);
  }
  SafeSize& operator+=(SafeSize b) { return *this = *this + b; }
  SafeSize& operator*=(SafeSize b) { return *this = *this * b; }

  // Rounded up to a multiple of m (m a power of two).
  constexpr SafeSize RoundUp(uint64_t m) const {
    SafeSize r = *this + SafeSize(m - 1);
    if (!r.valid_) return r;
    return SafeSize(r.value_ & ~(m - 1));
  }

  // The value as an unsigned 32-bit count.
  constexpr bool FitsU32(uint32_t* out) const {
    if (!valid_ || value_ > 0xFFFFFFFFull) return false;
    *out = (uint32_t)value_;
    return true;
  }
  // The value as a file position that _llseek can take from the start of the
  // file (a non-negative 32-bit LONG).
  constexpr bool FitsSeek(int32_t* out) const {
    if (!valid_ || value_ > 0x7FFFFFFFull) return false;
    *out = (int32_t)value_;
    return true;
  }
  // The value as the size of one working buffer. Capped at 2^31 - 1 bytes on
  // both platforms, so that a size that the 32-bit DLL could not even express
  // is refused the same way natively.
  constexpr bool FitsBuffer(uint32_t* out) const {
    if (!valid_ || value_ > kMaxBuffer) return false;
    *out = (uint32_t)value_;
    return true;
  }

  static constexpr uint64_t kMaxBuffer = 0x7FFFFFFFull;

 private:
  uint64_t value_ = 0;
  bool valid_ = true;
};

// Bytes of one row of `width` pixels at `bits` per pixel, not padded:
// (width * bits + 7) / 8.
constexpr SafeSize RowBytes(uint32_t width, uint32_t bits) {
  return (SafeSize(width) * SafeSize(bits) + SafeSize(7)) / SafeSize(8);
}

// Bytes of one stored BMP row: RowBytes rounded up to a multiple of 4.
constexpr SafeSize PaddedRowBytes(uint32_t width, uint32_t bits) { return RowBytes(width, bits).RoundUp(4); }

static_assert(PaddedRowBytes(127, 24).value() == 384);
static_assert(PaddedRowBytes(127, 1).value() == 16);
static_assert(RowBytes(0xFFFFFFFFu, 32).value() == 0x3FFFFFFFCull);
static_assert(!(SafeSize(~0ull) + SafeSize(1)).valid());
static_assert(!(SafeSize(1ull << 33) * SafeSize(1ull << 33)).valid());
