// What the scale and preview commands share: their arguments
// (FILE WxH -o OUT) and the palette of a probed block.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zfhost.h"

struct ScaleArgs {
  const char* input = nullptr;
  const char* output = nullptr;
  uint32_t width = 0, height = 0;
};

// "WxH" with two unsigned 32-bit numbers; 0 is accepted, so that the plug-in
// answers it.
inline bool ParseSize(const char* text, uint32_t* w, uint32_t* h) {
  char* end = nullptr;
  if (*text < '0' || *text > '9') return false;
  const unsigned long long a = std::strtoull(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* second = end + 1;
  if (*second < '0' || *second > '9') return false;
  const unsigned long long b = std::strtoull(second, &end, 10);
  if (*end != '\0' || a > 0xFFFFFFFFull || b > 0xFFFFFFFFull) return false;
  *w = (uint32_t)a;
  *h = (uint32_t)b;
  return true;
}

// Returns 0 or the usage status.
inline int ParseScaleArgs(const char* command, int argc, char** argv, ScaleArgs* out) {
  const char* size = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o")) {
      if (++i == argc) return UsageError(command, "-o needs a file");
      out->output = argv[i];
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return UsageError(command, std::string("unknown option ") + argv[i]);
    } else if (!out->input) {
      out->input = argv[i];
    } else if (!size) {
      size = argv[i];
    } else {
      return UsageError(command, std::string(command) + " takes one file and one size");
    }
  }
  if (!out->input || !size || !out->output) return UsageError(command, std::string(command) + " needs FILE, WxH and -o OUT");
  if (!ParseSize(size, &out->width, &out->height)) return UsageError(command, "the size is WxH, e.g. 320x240");
  return 0;
}

// The entries of the block's palette as 0xRRGGBB; empty when it has none.
inline std::vector<uint32_t> BlockPalette(HGLOBAL block) {
  std::vector<uint32_t> out;
  const FileData* fd = static_cast<const FileData*>(GlobalLock(block));
  if (fd == nullptr) return out;
  if (fd->hPalette) {
    HPALETTE pal = RecToHandle<HPALETTE>(fd->hPalette);
    WORD n = 0;
    GetObjectA(pal, sizeof n, &n);
    std::vector<PALETTEENTRY> entries(n);
    if (n) GetPaletteEntries(pal, 0, n, entries.data());
    for (const PALETTEENTRY& e : entries) out.push_back((uint32_t)e.peRed << 16 | e.peGreen << 8 | e.peBlue);
  }
  GlobalUnlock(block);
  return out;
}
