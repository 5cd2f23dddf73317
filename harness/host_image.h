// What the harness's reading commands share: a BMP opened and probed through
// the plug-in, read into host lines (kept as they are, or shown as RGB row by
// row as they arrive), and those lines as RGB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files.h"
#include "png.h"
#include "progress.h"
#include "row_store.h"
#include "zfhost.h"

// A file opened for the plug-in and the block the probe made for it. The
// destructor deletes the block's palettes, frees it and closes the file.
class ProbedBmp {
 public:
  ProbedBmp() = default;
  ~ProbedBmp();
  ProbedBmp(const ProbedBmp&) = delete;
  ProbedBmp& operator=(const ProbedBmp&) = delete;

  // Opens and probes; on failure returns the exit status (the reason, or the
  // plug-in's report and what in the file caused it, has been printed).
  int Open(Host& host, const InputFile& input);
  HFILE file() const { return file_; }
  HGLOBAL block() const { return block_; }
  const InputFile& input() const { return *input_; }
  // Closes the file early (the block stays), e.g. before the input is
  // replaced by an output of the same name.
  void CloseFile();

 private:
  HFILE file_ = HFILE_ERROR;
  HGLOBAL block_ = nullptr;
  const InputFile* input_ = nullptr;
};

// After a failure that the plug-in reported about `input`: one more line on
// standard error with what in the file caused it, when the harness can tell
// (`block`, when the probe made one, says where the readers start).
void ExplainReport(const Host& host, const InputFile& input, HGLOBAL block = nullptr);
// The same line's text without the file's name, printing nothing; "" when
// the harness cannot tell.
std::string ReportExplanation(const Host& host, const InputFile& input, HGLOBAL block = nullptr);

// The entries of the block's palette as 0xRRGGBB; empty when it has none.
std::vector<uint32_t> BlockPalette(HGLOBAL block);

// Bytes of one full host line, as the readers deliver it.
uint64_t HostRowBytes(uint32_t dataType, uint32_t width);

// One host line as 8-bit RGB: indices through the palette (an index beyond
// it is black), grey levels as grey, 5-5-5 channels as v * 255 / 31 rounded,
// True Color as it is.
void HostLineToRgb(uint32_t dataType, const uint8_t* line, uint32_t width, const std::vector<uint32_t>& palette,
                   uint8_t* rgb);

// An image read from a BMP: rows [firstRow, firstRow + height) of the image.
struct HostImage {
  enum Form { kHostLines, kRgb };
  Form form = kRgb;
  uint32_t dataType = 0;
  uint32_t width = 0;
  uint32_t height = 0;            // rows held (the band's count)
  uint32_t firstRow = 0;          // image row of row 0
  std::vector<uint32_t> palette;  // 0xRRGGBB, from the block's palette
  // kHostLines: the lines as delivered (black-and-white rows padded to a
  // multiple of 4 bytes, as the writer takes them); kRgb: 3 bytes a pixel.
  // Rows that never arrived are absent (black).
  RowStore rows;
};

// Reads rows [y, y + count) at full width (all rows when count is 0) through
// zfBmpFileRead with a ReadLineProc that keeps every line of the band as it
// arrives, in `form`. Memory follows the lines delivered, never the header.
// `progress`, when given, advances one step per line. Returns a status.
int ReadHostImage(Host& host, const ProbedBmp& bmp, uint32_t y, uint32_t count, HostImage::Form form,
                  ProgressBar* progress, HostImage* out);

// The rows of an RGB image for the picture writers (absent rows black).
Picture RgbPictureOf(const HostImage& image);

// The ICC profile that the file embeds, from the plug-in's property list
// (empty without one, or when the file cannot hold the one its header
// names).
std::vector<uint8_t> EmbeddedProfile(Host& host, const ProbedBmp& bmp);

// The picture of a BMP's image read as host lines, as a PNG keeps it: 16 and
// 256 colours indexed with the file's colour table (at the fewest bits that
// hold it), grey as grey, black and white as 1 bit, the rest RGB; the
// block's resolution, the embedded profile, or sRGB where the header says
// so. A profile that the picture cannot carry is said on standard error
// (for `outName`) and left out; a PAM (`kind`) holds none. The picture
// refers to `image`.
Picture BmpPictureOf(Host& host, const ProbedBmp& bmp, const HostImage& image, PictureKind kind,
                     const std::string& outName);

// Writes the picture to `output` as PNG or PAM and puts it in place; the
// bar, when given, goes on from `progressBase`. A status.
int SavePicture(const Picture& picture, OutputFile& output, PictureKind kind, int pngLevel, ProgressBar* progress,
                uint64_t progressBase);
