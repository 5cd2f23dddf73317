/*
 * Host side of the benchmark: it loads the plug-in, reads a BMP through it into a HostImage and
 * turns that image into plain RGB for checksums. ReadThroughPlugin drives a read: Probe opens the
 * file and gets its data block, the block sizes the image, and FileRead then passes lines to
 * KeepLine, which copies them into rows. The block, its palettes and the file stay open until
 * FreeProbed, so anything needed from them is copied out first. Failures come back as false or
 * null with a reason in *why.
 */
#include "zf_bench_host.h"

#include <cstdlib>
#include <cstring>

namespace zfbench {

bool HostImage::Allocate(size_t bytes) {
  // Fresh mode gives up the old buffer before each image, so the test below always allocates;
  // otherwise a buffer that is large enough is kept and capacity_ may exceed bytes_.
  if (memory_ == ImageMemory::kFresh) Free();
  if (pixels_ == nullptr || bytes > capacity_) {
    // No realloc: the old pixels are of no use, and copying them would
    // touch what a new image never has.
    std::free(pixels_);
    // malloc(0) may return null, which would look like a failure; asking for one byte keeps null
    // meaning out of memory.
    pixels_ = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    capacity_ = pixels_ ? bytes : 0;
  }
  bytes_ = pixels_ ? bytes : 0;
  return pixels_ != nullptr;
}

void HostImage::Free() {
  std::free(pixels_);
  pixels_ = nullptr;
  bytes_ = capacity_ = 0;
}

// Rows are packed without padding: 10 black-and-white pixels take 2 bytes. Indexed and grey lines
// take one byte a pixel, 16-colour ones included.
size_t HostLineBytes(uint32_t dataType, uint32_t width) {
  switch (dataType) {
    case kTypeBlackWhite: return ((size_t)width + 7) / 8;
    case kTypeHiColor: return (size_t)width * 2;
    case kTypeTrueColor: return (size_t)width * 3;
    default: return width;
  }
}

const char* LayoutName(uint32_t dataType) {
  switch (dataType) {
    case kTypeBlackWhite: return "bw1";
    case kType16Color: return "idx4";
    case kType256Color: return "idx8";
    case kTypeGray: return "gray8";
    case kTypeHiColor: return "rgb555";
    default: return "rgb24";
  }
}

std::vector<uint8_t> ToRgb8(const HostImage& image) {
  std::vector<uint8_t> rgb((size_t)image.width * image.height * 3);
  uint8_t* o = rgb.data();
  auto put = [&](uint32_t c) {
    *o++ = (uint8_t)(c >> 16);
    *o++ = (uint8_t)(c >> 8);
    *o++ = (uint8_t)c;
  };
  // 5-bit channels widened by repeating their top bits, as stb_image,
  // GdkPixbuf and ImageMagick do, so that the CRCs compare.
  auto five = [](uint32_t v) { return v << 3 | v >> 2; };
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = image.row(y);
    for (uint32_t x = 0; x < image.width; ++x) {
      switch (image.dataType) {
        case kTypeBlackWhite: put((in[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0); break;
        case kType16Color:
        // An index past the end of the palette becomes black instead of reading outside it.
        case kType256Color: put(in[x] < image.palette.size() ? image.palette[in[x]] : 0); break;
        case kTypeGray: put(in[x] * 0x010101u); break;
        case kTypeHiColor: {
          // Low byte first, red in bits 10 to 14: 0x7C00 gives red 31, which five() widens to 248
          // | 7 = 255.
          const uint32_t v = in[2 * x] | in[2 * x + 1] << 8;
          put(five(v >> 10 & 31) << 16 | five(v >> 5 & 31) << 8 | five(v & 31));
          break;
        }
        default: put((uint32_t)in[3 * x] << 16 | in[3 * x + 1] << 8 | in[3 * x + 2]); break;
      }
    }
  }
  return rgb;
}

const PluginExports* LoadPlugin(std::string* why) {
  static PluginExports fn;
  static HMODULE module = nullptr;
  if (module) return &fn;
  const std::string path = ProgramFolder() + "Z32BMP.fio";
  module = LoadLibraryA(path.c_str());
  if (!module) {
    *why = "cannot load " + path;
    return nullptr;
  }
  if (const char* missing = ResolveExports(module, &fn)) {
    *why = std::string("Z32BMP.fio lacks ") + missing;
    return nullptr;
  }
  return &fn;
}

// On success the caller owns both the block and the open file and hands them to FreeProbed; on
// failure neither is left open.
HGLOBAL Probe(const PluginExports& fn, const std::string& path, HFILE* file, std::string* why) {
  *file = _lopen(path.c_str(), OF_READ);
  if (*file == HFILE_ERROR) {
    *why = "cannot open " + path;
    return nullptr;
  }
  HGLOBAL block = fn.GetFileData(*file, 0, 0, 0);
  // Both null and -1 count as refusal, so -1 must not reach GlobalLock as a handle.
  if (block == nullptr || block == (HGLOBAL)(intptr_t)-1) {
    _lclose(*file);
    *file = HFILE_ERROR;
    *why = "the plug-in refused " + path;
    return nullptr;
  }
  return block;
}

void FreeProbed(HGLOBAL block, HFILE file) {
  if (block) {
    if (const FileData* fd = (const FileData*)GlobalLock(block)) {
      // The handles are copied out because fd must not be used after the unlock. Freeing the block
      // would not delete the palettes it names.
      const uint32_t palettes[2] = {fd->hPalette, fd->hPalette2};
      GlobalUnlock(block);
      for (uint32_t p : palettes)
        if (p) DeleteObject(RecToHandle<HPALETTE>(p));
    }
    GlobalFree(block);
  }
  if (file != HFILE_ERROR) _lclose(file);
}

namespace {

struct Collector {
  ReadRequest request;  // first: the plug-in hands its address back
  HostImage* image;
};

// The host's part of a read: each line into its row of the image.
LONG WINAPI KeepLine(ReadRequest* pRequest, LONG, LONG y, LONG, LONG lines, BYTE** lineArray, LONG, LONG, LONG) {
  HostImage* img = reinterpret_cast<Collector*>(pRequest)->image;
  for (LONG i = 0; i < lines; ++i) {
    // The unsigned cast also catches negative rows: -1 becomes 4294967295 and is turned away
    // before the copy.
    if ((uint32_t)(y + i) >= img->height) return 0;
    std::memcpy(img->row((uint32_t)(y + i)), lineArray[i], img->rowBytes);
  }
  return 1;
}

}  // namespace

// Entries are packed as 0xRRGGBB, the form ToRgb8 expects; a block with no palette gives an empty
// vector.
std::vector<uint32_t> BlockPalette(HGLOBAL block) {
  std::vector<uint32_t> out;
  const FileData* fd = (const FileData*)GlobalLock(block);
  if (!fd) return out;
  if (fd->hPalette) {
    PALETTEENTRY entries[256];
    const UINT n = GetPaletteEntries(RecToHandle<HPALETTE>(fd->hPalette), 0, 256, entries);
    for (UINT i = 0; i < n; ++i)
      out.push_back((uint32_t)entries[i].peRed << 16 | entries[i].peGreen << 8 | entries[i].peBlue);
  }
  GlobalUnlock(block);
  return out;
}

bool ReadThroughPlugin(const PluginExports& fn, const std::string& path, HostImage* image, std::string* why) {
  HFILE file;
  HGLOBAL block = Probe(fn, path, &file, why);
  if (!block) return false;
  const FileData* fd = (const FileData*)GlobalLock(block);
  image->dataType = fd->dwDataType;
  image->width = fd->dwWidth;
  image->height = fd->dwHeight;
  image->rowBytes = HostLineBytes(image->dataType, image->width);
  GlobalUnlock(block);
  image->palette = BlockPalette(block);
  if (!image->Allocate(image->rowBytes * image->height)) {
    FreeProbed(block, file);
    *why = "no memory for the image of " + path;
    return false;
  }

  // Zeroing the request leaves bScaled at 0, so the counts below ask for the whole image at full
  // size.
  Collector c{};
  c.request.dwXCount = image->width;
  c.request.dwYCount = image->height;
  c.image = image;
  const LONG result = fn.FileRead(file, 0, block, &c.request, &KeepLine, 0);
  // Released before the result is looked at, so a failed read frees the same things as a good one.
  FreeProbed(block, file);
  if (result != 1) *why = "the plug-in could not read " + path;
  return result == 1;
}

}  // namespace zfbench
