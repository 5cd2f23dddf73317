// Header probe: zfBmpGetFileData.
//
// Reads the file header and the info header, decides whether the plug-in
// supports the file, and fills a new FileData block for it. The probe accepts
// what the header rules accept and stores width and height as given (the
// absolute height for top-down files); the readers refuse what they cannot
// serve safely.
#include <cstring>

#include "bmp_fields.h"
#include "global_holders.h"
#include "palette.h"
#include "probe.h"
#include "read_report.h"
#include "safe_math.h"
#include "z32bmp.h"
#include "z32misc.h"

namespace {

constexpr DWORD kRoutineProbe = 1;

// Locations of our own, for files the probe refuses because no reader could
// serve them soundly.
constexpr DWORD kLocCompressionMismatch = 274;  // a compression that the bit count cannot have
constexpr DWORD kLocNegativeWidth = 276;        // a width below zero
constexpr DWORD kLocBeyondHostMemory = 278;     // host lines of more than 2^32 bytes
constexpr DWORD kLocNoSecondPalette = 340;      // the direct-read descriptor's palette copy fails

void ProbeReport(DWORD location, DWORD messageId) { ReadReport(kModuleProbe, kRoutineProbe, location, messageId); }

// The new block: freed on every failure path, handed to the host on success.
class NewFileData {
 public:
  NewFileData() = default;
  NewFileData(const NewFileData&) = delete;
  NewFileData& operator=(const NewFileData&) = delete;
  ~NewFileData() {
    if (data_ != nullptr) GlobalUnlock(handle_);
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  bool Create() {
    handle_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kFileDataSize);
    if (handle_ != nullptr) data_ = static_cast<FileData*>(GlobalLock(handle_));
    return data_ != nullptr;
  }
  FileData* get() const { return data_; }
  // Unlocks the block and gives up ownership.
  HGLOBAL Release() {
    HGLOBAL h = handle_;
    GlobalUnlock(handle_);
    data_ = nullptr;
    handle_ = nullptr;
    return h;
  }

 private:
  HGLOBAL handle_ = nullptr;
  FileData* data_ = nullptr;
};

HGLOBAL ProbeFailure() { return (HGLOBAL)(intptr_t)-1; }

// Pixels per metre to the host's unit (dots per inch times 10000), or the
// display's logical resolution when the header gives none that is usable.
// The product is unsigned: a negative value counts as in range and wraps as a
// 32-bit value would, without signed overflow.
uint32_t HostResolution(int32_t pixelsPerMetre, int logPixelsIndex) {
  if (pixelsPerMetre != 0 && pixelsPerMetre <= 2000000) return (uint32_t)pixelsPerMetre * 254u;
  HDC ic = CreateICA("DISPLAY", nullptr, nullptr, nullptr);
  if (ic == nullptr) return 720000;
  const uint32_t dpi = (uint32_t)GetDeviceCaps(ic, logPixelsIndex);
  DeleteDC(ic);
  return dpi * 10000u;
}

bool NameStartsWith(const char* name, const char* prefix, int length) {
  return lstrlenA(name) >= length &&
         CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name, length, prefix, length) == CSTR_EQUAL;
}

}  // namespace

bool HostGetsDirectInfo(const char* modulePath) {
  // Scan in the multibyte code page, so that a trail byte equal to '\' inside
  // a double-byte character is not taken for a separator.
  const char* lastSlash = nullptr;
  for (const char* p = modulePath; *p != '\0'; p = CharNextA(p))
    if (*p == '\\') lastSlash = p;
  if (lastSlash == nullptr) return true;
  const char* name = lastSlash + 1;
  return NameStartsWith(name, "Tavra", 5) || NameStartsWith(name, "QX", 2);
}

bool IsDefault555Masks(const uint8_t* masks) {
  return ReadLe32(masks) == 0x7C00u && ReadLe32(masks + 4) == 0x03E0u && ReadLe32(masks + 8) == 0x001Fu;
}

