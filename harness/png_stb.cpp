// PNG through the stb headers (Windows build, where libpng is not at hand).
// stb_image reads as the Linux build does: 16-bit samples by their high
// byte, no gamma, alpha dropped when fewer channels are asked for.
// stb_image_write makes the image data (filters and deflate); the header
// and the chunks it has no support for (palette, resolution, profile) are
// ours, written as libpng writes them on Linux.
#include "png.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "checked.h"
#include "files.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include "stb_image.h"
#include "stb_image_write.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

uint32_t Be32(const unsigned char* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back((uint8_t)(v >> shift));
}

// One chunk: length, type, data, and the CRC of type and data (stb's).
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, (uint32_t)data.size());
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, stbiw__crc32(out.data() + start, (int)(out.size() - start)));
}

// Row y's samples as the PNG stores them: RGB as it is, grey levels and
// indices packed to `bits` bits, the first pixel in the high bits.
void PackRow(const Picture& p, const uint8_t* samples, uint8_t* out, size_t rowBytes) {
  if (p.samples == Picture::kRgb || p.bits == 8) {
    std::memcpy(out, samples, rowBytes);
    return;
  }
  std::memset(out, 0, rowBytes);
  const int perByte = 8 / p.bits;
  for (uint32_t x = 0; x < p.width; ++x)
    out[x / perByte] |= (uint8_t)(samples[x] << (8 - p.bits * (1 + (int)(x % perByte))));
}

}  // namespace

bool WritePng(const std::string& path, const std::string& name, const Picture& rows, const PictureOptions& options,
              std::string* error) {
  // stb encodes from one buffer, sized in int: the rows are gathered into
  // it first, packed as the file stores them, and written as grey samples
  // of one byte (a packed or indexed row filters as one). The header and
  // the chunks that stb does not write are put around its image data.
  const int bits = rows.samples == Picture::kRgb ? 8 : rows.bits;
  const int channels = rows.samples == Picture::kRgb ? 3 : 1;
  const uint64_t rowBytes64 = rows.samples == Picture::kRgb ? (uint64_t)rows.width * 3
                                                            : ((uint64_t)rows.width * bits + 7) / 8;
  size_t bytes = 0;
  if (rowBytes64 >= 0x7FFFFFFF || rows.height > 0x7FFFFFFF ||
      (rowBytes64 + 1) * rows.height > 0x7FFFFFFF || !CheckedSize(rowBytes64, rows.height, 1, &bytes)) {
    *error = name + ": too large for the PNG encoder of this build";
    return false;
  }
  const size_t rowBytes = (size_t)rowBytes64;
  std::vector<uint8_t> all;
  try {
    all.resize(bytes);
  } catch (...) {
    *error = name + ": not enough memory for the PNG encoder";
    return false;
  }
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* row = rows.row(y);
    if (row == nullptr) {
      *error = name + ": not enough memory for a row";
      return false;
    }
    if (rowBytes) PackRow(rows, row, all.data() + (size_t)y * rowBytes, rowBytes);
    if (options.progress) options.progress(y + 1);
  }
  stbi_write_png_compression_level = options.pngLevel < 0 ? 0 : options.pngLevel > 9 ? 9 : options.pngLevel;
  stbi_write_force_png_filter = options.pngLevel <= 1 ? 2 /* Up */ : -1;
  int length = 0;
  unsigned char* encoded = stbi_write_png_to_mem(all.data(), (int)rowBytes, (int)(rowBytes / channels),
                                                 (int)rows.height, channels, &length);
  std::vector<uint8_t>().swap(all);
  if (encoded == nullptr || length < 33) {
    STBIW_FREE(encoded);
    *error = name + ": not enough memory for the PNG encoder";
    return false;
  }

  std::vector<uint8_t> out(encoded, encoded + 8), data;
  PutBe32(data, rows.width);
  PutBe32(data, rows.height);
  const int colorType = rows.samples == Picture::kRgb ? 2 : rows.samples == Picture::kGrey ? 0 : 3;
  data.insert(data.end(), {(uint8_t)bits, (uint8_t)colorType, 0, 0, 0});
  PutChunk(out, "IHDR", data);
  // The order libpng writes them in: the colour space, the palette, the
  // resolution, then the image data.
  if (!rows.iccProfile.empty()) {
    int packed = 0;
    unsigned char* z = stbi_zlib_compress(const_cast<unsigned char*>(rows.iccProfile.data()),
                                          (int)rows.iccProfile.size(), &packed, 8);
    if (z == nullptr) {
      STBIW_FREE(encoded);
      *error = name + ": not enough memory for the PNG encoder";
      return false;
    }
    data.assign(kIccProfileName, kIccProfileName + sizeof kIccProfileName);  // with its terminator
    data.push_back(0);                                                        // deflate
    data.insert(data.end(), z, z + packed);
    STBIW_FREE(z);
    PutChunk(out, "iCCP", data);
  } else if (rows.srgbIntent >= 0) {
    PutChunk(out, "sRGB", {(uint8_t)rows.srgbIntent});
  }
  if (rows.samples == Picture::kIndexed) {
    data.clear();
    for (uint32_t c : rows.palette) data.insert(data.end(), {(uint8_t)(c >> 16), (uint8_t)(c >> 8), (uint8_t)c});
    PutChunk(out, "PLTE", data);
  }
  if (rows.xPixelsPerMetre != 0 && rows.yPixelsPerMetre != 0) {
    data.clear();
    PutBe32(data, rows.xPixelsPerMetre);
    PutBe32(data, rows.yPixelsPerMetre);
    data.push_back(1);  // the metre
    PutChunk(out, "pHYs", data);
  }
  // stb's chunks after its own header: the image data and IEND.
  const size_t afterHeader = 8 + 12 + Be32(encoded + 8);
  out.insert(out.end(), encoded + afterHeader, encoded + length);
  STBIW_FREE(encoded);

  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = name + ": cannot create: " + SystemReason(errno);
    return false;
  }
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  const int writeError = errno;
  if (std::fclose(f) != 0 || !ok) {
    *error = name + ": cannot write: " + SystemReason(writeError ? writeError : EIO);
    return false;
  }
  return true;
}

// Decodes the whole image into memory, then hands the rows to deliver from the top down. A false
// from deliver ends the loop and becomes the result, with no message written here. The row
// pointers are valid only during the call, since the buffer is freed afterwards.
bool DecodePng(const std::string& path, const std::string& name, const PngHeader& header,
               const std::function<bool(uint32_t, const uint8_t*)>& deliver, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = name + ": " + SystemReason(errno);
    return false;
  }
  int w = 0, h = 0, n = 0;
  const int channels = header.channels();
  // The buffer has the requested number of channels per pixel; n receives the file's own count, so
  // the row size must come from channels.
  unsigned char* data = stbi_load_from_file(f, &w, &h, &n, channels);
  std::fclose(f);
  if (!data) {
    *error = name + ": not a readable PNG: " + stbi_failure_reason();
    return false;
  }
  bool ok = (uint32_t)w == header.width && (uint32_t)h == header.height;
  if (!ok) *error = name + ": the PNG decoder gave an image of another size";
  const size_t rowBytes = (size_t)w * channels;
  for (int y = 0; ok && y < h; ++y) ok = deliver((uint32_t)y, data + (size_t)y * rowBytes);
  stbi_image_free(data);
  return ok;
}
