// The parts of the picture interface that need no library: the dispatch by
// extension and the PAM writer.
#include "png.h"

#include <cctype>
#include <cstdio>

namespace {

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const std::string t(suffix);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower((unsigned char)s[s.size() - t.size() + i]) != t[i]) return false;
  return true;
}

}  // namespace

bool WriteImage(const std::string& path, const RgbImage& image, std::string* error) {
  if (EndsWithNoCase(path, ".png")) return WritePng(path, image, error);
  if (EndsWithNoCase(path, ".pam")) return WritePam(path, image, error);
  *error = "output must end in .png or .pam: " + path;
  return false;
}

bool WritePam(const std::string& path, const RgbImage& image, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + path;
    return false;
  }
  std::fprintf(f, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n", (unsigned)image.width,
               (unsigned)image.height);
  const bool wrote = std::fwrite(image.rgb.data(), 1, image.rgb.size(), f) == image.rgb.size();
  if (std::fclose(f) != 0 || !wrote) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}
