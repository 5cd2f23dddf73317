// zfhost scale FILE WxH|--fit WxH -o OUT: the scaled read (bScaled) into its
// single callback, written as 8-bit RGB with the palette applied.
#include <cstring>

#include "checked.h"
#include "host_image.h"
#include "picture_args.h"

namespace {

SizedPictureArgs g;

struct ScaleCollector {
  ReadRequest request;  // first: the plug-in gets its address
  HostImage* image;
  int calls;
  bool wrongSize;
  bool outOfMemory;
};

// The one callback with every line: each becomes an RGB row of the image.
LONG WINAPI KeepImage(ReadRequest* pRequest, LONG, LONG, LONG width, LONG lines, BYTE** lineArray, LONG, LONG, LONG) {
  ScaleCollector* c = reinterpret_cast<ScaleCollector*>(pRequest);
  HostImage* img = c->image;
  ++c->calls;
  if ((uint32_t)width != img->width || (uint32_t)lines != img->height) {
    c->wrongSize = true;
    return 0;
  }
  for (uint32_t y = 0; y < img->height; ++y) {
    uint8_t* row = img->rows.Row(y);
    if (row == nullptr) {
      c->outOfMemory = true;
      return 0;
    }
    HostLineToRgb(img->dataType, lineArray[y], img->width, img->palette, row);
  }
  return 1;
}

void Setup(CLI::App& c) { AddSizedPictureArgs(c, &g); }

int Run(Host& host) {
  SizedPictureJob job;
  if (int s = StartSizedPicture(host, "scale", g, &job)) return s;
  const uint32_t width = job.width, height = job.height;
  InputFile& input = job.input;
  ProbedBmp& bmp = job.bmp;
  HostImage image;
  image.dataType = job.dataType;
  image.width = width;
  image.height = height;
  image.palette = BlockPalette(bmp.block());
  image.rows.Init(3 * (uint64_t)width, height);

  ScaleCollector c{};
  c.request.bScaled = 1;
  c.request.dwDestWidth = width;
  c.request.dwDestHeight = height;
  c.image = &image;
  const LONG result = host.fn.FileRead(bmp.file(), 0, bmp.block(), &c.request, &KeepImage, 0);
  if (c.outOfMemory) return Fail(input.name() + ": not enough memory for the " + job.size + " picture");
  if (c.wrongSize) return Fail(input.name() + ": the scaled lines were not of the size asked for");
  if (result != 1) {
    ExplainReport(host, input, bmp.block());
    return kExitFailure;
  }
  return SavePicture(RgbPictureOf(image), job.output, job.kind, g.picture.pngLevel, nullptr, 0);
}

}  // namespace

ZFHOST_COMMAND(scale, "scale", "FILE WxH|--fit WxH -o OUT.png|OUT.pam [--format png|pam] [--png-level N]",
               "read a BMP resampled to WxH in one callback into a PNG or PAM", &Setup, &Run);
