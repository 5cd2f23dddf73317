// zfhost read FILE -o OUT [--band Y,COUNT], or FILE... -O DIR: a
// full-resolution read through ReadLineProc, written as PNG (indexed, grey or
// RGB, as the image is) or as 8-bit RGB PAM. The host lines as they arrive
// are the only copy of the image.
#include <cstdlib>

#include "batch.h"
#include "host_image.h"
#include "picture_args.h"

namespace {

struct {
  std::vector<std::string> inputs;
  std::string band;
  PictureArgs picture;
} g;

bool ParseBand(const std::string& text, uint32_t* y, uint32_t* count) {
  const char* s = text.c_str();
  char* end = nullptr;
  if (*s < '0' || *s > '9') return false;
  const unsigned long long a = std::strtoull(s, &end, 10);
  if (*end != ',') return false;
  const char* second = end + 1;
  if (*second < '0' || *second > '9') return false;
  const unsigned long long b = std::strtoull(second, &end, 10);
  if (*end != '\0' || a > 0xFFFFFFFFull || b == 0 || b > 0xFFFFFFFFull) return false;
  *y = (uint32_t)a;
  *count = (uint32_t)b;
  return true;
}

void Setup(CLI::App& c) {
  c.add_option("FILE", g.inputs, "the BMP files to read (- for standard input); several need -O DIR")->required();
  AddPictureArgs(c, &g.picture, true);
  c.add_option("--band", g.band, "read COUNT rows from row Y (0 is the top row) instead of the whole image")
      ->type_name("Y,COUNT")
      ->check(CLI::Validator(
          [](std::string& s) {
            uint32_t y, n;
            return ParseBand(s, &y, &n) ? std::string() : "--band needs Y,COUNT with COUNT at least 1, not " + s;
          },
          "Y,COUNT"));
}

int ReadOne(Host& host, const std::string& in, const std::string& out, PictureKind kind) {
  uint32_t y = 0, count = 0;
  if (!g.band.empty()) ParseBand(g.band, &y, &count);
  InputFile input;
  std::string error;
  if (!input.Open(in, &error)) return Fail(error);
  OutputFile output;
  if (!output.Create(out, &error)) return Fail(error);
  ProbedBmp bmp;
  if (int s = bmp.Open(host, input)) return s;

  // One bar for the read and the encode: the lines the plug-in delivers (an
  // RLE file delivers all of them), then the rows written.
  uint64_t lines = count;
  if (const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()))) {
    if (count == 0) lines = fd->dwHeight;
    if (fd->priv.bRle) lines = fd->dwHeight;
    GlobalUnlock(bmp.block());
  }
  HostImage image;
  ProgressBar progress(lines + (count ? count : lines));
  if (int s = ReadHostImage(host, bmp, y, count, HostImage::kHostLines, &progress, &image)) return s;
  return SavePicture(BmpPictureOf(host, bmp, image, kind, output.name()), output, kind, g.picture.pngLevel, &progress,
                     lines);
}

int Run(Host& host) {
  int status = kExitOk;
  if (g.picture.folder.empty()) {
    if (g.picture.output.empty()) return UsageError("read", "read needs -o OUT (or -O DIR for several files)");
    if (g.inputs.size() > 1)
      return UsageError("read", "several files are written to a folder: -O DIR instead of -o " + g.picture.output);
    PictureKind kind;
    if (!PictureKindOf("read", g.picture, &kind, &status)) return status;
    return ReadOne(host, g.inputs[0], g.picture.output, kind);
  }
  const PictureKind kind = g.picture.format == "pam" ? PictureKind::kPam : PictureKind::kPng;
  std::vector<std::string> outputs;
  std::string error;
  if (!BatchOutputs(g.picture.folder, g.inputs, kind == PictureKind::kPam ? ".pam" : ".png", &outputs, &error))
    return UsageError("read", error);
  if (int s = CheckOutputFolder(g.picture.folder)) return s;
  return RunBatch(host, g.inputs, outputs,
                  [&](const std::string& in, const std::string& out) { return ReadOne(host, in, out, kind); });
}

}  // namespace

ZFHOST_COMMAND(read, "read",
               "FILE -o OUT.png|OUT.pam [--format png|pam] [--png-level N] [--band Y,COUNT]\n"
               "FILE... -O DIR [the same options]",
               "read a BMP at full resolution through ReadLineProc into a PNG or PAM", &Setup, &Run);
