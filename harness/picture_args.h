// What the reading commands (read, scale, preview) share on the command line:
// the picture they write (-o OUT, --format, --png-level) and, for scale and
// preview, the size: WxH, or --fit WxH for the image's own aspect ratio.
#pragma once
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bmp_facts.h"
#include "checked.h"
#include "host_image.h"
#include "png.h"
#include "zfhost.h"

struct PictureArgs {
  std::string output;
  std::string folder;  // -O DIR (read): one picture per input there
  std::string format;  // "png", "pam" or empty (by the name)
  int pngLevel = 1;
};

// -o OUT, --format, --png-level; with `several`, -O DIR beside -o, and
// neither is required by the parser (the command checks which it got).
inline void AddPictureArgs(CLI::App& c, PictureArgs* a, bool several = false) {
  CLI::Option* o = c.add_option("-o,--output", a->output, "the picture to write: .png or .pam (- for standard output)")
                       ->type_name("OUT");
  if (several)
    c.add_option("-O,--output-dir", a->folder,
                 "write one picture per FILE into DIR, named after it (FILE.png, or FILE.pam with --format pam)")
        ->type_name("DIR")
        ->excludes(o);
  else
    o->required();
  c.add_option("--format", a->format, "png or pam, whatever OUT's name (default: by its extension; PNG for -, a stream or a device, and with -O)")
      ->check(CLI::IsMember({"png", "pam"}))
      ->type_name("KIND");
  c.add_option("--png-level", a->pngLevel, "zlib level of a PNG, 0 to 9 (default 1, fast; 9 for smaller files)")
      ->check(CLI::Range(0, 9))
      ->type_name("N");
}

// The kind of picture, or a usage error (its status in *status).
inline bool PictureKindOf(const char* command, const PictureArgs& a, PictureKind* kind, int* status) {
  if (PictureKindFor(a.output, a.format, kind)) return true;
  *status = UsageError(command, "the output must end in .png or .pam (or give --format): " + a.output);
  return false;
}

// "WxH" with two unsigned 32-bit numbers.
inline bool ParseSize(const std::string& text, uint32_t* w, uint32_t* h) {
  const char* s = text.c_str();
  char* end = nullptr;
  if (*s < '0' || *s > '9') return false;
  const unsigned long long a = std::strtoull(s, &end, 10);
  if (*end != 'x' && *end != 'X') return false;
  const char* second = end + 1;
  if (*second < '0' || *second > '9') return false;
  const unsigned long long b = std::strtoull(second, &end, 10);
  if (*end != '\0' || a > 0xFFFFFFFFull || b > 0xFFFFFFFFull) return false;
  *w = (uint32_t)a;
  *h = (uint32_t)b;
  return true;
}

// A WxH of the command line, checked while parsing: a picture has at least
// one pixel each way.
inline CLI::Validator SizeValidator() {
  return CLI::Validator(
      [](std::string& s) {
        uint32_t w = 0, h = 0;
        if (!ParseSize(s, &w, &h)) return "the size is WxH, e.g. 320x240, not " + s;
        return w == 0 || h == 0 ? "the size is at least 1x1, not " + s : std::string();
      },
      "WxH");
}

// The size that keeps the aspect ratio of a `width` x `height` image inside
// a `boxWidth` x `boxHeight` box, as ImageMagick's -resize makes it: scaled
// by the smaller of the two ratios, the other side rounded (halves up) and at
// least 1. False (nothing set) when the image is empty.
inline bool FitSize(uint32_t width, uint32_t height, uint32_t boxWidth, uint32_t boxHeight, uint32_t* w, uint32_t* h) {
  if (width == 0 || height == 0) return false;
  // side * box / whole, rounded, without a product that could pass 64 bits:
  // the remainder is below whole, and whole and box below 2^32.
  auto scaled = [](uint64_t side, uint64_t box, uint64_t whole) {
    const uint64_t part = (side % whole) * box;
    const uint64_t v = (side / whole) * box + part / whole + (2 * (part % whole) >= whole ? 1 : 0);
    return (uint32_t)(v < 1 ? 1 : v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v);
  };
  // The width limits when boxWidth / width <= boxHeight / height.
  if ((uint64_t)boxWidth * height <= (uint64_t)boxHeight * width) {
    *w = boxWidth;
    *h = scaled(height, boxWidth, width);
  } else {
    *h = boxHeight;
    *w = scaled(width, boxHeight, height);
  }
  return true;
}

