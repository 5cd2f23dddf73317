// The kinds of BMP file the reader suites build, one per way a file line
// becomes a host line, with the file's bits per pixel and the host's data
// type for each, and the one model of their pixels that every reader suite
// holds the readers against.
#pragma once
#include <cstdint>
#include <vector>

#include "bmp_builder.h"
#include "z32bmp.h"

namespace file_kinds {

// kOneEntry: one bit per pixel with a colour table of one entry, which
// names no colour for the pixels of value 1: handed over as indices, like
// a two-colour table with a colour in it.
enum class Kind { kMono, kMonoInverted, kColorMono, kOneEntry, k4, k8, kGray, k555, k565, k24, k32 };
inline const Kind kAllKinds[] = {Kind::kMono, Kind::kMonoInverted, Kind::kColorMono, Kind::kOneEntry,
                                 Kind::k4,    Kind::k8,            Kind::kGray,      Kind::k555,
                                 Kind::k565,  Kind::k24,           Kind::k32};

inline const char* Name(Kind k) {
  static const char* names[] = {"mono", "inverted mono", "colour mono", "one-entry table", "4-bit", "8-bit",
                                "grey", "5-5-5",         "5-6-5",       "24-bit",          "32-bit"};
  return names[(int)k];
}

inline uint16_t FileBits(Kind k) {
  switch (k) {
    case Kind::kMono:
    case Kind::kMonoInverted:
    case Kind::kColorMono:
    case Kind::kOneEntry:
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
    case Kind::kOneEntry:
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

// The stored value of pixel x of file row `row` of the bottom-up file: a
// pattern that differs from pixel to pixel and row to row.
inline uint32_t FileValue(Kind k, uint32_t x, uint32_t row) {
  const uint32_t h = x * 7 + row * 13 + 5;
  switch (FileBits(k)) {
    case 1:
      return (x * 3 + row * 5) % 7 < 3;
    case 4:
      return h % 16;
    case 8:
      return (h * 11) % 256;
    case 16:
      return (h * 2654435761u) >> 16;
    case 24:
      return (h * 2654435761u) & 0xFFFFFF;
    default:
      return h * 2654435761u;
  }
}

// A file of the kind; a top-down file stores the bottom-up file's rows in the
// opposite order, so both hold the same image.
inline BmpLayout FileOf(Kind k, uint32_t width, uint32_t height, bool topDown = false) {
  BmpLayout s;
  s.bitCount = FileBits(k);
  s.width = (int32_t)width;
  s.height = topDown ? -(int32_t)height : (int32_t)height;
  switch (k) {
    case Kind::kMono:
      s.palette = {0x000000, 0xFFFFFF};
      break;
    case Kind::kMonoInverted:
      s.palette = {0xFFFFFF, 0x000000};
      break;
    case Kind::kColorMono:
      s.palette = {0xFF0000, 0xFFFFFF};
      break;
    case Kind::kOneEntry:
      s.palette = {0x4080C0};
      break;
    case Kind::k4:
      for (uint32_t i = 0; i < 16; ++i) s.palette.push_back(0x102030u * i);
      break;
    case Kind::k8:
      for (uint32_t i = 0; i < 256; ++i) s.palette.push_back(0x010203u * i + 7);
      break;
    case Kind::kGray:
      s.palette = GrayRamp();
      break;
    case Kind::k565:
      s.compression = 3;
      s.masks = {0xF800, 0x07E0, 0x001F};
      break;
    default:
      break;
  }
  std::vector<std::vector<uint32_t>> rows(height);
  for (uint32_t r = 0; r < height; ++r) {
    const uint32_t bottomUpRow = topDown ? height - 1 - r : r;
    for (uint32_t x = 0; x < width; ++x) rows[r].push_back(FileValue(k, x, bottomUpRow));
  }
  s.pixels = PackRows(s.bitCount, rows);
  return s;
}

}  // namespace file_kinds
