// Pictures in and out of the harness: images written as PNG or PAM row by
// row, and PNG files read row by row. On Linux PNG is libpng's; on Windows,
// where libpng is not at hand, the stb headers' (chosen by the build), with
// the chunks that stb does not write added around its image data. Both give
// the same chunks and pixels, and both read a PNG the same way: 16-bit
// samples reduced to their high byte, no colour-space or gamma conversion,
// alpha (and tRNS) dropped with the colours kept as stored.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An image to write, rows top first, with what a PNG keeps besides the
// pixels. A PAM holds the same pixels as 8-bit RGB.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  // kRgb: 3 bytes a pixel; kGrey: a grey level a byte; kIndexed: an index
  // into `palette` a byte.
  enum Samples { kRgb, kGrey, kIndexed };
  Samples samples = kRgb;
  // Bits of a PNG's grey or index samples (1, 2, 4 or 8); rows still hold
  // one sample a byte, grey levels as 0 to 2^bits - 1.
  int bits = 8;
  std::vector<uint32_t> palette;  // 0xRRGGBB, for kIndexed: every index used
  // pHYs: pixels per metre, 0 for none.
  uint32_t xPixelsPerMetre = 0, yPixelsPerMetre = 0;
  // iCCP: the ICC profile, kept only when CheckIccProfile takes it.
  std::vector<uint8_t> iccProfile;
  // sRGB with this rendering intent (0 to 3); -1 for none. Never beside a
  // profile.
  int srgbIntent = -1;
  // Row y, valid until the next call; null when its memory cannot be had.
  std::function<const uint8_t*(uint32_t y)> row;
};

// The name that a written iCCP chunk gives its profile.
constexpr const char kIccProfileName[] = "ICC profile";

// Why a PNG of `samples` cannot carry `profile` (its header and tag table as
// an ICC profile has them, for RGB or grey by the samples), or "" when it can.
std::string CheckIccProfile(const std::vector<uint8_t>& profile, Picture::Samples samples);

// One row of the picture as 8-bit RGB into `rgb` (width * 3 bytes).
void PictureRowToRgb(const Picture& picture, const uint8_t* samples, uint8_t* rgb);

enum class PictureKind { kPng, kPam };
// The kind of picture to write to `name`: `format` ("png" or "pam") when
// given, else the extension (".png", ".pam", any case); a stream (standard
// output "-", /dev/fd/N, a device, a FIFO, a socket) is PNG unless `format`
// says otherwise. False when neither tells.
bool PictureKindFor(const std::string& name, const std::string& format, PictureKind* kind);
// Whether `name` is "-", an open descriptor's name or a file that is not a
// regular file or a folder: an output that is written straight through.
bool IsStreamName(const std::string& name);

struct PictureOptions {
  // zlib level of a PNG: 1 (the default) with one fixed filter is fast; 2 to
  // 9 try every filter per row and compress harder; 0 stores.
  int pngLevel = 1;
  // Called after each row written, with the number written so far.
  std::function<void(uint32_t)> progress;
};

// Writes the picture; false with "NAME: reason" in *error (`name` is what the
// messages call the file).
bool WritePicture(const std::string& path, const std::string& name, PictureKind kind, const Picture& rows,
                  const PictureOptions& options, std::string* error);
bool WritePam(const std::string& path, const std::string& name, const Picture& rows, const PictureOptions& options,
              std::string* error);
bool WritePng(const std::string& path, const std::string& name, const Picture& rows, const PictureOptions& options,
              std::string* error);

// The header of a PNG file (its IHDR chunk) and what the chunks before its
// image data say.
struct PngHeader {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  bool interlaced = false;
  // pHYs: pixels per unit, the unit 1 for the metre and 0 for none (an
  // aspect ratio alone); all 0 without the chunk.
  uint32_t xPixelsPerUnit = 0, yPixelsPerUnit = 0;
  int unit = 0;
  // iCCP: the length of its (compressed) chunk, 0 without one.
  uint32_t iccChunkBytes = 0;
  // 1 for grey (colour types 0 and 4), 3 for the rest: the samples per pixel
  // that DecodePng hands over.
  int channels() const { return colorType == 0 || colorType == 4 ? 1 : 3; }
};
bool ReadPngHeader(const std::string& path, const std::string& name, PngHeader* header, std::string* error);
// Whether a file of `fileSize` bytes could hold the pixels its header claims:
// deflate packs at most 1032 bytes into one, so a claim beyond that is refused
// before any memory is taken for it.
bool PngCouldHold(const PngHeader& header, uint64_t fileSize);

// Decodes the rows in order, top first, handing each to `row` (y, samples:
// channels() bytes per pixel); a false from `row` stops with *error as the
// callback left it.
bool DecodePng(const std::string& path, const std::string& name, const PngHeader& header,
               const std::function<bool(uint32_t y, const uint8_t* samples)>& row, std::string* error);
