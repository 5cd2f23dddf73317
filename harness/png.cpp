// The parts of the picture interface that need no PNG library: the choice of
// kind, the PAM writer and the PNG header.
#include "png.h"

#include <errno.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files.h"
#include "system.h"

namespace {

// Lowers only s, so suffix must be given in lower case; the cast keeps bytes above 127 from
// reaching tolower as negative values.
bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const std::string t(suffix);
  if (s.size() < t.size()) return false;
  for (size_t i = 0; i < t.size(); ++i)
    if (std::tolower((unsigned char)s[s.size() - t.size() + i]) != t[i]) return false;
  return true;
}

// The first byte is widened before its shift, because 0x80 or more shifted by 24 would not fit a
// signed int.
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
  // Tried after the extensions, so a device named x.pam still gets PAM. An unknown format matches
  // no branch and leaves *kind alone.
  if (format.empty() && IsStreamName(name)) {
    *kind = PictureKind::kPng;
    return true;
  }
  return false;
}

bool WritePicture(const std::string& path, const std::string& name, PictureKind kind, const Picture& rows,
                  const PictureOptions& options, std::string* error) {
  return kind == PictureKind::kPng ? WritePng(path, name, rows, options, error)
                                   : WritePam(path, name, rows, options, error);
}

bool WritePam(const std::string& path, const std::string& name, const Picture& rows, const PictureOptions& options,
              std::string* error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = name + ": cannot create: " + SystemReason(errno);
    return false;
  }
  bool ok = std::fprintf(f, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                         (unsigned)rows.width, (unsigned)rows.height) > 0;
  const size_t rowBytes = (size_t)rows.width * 3;
  std::vector<uint8_t> rgb;
  if (rows.samples != Picture::kRgb) {
    try {
      // The extra byte keeps the buffer non-empty even at width 0, since the loop takes a
      // non-empty rgb as the sign that rows need converting.
      rgb.resize(rowBytes + 1);
    } catch (...) {
      std::fclose(f);
      *error = name + ": not enough memory for a row";
      return false;
    }
  }
  for (uint32_t y = 0; ok && y < rows.height; ++y) {
    const uint8_t* row = rows.row(y);
    if (row == nullptr) {
      std::fclose(f);
      *error = name + ": not enough memory for a row";
      return false;
    }
    if (!rgb.empty()) {
      PictureRowToRgb(rows, row, rgb.data());
      row = rgb.data();
    }
    ok = std::fwrite(row, 1, rowBytes, f) == rowBytes;
    if (ok && options.progress) options.progress(y + 1);
  }
  // fclose may overwrite errno, so the reason for a failed write is saved first. The result of
  // fclose counts too, because buffered bytes may be written out only then.
  const int writeError = errno;
  if (std::fclose(f) != 0 || !ok) {
    *error = name + ": cannot write: " + SystemReason(ok ? errno : writeError);
    return false;
  }
  return true;
}

void PictureRowToRgb(const Picture& p, const uint8_t* samples, uint8_t* rgb) {
  if (p.samples == Picture::kRgb) {
    std::memcpy(rgb, samples, (size_t)p.width * 3);
    return;
  }
  const uint32_t maxGrey = (1u << p.bits) - 1;
  for (uint32_t x = 0; x < p.width; ++x, rgb += 3) {
    uint32_t c;
    // Grey levels are stretched to 0 to 255 and copied into all three bytes: with 2 bits, level 2
    // gives 2 * 255 / 3 = 170, so 0xAAAAAA. An index past the palette becomes black.
    if (p.samples == Picture::kGrey)
      c = (samples[x] * 255u / maxGrey) * 0x010101u;
    else
      c = samples[x] < p.palette.size() ? p.palette[samples[x]] : 0u;
    rgb[0] = (uint8_t)(c >> 16);
    rgb[1] = (uint8_t)(c >> 8);
    rgb[2] = (uint8_t)c;
  }
}

