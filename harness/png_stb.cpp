// PNG through the stb headers (Windows build, where libpng is not at hand).
#include "png.h"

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

bool WritePng(const std::string& path, const RgbImage& image, std::string* error) {
  if (!stbi_write_png(path.c_str(), (int)image.width, (int)image.height, 3, image.rgb.data(), (int)image.width * 3)) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

bool ReadPng(const std::string& path, RgbImage* image, std::string* error) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!data) {
    *error = "cannot read PNG " + path + ": " + stbi_failure_reason();
    return false;
  }
  image->width = (uint32_t)w;
  image->height = (uint32_t)h;
  image->rgb.assign(data, data + (size_t)w * h * 3);
  stbi_image_free(data);
  return true;
}
