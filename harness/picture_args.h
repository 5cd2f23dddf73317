// What the reading commands (read, scale, preview) share on the command line:
// the picture they write (-o OUT, --format, --png-level) and, for scale and
// preview, the size WxH.
#pragma once
#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdlib>
#include <string>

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

// "WxH" with two unsigned 32-bit numbers; 0 is accepted, so that the plug-in
// answers it.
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

// A positional WxH, checked while parsing.
inline void AddSizeArg(CLI::App& c, std::string* size) {
  c.add_option("WxH", *size, "the size to make, e.g. 320x240")
      ->required()
      ->check(CLI::Validator(
          [](std::string& s) {
            uint32_t w, h;
            return ParseSize(s, &w, &h) ? std::string() : "the size is WxH, e.g. 320x240, not " + s;
          },
          "WxH"));
}

// What scale and preview share: FILE WxH and the picture they write.
struct SizedPictureArgs {
  std::string input, size;
  PictureArgs picture;
};

inline void AddSizedPictureArgs(CLI::App& c, SizedPictureArgs* a) {
  c.add_option("FILE", a->input, "the BMP file to read (- for standard input)")->required();
  AddSizeArg(c, &a->size);
  AddPictureArgs(c, &a->picture);
}

// Everything before the plug-in makes the picture: the size within the pixel
// limit and this build's sizes, the input checked, the output created, the
// file probed.
struct SizedPictureJob {
  uint32_t width = 0, height = 0;
  uint32_t dataType = 0;
  PictureKind kind = PictureKind::kPng;
  InputFile input;
  OutputFile output;
  ProbedBmp bmp;
};

inline int StartSizedPicture(Host& host, const char* command, const SizedPictureArgs& a, SizedPictureJob* job) {
  ParseSize(a.size, &job->width, &job->height);
  int status = kExitOk;
  if (!PictureKindOf(command, a.picture, &job->kind, &status)) return status;
  if (int s = CheckPixelLimit(a.size, job->width, job->height)) return s;
  size_t rgbBytes = 0, pointerBytes = 0;
  if (!CheckedSize(job->width, job->height, 3, &rgbBytes) || !CheckedSize(job->height, sizeof(void*), 1, &pointerBytes))
    return Fail(a.size + ": too large for this build");
  std::string error;
  if (!job->input.Open(a.input, &error)) return Fail(error);
  if (!job->output.Create(a.picture.output, &error)) return Fail(error);
  if (int s = job->bmp.Open(host, job->input)) return s;
  const FileData* fd = static_cast<const FileData*>(GlobalLock(job->bmp.block()));
  if (fd == nullptr) return Fail(job->input.name() + ": cannot lock the FileData block");
  job->dataType = fd->dwDataType;
  GlobalUnlock(job->bmp.block());
  return kExitOk;
}
