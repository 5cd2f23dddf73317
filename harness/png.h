// Pictures in and out of the harness: 8-bit RGB images written as PNG (or
// PAM) and PNG files read back. The interface is small on purpose: on Linux
// it is backed by libpng, on Windows by the stb headers, chosen by the build.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// 8-bit RGB, rows top first, 3 bytes per pixel, no padding.
struct RgbImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgb;

  uint8_t* row(uint32_t y) { return rgb.data() + (size_t)y * width * 3; }
  const uint8_t* row(uint32_t y) const { return rgb.data() + (size_t)y * width * 3; }
};

// By the extension of `path`: ".png" (case-insensitive) writes a PNG,
// ".pam" a PAM (P7, TUPLTYPE RGB). False with a reason otherwise.
bool WriteImage(const std::string& path, const RgbImage& image, std::string* error);

bool WritePng(const std::string& path, const RgbImage& image, std::string* error);
bool WritePam(const std::string& path, const RgbImage& image, std::string* error);
// Any PNG, converted to 8-bit RGB (alpha dropped, grey expanded).
bool ReadPng(const std::string& path, RgbImage* image, std::string* error);
