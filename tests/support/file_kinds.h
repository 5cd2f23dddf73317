// The kinds of BMP file the reader suites build, one per way a file line
// becomes a host line, with the file's bits per pixel and the host's data
// type for each.
#pragma once
#include <cstdint>

#include "z32bmp.h"

namespace file_kinds {

enum class Kind { kMono, kMonoInverted, kColorMono, k4, k8, kGray, k555, k565, k24, k32 };
inline const Kind kAllKinds[] = {Kind::kMono, Kind::kMonoInverted, Kind::kColorMono, Kind::k4,   Kind::k8,
                                 Kind::kGray, Kind::k555,          Kind::k565,       Kind::k24, Kind::k32};

inline const char* Name(Kind k) {
  static const char* names[] = {"mono", "inverted mono", "colour mono", "4-bit", "8-bit",
                                "grey", "5-5-5",         "5-6-5",       "24-bit", "32-bit"};
  return names[(int)k];
}

inline uint16_t FileBits(Kind k) {
  switch (k) {
    case Kind::kMono:
    case Kind::kMonoInverted:
    case Kind::kColorMono:
      return 1;
    case Kind::k4:
      return 4;
    case Kind::k8:
    case Kind::kGray:
      return 8;
    case Kind::k555:
    case Kind::k565:
      return 16;
    case Kind::k24:
      return 24;
    case Kind::k32:
      return 32;
  }
  return 0;
}

inline uint32_t HostType(Kind k) {
  switch (k) {
    case Kind::kMono:
    case Kind::kMonoInverted:
      return kTypeBlackWhite;
    case Kind::k4:
      return kType16Color;
    case Kind::kColorMono:
    case Kind::k8:
      return kType256Color;
    case Kind::kGray:
      return kTypeGray;
    case Kind::k555:
    case Kind::k565:
      return kTypeHiColor;
    default:
      return kTypeTrueColor;
  }
}

}  // namespace file_kinds
