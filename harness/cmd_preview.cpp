// zfhost preview FILE WxH|--fit WxH -o OUT: the escape 101 preview written
// straight into host lines, saved as 8-bit RGB with the palette applied.
#include <cstring>

#include "checked.h"
#include "data_types.h"
#include "host_image.h"
#include "picture_args.h"

namespace {

constexpr LONG kEscapePreview = 101;

SizedPictureArgs g;

void Setup(CLI::App& c) { AddSizedPictureArgs(c, &g); }

int Run(Host& host) {
  SizedPictureJob job;
  if (int s = StartSizedPicture(host, "preview", g, &job)) return s;
  const uint32_t width = job.width, height = job.height, dataType = job.dataType;
  InputFile& input = job.input;
  ProbedBmp& bmp = job.bmp;
  OutputFile& output = job.output;
  std::string error;
  // Preview pixels: red, green, blue for HiColor and True Color, one byte
  // (index, grey level, or the host library's black and white) otherwise.
  // The host's lines are made before the call, as the escape wants them;
  // lines that the preview leaves as they were (a destination wider than the
  // image) stay black.
  const DataTypeFacts* facts = FactsOf(dataType);
  const uint32_t pixelBytes = facts != nullptr ? facts->previewBytes : 1;
  RowStore lines;
  lines.Init((uint64_t)width * pixelBytes, height);
  std::vector<BYTE*> pointers;
  try {
    pointers.resize(height);
  } catch (...) {
    return Fail(input.name() + ": not enough memory for a " + job.size + " preview");
  }
  for (uint32_t y = 0; y < height; ++y)
    if ((pointers[y] = lines.Row(y)) == nullptr && width != 0)
      return Fail(input.name() + ": not enough memory for a " + job.size + " preview");

  const LONG result = host.fn.Escape(bmp.file(), bmp.block(), kEscapePreview, (LONG_PTR)width, (LONG_PTR)height,
                                     (LONG_PTR)(pointers.empty() ? nullptr : pointers.data()));
  if (result != 1) {
    ExplainReport(host, input, bmp.block());
    return kExitFailure;
  }

  const std::vector<uint32_t> palette = BlockPalette(bmp.block());
  std::vector<uint8_t> rgb((size_t)width * 3 + 1);
  Picture rows;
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
  if (!WritePicture(output.path(), output.name(), job.kind, rows, options, &error)) return Fail(error);
  if (!output.Commit(&error)) return Fail(error);
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(preview, "preview", "FILE WxH|--fit WxH -o OUT.png|OUT.pam [--format png|pam] [--png-level N]",
               "write the escape 101 preview of a BMP at WxH into a PNG or PAM", &Setup, &Run);
