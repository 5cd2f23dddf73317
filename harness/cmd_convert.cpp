// zfhost convert IN OUT.bmp [--os2|--windows] [--rle|--no-rle] [--region X,Y,W,H]
//
// Writes a BMP through zfBmpFileWrite, as a host saving a document would.
// From a BMP: the image is read through the plug-in into host lines and
// written with the block the probe made, so the header kind and compression
// carry over unless a flag overrides them (as after the host's save dialog).
// From a PNG: the image becomes the nearest host data type and the harness
// makes its own untagged 736-byte block, so that the settings file decides;
// a flag stands for the save dialog's choice and tags the block as the
// dialog would.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "dialog_flags.h"
#include "host_image.h"
#include "progress.h"

namespace {

struct Options {
  const char* input = nullptr;
  const char* output = nullptr;
  int windows = -1;  // -1: not given
  int rle = -1;
  bool region = false;
  int32_t x = 0, y = 0, w = 0, h = 0;
  DialogFlags dialog;  // --options: the save options before the write
};

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)s[s.size() - n + i]) != std::tolower((unsigned char)suffix[i])) return false;
  return true;
}

bool ParseRegion(const char* text, Options* o) {
  long v[4];
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    v[i] = std::strtol(p, &end, 10);
    if (end == p || v[i] < 0 || v[i] > 0x7FFFFFFFL) return false;
    if (i < 3 && *end != ',') return false;
    if (i == 3 && *end != '\0') return false;
    p = end + 1;
  }
  o->region = true;
  o->x = (int32_t)v[0];
  o->y = (int32_t)v[1];
  o->w = (int32_t)v[2];
  o->h = (int32_t)v[3];
  return true;
}

// The colour type byte of a PNG's IHDR chunk (0 grey, 2 RGB, 3 palette, 4
// grey and alpha, 6 RGB and alpha), or -1; and its bit depth.
int PngColorType(const std::string& path, int* bitDepth) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  unsigned char head[26];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return -1;
  *bitDepth = head[24];
  return head[25];
}

// An image on its way to the plug-in: host lines (black-and-white rows padded
// to the file's row size, as the writer takes them) and the palette for
// indexed types.
struct Source {
  uint32_t dataType = 0;
  uint32_t width = 0, height = 0;
  std::vector<std::vector<uint8_t>> rows;  // top first
  std::vector<uint32_t> palette;           // 0xRRGGBB
  uint32_t bytesPerPixel = 1;              // 0: black and white, whole rows
};

uint32_t BytesPerPixel(uint32_t dataType) {
  switch (dataType) {
    case kTypeBlackWhite: return 0;
    case kTypeHiColor: return 2;
    case kTypeTrueColor: return 3;
    default: return 1;
  }
}

void PadBlackWhiteRows(Source* s) {
  if (s->dataType != kTypeBlackWhite) return;
  const size_t rowSize = ((s->width + 7) / 8 + 3) & ~(size_t)3;
  for (auto& row : s->rows) row.resize(rowSize, 0);
}

