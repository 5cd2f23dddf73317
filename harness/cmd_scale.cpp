// zfhost scale FILE WxH -o OUT: the scaled read (bScaled) into its single
// callback, written as 8-bit RGB with the palette applied.
#include <cstring>

#include "checked.h"
#include "host_image.h"
#include "picture_args.h"

namespace {

struct {
  std::string input, size;
  PictureArgs picture;
} g;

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

void Setup(CLI::App& c) {
  c.add_option("FILE", g.input, "the BMP file to read (- for standard input)")->required();
  AddSizeArg(c, &g.size);
  AddPictureArgs(c, &g.picture);
}

int Run(Host& host) {
  uint32_t width = 0, height = 0;
  ParseSize(g.size, &width, &height);
  PictureKind kind;
  int status = kExitOk;
  if (!PictureKindOf("scale", g.picture, &kind, &status)) return status;
  if (int s = CheckPixelLimit(g.size, width, height)) return s;
  size_t rgbBytes = 0;
  if (!CheckedSize(width, height, 3, &rgbBytes)) return Fail(g.size + ": too large for this build");

  InputFile input;
  std::string error;
  if (!input.Open(g.input, &error)) return Fail(error);
  OutputFile output;
  if (!output.Create(g.picture.output, &error)) return Fail(error);
  ProbedBmp bmp;
  if (int s = bmp.Open(host, input)) return s;
  HostImage image;
  {
    const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
    if (fd == nullptr) return Fail(input.name() + ": cannot lock the FileData block");
    image.dataType = fd->dwDataType;
    GlobalUnlock(bmp.block());
  }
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
  if (c.outOfMemory) return Fail(input.name() + ": not enough memory for the " + g.size + " picture");
  if (c.wrongSize) return Fail(input.name() + ": the scaled lines were not of the size asked for");
  if (result != 1) {
    ExplainReport(host, input);
    return kExitFailure;
  }
  return SavePicture(image, output, kind, g.picture.pngLevel, nullptr, 0);
}

}  // namespace

ZFHOST_COMMAND(scale, "scale", "FILE WxH -o OUT.png|OUT.pam",
               "read a BMP resampled to WxH in one callback into a PNG or PAM", &Setup, &Run);
