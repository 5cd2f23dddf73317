#include "host_image.h"

#include <cstring>

#include "progress.h"

ProbedBmp::~ProbedBmp() {
  if (block_ != nullptr) {
    if (FileData* fd = static_cast<FileData*>(GlobalLock(block_))) {
      if (fd->hPalette) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette));
      if (fd->hPalette2) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette2));
      GlobalUnlock(block_);
    }
    GlobalFree(block_);
  }
  if (file_ != HFILE_ERROR) _lclose(file_);
}

int ProbedBmp::Open(Host& host, const std::string& path) {
  file_ = _lopen(path.c_str(), OF_READ);
  if (file_ == HFILE_ERROR) return Fail("cannot open " + path);
  HGLOBAL h = host.fn.GetFileData(file_, 0, 0, 0);
  if (h == nullptr || h == (HGLOBAL)(intptr_t)-1) return kExitFailure;  // reported by the plug-in
  block_ = h;
  return kExitOk;
}

uint64_t HostRowBytes(uint32_t dataType, uint32_t width) {
  switch (dataType) {
    case kTypeBlackWhite:
      return ((uint64_t)width + 7) / 8;
    case kTypeHiColor:
      return 2 * (uint64_t)width;
    case kTypeTrueColor:
      return 3 * (uint64_t)width;
    default:
      return width;
  }
}

namespace {

struct Collector {
  ReadRequest request;  // first: the plug-in gets its address
  HostImage* image;
  uint64_t rowBytes;
  ProgressBar* progress;
  uint64_t delivered;
  bool outOfMemory;
};

// Rows are allocated as their lines arrive, so that an image the plug-in
// refuses costs nothing. Nothing may be thrown back into the plug-in: a row
// that cannot be had stops the read.
LONG WINAPI KeepLine(ReadRequest* pRequest, LONG, LONG y, LONG, LONG lines, BYTE** lineArray, LONG, LONG, LONG) {
  Collector* c = reinterpret_cast<Collector*>(pRequest);
  HostImage* img = c->image;
  // RLE files deliver every row whatever the band: keep the band's rows.
  if (lines == 1 && y >= (LONG)img->firstRow && y < (LONG)(img->firstRow + img->height)) {
    try {
      img->rows[y - img->firstRow].assign(lineArray[0], lineArray[0] + c->rowBytes);
    } catch (...) {
      c->outOfMemory = true;
      return 0;
    }
  }
  c->progress->Update(++c->delivered);
  return 1;
}

}  // namespace

int ReadHostImage(Host& host, const ProbedBmp& bmp, uint32_t y, uint32_t count, HostImage* out) {
  const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
  if (fd == nullptr) return Fail("cannot lock the FileData block");
  out->dataType = fd->dwDataType;
  out->width = fd->dwWidth;
  const uint32_t imageHeight = fd->dwHeight;
  const bool rle = fd->priv.bRle != 0;
  GlobalUnlock(bmp.block());
  if (count == 0 && y == 0) count = imageHeight;
  if ((uint64_t)y + count > imageHeight) return Fail("the band lies outside the image");
  out->firstRow = y;
  out->height = count;
  const uint64_t rowBytes = HostRowBytes(out->dataType, out->width);
  try {
    out->rows.assign(count, std::vector<uint8_t>());
  } catch (...) {
    return Fail("not enough memory for " + std::to_string(count) + " rows");
  }

  ProgressBar progress(rle ? imageHeight : count);
  Collector c{};
  c.request.dwXStart = 0;
  c.request.dwYStart = y;
  c.request.dwXCount = out->width;
  c.request.dwYCount = count;
  c.image = out;
  c.rowBytes = rowBytes;
  c.progress = &progress;
  const LONG result = host.fn.FileRead(bmp.file(), 0, bmp.block(), &c.request, &KeepLine, 0);
  progress.Finish();
  if (c.outOfMemory) return Fail("not enough memory for the image's rows");
  if (result != 1) return kExitFailure;  // reported by the plug-in

  if (const FileData* after = static_cast<const FileData*>(GlobalLock(bmp.block()))) {
    if (after->hPalette) {
      HPALETTE pal = RecToHandle<HPALETTE>(after->hPalette);
      WORD n = 0;
      GetObjectA(pal, sizeof n, &n);
      std::vector<PALETTEENTRY> entries(n);
      if (n) GetPaletteEntries(pal, 0, n, entries.data());
      for (const PALETTEENTRY& e : entries) out->palette.push_back((uint32_t)e.peRed << 16 | e.peGreen << 8 | e.peBlue);
    }
    GlobalUnlock(bmp.block());
  }
  return kExitOk;
}

bool ToRgb(const HostImage& image, RgbImage* rgb) {
  try {
    *rgb = ToRgb(image);
    return true;
  } catch (...) {
    return false;
  }
}

RgbImage ToRgb(const HostImage& image) {
  RgbImage out;
  out.width = image.width;
  out.height = image.height;
  out.rgb.assign((size_t)image.width * image.height * 3, 0);
  auto indexed = [&](uint32_t i) { return i < image.palette.size() ? image.palette[i] : 0u; };
  auto widen = [](uint32_t v) { return (v * 255u + 15u) / 31u; };
  for (uint32_t y = 0; y < image.height; ++y) {
    if (image.rows[y].size() < HostRowBytes(image.dataType, image.width)) continue;  // never delivered
    const uint8_t* line = image.rows[y].data();
    uint8_t* px = out.row(y);
    for (uint32_t x = 0; x < image.width; ++x, px += 3) {
      uint32_t c = 0;
      switch (image.dataType) {
        case kTypeBlackWhite:
          c = indexed((line[x / 8] >> (7 - x % 8)) & 1u);
          break;
        case kTypeGray:
          c = line[x] * 0x010101u;
          break;
        case kTypeHiColor: {
          const uint32_t v = line[2 * x] | (line[2 * x + 1] << 8);
          c = widen((v >> 10) & 31) << 16 | widen((v >> 5) & 31) << 8 | widen(v & 31);
          break;
        }
        case kTypeTrueColor:
          c = (uint32_t)line[3 * x] << 16 | line[3 * x + 1] << 8 | line[3 * x + 2];
          break;
        default:  // 16 and 256 colours: one index per byte
          c = indexed(line[x]);
      }
      px[0] = (uint8_t)(c >> 16);
      px[1] = (uint8_t)(c >> 8);
      px[2] = (uint8_t)c;
    }
  }
  return out;
}
