// Write of a fuzzed host image, then a read back through the probe and a
// whole read, which must give the host's own lines again.
//
// The input:
//   byte 0      data type (one of the six, by the value modulo 6)
//   byte 1      bit 0 Windows header (else OS/2), bit 1 run-length
//               compression, bit 2 a block the host made itself (untagged,
//               736 bytes; the settings file, written from bits 0 and 1 or
//               absent by the hash, decides header and compression),
//               bit 3 a region inside the image (else the whole image),
//               bit 4 the host fails at one call, bit 5 ... by cancelling,
//               bit 6 a region that breaks the host's limit (bytes 6..9 as
//               signed offsets around the image), bit 7 byte 0 itself as
//               the data type code (unknown codes included; lines of three
//               bytes a pixel)
//   bytes 2..5  width and height, little-endian 16-bit, modulo 301 (the
//               height then lowered to keep at most 16384 pixels)
//   bytes 6..9  the region's column, row, width and height, scaled into the image
//   byte 10     the call at which the host fails or cancels
//   the rest    the pixels, repeated over the host's lines
// Missing bytes count as 0. The hash of the input adds an injected platform
// fault in one input out of eight, and in one out of thirty-two a block that
// claims a size beyond the host's image (somewhat larger, up to 2^21 pixels
// in all, or larger than any file can hold): the writer must refuse it or
// stop at the host's failure, never run past it. In one input out of eight
// the host first shows the save options on the block, pressed by a script
// of up to four inputs drawn from the hash; the write then follows whatever
// the dialog stored.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "read_common.h"
#include "zplat.h"

namespace {

using namespace fuzz;

// Structure, not size, is what the write paths branch on; small images keep
// the executions fast.
constexpr uint64_t kMaxPixels = 1u << 14;
// The most pixels a block may claim beyond the host's image and still be
// written (see the claim below).
constexpr uint64_t kMaxClaimedPixels = 1u << 21;

struct HostImage {
  uint32_t dataType = 0, width = 0, height = 0;
  uint32_t lineBytes = 0, bytesPerPixel = 0;  // 0 bytes per pixel: black and white
  std::vector<std::vector<BYTE>> rows;
};

struct WriteCheck {
  WriteRequest request;  // first: the plug-in gets its address
  const HostImage* image = nullptr;
  int calls = 0;
  int failAt = -1;
  bool cancel = false;
  bool failed = false;
  bool lastSeen = false;
  bool claimsMore = false;  // the block is larger than the host's image
  size_t wholeRowBytes = 0;  // a black-and-white line: the padded row of the block's width
  int beyondImage = 0;      // calls the host could not serve
  std::unique_ptr<BYTE[]> served;  // the line handed out, exactly as long as the rest of the row
  size_t servedBytes = 0;
  BYTE* cell = nullptr;
};

BYTE** WINAPI ServeLine(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG lines, LONG flags, LONG arg7,
                        LONG arg8) {
  WriteCheck* c = reinterpret_cast<WriteCheck*>(pRequest);
  const HostImage& img = *c->image;
  FUZZ_CHECK(!c->lastSeen, "no line is asked for after the one flagged last");
  FUZZ_CHECK(lines == 1 && arg7 == -1 && arg8 == 7, "a write callback asks for 1 line, with -1 and 7");
  FUZZ_CHECK((flags & ~7) == 0 && (flags & 1), "line flags are 1, 3, 5 or 7");
  FUZZ_CHECK(((flags & 4) != 0) == (c->calls == 0), "only the first line is flagged first");
  const bool inside = y >= 0 && (uint32_t)y < img.height && x >= 0 && count >= 0 &&
                      (uint64_t)x + (uint64_t)count <= img.width;
  c->lastSeen = (flags & 2) != 0;
  if (!inside && c->claimsMore) {
    ++c->beyondImage;
    ++c->calls;
    return nullptr;
  }
  FUZZ_CHECK(y >= 0 && (uint32_t)y < img.height, "the row asked for is inside the image");
  FUZZ_CHECK(x >= 0 && count >= 0 && (uint64_t)x + (uint64_t)count <= img.width, "the columns asked for are inside");
  if (c->calls++ == c->failAt) {
    c->failed = true;
    return c->cancel ? Z32_WRITE_CANCEL : nullptr;
  }
  const size_t from = img.bytesPerPixel ? (size_t)x * img.bytesPerPixel : 0;
  const size_t n = img.lineBytes - from;
  // A black-and-white line is the whole file row of the width the block
  // claims, as the host that made the block would hold it; zero past the
  // host's own pixels.
  const size_t served = img.bytesPerPixel ? n : std::max(n, c->wholeRowBytes);
  // A line of another length is a block of its own, exactly as long.
  if (!c->served || c->servedBytes != served) {
    c->served.reset(new BYTE[served ? served : 1]());
    c->servedBytes = served;
  }
  if (n > 0) std::memcpy(c->served.get(), img.rows[y].data() + from, n);
  if (served > n) std::memset(c->served.get() + n, 0, served - n);
  c->cell = c->served.get();
  return &c->cell;
}

struct ReadBack {
  ReadRequest request;  // first
  uint32_t dataType = 0;
  std::vector<std::vector<BYTE>> rows;
  uint32_t rowBytes = 0;
};

LONG WINAPI KeepLine(ReadRequest* pRequest, LONG, LONG y, LONG width, LONG, BYTE** lineArray, LONG, LONG, LONG) {
  ReadBack* r = reinterpret_cast<ReadBack*>(pRequest);
  FUZZ_CHECK(y >= 0 && (size_t)y < r->rows.size() && (uint32_t)width == r->request.dwXCount,
             "the read back's line is inside the image");
  r->rows[y].assign(lineArray[0], lineArray[0] + r->rowBytes);
  return 1;
}

uint32_t IndexColour(uint32_t dataType, uint32_t i) {
  if (dataType == kType16Color) return (i * 16) << 16 | (255 - i * 16) << 8 | (i * 7);
  return i << 16 | (255 - i) << 8 | ((i * 37) & 255);
}

// A colour table that is not a grey ramp, so that the read back keeps the
// data type.
HPALETTE MakeIndexPalette(uint32_t dataType) {
  const uint32_t n = dataType == kType16Color ? 16 : 256;
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = (WORD)n;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t c = IndexColour(dataType, i);
    lp->palPalEntry[i] = {(BYTE)(c >> 16), (BYTE)(c >> 8), (BYTE)c, 0};
  }
  return CreatePalette(lp);
}