extern "C" HGLOBAL WINAPI zfBmpGetFileData(HFILE hFile, LONG_PTR, LONG_PTR, LONG_PTR) {
  uint8_t fileHeader[kFileHeaderSize];
  _llseek(hFile, 0, FILE_BEGIN);
  if (_lread(hFile, fileHeader, sizeof fileHeader) != sizeof fileHeader) {
    ProbeReport(93, kMsgUnknownFormat);
    return nullptr;
  }
  if (ReadLe16(fileHeader) != kBmpFileType) {
    ProbeReport(98, kMsgUnknownFormat);
    return nullptr;
  }

  // Up to 124 bytes of info header. Bytes that the file does not supply stay
  // zero; fields beyond the bytes read are not otherwise tested.
  uint8_t info[kV5HeaderSize] = {};
  UINT got = _lread(hFile, info, sizeof info);
  if (got == (UINT)HFILE_ERROR) got = 0;
  if (got <= kCoreHeaderSize) {
    ProbeReport(105, kMsgUnknownFormat);
    return nullptr;
  }

  const uint32_t headerSize = ReadLe32(info);
  uint32_t width = 0, height = 0, bitCount = 0, compression = 0, colorsUsed = 0;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  bool windowsHeader = false, v5Header = false, topDown = false, negativeWidth = false;
  switch (headerSize) {
    case kCoreHeaderSize:
      width = ReadLe16(info + 4);
      height = ReadLe16(info + 6);
      bitCount = ReadLe16(info + 10);
      break;
    case kV5HeaderSize:
      v5Header = true;
      [[fallthrough]];
    case kInfoHeaderSize: {
      windowsHeader = true;
      width = ReadLe32(info + 4);
      negativeWidth = ReadLeS32(info + 4) < 0;
      const int32_t storedHeight = ReadLeS32(info + 8);
      // A negative height marks rows stored top-down. The host gets the
      // absolute height (2^31 for the one value without a positive twin,
      // which the readers refuse).
      topDown = storedHeight < 0;
      height = topDown ? 0u - (uint32_t)storedHeight : (uint32_t)storedHeight;
      bitCount = ReadLe16(info + 14);
      compression = ReadLe32(info + 16);
      xPelsPerMeter = ReadLeS32(info + 24);
      yPelsPerMeter = ReadLeS32(info + 28);
      colorsUsed = ReadLe32(info + 32);
      break;
    }
    default:
      ProbeReport(132, kMsgUnknownFormat);
      return nullptr;
  }
  const bool rle = (bitCount == 8 && compression == kBiRle8) || (bitCount == 4 && compression == kBiRle4);

  NewFileData block;
  if (!block.Create()) {
    ProbeReport(158, kMsgNoGlobalMemory);
    return ProbeFailure();
  }
  FileData* fd = block.get();
  BmpPrivate* priv = &fd->priv;

  fd->wField560 = 1;
  fd->wField562 = 1;
  fd->bReadable = 1;
  fd->dwCompression = rle ? 2 : 0;
  fd->dwField584 = 1;
  fd->dwWidth = width;
  fd->dwHeight = height;
  fd->dwXResolution = HostResolution(xPelsPerMeter, LOGPIXELSX);
  fd->dwYResolution = HostResolution(yPelsPerMeter, LOGPIXELSY);

  switch (bitCount) {
    case 1:
      fd->dwDataType = kTypeBlackWhite;
      fd->dwBitsPerPixel = 1;
      priv->dwColorCount = colorsUsed != 0 ? colorsUsed : 2;
      break;
    case 4:
      fd->dwDataType = kType16Color;
      fd->dwBitsPerPixel = 8;
      priv->dwColorCount = colorsUsed != 0 ? colorsUsed : 16;
      break;
    case 8:
      fd->dwDataType = kType256Color;
      fd->dwBitsPerPixel = 8;
      priv->dwColorCount = colorsUsed != 0 ? colorsUsed : 256;
      break;
    case 16:
      fd->dwDataType = kTypeHiColor;
      fd->dwBitsPerPixel = 16;
      // Compression 0 is 5-5-5. Bit fields whose masks are exactly 5-5-5 (they
      // follow a 40-byte header and lie at the same file offset, 54, inside a
      // 124-byte one, so both sit at offset 40 of the bytes read) are 5-5-5 as
      // well; every other nonzero compression is taken as 5-6-5.
      if (compression == 0 || (compression == kBiBitFields && got >= kInfoHeaderSize + 12 &&
                               IsDefault555Masks(info + kInfoHeaderSize)))
        priv->dw16BitFormat = 15;
      else
        priv->dw16BitFormat = 16;
      break;
    case 24:
    case 32:
      fd->dwDataType = kTypeTrueColor;
      fd->dwBitsPerPixel = 24;
      priv->b32Bit = bitCount == 32 ? 1 : 0;
      break;
    default:
      ProbeReport(272, kMsgUnsupported);
      return nullptr;
  }
  // A compression the bit count cannot have (JPEG or PNG data, run-length
  // codes of the other depth, bit fields of an indexed file) would be read as
  // raw pixels: garbage reported as success.
  const bool compressionFits = compression == 0 || (compression == kBiRle8 && bitCount == 8) ||
                               (compression == kBiRle4 && bitCount == 4) ||
                               ((compression == kBiBitFields || compression == kBiAlphaBitFields) &&
                                (bitCount == 16 || bitCount == 32));
  if (!compressionFits) {
    ProbeReport(kLocCompressionMismatch, kMsgUnsupported);
    return nullptr;
  }
  if (negativeWidth) {
    ProbeReport(kLocNegativeWidth, kMsgUnsupported);
    return nullptr;
  }
  // Every host line of the image must fit a 32-bit host's memory together.
  const SafeSize hostBytes = RowBytes(fd->dwWidth, fd->dwBitsPerPixel) * SafeSize(fd->dwHeight);
  if (!hostBytes.valid() || hostBytes.value() > 0xFFFFFFFFull) {
    ProbeReport(kLocBeyondHostMemory, kMsgUnsupported);
    return nullptr;
  }

  fd->bDirectInfo = 0;
  fd->dwField648 = 0;
  fd->dwField652 = 0;
  fd->dwField656 = 0;
  fd->dwField660 = 0;
  fd->wField682 = 0;
  fd->dwField684 = 65;
  std::memcpy(fd->chFormatTag, "BMPF", 4);
  fd->wField734 = 400;
  fd->dwField692 = -1;
  fd->dwField696 = 0;
  fd->dwField704 = 0;
  fd->dwField708 = 0;
  fd->dwField712 = 0;

  priv->dwPaletteOffset = priv->dwColorCount != 0 ? kFileHeaderSize + headerSize : 0;
  // Pixel data cannot start inside the headers, nor inside a colour table
  // whose length the header states: such an offset (0 among them) is read as
  // the data that follows the table. A table whose length is only implied
  // (no colour count) may be shorter than implied, so an offset inside it is
  // kept.
  const uint32_t masksAfter =
      headerSize == kInfoHeaderSize ? (compression == kBiBitFields ? 12 : compression == kBiAlphaBitFields ? 16 : 0) : 0;
  const SafeSize headersEnd = SafeSize(kFileHeaderSize) + SafeSize(headerSize) + SafeSize(masksAfter);
  const SafeSize tableEnd =
      headersEnd + SafeSize(priv->dwColorCount) * SafeSize(headerSize == kCoreHeaderSize ? 3 : 4);
  uint32_t bitsOffset = ReadLe32(fileHeader + 10);
  const bool statedTable = headerSize != kCoreHeaderSize && colorsUsed != 0;
  if (bitsOffset < headersEnd.value() || (statedTable && tableEnd.valid() && bitsOffset < tableEnd.value())) {
    uint32_t after = 0;
    bitsOffset = tableEnd.FitsU32(&after) ? after : 0xFFFFFFFFu;
  }
  priv->dwBitsOffset = bitsOffset;
  priv->bWindowsHeader = windowsHeader ? 1 : 0;
  priv->bRle = rle ? 1 : 0;
  priv->bV5Header = v5Header ? 1 : 0;
  if (v5Header) {
    priv->dwCSType = ReadLe32(info + 56);
    priv->dwProfileOffset = ReadLe32(info + 112);
    priv->dwProfileSize = ReadLe32(info + 116);
  }
  priv->bReserved[kTopDownByte] = topDown ? 1 : 0;

  if (priv->dwColorCount != 0) {
    // The two-entry rules (colour mono, inverted mono) describe 1-bit images;
    // the readers apply them only to one bit per pixel, so they are kept from
    // 4- and 8-bit files, whose indices address the table as it stands.
    HPALETTE palette = BmpLoadPalette(hFile, priv, bitCount == 1);
    if (palette == nullptr) {
      ProbeReport(329, kMsgNoPalette);
      return ProbeFailure();
    }
    fd->hPalette = HandleToRec(palette);
  }

  if (priv->bColorMono != 0) {
    fd->dwDataType = kType256Color;
    fd->dwBitsPerPixel = 8;
  } else if (priv->bGrayRamp != 0) {
    fd->dwDataType = kTypeGray;
    DeleteFilePalette(fd);
  }
  if (fd->dwDataType != kTypeBlackWhite && fd->dwDataType != kType16Color && fd->dwDataType != kType256Color) {
    fd->dwField648 = 1;
    fd->dwField652 = 1;
  }

  if (!rle) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    path[sizeof path - 1] = '\0';
    const bool named = HostGetsDirectInfo(path);
    // Computed in 64 bits: a size that would wrap a 32-bit value is large.
    const SafeSize imageSize = RowBytes(fd->dwWidth, fd->dwBitsPerPixel) * SafeSize(fd->dwHeight);
    const bool large = !imageSize.valid() || imageSize.value() >= kDirectInfoLimit;
    if (!large || named) {
      fd->dwDirectBitsPerPixel = fd->dwBitsPerPixel;
      fd->dwDirectWidth = -1;
      fd->dwDirectHeight = -1;
      fd->dwDirectXResolution = fd->dwXResolution;
      fd->dwDirectYResolution = fd->dwYResolution;
      fd->bDirectInfo = 1;
      fd->dwDirectDataType = fd->dwDataType;
      if (fd->hPalette != 0 && fd->dwDataType != kTypeBlackWhite) {
        // A descriptor that promises a second palette without one would be a
        // failure reported as success.
        HPALETTE copy = ZmCopyPalette(RecToHandle<HPALETTE>(fd->hPalette));
        if (copy == nullptr) {
          ProbeReport(kLocNoSecondPalette, kMsgNoPalette);
          DeleteFilePalette(fd);
          return ProbeFailure();
        }
        fd->hPalette2 = HandleToRec(copy);
      }
    }
  }
  return block.Release();
}
