// PNG through libpng (Linux build).
// The library header by its versioned path: "png.h" is this folder's own.
#include <libpng16/png.h>

#include <errno.h>

#include <cstdio>
#include <vector>

#include "files.h"
#include "png.h"

namespace {

struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

// libpng reports by longjmp after calling this; the text is kept for the
// message.
void OnError(png_structp png, png_const_charp text) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = text;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool WritePng(const std::string& path, const std::string& name, const Picture& rows, const PictureOptions& options,
              std::string* error) {
  File file{std::fopen(path.c_str(), "wb")};
  if (!file.f) {
    *error = name + ": cannot create: " + SystemReason(errno);
    return false;
  }
  std::string reason;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &reason, &OnError, &OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = name + ": not enough memory for the PNG encoder";
    return false;
  }
  // Nothing here needs unwinding beyond the structures, which both paths
  // destroy; errno after a failed write says why.
  if (setjmp(png_jmpbuf(png))) {
    const int writeError = errno;
    png_destroy_write_struct(&png, &info);
    *error = name + ": cannot write: " + (std::ferror(file.f) ? SystemReason(writeError) : reason);
    return false;
  }
  png_init_io(png, file.f);
  // Any side that PNG can hold (2^31 - 1); zfhost's pixel limit has bounded
  // the picture already.
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  // What libpng finds against a profile that CheckIccProfile took leaves the
  // chunk out instead of failing the write.
  png_set_benign_errors(png, 1);
  // The profile as it is: libpng would add gAMA and cHRM chunks to a
  // profile it knows as sRGB's, which the file did not say.
  png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
  const int level = options.pngLevel < 0 ? 0 : options.pngLevel > 9 ? 9 : options.pngLevel;
  png_set_compression_level(png, level);
  // The fast default: one filter for every row (Up suits photographs and
  // flat areas alike) instead of trying all five per row.
  png_set_filter(png, 0, level <= 1 ? PNG_FILTER_UP : PNG_ALL_FILTERS);
  const int colorType = rows.samples == Picture::kRgb     ? PNG_COLOR_TYPE_RGB
                        : rows.samples == Picture::kGrey ? PNG_COLOR_TYPE_GRAY
                                                         : PNG_COLOR_TYPE_PALETTE;
  const int bits = rows.samples == Picture::kRgb ? 8 : rows.bits;
  png_set_IHDR(png, info, rows.width, rows.height, bits, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  if (rows.samples == Picture::kIndexed) {
    for (uint32_t c : rows.palette) palette.push_back({(png_byte)(c >> 16), (png_byte)(c >> 8), (png_byte)c});
    png_set_PLTE(png, info, palette.data(), (int)palette.size());
  }
  if (rows.xPixelsPerMetre != 0 && rows.yPixelsPerMetre != 0)
    png_set_pHYs(png, info, rows.xPixelsPerMetre, rows.yPixelsPerMetre, PNG_RESOLUTION_METER);
  if (!rows.iccProfile.empty())
    png_set_iCCP(png, info, kIccProfileName, PNG_COMPRESSION_TYPE_BASE, rows.iccProfile.data(),
                 (png_uint_32)rows.iccProfile.size());
  else if (rows.srgbIntent >= 0)
    png_set_sRGB(png, info, rows.srgbIntent);
  png_write_info(png, info);
  if (bits < 8) png_set_packing(png);  // one sample a byte in our rows
  for (uint32_t y = 0; y < rows.height; ++y) {
    const uint8_t* row = rows.row(y);
    if (row == nullptr) {
      png_destroy_write_struct(&png, &info);
      *error = name + ": not enough memory for a row";
      return false;
    }
    png_write_row(png, row);
    if (options.progress) options.progress(y + 1);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.f) != 0) {
    *error = name + ": cannot write: " + SystemReason(errno);
    return false;
  }
  return true;
}

bool DecodePng(const std::string& path, const std::string& name, const PngHeader& header,
               const std::function<bool(uint32_t, const uint8_t*)>& deliver, std::string* error) {
  File file{std::fopen(path.c_str(), "rb")};
  if (!file.f) {
    *error = name + ": " + SystemReason(errno);
    return false;
  }
  std::string reason;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, &OnError, &OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    *error = name + ": not enough memory for the PNG decoder";
    return false;
  }
  // Declared before setjmp, so that a longjmp leaves them in a defined state.
  std::vector<uint8_t> line;
  std::vector<std::vector<uint8_t>> passes;  // an interlaced image, whole
  bool stopped = false;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = name + ": not a readable PNG: " + reason;
    return false;
  }
  png_init_io(png, file.f);
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  const int colorType = png_get_color_type(png, info);
  const int bitDepth = png_get_bit_depth(png, info);
  // The same samples as the Windows build: no gamma or colour-space work (no
  // png_set_gamma, no alpha_mode), the high byte of 16-bit samples, alpha
  // dropped, tRNS ignored (never expanded to alpha).
  if (bitDepth == 16) png_set_strip_16(png);
  // (Expanding a palette expands tRNS to alpha too: stripped as well.)
  if ((colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) png_set_strip_alpha(png);
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (bitDepth < 8) png_set_packing(png);
  const int passCount = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  if (rowBytes != (size_t)header.width * header.channels()) {
    png_destroy_read_struct(&png, &info, nullptr);
    *error = name + ": the PNG decoder gave rows of an unexpected size";
    return false;
  }
  if (passCount == 1) {
    line.resize(rowBytes);
    for (uint32_t y = 0; y < header.height && !stopped; ++y) {
      png_read_row(png, line.data(), nullptr);
      stopped = !deliver(y, line.data());
    }
  } else {
    // Adam7 fills every row over seven passes: the rows are held until the
    // last pass (the caller has checked that the file could hold them).
    passes.assign(header.height, std::vector<uint8_t>(rowBytes));
    for (int pass = 0; pass < passCount; ++pass)
      for (uint32_t y = 0; y < header.height; ++y) png_read_row(png, passes[y].data(), nullptr);
    for (uint32_t y = 0; y < header.height && !stopped; ++y) stopped = !deliver(y, passes[y].data());
  }
  if (!stopped) png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return !stopped;
}