// PNG to the nearest host data type: grey to greyscale (1-bit grey to black
// and white); a palette to black and white, 16 or 256 colours by the colours
// it uses; RGB to True Color. Alpha is dropped.
bool FromPng(const std::string& path, Source* s, std::string* error) {
  int bitDepth = 0;
  int colorType = PngColorType(path, &bitDepth);
  if (colorType < 0) {
    *error = path + " is not a PNG";
    return false;
  }
  RgbImage rgb;
  if (!ReadPng(path, &rgb, error)) return false;
  s->width = rgb.width;
  s->height = rgb.height;
  if (colorType == 0 && bitDepth == 1) colorType = 3;  // two levels: taken as a black-and-white palette
  if (colorType == 0 || colorType == 4) {
    s->dataType = kTypeGray;
    for (uint32_t y = 0; y < rgb.height; ++y) {
      std::vector<uint8_t> row(rgb.width);
      for (uint32_t x = 0; x < rgb.width; ++x) row[x] = rgb.row(y)[3 * x];
      s->rows.push_back(std::move(row));
    }
  } else if (colorType == 3) {
    std::map<uint32_t, uint8_t> index;
    std::vector<std::vector<uint8_t>> indices;
    for (uint32_t y = 0; y < rgb.height; ++y) {
      std::vector<uint8_t> row(rgb.width);
      for (uint32_t x = 0; x < rgb.width; ++x) {
        const uint8_t* p = rgb.row(y) + 3 * x;
        const uint32_t c = (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
        auto it = index.find(c);
        if (it == index.end()) {
          if (index.size() == 256) {
            *error = path + " uses more than 256 colours";
            return false;
          }
          it = index.emplace(c, (uint8_t)s->palette.size()).first;
          s->palette.push_back(c);
        }
        row[x] = it->second;
      }
      indices.push_back(std::move(row));
    }
    bool blackWhite = s->palette.size() <= 2;
    for (uint32_t c : s->palette) blackWhite = blackWhite && (c == 0 || c == 0xFFFFFF);
    if (blackWhite) {
      // Bit 1 is white, as in the writer's black, white table.
      s->dataType = kTypeBlackWhite;
      for (auto& row : indices) {
        std::vector<uint8_t> bits((s->width + 7) / 8, 0);
        for (uint32_t x = 0; x < s->width; ++x)
          if (s->palette[row[x]] == 0xFFFFFF) bits[x / 8] |= (uint8_t)(0x80 >> (x & 7));
        s->rows.push_back(std::move(bits));
      }
      s->palette.clear();
    } else {
      s->dataType = s->palette.size() <= 16 ? kType16Color : kType256Color;
      s->rows = std::move(indices);
    }
  } else {
    s->dataType = kTypeTrueColor;
    for (uint32_t y = 0; y < rgb.height; ++y) s->rows.emplace_back(rgb.row(y), rgb.row(y) + 3 * (size_t)rgb.width);
  }
  s->bytesPerPixel = BytesPerPixel(s->dataType);
  PadBlackWhiteRows(s);
  return true;
}

// The request the plug-in gets, followed by what the callback serves.
struct Server {
  WriteRequest request;  // first: the plug-in gets its address
  Source* source;
  BYTE* cell;
  ProgressBar* progress;
  uint64_t served;
};

BYTE** WINAPI ServeLine(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG /*lines*/, LONG /*flags*/,
                        LONG /*arg7*/, LONG /*arg8*/) {
  Server* s = reinterpret_cast<Server*>(pRequest);
  Source* src = s->source;
  if (y < 0 || (uint32_t)y >= src->height || x < 0 || count < 0 || (uint64_t)x + (uint64_t)count > src->width)
    return nullptr;  // a line outside the image: the host fails the write
  s->cell = src->rows[y].data() + (src->bytesPerPixel ? (size_t)x * src->bytesPerPixel : 0);
  s->progress->Update(++s->served);
  return &s->cell;
}

HPALETTE MakePalette(const std::vector<uint32_t>& colours) {
  if (colours.empty()) return nullptr;
  std::vector<uint8_t> mem(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = (WORD)colours.size();
  for (size_t i = 0; i < colours.size(); ++i)
    lp->palPalEntry[i] = {(BYTE)(colours[i] >> 16), (BYTE)(colours[i] >> 8), (BYTE)colours[i], 0};
  return CreatePalette(lp);
}

int Write(Host& host, const Options& o, Source& src, HGLOBAL block) {
  Server server{};
  server.source = &src;
  server.request.dwXStart = o.region ? o.x : 0;
  server.request.dwYStart = o.region ? o.y : 0;
  server.request.dwXCount = o.region ? o.w : (int32_t)src.width;
  server.request.dwYCount = o.region ? o.h : (int32_t)src.height;
  if (o.dialog.show) {
    // As a host does: the save options first; Cancel abandons the save.
    const LONG chosen = ShowSaveOptions(host, block, o.dialog);
    if (chosen == -1) return kExitFailure;  // reported by the plug-in
    if (chosen == 0) return Fail("the save options were cancelled");
  }
  ProgressBar progress(src.height);
  server.progress = &progress;

  const HFILE file = _lcreat(o.output, 0);
  if (file == HFILE_ERROR) return Fail(std::string("cannot create ") + o.output);
  const LONG result = host.fn.FileWrite(file, block, &server.request, &ServeLine);
  progress.Finish();
  _lclose(file);
  if (result == 1) return kExitOk;
  if (host.reports == 0) return Fail(result == -1 ? "the write was cancelled" : "the host failed the write");
  return kExitFailure;  // reported by the plug-in
}

// The host's choice after its save dialog, stored in a tagged block.
void ApplyChoice(FileData* fd, const Options& o) {
  if (o.windows >= 0) fd->priv.bWindowsHeader = (uint32_t)o.windows;
  if (o.rle >= 0) fd->priv.bRle = (uint32_t)o.rle;
}

int ConvertBmp(Host& host, const Options& o) {
  ProbedBmp bmp;
  if (int status = bmp.Open(host, o.input)) return status;
  HostImage image;
  if (int status = ReadHostImage(host, bmp, 0, 0, &image)) return status;
  Source src;
  src.dataType = image.dataType;
  src.width = image.width;
  src.height = image.height;
  src.rows = std::move(image.rows);
  src.bytesPerPixel = BytesPerPixel(src.dataType);
  PadBlackWhiteRows(&src);
  if (FileData* fd = static_cast<FileData*>(GlobalLock(bmp.block()))) {
    ApplyChoice(fd, o);
    GlobalUnlock(bmp.block());
  }
  return Write(host, o, src, bmp.block());
}

int ConvertPng(Host& host, const Options& o) {
  Source src;
  std::string error;
  if (!FromPng(o.input, &src, &error)) return Fail(error);
  const bool chosen = o.windows >= 0 || o.rle >= 0;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chosen ? kFileDataSize : kFileDataCommonSize);
  if (!block) return Fail("no memory for the host's block");
  HPALETTE palette = MakePalette(src.palette);
  FileData* fd = static_cast<FileData*>(GlobalLock(block));
  if (!fd) {
    if (palette) DeleteObject(palette);
    GlobalFree(block);
    return Fail("cannot lock the host's block");
  }
  fd->dwBitsPerPixel = src.dataType == kTypeBlackWhite ? 1 : src.dataType == kTypeTrueColor ? 24 : 8;
  fd->dwWidth = src.width;
  fd->dwHeight = src.height;
  fd->dwXResolution = 720000;  // 72 dots per inch: PNG's own resolution is not carried over
  fd->dwYResolution = 720000;
  fd->dwDataType = src.dataType;
  fd->hPalette = HandleToRec(palette);
  if (chosen) {
    // What the save dialog leaves after OK: a completed, tagged block.
    std::memcpy(fd->chFormatTag, "BMPF", 4);
    fd->dwField684 = 65;
    fd->wField734 = 400;
    fd->priv.bWindowsHeader = o.windows >= 0 ? (uint32_t)o.windows : 1;
    fd->priv.bRle = o.rle >= 0 ? (uint32_t)o.rle : 0;
  }
  GlobalUnlock(block);
  const int status = Write(host, o, src, block);
  if (palette) DeleteObject(palette);
  GlobalFree(block);
  return status;
}

int ConvertCommand(Host& host, int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (!std::strcmp(a, "--os2") || !std::strcmp(a, "--windows")) {
      const int windows = a[2] == 'w';
      if (o.windows >= 0 && o.windows != windows) return UsageError("convert", "--os2 and --windows exclude each other");
      o.windows = windows;
    } else if (!std::strcmp(a, "--rle") || !std::strcmp(a, "--no-rle")) {
      const int rle = a[2] == 'r';
      if (o.rle >= 0 && o.rle != rle) return UsageError("convert", "--rle and --no-rle exclude each other");
      o.rle = rle;
    } else if (const int taken = TakeDialogFlag("convert", argc, argv, i, &o.dialog)) {
      if (taken < 0) return kExitUsage;
      i += taken - 1;
    } else if (!std::strcmp(a, "--region")) {
      if (++i == argc || !ParseRegion(argv[i], &o)) return UsageError("convert", "--region needs X,Y,W,H");
    } else if (a[0] == '-' && a[1] != '\0') {
      return UsageError("convert", std::string("unknown option ") + a);
    } else if (!o.input) {
      o.input = a;
    } else if (!o.output) {
      o.output = a;
    } else {
      return UsageError("convert", "convert takes IN and OUT.bmp");
    }
  }
  if (!o.input || !o.output) return UsageError("convert", "convert needs IN and OUT.bmp");
  if (!EndsWithNoCase(o.output, ".bmp")) return UsageError("convert", "the output must be a .bmp file");
  if (EndsWithNoCase(o.input, ".png")) return ConvertPng(host, o);
  return ConvertBmp(host, o);
}

}  // namespace

ZFHOST_COMMAND(convert, "convert",
               "IN OUT.bmp [--os2|--windows] [--rle|--no-rle] [--region X,Y,W,H] [--options [--click IDS] [--svg OUT.svg]]",
               "write a BMP through zfBmpFileWrite from a BMP (its own block) or a PNG (a host-made block)",
               &ConvertCommand);
