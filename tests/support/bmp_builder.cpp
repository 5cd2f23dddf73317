/*
 * Builds BMP files in memory from a layout and puts them on disk as temporary files for tests to
 * open. BuildBmp appends the headers, masks, colour table, pixels and trailer in file order; the
 * pixels arrive ready-made, packed by PackRows or given as codes. DefaultBitsOffset repeats
 * BuildBmp's size arithmetic, so the two have to change together. TempBmpFile owns both the file
 * on disk and its open handle.
 */
#include "bmp_builder.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <cstdio>
#include <filesystem>

#include "zwin.h"

namespace {

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

bool IsCore(const BmpLayout& s) { return s.headerSize == 12; }

// Masks sit after a 40-byte header; a 124-byte header holds them itself.
bool MasksAfterHeader(const BmpLayout& s) { return !s.masks.empty() && s.headerSize < 52; }

}  // namespace

uint32_t DefaultBitsOffset(const BmpLayout& s) {
  // Sizes below 16, other than 12, still take 16 bytes, the same floor as in BuildBmp. A 40-byte
  // header with three masks and no palette gives 14 + 40 + 12 = 66.
  uint32_t header = s.headerSize < 16 && !IsCore(s) ? 16 : s.headerSize;
  uint32_t offset = 14 + header + (MasksAfterHeader(s) ? 4 * (uint32_t)s.masks.size() : 0);
  offset += (uint32_t)s.palette.size() * (IsCore(s) ? 3 : 4);
  return offset;
}

std::vector<uint8_t> BuildBmp(const BmpLayout& s) {
  std::vector<uint8_t> b;
  const uint32_t bitsOffset = s.bitsOffset ? *s.bitsOffset : DefaultBitsOffset(s);
  b.push_back((uint8_t)s.type[0]);
  b.push_back((uint8_t)s.type[1]);
  Put32(b, 0);  // file size, filled below
  Put32(b, 0);
  Put32(b, bitsOffset);

  const size_t infoAt = b.size();
  Put32(b, s.headerSize);
  if (IsCore(s)) {
    Put16(b, (uint32_t)s.width);
    Put16(b, (uint32_t)s.height);
    Put16(b, s.planes);
    Put16(b, s.bitCount);
  } else {
    Put32(b, (uint32_t)s.width);
    Put32(b, (uint32_t)s.height);
    Put16(b, s.planes);
    Put16(b, s.bitCount);
    Put32(b, s.compression);
    Put32(b, s.imageSize);
    Put32(b, (uint32_t)s.xPelsPerMeter);
    Put32(b, (uint32_t)s.yPelsPerMeter);
    Put32(b, s.colorsUsed);
    Put32(b, 0);  // important colours
    const uint32_t header = s.headerSize < 16 ? 16 : s.headerSize;
    // All 40 bytes of fields are written by now, so a shorter header is cut back further down,
    // while a longer one gets zeros that the masks and version 5 fields overwrite in place.
    b.resize(infoAt + std::max<uint32_t>(header, 40), 0);
    if (s.headerSize >= 52)
      for (size_t i = 0; i < s.masks.size() && 40 + 4 * i + 4 <= s.headerSize; ++i)
        Set32(b, infoAt + 40 + 4 * i, s.masks[i]);
    if (s.headerSize >= 124) {
      Set32(b, infoAt + 56, s.csType);
      Set32(b, infoAt + 112, s.profileOffset);
      Set32(b, infoAt + 116, s.profileSize);
    }
    b.resize(infoAt + header);
    if (MasksAfterHeader(s))
      for (uint32_t m : s.masks) Put32(b, m);
  }
  for (uint32_t c : s.palette) {
    b.push_back((uint8_t)c);
    b.push_back((uint8_t)(c >> 8));
    b.push_back((uint8_t)(c >> 16));
    if (!IsCore(s)) b.push_back(0);
  }
  // An offset beyond the colour table leaves a gap of zeros before the pixels.
  if (b.size() < bitsOffset) b.resize(bitsOffset, 0);
  else b.resize(bitsOffset);  // an offset inside the headers: the pixels overlap them
  b.insert(b.end(), s.pixels.begin(), s.pixels.end());
  b.insert(b.end(), s.trailer.begin(), s.trailer.end());
  // Patched last, because the size also counts the pixels and the trailer.
  Set32(b, 2, (uint32_t)b.size());
  return b;
}

