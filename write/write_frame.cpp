// zfBmpFileWrite: preparation, headers, colour table, then the pixel data
// through the uncompressed writer or the run-length writer, and finally the
// block made to describe the file just written.
#include <cstring>

#include "bmp_write.h"
#include "data_types.h"
#include "file_data_lock.h"
#include "global_block.h"
#include "report.h"
#include "write_output.h"
#include "write_prep.h"

namespace {

// Pixels per metre from dots per inch × 10000, rounded to the nearest; wide
// arithmetic so that no resolution wraps around.
int32_t PelsPerMeter(uint32_t resolution) { return (int32_t)(((uint64_t)resolution + 127) / 254); }

}  // namespace

bool BmpWritesRle(const FileData* fd) {
  return fd->priv.bRle && fd->priv.bWindowsHeader && RunLengthAllowed(fd->dwDataType);
}

BOOL BmpWriteColorTable(WriterOutput& out, const FileData* fd, const WriteLayout* layout, BOOL bWindowsHeader) {
  const uint32_t entries = layout->dwColorCount;
  const uint32_t entrySize = bWindowsHeader ? 4 : 3;
  const uint32_t bytes = entries * entrySize;  // at most 256 × 4
  GlobalBlock table, work;
  if (table.AllocateLocked(bytes + 2) != GlobalBlock::kOk) return FALSE;
  if (work.AllocateLocked(entries * 4 + 16) != GlobalBlock::kOk) return FALSE;

  BYTE* o = table.data();
  if (fd->dwDataType == kTypeGray) {
    // Greyscale pixels are levels, whatever palette the block carries.
    for (uint32_t i = 0; i < entries; ++i) o[i * entrySize] = o[i * entrySize + 1] = o[i * entrySize + 2] = (BYTE)i;
  } else if (fd->hPalette != 0) {
    PALETTEENTRY* pe = (PALETTEENTRY*)work.data();
    // Entries the palette does not have stay black (zero-filled buffer).
    GetPaletteEntries(RecToHandle<HPALETTE>(fd->hPalette), 0, entries, pe);
    for (uint32_t i = 0; i < entries; ++i) {
      o[i * entrySize] = pe[i].peBlue;
      o[i * entrySize + 1] = pe[i].peGreen;
      o[i * entrySize + 2] = pe[i].peRed;
    }
  } else if (entries == 2) {
    o[entrySize] = o[entrySize + 1] = o[entrySize + 2] = 255;
  } else {
    for (uint32_t i = 0; i < entries; ++i) o[i * entrySize] = o[i * entrySize + 1] = o[i * entrySize + 2] = (BYTE)i;
  }
  work.Free();
  return out.Put(o, bytes, site::kWriteFrameColorTable);
}

