// Header probe: zfBmpGetFileData.
//
// Reads the file header and the info header, decides whether the plug-in
// supports the file, and fills a new FileData block for it. The probe accepts
// what the header rules accept and stores width and height as given (the
// absolute height for top-down files); it refuses what no reader could serve
// (compressed rows stored top-down among them), and the readers refuse what
// a block that the probe did not make may still describe.
#include <cstring>

#include "bmp_headers.h"
#include "data_types.h"
#include "file_data_lock.h"
#include "global_block.h"
#include "layout.h"
#include "palette.h"
#include "probe.h"
#include "report.h"
#include "safe_math.h"
#include "z32bmp.h"
#include "z32misc.h"

namespace {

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

// The kinds of info header, by their size.
enum class HeaderKind {
  kCore,     // 12: OS/2 1.x, 16-bit sizes, 3-byte colour entries
  kOs2,      // 16 to 64 (but 40, 52, 56): OS/2 2.x; the fields beyond the size are zero
  kWindows,  // 40, 52 (masks), 56 (masks and alpha), 108 (version 4), 124 (version 5)
};
bool KindOfHeader(uint32_t size, HeaderKind* kind) {
  switch (size) {
    case kCoreHeaderSize:
      *kind = HeaderKind::kCore;
      return true;
    case kInfoHeaderSize:
    case kMasksHeaderSize:
    case kAlphaMasksHeaderSize:
    case kV4HeaderSize:
    case kV5HeaderSize:
      *kind = HeaderKind::kWindows;
      return true;
    default:
      if (size >= kOs2MinHeaderSize && size <= kOs2MaxHeaderSize) {
        *kind = HeaderKind::kOs2;
        return true;
      }
      return false;
  }
}

// What the headers say, before anything is allocated.
struct Headers {
  HeaderKind kind = HeaderKind::kWindows;
  uint32_t size = 0;
  uint32_t width = 0, height = 0, bitCount = 0, compression = 0, colorsUsed = 0;
  int32_t xPelsPerMeter = 0, yPelsPerMeter = 0;
  bool negativeWidth = false, topDown = false;
  uint32_t masksAfter = 0;    // bytes of masks after a 40-byte header
  bool masksKnown = false;    // the file holds the masks it needs
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue
};

// The compression, with its meaning for the header kind and the bit count:
// the encoding, and whether masks are read. False for a compression the bit
// count cannot have.
bool EncodingOf(const Headers& h, Encoding* encoding, bool* masked) {
  *encoding = Encoding::kRaw;
  *masked = false;
  const uint32_t c = h.compression, b = h.bitCount;
  if (c == 0) return true;
  if (c == kBiRle8 && b == 8) return *encoding = Encoding::kRle8, true;
  if (c == kBiRle4 && b == 4) return *encoding = Encoding::kRle4, true;
  if (h.kind == HeaderKind::kOs2) {
    // OS/2 2.x gives 3 and 4 their own meanings.
    if (c == kOs2Huffman1D && b == 1) return *encoding = Encoding::kHuffman1D, true;
    if (c == kOs2Rle24 && b == 24) return *encoding = Encoding::kRle24, true;
    return false;
  }
  if ((c == kBiBitFields || c == kBiAlphaBitFields) && (b == 16 || b == 32)) return *masked = true, true;
  return false;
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


extern "C" HGLOBAL WINAPI zfBmpGetFileData(HFILE hFile, LONG_PTR, LONG_PTR, LONG_PTR) {
  BmpFileHeader fileHeader;
  _llseek(hFile, 0, FILE_BEGIN);
  if (_lread(hFile, &fileHeader, sizeof fileHeader) != sizeof fileHeader) {
    Report(site::kProbeShortFileHeader);
    return nullptr;
  }
  if (fileHeader.bfType != kBmpFileType) {
    Report(site::kProbeNotBm);
    return nullptr;
  }

  // Up to 124 bytes of info header (and the masks that may follow a 40-byte
  // one). Bytes that the file does not supply stay zero; fields beyond the
  // bytes read are not otherwise tested.
  uint8_t bytes[kV5HeaderSize] = {};
  UINT got = _lread(hFile, bytes, sizeof bytes);
  if (got == (UINT)HFILE_ERROR) got = 0;
  if (got <= kCoreHeaderSize) {
    Report(site::kProbeShortInfoHeader);
    return nullptr;
  }

  Headers h;
  BmpInfoHeader info;
  std::memcpy(&info, bytes, sizeof info);
  h.size = info.biSize;
  if (!KindOfHeader(h.size, &h.kind)) {
    Report(site::kProbeHeaderSize);
    return nullptr;
  }
  BmpV5Header v5{};
  if (h.kind == HeaderKind::kCore) {
    BmpCoreHeader core;
    std::memcpy(&core, bytes, sizeof core);
    h.width = core.bcWidth;
    h.height = core.bcHeight;
    h.bitCount = core.bcBitCount;
  } else {
    // The masks lie at the same place whether they follow a 40-byte header
    // or belong to a larger one; every other field ends with the header's
    // size (an OS/2 2.x header may stop after any field: the rest are zero).
    BmpBitFieldMasks masks;
    std::memcpy(&masks, bytes + offsetof(BmpV5Header, masks), sizeof masks);
    for (uint32_t i = h.size; i < sizeof bytes; ++i) bytes[i] = 0;
    std::memcpy(&info, bytes, sizeof info);
    std::memcpy(&v5, bytes, sizeof v5);
    h.width = (uint32_t)info.biWidth;
    h.negativeWidth = info.biWidth < 0;
    const int32_t storedHeight = info.biHeight;
    // A negative height marks rows stored top-down. The host gets the
    // absolute height.
    h.topDown = storedHeight < 0;
    h.height = h.topDown ? 0u - (uint32_t)storedHeight : (uint32_t)storedHeight;
    h.bitCount = info.biBitCount;
    h.compression = info.biCompression;
    h.xPelsPerMeter = info.biXPelsPerMeter;
    h.yPelsPerMeter = info.biYPelsPerMeter;
    h.colorsUsed = info.biClrUsed;
    if (h.kind == HeaderKind::kWindows && (h.compression == kBiBitFields || h.compression == kBiAlphaBitFields)) {
      if (h.size == kInfoHeaderSize) h.masksAfter = h.compression == kBiBitFields ? 12 : 16;
      h.masksKnown = got >= kMasksHeaderSize;
      h.masks[0] = masks.red;
      h.masks[1] = masks.green;
      h.masks[2] = masks.blue;
    }
  }

  // The new block: freed on every failure path, handed to the host on success.
  GlobalBlock block;
  FileData* fd = block.TakeRecord<FileData>(site::kProbeNoBlock, site::kProbeNoBlock);
  if (fd == nullptr) return ProbeFailure();
  BmpPrivate* priv = &fd->priv;

  // The layout: the bit count first (its refusal comes first), then the
  // compression it may have, then what no reader could serve soundly.
  const uint32_t bits = h.bitCount;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64) {
    Report(site::kProbeBitCount);
    return nullptr;
  }
  Encoding encoding = Encoding::kRaw;
  bool masked = false;
  // A compression the bit count cannot have (JPEG or PNG data, run-length
  // codes of the other depth, bit fields of an indexed file) would be read
  // as raw pixels: garbage reported as success.
  if (!EncodingOf(h, &encoding, &masked) || (bits == 64 && h.compression != 0)) {
    Report(site::kProbeCompression);
    return nullptr;
  }
  if (h.negativeWidth) {
    Report(site::kProbeNegativeWidth);
    return nullptr;
  }
  // Compressed rows run bottom-up by definition (Windows allows a negative
  // height only for uncompressed data). A stream that holds the top row
  // first could only be read whole before its first line, or handed over
  // top row first, against the order every host takes lines in.
  if (h.topDown && encoding != Encoding::kRaw) {
    Report(site::kProbeTopDownCompressed);
    return nullptr;
  }
  // A height of -2^31 is 2^31 rows top-down: one more than the host's signed
  // row arguments carry, so that every reader would refuse the block.
  if (h.height > kMaxImageDimension) {
    Report(site::kProbeHeightBeyondSignedCount);
    return nullptr;
  }
  PixelMasks masks;
  if (bits == 16) masks = {{10, 5}, {5, 5}, {0, 5}};
  if (bits == 32) masks = {{16, 8}, {8, 8}, {0, 8}};
  if (masked) {
    bool usable = h.masksKnown && ParseMask(h.masks[0], bits, &masks.red) && ParseMask(h.masks[1], bits, &masks.green) &&
                  ParseMask(h.masks[2], bits, &masks.blue);
    usable = usable && (masks.red.width | masks.green.width | masks.blue.width) != 0;
    if (!usable) {
      Report(site::kProbeMasks);
      return nullptr;
    }
  }
  const bool compressed = encoding != Encoding::kRaw;

  fd->wField560 = 1;
  fd->wField562 = 1;
  fd->bReadable = 1;
  fd->dwCompression = compressed ? 2 : 0;
  fd->dwField584 = 1;
  fd->dwWidth = h.width;
  fd->dwHeight = h.height;
  fd->dwXResolution = HostResolution(h.xPelsPerMeter, LOGPIXELSX);
  fd->dwYResolution = HostResolution(h.yPelsPerMeter, LOGPIXELSY);

  uint32_t defaultColors = 0;
  switch (bits) {
    case 1:
      fd->dwDataType = kTypeBlackWhite;
      defaultColors = 2;
      if (encoding == Encoding::kHuffman1D) priv->dwField748 = stored_layout::kHuffman1D;
      break;
    case 2:
      // Four colours are handed over as 16-colour indices.
      fd->dwDataType = kType16Color;
      defaultColors = 4;
      priv->dwField748 = stored_layout::kIndexed2;
      break;
    case 4:
      fd->dwDataType = kType16Color;
      defaultColors = 16;
      break;
    case 8:
      fd->dwDataType = kType256Color;
      defaultColors = 256;
      break;
    case 16:
      switch (ClassifyMasks(16, masks)) {
        case MaskKind::k555:
          fd->dwDataType = kTypeHiColor;
          priv->dw16BitFormat = 15;
          break;
        case MaskKind::k565:
          fd->dwDataType = kTypeHiColor;
          priv->dw16BitFormat = 16;
          break;
        default:
          // Any other masks: the host gets True Color.
          fd->dwDataType = kTypeTrueColor;
          priv->dwField748 = stored_layout::FromMasks(masks);
          break;
      }
      break;
    case 24:
      fd->dwDataType = kTypeTrueColor;
      if (encoding == Encoding::kRle24) priv->dwField748 = stored_layout::kRle24;
      break;
    case 32:
      fd->dwDataType = kTypeTrueColor;
      priv->b32Bit = 1;
      if (ClassifyMasks(32, masks) != MaskKind::kBgrx) priv->dwField748 = stored_layout::FromMasks(masks);
      break;
    case 64:
      fd->dwDataType = kTypeTrueColor;
      priv->dwField748 = stored_layout::kRgba64;
      break;
  }
  fd->dwBitsPerPixel = FactsOf(fd->dwDataType)->hostBits;
  if (bits <= 8) priv->dwColorCount = h.colorsUsed != 0 ? h.colorsUsed : defaultColors;

  // Every host line of the image must fit a 32-bit host's memory together.
  const SafeSize hostBytes = RowBytes(fd->dwWidth, fd->dwBitsPerPixel) * SafeSize(fd->dwHeight);
  if (!hostBytes.valid() || hostBytes.value() > 0xFFFFFFFFull) {
    Report(site::kProbeBeyondHostMemory);
    return nullptr;
  }

  fd->bDirectInfo = 0;
  fd->dwField648 = 0;
  fd->dwField652 = 0;
  fd->dwField656 = 0;
  fd->dwField660 = 0;
  fd->wField682 = 0;
  StoreFormatTag(fd);
  fd->dwField692 = -1;
  fd->dwField696 = 0;
  fd->dwField704 = 0;
  fd->dwField708 = 0;
  fd->dwField712 = 0;

  priv->dwPaletteOffset = priv->dwColorCount != 0 ? kFileHeaderSize + h.size : 0;
  // Pixel data cannot start inside the headers, nor inside a colour table
  // whose length the header states: such an offset (0 among them) is read as
  // the data that follows the table. A table whose length is only implied
  // (no colour count) may be shorter than implied, so an offset inside it is
  // kept.
  const SafeSize headersEnd = SafeSize(kFileHeaderSize) + SafeSize(h.size) + SafeSize(h.masksAfter);
  const SafeSize tableEnd =
      headersEnd + SafeSize(priv->dwColorCount) * SafeSize(h.kind == HeaderKind::kCore ? 3 : 4);
  uint32_t bitsOffset = fileHeader.bfOffBits;
  const bool statedTable = h.colorsUsed != 0;
  if (bitsOffset < headersEnd.value() || (statedTable && tableEnd.valid() && bitsOffset < tableEnd.value())) {
    uint32_t after = 0;
    bitsOffset = tableEnd.FitsU32(&after) ? after : 0xFFFFFFFFu;
  }
  priv->dwBitsOffset = bitsOffset;
  priv->bWindowsHeader = h.kind == HeaderKind::kWindows ? 1 : 0;
  priv->bRle = compressed ? 1 : 0;
  priv->bV5Header = h.size == kV5HeaderSize ? 1 : 0;
  if (priv->bV5Header) {
    priv->dwCSType = v5.bV5CSType;
    priv->dwProfileOffset = v5.bV5ProfileData;
    priv->dwProfileSize = v5.bV5ProfileSize;
  }
  priv->bReserved[kTopDownByte] = h.topDown ? 1 : 0;

  if (priv->dwColorCount != 0) {
    // The two-entry rules (colour mono, inverted mono) describe 1-bit images;
    // the readers apply them only to one bit per pixel, so they are kept from
    // deeper files, whose indices address the table as it stands.
    HPALETTE palette = BmpLoadPalette(hFile, priv, bits == 1);
    if (palette == nullptr) {
      Report(site::kProbeNoPalette);
      return ProbeFailure();
    }
    fd->hPalette = HandleToRec(palette);
  }

  if (priv->bColorMono != 0) {
    fd->dwDataType = kType256Color;
    fd->dwBitsPerPixel = FactsOf(kType256Color)->hostBits;
  } else if (priv->bGrayRamp != 0) {
    fd->dwDataType = kTypeGray;
    DeleteFilePalette(fd);
  }
  if (!FactsOf(fd->dwDataType)->indexed) {
    fd->dwField648 = 1;
    fd->dwField652 = 1;
  }

  if (!compressed) {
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
          Report(site::kProbeNoSecondPalette);
          DeleteFilePalette(fd);
          return ProbeFailure();
        }
        fd->hPalette2 = HandleToRec(copy);
      }
    }
  }
  return block.Release();
}
