// A recording host for writer tests: it holds an image in the host's line
// layouts, serves its lines through a WriteLineProc, logs every call, and can
// fail (null) or cancel (-1) at a chosen call.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "z32bmp.h"

class WriteHost;

// The request the writer gets: the host's five words, then the host's own
// pointer back to itself ("the host may hold its own data around it").
struct HostedWriteRequest {
  WriteRequest request;
  WriteHost* host;
};

class WriteHost {
 public:
  struct Call {
    WriteRequest* request;
    LONG x, y, count, lines, flags, arg7, arg8;
  };

  // An image of the given data type; every line zero until set.
  WriteHost(uint32_t dataType, uint32_t width, uint32_t height);

  uint32_t dataType() const { return dataType_; }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  // Bytes of one host line: the packed padded row for black and white,
  // else width × bytes per pixel.
  uint32_t lineBytes() const { return lineBytes_; }
  // Host bytes per pixel; 0 for black and white, whose line is the file row.
  uint32_t bytesPerPixel() const { return bytesPerPixel_; }

  std::vector<BYTE>& row(uint32_t y) { return rows_[y]; }
  const std::vector<BYTE>& row(uint32_t y) const { return rows_[y]; }
  // Sets pixel x of row y (one host pixel of bytesPerPixel bytes; for black
  // and white, bit x of the packed row, most significant first).
  void SetPixel(uint32_t x, uint32_t y, uint32_t value);
  // Fills the image from fn(x, y) -> host pixel value.
  template <class F>
  void Fill(F fn) {
    for (uint32_t y = 0; y < height_; ++y)
      for (uint32_t x = 0; x < width_; ++x) SetPixel(x, y, fn(x, y));
  }

  // The region the writer is asked for (whole image by default).
  void SetRegion(int32_t x, int32_t y, int32_t w, int32_t h);
  WriteRequest* request() { return &req_.request; }
  static BYTE** WINAPI Proc(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG lines, LONG flags,
                            LONG arg7, LONG arg8);

  // 0-based call index at which to answer null, -1, or a cell holding a null
  // line; -1 for never.
  int failAt = -1;
  int cancelAt = -1;
  int nullLineAt = -1;
  // Serve a copy of each line, so that a writer that changed the lines it is
  // given could not change the stored image (host_lines_test holds the
  // writers to lines in pages that cannot be written).
  bool serveCopies = false;

  std::vector<Call> calls;
  // Calls that asked for a line outside the image (a writer fault).
  int badCalls = 0;

 private:
  uint32_t dataType_, width_, height_, lineBytes_, bytesPerPixel_;
  std::vector<std::vector<BYTE>> rows_;
  std::vector<BYTE> copy_;
  BYTE* cell_ = nullptr;
  HostedWriteRequest req_;
};

// Bytes of a whole file; empty when it cannot be read.
std::vector<BYTE> ReadWholeFile(const std::string& path);

// A host-made block without the tag: movable, zero-filled, `bytes` long,
// with the image fields of the common part set.
HGLOBAL MakeHostBlock(uint32_t dataType, uint32_t width, uint32_t height, SIZE_T bytes = 736);
// A tagged 801-byte block as the probe would leave it for these choices.
HGLOBAL MakeTaggedBlock(uint32_t dataType, uint32_t width, uint32_t height, bool windowsHeader, bool rle);

// Little-endian field readers for checking written bytes.
inline uint32_t LoadLe16(const std::vector<BYTE>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
inline uint32_t LoadLe32(const std::vector<BYTE>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((uint32_t)b[at + 3] << 24);
}