HGLOBAL MakeBlock(const HostImage& img, bool hostMade, bool windows, bool rle, HPALETTE palette,
                  uint32_t claimedWidth, uint32_t claimedHeight) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, hostMade ? kFileDataCommonSize : kFileDataSize);
  FUZZ_CHECK(h != nullptr, "the host's block is allocated");
  FileData* fd = static_cast<FileData*>(GlobalLock(h));
  fd->dwBitsPerPixel = img.dataType == kTypeBlackWhite ? 1
                       : img.dataType == kTypeHiColor  ? 16
                       : img.dataType == kTypeTrueColor ? 24
                                                        : 8;
  fd->dwWidth = claimedWidth;
  fd->dwHeight = claimedHeight;
  fd->dwXResolution = 720000;
  fd->dwYResolution = 720000;
  fd->dwDataType = img.dataType;
  fd->hPalette = HandleToRec(palette);
  if (!hostMade) {
    std::memcpy(fd->chFormatTag, "BMPF", 4);
    fd->dwField684 = 65;
    fd->wField734 = 400;
    fd->bReadable = 1;
    fd->priv.bWindowsHeader = windows ? 1 : 0;
    fd->priv.bRle = rle ? 1 : 0;
  }
  GlobalUnlock(h);
  return h;
}

// Clears the bits of host line bytes that a BMP does not keep: the high
// nibble of a 16-colour index, bit 15 of a 5-5-5 pixel.
void KeepBits(uint32_t dataType, BYTE* bytes, size_t n) {
  if (dataType == kType16Color)
    for (size_t i = 0; i < n; ++i) bytes[i] &= 0x0F;
  if (dataType == kTypeHiColor)
    for (size_t i = 1; i < n; i += 2) bytes[i] &= 0x7F;
}

