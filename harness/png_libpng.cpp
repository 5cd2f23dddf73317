// PNG through libpng (Linux build).
// The library header by its versioned path: "png.h" is this folder's own.
#include <libpng16/png.h>

#include <cstdio>

#include "png.h"

namespace {

struct File {
  FILE* f;
  ~File() {
    if (f) std::fclose(f);
  }
};

}  // namespace

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  File file{std::fopen(path.c_str(), "wb")};
  if (!file.f) {
    *error = "cannot create " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    *error = "out of memory for the PNG writer";
    return false;
  }
  // libpng reports failures by longjmp; nothing here needs unwinding beyond
  // the structures, which are destroyed on both paths.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    *error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file.f);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, const_cast<png_bytep>(image.row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.f) != 0) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage* image, std::string* error) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) {
    *error = "cannot read PNG " + path + ": " + img.message;
    return false;
  }
  img.format = PNG_FORMAT_RGB;
  image->width = img.width;
  image->height = img.height;
  image->rgb.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, image->rgb.data(), 0, nullptr)) {
    *error = "cannot read PNG " + path + ": " + img.message;
    png_image_free(&img);
    return false;
  }
  return true;
}