std::string CheckIccProfile(const std::vector<uint8_t>& icc, Picture::Samples samples) {
  // The checks that PNG readers (libpng among them) make of an iCCP
  // profile: its header says its own length, it is an ICC profile
  // ("acsp"), of the image's colour space, with a tag table inside it.
  const size_t n = icc.size();
  // The 132 bytes are the 128-byte header and the tag count; testing the size first keeps the
  // fixed offsets below inside the buffer.
  if (n < 132 || Be32(icc.data()) != n || std::memcmp(icc.data() + 36, "acsp", 4) != 0)
    return "it is not an ICC profile";
  const bool grey = std::memcmp(icc.data() + 16, "GRAY", 4) == 0;
  const bool rgb = std::memcmp(icc.data() + 16, "RGB ", 4) == 0;
  if (!grey && !rgb) return "it is a profile for neither RGB nor grey";
  if (std::memcmp(icc.data() + 20, "XYZ ", 4) != 0 && std::memcmp(icc.data() + 20, "Lab ", 4) != 0)
    return "its connection space is neither XYZ nor Lab";
  if (std::memcmp(icc.data() + 12, "abst", 4) == 0 || std::memcmp(icc.data() + 12, "link", 4) == 0)
    return "it is an abstract or device-link profile, not an image's";
  // Indexed pictures count as colour here, as their palette is RGB.
  if (grey != (samples == Picture::kGrey))
    return grey ? "it is a profile for grey images" : "it is a profile for colour images";
  const uint32_t tags = Be32(icc.data() + 128);
  // Dividing the space left keeps a huge count from wrapping in a product: 156 bytes leave 24 for
  // the table, so at most 2 tags of 12 bytes.
  if (tags > (n - 132) / 12) return "its tag table runs past its end";
  for (uint32_t i = 0; i < tags; ++i) {
    const uint8_t* t = icc.data() + 132 + 12 * i;
    // Offset and size are added in 64 bits, as a 32-bit sum could wrap to a small number and pass.
    const uint64_t end = (uint64_t)Be32(t + 4) + Be32(t + 8);
    if (end > n) return "a tag runs past its end";
  }
  return "";
}

bool ReadPngHeader(const std::string& path, const std::string& name, PngHeader* header, std::string* error) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = name + ": " + SystemReason(errno);
    return false;
  }
  // Reaches through the IHDR fields: 8 bytes of signature, 4 of length, 4 of type and 13 of body.
  unsigned char head[29];
  const size_t n = std::fread(head, 1, sizeof head, f);
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (n < sizeof head || std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    std::fclose(f);
    *error = name + ": not a PNG file (no PNG signature and IHDR chunk at its start)";
    return false;
  }
  *header = PngHeader{};
  header->width = Be32(head + 16);
  header->height = Be32(head + 20);
  header->bitDepth = head[24];
  header->colorType = head[25];
  header->interlaced = head[28] != 0;
  // The chunks up to the image data: their lengths and types, and the body
  // of pHYs (the decoder checks the rest).
  long at = 8 + 12 + (long)Be32(head + 8);
  unsigned char chunk[8 + 9];
  // Seeks to an absolute position, so it does not matter whether a pHYs body was read. Running out
  // of file also ends the walk, with fields not found left at 0 and the result still true.
  while (std::fseek(f, at, SEEK_SET) == 0 && std::fread(chunk, 1, 8, f) == 8) {
    const uint32_t length = Be32(chunk);
    if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || length > 0x7FFFFFFF) break;
    if (std::memcmp(chunk + 4, "pHYs", 4) == 0 && length == 9 && std::fread(chunk + 8, 1, 9, f) == 9) {
      header->xPixelsPerUnit = Be32(chunk + 8);
      header->yPixelsPerUnit = Be32(chunk + 12);
      header->unit = chunk[16];
    }
    if (std::memcmp(chunk + 4, "iCCP", 4) == 0) header->iccChunkBytes = length;
    if ((unsigned long)at > 0x7FFFFFFFul - 12 - length) break;
    // The 12 covers length, type and CRC, which a chunk's length leaves out: a pHYs chunk of 9
    // moves on by 21.
    at += 12 + (long)length;
  }
  std::fclose(f);
  return true;
}

// Counts the bit depth but not the channels, so the row size is a low estimate for colour images
// and errs towards accepting.
bool PngCouldHold(const PngHeader& h, uint64_t fileSize) {
  // Raw bytes of the image: per row a filter byte and the samples (at least
  // one bit per pixel); the whole at most 1032 times what the file holds.
  const uint64_t rowBits = (uint64_t)h.width * (uint64_t)(h.bitDepth ? h.bitDepth : 1);
  const uint64_t rowBytes = 1 + (rowBits + 7) / 8;
  const uint64_t limit = fileSize * 1032u + 1024u;
  // Dividing the limit avoids a product that could overflow, and height 0 is settled before the
  // division. A file of 100 bytes has a limit of 104224: at 1001 bytes a row, 104 rows pass and
  // 105 do not.
  return h.height == 0 || rowBytes <= limit / h.height;
}