void ReadBackAndCompare(const HostImage& img, const WriteRequest& region, bool wholeImage) {
  const PluginExports& fn = Plugin();
  const std::string path = ScratchPath("written.bmp");
  const HFILE file = _lopen(path.c_str(), OF_READ);
  FUZZ_CHECK(file != HFILE_ERROR, "the written file opens");
  ClearReports();
  HGLOBAL block = fn.GetFileData(file, 0, 0, 0);
  FUZZ_CHECK(!ProbeRefused(block), "the probe accepts a written file");
  const FileData fd = Fields(block);
  FUZZ_CHECK(fd.dwDataType == img.dataType, "the written file keeps the data type");
  FUZZ_CHECK(fd.dwWidth == img.width && fd.dwHeight == img.height, "the written file keeps the size");

  ReadBack r;
  std::memset(&r.request, 0, sizeof r.request);
  r.dataType = fd.dwDataType;
  r.request.dwXCount = fd.dwWidth;
  r.request.dwYCount = fd.dwHeight;
  r.rowBytes = (uint32_t)HostLineBytes(fd.dwDataType, 0, fd.dwWidth);
  r.rows.assign(img.height, {});
  const LONG result = fn.FileRead(file, 0, block, &r.request, &KeepLine, 0);
  FUZZ_CHECK(result == 1 && Reports().count == 0, "the written file reads back");
  FreeBlock(block);
  _lclose(file);

  // Both writers keep to the region: its pixels at their own rows and
  // columns, index 0 (zero bytes) everywhere else of the new file.
  const uint32_t x0 = wholeImage ? 0 : (uint32_t)region.dwXStart;
  const uint32_t x1 = wholeImage ? img.width : x0 + (uint32_t)region.dwXCount;
  const uint32_t y0 = wholeImage ? 0 : (uint32_t)region.dwYStart;
  const uint32_t y1 = wholeImage ? img.height : y0 + (uint32_t)region.dwYCount;
  std::vector<BYTE> expected(r.rowBytes), kept;
  for (uint32_t y = 0; y < img.height; ++y) {
    const std::vector<BYTE>& got = r.rows[y];
    FUZZ_CHECK(got.size() == r.rowBytes, "every row is read back");
    const BYTE* want = img.rows[y].data();
    const bool inRows = y >= y0 && y < y1;
    if (img.bytesPerPixel == 0) {
      // Black and white rows go whole, whatever the region's columns.
      for (uint32_t x = 0; x < img.width; ++x) {
        const BYTE bit = (BYTE)(0x80 >> (x & 7));
        FUZZ_CHECK((got[x / 8] & bit) == (inRows ? want[x / 8] & bit : 0),
                   "a black and white pixel reads back as written");
      }
      continue;
    }
    // The host's row (its bits a BMP keeps) inside the region, zero around.
    std::fill(expected.begin(), expected.end(), 0);
    kept = got;
    if (inRows && x1 > x0)
      std::memcpy(expected.data() + (size_t)x0 * img.bytesPerPixel, want + (size_t)x0 * img.bytesPerPixel,
                  (size_t)(x1 - x0) * img.bytesPerPixel);
    KeepBits(img.dataType, kept.data(), kept.size());
    FUZZ_CHECK(kept == expected, "a pixel reads back as written, zero around");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PluginExports& fn = Plugin();
  auto byte = [&](size_t i) -> uint32_t { return i < size ? data[i] : 0; };
  static const uint32_t kTypes[] = {kTypeBlackWhite, kType16Color, kType256Color,
                                    kTypeGray,       kTypeHiColor, kTypeTrueColor};
  const uint32_t options = byte(1);
  HostImage img;
  img.dataType = (options & 128) ? byte(0) : kTypes[byte(0) % 6];
  const bool knownType = std::find(std::begin(kTypes), std::end(kTypes), img.dataType) != std::end(kTypes);
  img.width = (byte(2) | byte(3) << 8) % 301;
  img.height = (byte(4) | byte(5) << 8) % 301;
  if ((uint64_t)img.width * img.height > kMaxPixels) img.height = (uint32_t)(kMaxPixels / img.width);
  switch (img.dataType) {
    case kTypeBlackWhite: img.lineBytes = ((img.width + 7) / 8 + 3) & ~3u; break;
    case kTypeHiColor: img.bytesPerPixel = 2; break;
    case kTypeTrueColor: img.bytesPerPixel = 3; break;
    case kType16Color:
    case kType256Color:
    case kTypeGray: img.bytesPerPixel = 1; break;
    default: img.bytesPerPixel = 3; break;  // written as 24 bits
  }
  if (img.bytesPerPixel) img.lineBytes = img.width * img.bytesPerPixel;
  const uint8_t* pixels = size > 11 ? data + 11 : nullptr;
  const size_t pixelCount = size > 11 ? size - 11 : 0;
  size_t next = 0;
  img.rows.assign(img.height, std::vector<BYTE>(img.lineBytes, 0));
  for (auto& row : img.rows) {
    // The input's pixel bytes over and over, with the bits a BMP keeps.
    for (size_t i = 0; i < row.size() && pixelCount;) {
      const size_t n = std::min(row.size() - i, pixelCount - next);
      std::memcpy(row.data() + i, pixels + next, n);
      i += n;
      next = (next + n) % pixelCount;
    }
    KeepBits(img.dataType, row.data(), row.size());
  }

  WriteCheck c;
  std::memset(&c.request, 0, sizeof c.request);
  c.image = &img;
  const bool wholeImage = (options & 8) == 0;
  c.request.dwXCount = (int32_t)img.width;
  c.request.dwYCount = (int32_t)img.height;
  const bool breaksLimit = (options & 64) != 0;
  if (breaksLimit) {
    // Offsets of up to 128 around the image, either way.
    c.request.dwXStart = (int8_t)byte(6);
    c.request.dwYStart = (int8_t)byte(7);
    c.request.dwXCount = (int32_t)img.width + (int8_t)byte(8);
    c.request.dwYCount = (int32_t)img.height + (int8_t)byte(9);
  } else if (!wholeImage) {
    const uint32_t x = img.width ? byte(6) * img.width / 256 : 0;
    const uint32_t y = img.height ? byte(7) * img.height / 256 : 0;
    c.request.dwXStart = (int32_t)x;
    c.request.dwYStart = (int32_t)y;
    c.request.dwXCount = (int32_t)((img.width - x) ? byte(8) * (img.width - x + 1) / 256 : 0);
    c.request.dwYCount = (int32_t)((img.height - y) ? byte(9) * (img.height - y + 1) / 256 : 0);
  }
  if (options & 16) {
    c.failAt = (int)byte(10);
    c.cancel = (options & 32) != 0;
  }

  Choices choose(Hash(data, size));
  const ArmedFault fault = ArmedFault::Draw(choose, false);
  // The settings a host-made block's write follows: written, or absent. The
  // file is written as a whole here: the profile calls' safe replacement
  // (a new file, synced and renamed) is not what is being fuzzed.
  const std::string settings = ScratchPath("VANTOR32.INI");
  std::remove(settings.c_str());
  if ((options & 4) && !choose.OneIn(4)) {
    if (FILE* f = std::fopen(settings.c_str(), "wb")) {
      std::fprintf(f, "[ZF_BMP]\r\nWindowsBmp=%d\r\nRLECompress=%d\r\n", (options & 1) ? 1 : 0, (options & 2) ? 1 : 0);
      std::fclose(f);
    }
  }
  LiveCheck live;
  {
    HPALETTE palette = nullptr;
    if (img.dataType == kType16Color || img.dataType == kType256Color) palette = MakeIndexPalette(img.dataType);
    const bool rle = (options & 2) != 0;
    uint32_t claimedWidth = img.width, claimedHeight = img.height;
    if (choose.OneIn(32)) {
      c.claimsMore = true;
      if (choose.OneIn(4)) {
        // More than any file can hold (rows of 2^26 pixels and more, and at
        // least 1024 of them, up to 2^31): refused before any row.
        claimedWidth += (1u << 26) + choose.Below(1u << 26);
        claimedHeight += 1024 + choose.Below(0x7FFFFC00u);
      } else {
        // A block somewhat larger than the host's image, whose rows and
        // columns beyond the region the writer fills with blank pixels. The
        // claim is kept to 2^21 pixels, since every one of them is written:
        // a large image is work the writer owes a real host, not a finding.
        claimedHeight += choose.Below(1u << (choose.OneIn(2) ? 12 : 5));
        const uint32_t widest = std::max<uint32_t>(img.width, (uint32_t)(kMaxClaimedPixels / std::max(claimedHeight, 1u)));
        claimedWidth = std::min(widest, claimedWidth + choose.Below(1u << (choose.OneIn(2) ? 16 : 5)));
      }
    }
    c.wholeRowBytes = ((size_t)claimedWidth + 31) / 32 * 4;
    HGLOBAL block = MakeBlock(img, (options & 4) != 0, (options & 1) != 0, rle, palette, claimedWidth, claimedHeight);

    if (choose.OneIn(8)) {
      static const char* const tokens[] = {"31", "32", "33", "34", "203", "1", "2", "enter", "esc", "close"};
      std::string script;
      for (uint32_t i = 0, n = 1 + choose.Below(4); i < n; ++i) script += std::string(tokens[choose.Below(10)]) + " ";
      zplat_dialog_script(script.c_str());
      ClearReports();
      const LONG chosen = fn.ShowDlgSaveOption(0, nullptr, block, 0, 0);
      zplat_dialog_reset();
      FUZZ_CHECK(chosen >= -1 && chosen <= 1, "the save options end with 1, 0 or -1");
      FUZZ_CHECK(Reports().count <= 1, "the save options report at most once");
      zplat_clear_help_calls();
    }

    const std::string path = ScratchPath("written.bmp");
    const HFILE out = _lcreat(path.c_str(), 0);
    FUZZ_CHECK(out != HFILE_ERROR, "the output file is created");
    ClearReports();
    fault.Arm();
    const LONG result = fn.FileWrite(out, block, &c.request, &ServeLine);
    ArmedFault::Disarm();
    _lclose(out);
    const unsigned reports = Reports().count;
    const FileData after = Fields(block);

    if (c.beyondImage > 0) {
      FUZZ_CHECK(result == 0 && (reports == 0 || (fault.kind >= 0 && reports == 1)),
                 "a write the host cannot serve ends with 0, unreported");
    } else if (c.failed) {
      // The rows before the stop still go out; a platform fault can fail
      // that write, which is then reported.
      const bool stopped = result == (c.cancel ? -1 : 0) && reports == 0;
      FUZZ_CHECK(stopped || (fault.kind >= 0 && result == 0 && reports == 1),
                 "a host failure ends the write with its own result, unreported");
    } else if (result == 1) {
      FUZZ_CHECK(reports == 0, "a complete write is not reported");
      FUZZ_CHECK(!c.served || c.lastSeen, "the last line asked for is flagged last");
      // An empty image has no lines to give back (the readers refuse a zero
      // width or height as unsupported).
      if (fault.kind < 0 && knownType && !breaksLimit && !c.claimsMore && img.width > 0 && img.height > 0) {
        // The writer may store the choices it made; what it wrote follows them.
        ReadBackAndCompare(img, c.request, wholeImage);
      }
    } else {
      FUZZ_CHECK(result == 0, "a write that the host did not stop answers 1 or 0");
      FUZZ_CHECK(reports == 1, "a failed write is reported exactly once");
    }

    if (after.hPalette && after.hPalette != HandleToRec(palette)) DeleteObject(RecToHandle<HPALETTE>(after.hPalette));
    if (after.hPalette2 && after.hPalette2 != HandleToRec(palette))
      DeleteObject(RecToHandle<HPALETTE>(after.hPalette2));
    if (palette) DeleteObject(palette);
    GlobalFree(block);
  }
  live.Check();
  return 0;
}
