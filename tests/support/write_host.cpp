/*
 * Keeps an image in memory as host lines and serves them to a writer through a callback, logging
 * each request. The constructor sizes the rows, SetPixel fills them, and Proc answers with the
 * address of cell_, which points at a stored line or a copy. ReadWholeFile fetches written bytes
 * for checking, and the two block makers return unlocked global blocks that the caller must free.
 */
#include "write_host.h"

#include <cstdio>
#include <cstring>

#include "data_types.h"

namespace {

// The host layout of a data type; a code outside the six is held as a byte a
// pixel, so that the writer's refusal of it can be tested.
const DataTypeFacts& FactsOrBytes(uint32_t dataType) {
  // Static, because the function returns a reference to it.
  static constexpr DataTypeFacts kUnknown = {0, 8, false, false, 8, 0, 0, 1, 0};
  const DataTypeFacts* facts = FactsOf(dataType);
  return facts != nullptr ? *facts : kUnknown;
}

}  // namespace

WriteHost::WriteHost(uint32_t dataType, uint32_t width, uint32_t height)
    : dataType_(dataType), width_(width), height_(height) {
  const DataTypeFacts& facts = FactsOrBytes(dataType);
  // Zero marks packed one-bit lines here, in SetPixel and in Proc. Such a line of width 33 needs 5
  // bytes and is padded to 8.
  bytesPerPixel_ = facts.hostPixelBytes();
  // Black-and-white lines are padded to whole words, as a host may hold them.
  lineBytes_ = bytesPerPixel_ == 0 ? ((width + 7) / 8 + 3) & ~3u : width * bytesPerPixel_;
  rows_.assign(height, std::vector<BYTE>(lineBytes_, 0));
  req_.host = this;
  SetRegion(0, 0, (int32_t)width, (int32_t)height);
}

void WriteHost::SetPixel(uint32_t x, uint32_t y, uint32_t value) {
  BYTE* p = rows_[y].data();
  if (bytesPerPixel_ == 0) {
    // The leftmost pixel is the top bit: x = 10 selects mask 0x20 in byte 1.
    const BYTE bit = (BYTE)(0x80 >> (x & 7));
    if (value)
      p[x / 8] |= bit;
    else
      p[x / 8] &= (BYTE)~bit;
    return;
  }
  // Lowest byte first: 0x112233 in three bytes is stored as 33 22 11.
  for (uint32_t i = 0; i < bytesPerPixel_; ++i) p[x * bytesPerPixel_ + i] = (BYTE)(value >> (8 * i));
}

void WriteHost::SetRegion(int32_t x, int32_t y, int32_t w, int32_t h) {
  std::memset(&req_.request, 0, sizeof req_.request);
  req_.request.dwXStart = x;
  req_.request.dwYStart = y;
  req_.request.dwXCount = w;
  req_.request.dwYCount = h;
}

BYTE** WINAPI WriteHost::Proc(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG lines, LONG flags,
                              LONG arg7, LONG arg8) {
  WriteHost* self = reinterpret_cast<HostedWriteRequest*>(pRequest)->host;
  const int index = (int)self->calls.size();
  // Logged before any answer is chosen, so failed, cancelled and out-of-range calls count towards
  // the indexes too.
  self->calls.push_back({pRequest, x, y, count, lines, flags, arg7, arg8});
  if (index == self->failAt) return nullptr;
  if (index == self->cancelAt) return Z32_WRITE_CANCEL;
  if (index == self->nullLineAt) {
    self->cell_ = nullptr;
    return &self->cell_;
  }
  // The sum is made in 64 bits so that a large x plus count cannot wrap past the check. The
  // scripted answers above return earlier and never raise badCalls.
  if (y < 0 || (uint32_t)y >= self->height_ || x < 0 || count < 0 || (uint64_t)x + count > self->width_) {
    ++self->badCalls;
    return nullptr;
  }
  // Packed lines are served from the row's start whatever x is; other lines start at pixel x.
  BYTE* line = self->rows_[y].data() + (self->bytesPerPixel_ ? (size_t)x * self->bytesPerPixel_ : 0);
  if (self->serveCopies) {
    // The copy has the whole row's length, as a host line would.
    self->copy_.assign(line, self->rows_[y].data() + self->lineBytes_);
    // With x above 0 the copy starts out shorter than a row. For 30-byte lines of 3-byte pixels, x
    // = 4 copies 18 bytes, and zeros extend them to 34.
    self->copy_.resize(self->lineBytes_ + 4, 0);
    line = self->copy_.data();
  }
  // Both cell_ and copy_ are reused, so an answer holds only until the next call.
  self->cell_ = line;
  return &self->cell_;
}

std::vector<BYTE> ReadWholeFile(const std::string& path) {
  std::vector<BYTE> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  BYTE buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

HGLOBAL MakeHostBlock(uint32_t dataType, uint32_t width, uint32_t height, SIZE_T bytes) {
  // The caller's size must cover the FileData fields set below.
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!h) return nullptr;
  FileData* fd = (FileData*)GlobalLock(h);
  fd->dwBitsPerPixel = FactsOrBytes(dataType).hostBits;
  fd->dwWidth = width;
  fd->dwHeight = height;
  fd->dwXResolution = 720000;
  fd->dwYResolution = 720000;
  fd->dwDataType = dataType;
  GlobalUnlock(h);
  return h;
}

HGLOBAL MakeTaggedBlock(uint32_t dataType, uint32_t width, uint32_t height, bool windowsHeader, bool rle) {
  // Needs the full structure size, since the priv flags are written as well.
  HGLOBAL h = MakeHostBlock(dataType, width, height, kFileDataSize);
  if (!h) return nullptr;
  FileData* fd = (FileData*)GlobalLock(h);
  std::memcpy(fd->chFormatTag, "BMPF", 4);
  fd->dwField684 = 65;
  fd->wField734 = 400;
  fd->bReadable = 1;
  fd->priv.bWindowsHeader = windowsHeader ? 1 : 0;
  fd->priv.bRle = rle ? 1 : 0;
  GlobalUnlock(h);
  return h;
}
