// The parts of the picture interface that need no PNG library: the choice of
// kind, the PAM writer and the PNG header.
#include "png.h"

#include <errno.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "files.h"
#include "system.h"

namespace {

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const std::string t(suffix);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower((unsigned char)s[s.size() - t.size() + i]) != t[i]) return false;
  return true;
}

uint32_t Be32(const unsigned char* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

}  // namespace

bool IsStreamName(const std::string& name) {
  if (name == "-" || sys::DescriptorNamed(name) >= 0) return true;
  sys::FileStat st;
  return sys::Stat(name, &st) == 0 && st.special;
}

bool PictureKindFor(const std::string& name, const std::string& format, PictureKind* kind) {
  if (format == "png" || (format.empty() && EndsWithNoCase(name, ".png"))) {
    *kind = PictureKind::kPng;
    return true;
  }
  if (format == "pam" || (format.empty() && EndsWithNoCase(name, ".pam"))) {
    *kind = PictureKind::kPam;
    return true;
  }
  if (format.empty() && IsStreamName(name)) {
    *kind = PictureKind::kPng;
    return true;
  }
  return false;
}

bool WritePicture(const std::string& path, const std::string& name, PictureKind kind, const RgbRows& rows,
                  const PictureOptions& options, std::string* error) {
  return kind == PictureKind::kPng ? WritePng(path, name, rows, options, error)
                                   : WritePam(path, name, rows, options, error);
}

bool WritePam(const std::string& path, const std::string& name, const RgbRows& rows, const PictureOptions& options,
              std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = name + ": cannot create: " + SystemReason(errno);
    return false;
  }
  bool ok = std::fprintf(f, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                         (unsigned)rows.width, (unsigned)rows.height) > 0;
  const size_t rowBytes = (size_t)rows.width * 3;
  for (uint32_t y = 0; ok && y < rows.height; ++y) {
    const uint8_t* row = rows.row(y);
    if (row == nullptr) {
      std::fclose(f);
      *error = name + ": not enough memory for a row";
      return false;
    }
    ok = std::fwrite(row, 1, rowBytes, f) == rowBytes;
    if (ok && options.progress) options.progress(y + 1);
  }
  const int writeError = errno;
  if (std::fclose(f) != 0 || !ok) {
    *error = name + ": cannot write: " + SystemReason(ok ? errno : writeError);
    return false;
  }
  return true;
}

bool ReadPngHeader(const std::string& path, const std::string& name, PngHeader* header, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = name + ": " + SystemReason(errno);
    return false;
  }
  unsigned char head[29];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    *error = name + ": not a PNG file (no PNG signature and IHDR chunk at its start)";
    return false;
  }
  header->width = Be32(head + 16);
  header->height = Be32(head + 20);
  header->bitDepth = head[24];
  header->colorType = head[25];
  header->interlaced = head[28] != 0;
  return true;
}

bool PngCouldHold(const PngHeader& h, uint64_t fileSize) {
  // Raw bytes of the image: per row a filter byte and the samples (at least
  // one bit per pixel); the whole at most 1032 times what the file holds.
  const uint64_t rowBits = (uint64_t)h.width * (uint64_t)(h.bitDepth ? h.bitDepth : 1);
  const uint64_t rowBytes = 1 + (rowBits + 7) / 8;
  const uint64_t limit = fileSize * 1032u + 1024u;
  return h.height == 0 || rowBytes <= limit / h.height;
}
