// zfhost preview FILE WxH -o OUT.png|OUT.pam: the escape 101 preview written
// straight into host lines, saved as 8-bit RGB with the palette applied.
#include <cstdio>
#include <cstring>

#include "host_image.h"
#include "scale_args.h"

namespace {

constexpr LONG kEscapePreview = 101;

int PreviewCommand(Host& host, int argc, char** argv) {
  ScaleArgs args;
  if (int status = ParseScaleArgs("preview", argc, argv, &args)) return status;

  ProbedBmp bmp;
  if (int status = bmp.Open(host, args.input)) return status;
  uint32_t dataType = 0;
  {
    const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
    if (fd == nullptr) return Fail("cannot lock the FileData block");
    dataType = fd->dwDataType;
    GlobalUnlock(bmp.block());
  }
  // Preview pixels: red, green, blue for HiColor and True Color, one byte
  // (index, grey level, or the host library's black and white) otherwise.
  const uint32_t pixelBytes = dataType == kTypeHiColor || dataType == kTypeTrueColor ? 3 : 1;
  if ((uint64_t)args.width * pixelBytes * args.height > 0x40000000u)
    return Fail("the preview would exceed 1 GiB");
  // Lines that the preview leaves as they were (a destination wider than the
  // image) stay black.
  std::vector<std::vector<BYTE>> lines(args.height, std::vector<BYTE>((size_t)args.width * pixelBytes, 0));
  std::vector<BYTE*> pointers;
  for (auto& line : lines) pointers.push_back(line.data());

  const LONG result = host.fn.Escape(bmp.file(), bmp.block(), kEscapePreview, (LONG_PTR)args.width,
                                     (LONG_PTR)args.height, (LONG_PTR)(pointers.empty() ? nullptr : pointers.data()));
  if (result != 1) return kExitFailure;  // reported by the plug-in

  const std::vector<uint32_t> palette = BlockPalette(bmp.block());
  RgbImage out;
  out.width = args.width;
  out.height = args.height;
  out.rgb.assign((size_t)args.width * args.height * 3, 0);
  for (uint32_t y = 0; y < args.height; ++y) {
    const BYTE* in = lines[y].data();
    uint8_t* px = out.row(y);
    for (uint32_t x = 0; x < args.width; ++x, px += 3) {
      uint32_t c = 0;
      if (pixelBytes == 3) {
        c = (uint32_t)in[3 * x] << 16 | in[3 * x + 1] << 8 | in[3 * x + 2];
      } else if (dataType == kType16Color || dataType == kType256Color) {
        c = in[x] < palette.size() ? palette[in[x]] : 0u;
      } else {
        c = in[x] * 0x010101u;  // grey levels, and black and white as 0 / 255
      }
      px[0] = (uint8_t)(c >> 16);
      px[1] = (uint8_t)(c >> 8);
      px[2] = (uint8_t)c;
    }
  }
  std::string error;
  if (!WriteImage(args.output, out, &error)) return Fail(error);
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(preview, "preview", "FILE WxH -o OUT.png|OUT.pam",
               "write the escape 101 preview of a BMP at WxH into a PNG or PAM", &PreviewCommand);
