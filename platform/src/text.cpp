// Strings: wsprintfA and the lstr*/Char*/CompareStringA family, for the
// single-byte code page the layer presents (no lead bytes).
#include <cctype>
#include <cstdarg>
#include <cstring>

#include "internal.h"

namespace {

constexpr int kWsprintfMax = 1024;  // wsprintfA's buffer limit, terminator included

// Characters past the limit are dropped, so len never exceeds 1023 and formatInto can still write
// its terminator at buf[len]. Since len counts only what was stored, a truncated result also
// returns its truncated length.
struct Out {
  char* buf;
  int len = 0;
  void put(char c) {
    if (len < kWsprintfMax - 1) buf[len++] = c;
  }
  // A zero or negative n writes nothing, so callers pass width minus length without first checking
  // that the text fits the field.
  void pad(char c, int n) {
    while (n-- > 0) put(c);
  }
};

// Maps ASCII letters only, whatever the locale; bytes from 0x80 up compare by their own value.
int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// The lengths are explicit, so neither string needs a terminator. When one is a prefix of the
// other the shorter sorts first: "ab" against "abc" gives -1. CompareStringA relies on the result
// being exactly -1, 0 or 1.
int compareBytes(const char* a, int na, const char* b, int nb, bool ignoreCase) {
  int n = na < nb ? na : nb;
  for (int i = 0; i < n; ++i) {
    // Without the unsigned casts a byte such as 0xE9 would be negative where char is signed, and
    // sort before 'A'.
    int x = (unsigned char)a[i], y = (unsigned char)b[i];
    if (ignoreCase) {
      x = upper(x);
      y = upper(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

}  // namespace

// The formats of Windows' wsprintfA: %[-][#][0][width][.precision][h|l]type
// with type c C d i u x X s S %; no floating point, no '*'. Every integer
// is 32-bit (as LONG and DWORD are on Windows), whatever the size prefix.
static int formatInto(char* buffer, const char* fmt, va_list ap) {
  Out o{buffer};
  if (!fmt) {
    buffer[0] = 0;
    return 0;
  }
  for (const char* p = fmt; *p; ++p) {
    if (*p != '%') {
      o.put(*p);
      continue;
    }
    ++p;
    if (*p == '%') {
      o.put('%');
      continue;
    }
    bool left = false, zero = false, alt = false;
    // Flags come in any order and may repeat. Zeros are used up here, so the width that follows
    // starts with a nonzero digit.
    for (;; ++p) {
      if (*p == '-') left = true;
      else if (*p == '0') zero = true;
      else if (*p == '#') alt = true;
      else break;
    }
    int width = 0;
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    // -1 means no precision was given; a lone '.' means 0, which is a different case for strings,
    // zeros and padding.
    int precision = -1;
    if (*p == '.') {
      ++p;
      precision = 0;
      while (*p >= '0' && *p <= '9') precision = precision * 10 + (*p++ - '0');
    }
    bool wide = false, narrow = false;
    if (*p == 'l' || *p == 'w') {
      wide = true;  // only %ls/%lc/%ws mean anything different: a wide string
      ++p;
    } else if (*p == 'h') {
      narrow = true;
      ++p;
    }
    char type = *p;
    // The format ended inside a conversion, as in "50%". Leaving the loop here keeps its ++p from
    // stepping past the terminator.
    if (!type) break;
    char digits[40];
    int nd = 0;
    const char* prefix = "";
    bool negative = false;
    switch (type) {
      case 'c':
      case 'C': {
        char c = (char)va_arg(ap, int);
        if (!left) o.pad(' ', width - 1);
        o.put(c);
        if (left) o.pad(' ', width - 1);
        continue;
      }
      case 's':
      case 'S': {
        // An 'h' makes %S narrow, and an 'l' or 'w' makes %s wide. Wide text is read as 16-bit
        // units.
        bool wideStr = (type == 'S' && !narrow) || wide;
        const void* s = va_arg(ap, const void*);
        int len = 0;
        static const char kNull[] = "(null)";
        if (!s) {
          s = kNull;
          wideStr = false;
        }
        if (wideStr) {
          const uint16_t* w = (const uint16_t*)s;
          while (w[len] && (precision < 0 || len < precision)) ++len;
        } else {
          const char* c = (const char*)s;
          while (c[len] && (precision < 0 || len < precision)) ++len;
        }
        if (!left) o.pad(' ', width - len);
        for (int i = 0; i < len; ++i) {
          if (wideStr) {
            uint16_t u = ((const uint16_t*)s)[i];
            // Each unit gives exactly one output character, so the padding worked out from len
            // stays right.
            o.put(u < 0x100 ? (char)u : '?');
          } else {
            o.put(((const char*)s)[i]);
          }
        }
        if (left) o.pad(' ', width - len);
        continue;
      }
      case 'd':
      case 'i': {
        int v = va_arg(ap, int);
        unsigned u = (unsigned)v;
        if (v < 0) {
          negative = true;
          // Negating as unsigned also handles the lowest int: 0 - 0x80000000 is 2147483648, while
          // -v would overflow.
          u = 0u - u;
        }
        // Digits are stored lowest first and printed from the end. The do loop makes 0 yield one
        // digit.
        do {
          digits[nd++] = (char)('0' + u % 10);
          u /= 10;
        } while (u);
        break;
      }
      case 'u': {
        unsigned u = va_arg(ap, unsigned);
        do {
          digits[nd++] = (char)('0' + u % 10);
          u /= 10;
        } while (u);
        break;
      }
      case 'x':
      case 'X':
      case 'p': {
        unsigned u = va_arg(ap, unsigned);
        const char* hex = type == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        if (type == 'p') {
          // This replaces any given precision: 0x1A2B prints as 00001A2B, and the '0' flag no
          // longer matters.
          precision = 8;
        } else if (alt && u) {
          prefix = type == 'x' ? "0x" : "0X";
        }
        do {
          digits[nd++] = hex[u & 0xF];
          u >>= 4;
        } while (u);
        break;
      }
      default:
        // An unknown type is printed as itself, as Windows does.
        o.put(type);
        continue;
    }
    // An explicit precision of 0 with the value 0 gives no digits.
    if (precision == 0 && nd == 1 && digits[0] == '0') nd = 0;
    int zeros = precision > nd ? precision - nd : 0;
    int body = nd + zeros + (negative ? 1 : 0) + (int)strlen(prefix);
    // The zeros go between sign or prefix and digits. "%05d" with -42 has a body of 3, so 2 zeros
    // are added, giving "-0042". A '-' flag or an explicit precision turns this off.
    if (zero && !left && precision < 0 && width > body) {
      zeros += width - body;
      body = width;
    }
    if (!left) o.pad(' ', width - body);
    if (negative) o.put('-');
    for (const char* q = prefix; *q; ++q) o.put(*q);
    o.pad('0', zeros);
    while (nd > 0) o.put(digits[--nd]);
    if (left) o.pad(' ', width - body);
  }
  buffer[o.len] = 0;
  return o.len;
}

// No size is passed: the buffer must have room for the result and its terminator, up to 1024
// bytes.
ZPLAT_API int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
  if (!buffer) return 0;
  va_list ap;
  va_start(ap, format);
  int n = formatInto(buffer, format, ap);
  va_end(ap);
  return n;
}

ZPLAT_API int lstrlenA(LPCSTR s) { return s ? (int)strlen(s) : 0; }

ZPLAT_API LPSTR lstrcpyA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  // memmove lets the two strings overlap; the + 1 carries the terminator along.
  memmove(dst, src, strlen(src) + 1);
  return dst;
}

// size counts the terminator: "abcdef" with size 4 gives "abc". A null src gives an empty string,
// and a size of 0 or less leaves dst untouched.
ZPLAT_API LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int size) {
  if (!dst) return nullptr;
  if (size <= 0) return dst;
  int i = 0;
  if (src)
    for (; i < size - 1 && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
  return dst;
}

// dst must already be terminated and have room for both strings; the two must not overlap.
ZPLAT_API LPSTR lstrcatA(LPSTR dst, LPCSTR src) {
  if (!dst || !src) return nullptr;
  strcat(dst, src);
  return dst;
}

ZPLAT_API int lstrcmpA(LPCSTR a, LPCSTR b) {
  // A null string sorts before a non-null one, and two nulls are equal.
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return compareBytes(a, (int)strlen(a), b, (int)strlen(b), false);
}

ZPLAT_API int lstrcmpiA(LPCSTR a, LPCSTR b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  return compareBytes(a, (int)strlen(a), b, (int)strlen(b), true);
}

// At the terminator the pointer stays put, so a loop over the string cannot run past its end.
ZPLAT_API LPSTR CharNextA(LPCSTR p) {
  if (!p) return nullptr;
  return (LPSTR)(*p ? p + 1 : p);
}

ZPLAT_API LPSTR CharPrevA(LPCSTR start, LPCSTR p) {
  if (!p) return nullptr;
  return (LPSTR)(p > start ? p - 1 : start);
}

ZPLAT_API BOOL IsDBCSLeadByte(BYTE) { return FALSE; }

ZPLAT_API int CompareStringA(DWORD, DWORD flags, LPCSTR a, int na, LPCSTR b, int nb) {
  if (!a || !b) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return 0;
  }
  if (na < 0) na = (int)strlen(a);
  if (nb < 0) nb = (int)strlen(b);
  // Shifts -1, 0, 1 to 1, 2, 3 (less, equal, greater), which leaves 0 to mean failure.
  return compareBytes(a, na, b, nb, (flags & NORM_IGNORECASE) != 0) + 2;
}
