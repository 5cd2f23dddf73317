// Pictures in and out of the harness: 8-bit RGB images written as PNG or PAM
// row by row, and PNG files read row by row. On Linux PNG is libpng's; on
// Windows, where libpng is not at hand, the stb headers' (chosen by the
// build). Both read a PNG the same way: 16-bit samples reduced to their high
// byte, no colour-space or gamma conversion, alpha (and tRNS) dropped with
// the colours kept as stored.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

// 8-bit RGB rows, top first, each width * 3 bytes.
struct RgbRows {
  uint32_t width = 0;
  uint32_t height = 0;
  // Row y, valid until the next call; null when its memory cannot be had.
  std::function<const uint8_t*(uint32_t y)> row;
};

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
bool WritePicture(const std::string& path, const std::string& name, PictureKind kind, const RgbRows& rows,
                  const PictureOptions& options, std::string* error);
bool WritePam(const std::string& path, const std::string& name, const RgbRows& rows, const PictureOptions& options,
              std::string* error);
bool WritePng(const std::string& path, const std::string& name, const RgbRows& rows, const PictureOptions& options,
              std::string* error);

// The header of a PNG file (its IHDR chunk).
struct PngHeader {
  uint32_t width = 0, height = 0;
  int bitDepth = 0, colorType = 0;
  bool interlaced = false;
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
