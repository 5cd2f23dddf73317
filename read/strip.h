// Full-resolution reading: zfBmpFileRead's band path and its line plan.
#pragma once
#include <cstdint>

#include "z32bmp.h"
#include "zwin.h"

// Runs the full-resolution read of a band (RLE files go to ReadRle).
// Result: 1 when every requested line was delivered, 0 after a reported
// failure, or the value of 0 or less with which ReadLineProc stopped.
LONG ReadStrip(HFILE hFile, FileData* fd, BmpPrivate* priv, ReadRequest* pRequest, ReadLineProc pfnReadLine);

// The scaled path of zfBmpFileRead (bScaled set): resamples the whole image
// and delivers it in one callback; owns its own reports and its deletions of
// hPalette / hPalette2. Defined by the scaled reader.
LONG ReadScaledRequest(HFILE hFile, HGLOBAL hFileData, FileData* fd, ReadRequest* pRequest,
                       ReadLineProc pfnReadLine);

// How one file line becomes one host line, chosen once per read from the
// data type and the private flags.
enum class LineKind {
  kBits,          // 1 bit, handed over as stored
  kBitsInverted,  // 1 bit, every bit inverted (table rewritten to black, white)
  kNibbles,       // 4 bits unpacked to one byte per pixel
  kBytes,         // 8-bit indices or grey levels as stored
  kBitsToBytes,   // 1 bit expanded to bytes 0 / 1 (two-colour tables)
  kWords555,      // 16-bit 5-5-5 as stored
  kWords565,      // 16-bit 5-6-5 converted to 5-5-5
  kBgr24,         // 24-bit, blue and red exchanged
  kBgrx32,        // 32-bit compacted to red, green, blue
};

// Bits per pixel of the host's line for a line kind: what dwBitsPerPixel
// says for a block whose file needs that kind.
inline uint32_t HostBits(LineKind kind) {
  switch (kind) {
    case LineKind::kBits:
    case LineKind::kBitsInverted:
      return 1;
    case LineKind::kNibbles:
    case LineKind::kBytes:
    case LineKind::kBitsToBytes:
      return 8;
    case LineKind::kWords555:
    case LineKind::kWords565:
      return 16;
    case LineKind::kBgr24:
    case LineKind::kBgrx32:
      return 24;
  }
  return 0;
}

struct LinePlan {
  LineKind kind;
  uint32_t fileBits;       // bits per pixel of the stored line
  uint32_t workBits;       // bits per pixel of the work buffer, 0 when none
  uint32_t xStartBytes;    // bytes per pixel by which dwXStart advances the pointer (0: not advanced)
};

// The plan for a block; false when the data type and flags describe no
// layout the reader knows (a block not filled by the probe).
bool ChooseLinePlan(const FileData* fd, LinePlan* plan);

// Largest width or height that any reader serves: the values are handed to
// the host as signed 32-bit arguments.
constexpr uint32_t kMaxImageDimension = 0x7FFFFFFF;

// The length of the file, or -1 when the file layer cannot tell; the file
// position is left at the end.
int64_t FileLength(HFILE hFile);

// True when the block marks a file that stores its rows top-down.
bool IsTopDown(const FileData* fd);
