// PNG through the stb headers (Windows build, where libpng is not at hand).
// stb_image reads as the Linux build does: 16-bit samples by their high
// byte, no gamma, alpha dropped when fewer channels are asked for.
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

// stb takes no result from this callback, so a short write stays in the stream's error flag until
// WritePng reads it with ferror.
void Append(void* context, void* data, int size) {
  FILE* f = static_cast<FILE*>(context);
  std::fwrite(data, 1, (size_t)size, f);
}

}  // namespace

bool WritePng(const std::string& path, const std::string& name, const RgbRows& rows, const PictureOptions& options,
              std::string* error) {
  // stb encodes from one buffer: the rows are gathered into it first.
  size_t bytes = 0;
  // stb takes width, height and row stride as int: a width of at most 715827882 keeps width * 3
  // within 0x7FFFFFFF, so the casts in the encoder call lose nothing.
  if (!CheckedSize(rows.width, rows.height, 3, &bytes) || rows.width > 0x7FFFFFFF / 3 || rows.height > 0x7FFFFFFF) {
    *error = name + ": too large for the PNG encoder of this build";
    return false;
  }
  std::vector<uint8_t> all;
  try {
    all.resize(bytes);
  } catch (...) {
    *error = name + ": not enough memory for the PNG encoder";
    return false;
  }
  const size_t rowBytes = (size_t)rows.width * 3;
  // The rows are gathered before the file is opened, so a row that cannot be had leaves a file
  // already at path untouched.
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* row = rows.row(y);
    if (row == nullptr) {
      *error = name + ": not enough memory for a row";
      return false;
    }
    // An empty vector may give a null data(), which memcpy must not get even for zero bytes.
    if (rowBytes) std::memcpy(all.data() + (size_t)y * rowBytes, row, rowBytes);
    if (options.progress) options.progress(y + 1);
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = name + ": cannot create: " + SystemReason(errno);
    return false;
  }
  // Both settings are stb globals and must be set before the encoder call. The level is clamped,
  // so 12 becomes 9 and -3 becomes 0; at level 1 or below one filter serves every row, while -1
  // lets stb choose a filter row by row, which takes longer.
  stbi_write_png_compression_level = options.pngLevel < 0 ? 0 : options.pngLevel > 9 ? 9 : options.pngLevel;
  stbi_write_force_png_filter = options.pngLevel <= 1 ? 2 /* Up */ : -1;
  const bool ok =
      stbi_write_png_to_func(&Append, f, (int)rows.width, (int)rows.height, 3, all.data(), (int)rowBytes) != 0 &&
      !std::ferror(f);
  const int writeError = errno;
  // fclose comes first in the test so that the stream is closed even when encoding failed; it also
  // flushes, so an error in the last buffered bytes counts too.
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