// Rounds bits up to bytes, then bytes up to a multiple of 4: 21 pixels of 1 bit need 3 bytes and
// are stored as 4. The 64-bit product keeps a large width from wrapping.
uint32_t StoredRowBytes(uint32_t bits, uint32_t width) { return (uint32_t)((((uint64_t)width * bits + 7) / 8 + 3) & ~3ull); }

std::vector<uint8_t> PackRows(uint32_t bits, const std::vector<std::vector<uint32_t>>& rows) {
  std::vector<uint8_t> out;
  for (const auto& row : rows) {
    std::vector<uint8_t> line(StoredRowBytes(bits, (uint32_t)row.size()), 0);
    for (size_t x = 0; x < row.size(); ++x) {
      const uint32_t v = row[x];
      switch (bits) {
        case 1:
        case 2:
        case 4:
        case 8: {
          const size_t bit = x * bits;
          // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 shifts by 4 and pixel 1
          // by 0. Masking the value keeps an oversized index out of its neighbours.
          const int shift = 8 - bits - (int)(bit % 8);
          line[bit / 8] |= (uint8_t)((v & ((1u << bits) - 1)) << shift);
          break;
        }
        case 16:
          line[2 * x] = (uint8_t)v;
          line[2 * x + 1] = (uint8_t)(v >> 8);
          break;
        case 24:
          line[3 * x] = (uint8_t)v;
          line[3 * x + 1] = (uint8_t)(v >> 8);
          line[3 * x + 2] = (uint8_t)(v >> 16);
          break;
        case 32:
          for (int i = 0; i < 4; ++i) line[4 * x + i] = (uint8_t)(v >> (8 * i));
          break;
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

BmpLayout BmpOf(uint32_t headerSize, uint16_t bits, uint32_t compression, int32_t width, int32_t height,
                      std::vector<uint8_t> codes) {
  BmpLayout s;
  s.headerSize = headerSize;
  s.bitCount = bits;
  s.compression = compression;
  s.width = width;
  s.height = height;
  s.pixels = std::move(codes);
  return s;
}

BmpLayout HuffmanSample() {
  BmpLayout s = BmpOf(64, 1, 3, 21, 3,
                            {0x00, 0x13, 0x57, 0x82, 0x40, 0x00, 0x97, 0x00, 0x13, 0x54, 0x3E, 0x38, 0x60, 0x70});
  s.palette = {0x000000, 0xFFFFFF};
  return s;
}

std::vector<uint32_t> GrayRamp() {
  std::vector<uint32_t> p(256);
  for (uint32_t i = 0; i < 256; ++i) p[i] = i * 0x010101u;
  return p;
}

std::string TempPath(const std::string& suffix) {
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) dir = ".";
  // Drawn once per process, so that test programs running side by side get different names; the
  // counter separates the files within one run.
  static const unsigned run = std::random_device{}();
  char name[64];
  std::snprintf(name, sizeof name, "z32bmp_test_%08x_%u", run, counter++);
  return (dir / (name + suffix)).string();
}

bool WriteBytesToFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failed close counts as failure because
  // buffered bytes may only reach the disk then.
  return std::fclose(f) == 0 && ok;
}

TempBmpFile::TempBmpFile(const std::vector<uint8_t>& bytes) : path_(TempPath(".bmp")) {
  // If writing or opening fails, the constructor does not throw; the handle is then negative, and
  // tests have to check it.
  if (WriteBytesToFile(path_, bytes)) handle_ = _lopen(path_.c_str(), OF_READ);
}

void TempBmpFile::Close() {
  if (handle_ != HFILE_ERROR) _lclose(handle_);
  handle_ = HFILE_ERROR;
}

TempBmpFile::~TempBmpFile() {
  // Closed first, since Windows does not delete a file while this handle is open. Close may
  // already have run, and a second call does nothing.
  Close();
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}
