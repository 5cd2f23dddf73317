// What the harness's reading commands share: a BMP opened and probed through
// the plug-in, read into host lines, and those lines shown as RGB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "png.h"
#include "zfhost.h"

// A file opened for the plug-in and the block the probe made for it. The
// destructor deletes the block's palettes, frees it and closes the file.
class ProbedBmp {
 public:
  ProbedBmp() = default;
  ~ProbedBmp();
  ProbedBmp(const ProbedBmp&) = delete;
  ProbedBmp& operator=(const ProbedBmp&) = delete;

  // Opens and probes; on failure returns the exit status (the plug-in's
  // report has been printed), else kExitOk.
  int Open(Host& host, const std::string& path);
  HFILE file() const { return file_; }
  HGLOBAL block() const { return block_; }

 private:
  HFILE file_ = HFILE_ERROR;
  HGLOBAL block_ = nullptr;
};

// An image in the host's line layout of its data type.
struct HostImage {
  uint32_t dataType = 0;
  uint32_t width = 0;
  uint32_t height = 0;  // rows held (the band's count)
  uint32_t firstRow = 0;  // image row of rows[0]
  std::vector<std::vector<uint8_t>> rows;  // top first, full width each (empty: never delivered)
  std::vector<uint32_t> palette;  // 0xRRGGBB, from the block's palette
};

// Bytes of one full host line.
uint64_t HostRowBytes(uint32_t dataType, uint32_t width);

// Reads rows [y, y + count) at full width (all rows when count is 0 and y 0)
// through zfBmpFileRead with a ReadLineProc that keeps every line. Shows a
// progress bar on a terminal. Returns an exit status.
int ReadHostImage(Host& host, const ProbedBmp& bmp, uint32_t y, uint32_t count, HostImage* out);

// The image as the host shows it: indices through the palette (an index
// beyond it is black), grey levels as grey, 5-5-5 channels as v * 255 / 31
// rounded, True Color as it is.
RgbImage ToRgb(const HostImage& image);
// The same, false when the memory for it cannot be had.
bool ToRgb(const HostImage& image, RgbImage* rgb);
