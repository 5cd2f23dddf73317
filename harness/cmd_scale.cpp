// zfhost scale FILE WxH -o OUT.png|OUT.pam: the scaled read (bScaled) into
// its single callback, written as 8-bit RGB with the palette applied.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host_image.h"
#include "scale_args.h"

namespace {

struct ScaleCollector {
  ReadRequest request;  // first: the plug-in gets its address
  HostImage* image;
  int calls;
};

LONG WINAPI KeepImage(ReadRequest* pRequest, LONG, LONG, LONG width, LONG lines, BYTE** lineArray, LONG, LONG,
                      LONG) {
  ScaleCollector* c = reinterpret_cast<ScaleCollector*>(pRequest);
  HostImage* img = c->image;
  ++c->calls;
  if ((uint32_t)width != img->width || (uint32_t)lines != img->height) return 0;  // not what was asked for
  const uint32_t rowBytes = HostRowBytes(img->dataType, img->width);
  for (uint32_t y = 0; y < img->height; ++y) std::memcpy(img->rows[y].data(), lineArray[y], rowBytes);
  return 1;
}

int ScaleCommand(Host& host, int argc, char** argv) {
  ScaleArgs args;
  if (int status = ParseScaleArgs("scale", argc, argv, &args)) return status;

  ProbedBmp bmp;
  if (int status = bmp.Open(host, args.input)) return status;
  HostImage image;
  {
    const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
    if (fd == nullptr) return Fail("cannot lock the FileData block");
    image.dataType = fd->dwDataType;
    GlobalUnlock(bmp.block());
  }
  image.width = args.width;
  image.height = args.height;
  // The host's copy of the lines: refused before asking the plug-in when it
  // could not be held.
  if ((uint64_t)HostRowBytes(image.dataType, args.width) * args.height > 0x40000000u)
    return Fail("the scaled image would exceed 1 GiB");
  image.rows.assign(args.height, std::vector<uint8_t>(HostRowBytes(image.dataType, args.width), 0));

  ScaleCollector c{};
  c.request.bScaled = 1;
  c.request.dwDestWidth = args.width;
  c.request.dwDestHeight = args.height;
  c.image = &image;
  const LONG result = host.fn.FileRead(bmp.file(), 0, bmp.block(), &c.request, &KeepImage, 0);
  if (result != 1) return c.calls == 1 ? Fail("the scaled lines were not of the size asked for") : kExitFailure;

  image.palette = BlockPalette(bmp.block());
  std::string error;
  if (!WriteImage(args.output, ToRgb(image), &error)) return Fail(error);
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(scale, "scale", "FILE WxH -o OUT.png|OUT.pam",
               "read a BMP resampled to WxH in one callback into a PNG or PAM", &ScaleCommand);