// What scale and preview share: FILE, then WxH or --fit WxH, and the
// picture they write.
struct SizedPictureArgs {
  std::string input, size, fit;
  PictureArgs picture;
};

inline void AddSizedPictureArgs(CLI::App& c, SizedPictureArgs* a) {
  c.add_option("FILE", a->input, "the BMP file to read (- for standard input)")->required();
  CLI::Option* size = c.add_option("WxH", a->size, "the size to make, e.g. 320x240")->check(SizeValidator());
  c.add_option("--fit", a->fit,
               "instead of WxH: the largest size inside this box that keeps the image's aspect ratio (as "
               "ImageMagick's -resize WxH makes it)")
      ->type_name("WxH")
      ->check(SizeValidator())
      ->excludes(size);
  AddPictureArgs(c, &a->picture);
}

// Everything before the plug-in makes the picture: the size (given, or
// fitted to the image) within the pixel limit and this build's sizes, the
// input checked, the output created, the file probed.
struct SizedPictureJob {
  uint32_t width = 0, height = 0;            // of the picture
  uint32_t imageWidth = 0, imageHeight = 0;  // of the image, as the probe found it
  uint32_t dataType = 0;
  std::string size;  // WxH of the picture, for messages
  PictureKind kind = PictureKind::kPng;
  InputFile input;
  OutputFile output;
  ProbedBmp bmp;
};

inline int CheckPictureSize(const std::string& what, uint32_t width, uint32_t height) {
  if (int s = CheckPixelLimit(what, width, height)) return s;
  size_t rgbBytes = 0, pointerBytes = 0;
  if (!CheckedSize(width, height, 3, &rgbBytes) || !CheckedSize(height, sizeof(void*), 1, &pointerBytes))
    return Fail(what + ": too large for this build");
  return kExitOk;
}

inline int StartSizedPicture(Host& host, const char* command, const SizedPictureArgs& a, SizedPictureJob* job) {
  if (a.size.empty() && a.fit.empty()) return UsageError(command, "the size is missing: give WxH or --fit WxH");
  int status = kExitOk;
  if (!PictureKindOf(command, a.picture, &job->kind, &status)) return status;
  if (!a.size.empty()) {
    ParseSize(a.size, &job->width, &job->height);
    job->size = a.size;
    if (int s = CheckPictureSize(a.size, job->width, job->height)) return s;
  }
  std::string error;
  if (!job->input.Open(a.input, &error)) return Fail(error);
  if (!job->output.Create(a.picture.output, &error)) return Fail(error);
  if (int s = job->bmp.Open(host, job->input)) return s;
  const FileData* fd = static_cast<const FileData*>(GlobalLock(job->bmp.block()));
  if (fd == nullptr) return Fail(job->input.name() + ": cannot lock the FileData block");
  job->dataType = fd->dwDataType;
  job->imageWidth = fd->dwWidth;
  job->imageHeight = fd->dwHeight;
  GlobalUnlock(job->bmp.block());
  // An image without pixels has no picture at any size (the preview would
  // leave the lines as they were, a scaled read hand over a blank one).
  if (job->imageWidth == 0 || job->imageHeight == 0)
    return Fail(job->input.name() + ": " + NoPixelsText(job->imageWidth, job->imageHeight));
  if (!a.fit.empty()) {
    uint32_t boxWidth = 0, boxHeight = 0;
    ParseSize(a.fit, &boxWidth, &boxHeight);
    FitSize(job->imageWidth, job->imageHeight, boxWidth, boxHeight, &job->width, &job->height);
    job->size = std::to_string(job->width) + "x" + std::to_string(job->height);
    if (int s = CheckPictureSize(job->size, job->width, job->height)) return s;
  }
  return kExitOk;
}
