// A host for the benchmark programs: a BMP read through the plug-in's
// exports into host lines, and those lines as top-down RGB8.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "zf_bench_line.h"

namespace zfbench {

// How a host image gets its memory for a read.
enum class ImageMemory {
  kReused,  // the memory of the last read, already faulted in (grown when too small)
  kFresh,   // a new malloc block for every read, not zeroed, freed after it (Free)
};

// An image as the host holds it: rows top first in the host line layout of
// its data type, the block's palette beside it.
class HostImage {
 public:
  explicit HostImage(ImageMemory memory = ImageMemory::kReused) : memory_(memory) {}
  ~HostImage() { Free(); }
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  // Room for `bytes` of pixels before a read, by the image's kind of memory.
  // False when malloc refuses.
  bool Allocate(size_t bytes);
  // Gives the pixels back (a fresh image after each read).
  void Free();

  uint8_t* pixels() { return pixels_; }
  const uint8_t* pixels() const { return pixels_; }
  size_t bytes() const { return bytes_; }
  uint8_t* row(uint32_t y) { return pixels_ + y * rowBytes; }
  const uint8_t* row(uint32_t y) const { return pixels_ + y * rowBytes; }

  uint32_t dataType = 0, width = 0, height = 0;
  size_t rowBytes = 0;
  std::vector<uint32_t> palette;  // 0xRRGGBB

 private:
  ImageMemory memory_;
  uint8_t* pixels_ = nullptr;
  size_t bytes_ = 0, capacity_ = 0;
};

// Bytes of one host line of the data type, as the readers deliver it (a
// black-and-white line without the file row's padding).
size_t HostLineBytes(uint32_t dataType, uint32_t width);
// Top-down RGB8: indices through the palette, grey levels, 5-5-5 channels
// widened by repeating their top bits (v << 3 | v >> 2), black and white
// bits as black and white.
std::vector<uint8_t> ToRgb8(const HostImage& image);
// The host layout's short name: bw1, idx4, idx8, gray8, rgb555, rgb24.
const char* LayoutName(uint32_t dataType);

// Z32BMP.fio from the program's folder, every export resolved; null with a
// reason when it cannot be loaded.
const PluginExports* LoadPlugin(std::string* why);

// Opens and probes path; the block stays the caller's (FreeProbed).
HGLOBAL Probe(const PluginExports& fn, const std::string& path, HFILE* file, std::string* why);
void FreeProbed(HGLOBAL block, HFILE file);
// The block's palette as 0xRRGGBB entries; empty without one.
std::vector<uint32_t> BlockPalette(HGLOBAL block);

// A whole read as a host makes it: open, probe, zfBmpFileRead at full size
// with every line copied into `image`, release, close. The image's memory
// is taken by its kind (HostImage::Allocate).
bool ReadThroughPlugin(const PluginExports& fn, const std::string& path, HostImage* image, std::string* why);

}  // namespace zfbench
