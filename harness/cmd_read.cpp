// zfhost read FILE -o OUT.png|OUT.pam [--band Y,COUNT]: a full-resolution
// read through ReadLineProc, written as 8-bit RGB with the palette applied.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_image.h"

namespace {

bool ParseBand(const char* text, uint32_t* y, uint32_t* count) {
  char* end = nullptr;
  const unsigned long a = std::strtoul(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  const unsigned long b = std::strtoul(second, &end, 10);
  if (end == second || *end != '\0' || a > 0xFFFFFFFFul || b == 0 || b > 0xFFFFFFFFul) return false;
  *y = (uint32_t)a;
  *count = (uint32_t)b;
  return true;
}

int ReadCommand(Host& host, int argc, char** argv) {
  const char* input = nullptr;
  const char* output = nullptr;
  uint32_t y = 0, count = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "-o")) {
      if (++i == argc) return UsageError("read", "-o needs a file");
      output = argv[i];
    } else if (!std::strcmp(argv[i], "--band")) {
      if (++i == argc || !ParseBand(argv[i], &y, &count)) return UsageError("read", "--band needs Y,COUNT");
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      return UsageError("read", std::string("unknown option ") + argv[i]);
    } else if (!input) {
      input = argv[i];
    } else {
      return UsageError("read", "read takes one file");
    }
  }
  if (!input || !output) return UsageError("read", "read needs FILE and -o OUT");

  ProbedBmp bmp;
  if (int status = bmp.Open(host, input)) return status;
  HostImage image;
  if (int status = ReadHostImage(host, bmp, y, count, &image)) return status;
  RgbImage rgb;
  if (!ToRgb(image, &rgb)) return Fail("not enough memory for the picture");
  std::string error;
  if (!WriteImage(output, rgb, &error)) return Fail(error);
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(read, "read", "FILE -o OUT.png|OUT.pam [--band Y,COUNT]",
               "read a BMP at full resolution through ReadLineProc into a PNG or PAM", &ReadCommand);