extern "C" LONG WINAPI zfBmpFileWrite(HFILE hFile, HGLOBAL hFileData, WriteRequest* pRequest,
                                      WriteLineProc pfnWriteLine) {
  // Without a callback there is nothing to ask for lines; refuse before the
  // block or the file is touched.
  if (pfnWriteLine == nullptr) {
    Report(site::kWriteFrameNoCallback);
    return 0;
  }
  if (!BmpPrepareWrite(hFileData)) return 0;

  // The preparation made the block whole.
  FileDataLock lock(hFileData);
  FileData* fd = lock.LockedOrRefuse(site::kWriteFrameLock, site::kWriteFrameLock);
  if (!fd) return 0;

  // No reader defines a layout for a code outside the six; writing one as
  // True Color would take lines of a shape the host never promised.
  const uint32_t dataType = fd->dwDataType;
  const DataTypeFacts* facts = FactsOf(dataType);
  if (facts == nullptr) {
    Report(site::kWriteFrameUnknownDataType);
    return 0;
  }

  const bool windows = fd->priv.bWindowsHeader != 0;
  const bool rle = BmpWritesRle(fd);
  const uint32_t width = fd->dwWidth, height = fd->dwHeight;
  const uint32_t bitsPerPixel = facts->fileBits;
  const uint32_t entries = facts->fileColors;
  const uint32_t headerSize = windows ? kInfoHeaderSize : kCoreHeaderSize;
  const uint32_t entrySize = windows ? 4 : 3;
  const uint32_t offBits = kFileHeaderSize + headerSize + entries * entrySize;
  const SafeSize rowBytes = PaddedRowBytes(width, bitsPerPixel);
  const SafeSize imageBytes = rowBytes * SafeSize(height);
  uint32_t rowSize, imageSize, fileSize;

  // A size that the chosen header cannot carry is refused rather than cut to
  // its low bits: the core header keeps 16 bits, the info header a positive
  // 32-bit signed width and height, and the file header a 32-bit file size.
  const uint32_t maxSide = windows ? 0x7FFFFFFFu : 0xFFFFu;
  if (width > maxSide || height > maxSide || !rowBytes.FitsU32(&rowSize) || !imageBytes.FitsU32(&imageSize) ||
      !(SafeSize(offBits) + imageBytes).FitsU32(&fileSize)) {
    Report(site::kWriteFrameTooLarge);
    return 0;
  }

  BmpHeaders headers;
  std::memset(&headers, 0, sizeof headers);
  headers.dwRowSize = rowSize;
  headers.file.bfType = kBmpFileType;
  headers.file.bfSize = fileSize;
  headers.file.bfOffBits = offBits;
  headers.info.biSize = kInfoHeaderSize;
  headers.info.biWidth = (int32_t)width;
  headers.info.biHeight = (int32_t)height;
  headers.info.biPlanes = 1;
  headers.info.biBitCount = (uint16_t)bitsPerPixel;
  headers.info.biCompression = rle ? facts->rleCompression : kBiRgb;
  headers.info.biSizeImage = imageSize;
  headers.info.biXPelsPerMeter = PelsPerMeter(fd->dwXResolution);
  headers.info.biYPelsPerMeter = PelsPerMeter(fd->dwYResolution);
  headers.core.bcSize = kCoreHeaderSize;
  headers.core.bcWidth = (uint16_t)width;
  headers.core.bcHeight = (uint16_t)height;
  headers.core.bcPlanes = 1;
  headers.core.bcBitCount = (uint16_t)bitsPerPixel;

  // Everything from here goes through the output stage; its first block
  // holds the headers and the colour table until the pixel writer grows it.
  WriterOutput out(hFile);
  out.Put(&headers.file, kFileHeaderSize, site::kWriteFrameFileHeader);
  if (windows)
    out.Put(&headers.info, kInfoHeaderSize, site::kWriteFrameInfoHeader);
  else
    out.Put(&headers.core, kCoreHeaderSize, site::kWriteFrameCoreHeader);

  WriteLayout layout;
  layout.dwPaletteOffset = entries ? kFileHeaderSize + headerSize : 0;
  layout.dwBitsOffset = offBits;
  layout.dwColorCount = entries;
  LONG result;
  if (entries && !BmpWriteColorTable(out, fd, &layout, windows)) {
    out.Report(site::kWriteFrameColorTableMemory);
    result = 0;
  } else {
    result = rle ? BmpWriteRlePixels(out, fd, &headers, pRequest, pfnWriteLine)
                 : BmpWritePixels(out, fd, &layout, &headers, pRequest, pfnWriteLine);
  }
  // What was gathered reaches the file whatever the result, as it did row
  // by row: a stopped or failed write leaves the rows before the stop. Only
  // then is the write complete; a block that does not go out is reported
  // here unless the failure before it was.
  if (!out.Flush()) return 0;
  if (result != 1) return result;

  // The block now describes the file just written, so that a later read
  // through it decodes that file: its offsets and compression, and none of
  // the layout flags of the file it was first read from (top-down rows,
  // 32-bit or 5-6-5 pixels, an inverted or coloured two-entry table).
  fd->bDirectInfo = 0;
  fd->bReadable = 1;
  const uint32_t field = (!rle && dataType != kTypeBlackWhite && dataType != kType16Color) ? 1 : 0;
  fd->dwField648 = field;
  fd->dwField652 = field;
  fd->dwCompression = rle ? 2 : 0;
  fd->dwField584 = 1;
  fd->dwField576 = 0;
  fd->priv.dwPaletteOffset = layout.dwPaletteOffset;
  fd->priv.dwBitsOffset = layout.dwBitsOffset;
  fd->priv.dwColorCount = layout.dwColorCount;
  fd->priv.dwField748 = 0;
  fd->priv.bRle = rle ? 1 : 0;
  fd->priv.b32Bit = 0;
  fd->priv.dw16BitFormat = dataType == kTypeHiColor ? 15 : 0;
  fd->priv.bInvertedMono = 0;
  fd->priv.bColorMono = 0;
  fd->priv.bReserved[0] = 0;
  // A property list cached for the file the block described before would be
  // handed out as this file's: drop the cache (the list stays the host's), so
  // the next request builds from the file just written.
  fd->hProperties = 0;
  return 1;
}
