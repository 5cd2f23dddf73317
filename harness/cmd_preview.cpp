// zfhost preview FILE WxH -o OUT: the escape 101 preview written straight
// into host lines, saved as 8-bit RGB with the palette applied.
#include <cstring>

#include "checked.h"
#include "host_image.h"
#include "picture_args.h"

namespace {

constexpr LONG kEscapePreview = 101;

struct {
  std::string input, size;
  PictureArgs picture;
} g;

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
  if (!PictureKindOf("preview", g.picture, &kind, &status)) return status;
  if (int s = CheckPixelLimit(g.size, width, height)) return s;
  size_t rgbBytes = 0, pointerBytes = 0;
  if (!CheckedSize(width, height, 3, &rgbBytes) || !CheckedSize(height, sizeof(BYTE*), 1, &pointerBytes))
    return Fail(g.size + ": too large for this build");

  InputFile input;
  std::string error;
  if (!input.Open(g.input, &error)) return Fail(error);
  OutputFile output;
  if (!output.Create(g.picture.output, &error)) return Fail(error);
  ProbedBmp bmp;
  if (int s = bmp.Open(host, input)) return s;
  uint32_t dataType = 0;
  {
    const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
    if (fd == nullptr) return Fail(input.name() + ": cannot lock the FileData block");
    dataType = fd->dwDataType;
    GlobalUnlock(bmp.block());
  }
  // Preview pixels: red, green, blue for HiColor and True Color, one byte
  // (index, grey level, or the host library's black and white) otherwise.
  // The host's lines are made before the call, as the escape wants them;
  // lines that the preview leaves as they were (a destination wider than the
  // image) stay black.
  const uint32_t pixelBytes = dataType == kTypeHiColor || dataType == kTypeTrueColor ? 3 : 1;
  RowStore lines;
  lines.Init((uint64_t)width * pixelBytes, height);
  std::vector<BYTE*> pointers;
  try {
    pointers.resize(height);
  } catch (...) {
    return Fail(input.name() + ": not enough memory for a " + g.size + " preview");
  }
  for (uint32_t y = 0; y < height; ++y)
    if ((pointers[y] = lines.Row(y)) == nullptr && width != 0)
      return Fail(input.name() + ": not enough memory for a " + g.size + " preview");

  const LONG result = host.fn.Escape(bmp.file(), bmp.block(), kEscapePreview, (LONG_PTR)width, (LONG_PTR)height,
                                     (LONG_PTR)(pointers.empty() ? nullptr : pointers.data()));
  if (result != 1) {
    ExplainReport(host, input);
    return kExitFailure;
  }

  const std::vector<uint32_t> palette = BlockPalette(bmp.block());
  std::vector<uint8_t> rgb((size_t)width * 3 + 1);
  RgbRows rows;
  rows.width = width;
  rows.height = height;
  rows.row = [&](uint32_t y) -> const uint8_t* {
    const BYTE* in = pointers[y];
    if (pixelBytes == 3) return in;
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t c = dataType == kType16Color || dataType == kType256Color
                       ? (in[x] < palette.size() ? palette[in[x]] : 0u)
                       : in[x] * 0x010101u;
      rgb[3 * x] = (uint8_t)(c >> 16);
      rgb[3 * x + 1] = (uint8_t)(c >> 8);
      rgb[3 * x + 2] = (uint8_t)c;
    }
    return rgb.data();
  };
  PictureOptions options;
  options.pngLevel = g.picture.pngLevel;
  if (!WritePicture(output.path(), output.name(), kind, rows, options, &error)) return Fail(error);
  if (!output.Commit(&error)) return Fail(error);
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(preview, "preview", "FILE WxH -o OUT.png|OUT.pam",
               "write the escape 101 preview of a BMP at WxH into a PNG or PAM", &Setup, &Run);
