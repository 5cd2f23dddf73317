// Probe plus full-resolution read. The input is the file; its hash picks the
// band (inside the image, as a host keeps it), the callback's stop point and
// value, and an injected platform fault. Every line handed over is read
// whole in the host's layout, and the result must keep its promises:
// 1 only with every line delivered (and, for uncompressed rows, only when
// the file holds them), 0 reported exactly once, a stop answered with the
// callback's own value and no report, the palette gone after a failure.
// After a complete read of a small image the readers must agree: the band's
// lines are those of a whole read, and so are the lines of a scaled read at
// the image's own size and of a preview at that size.
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "read_common.h"

namespace {

using namespace fuzz;

struct LineCheck {
  ReadRequest request;  // first: the plug-in gets its address
  uint32_t dataType = 0;
  bool rle = false;
  LONG x = 0, width = 0, nextY = 0;
  LONG imageHeight = 0;
  bool outside = false;  // the band breaks the host's limit
  int calls = 0;
  int stopAt = -1;
  LONG stopValue = 0;
  bool lastSeen = false;
  uint32_t digest = 0;
  std::map<LONG, std::vector<BYTE>>* keep = nullptr;  // the lines by image row, when kept
};

// Images up to this many pixels are read again for the agreement checks.
constexpr uint64_t kMaxAgreementPixels = 1u << 16;

LONG WINAPI CheckLine(ReadRequest* pRequest, LONG x, LONG y, LONG width, LONG lines, BYTE** lineArray, LONG flags,
                      LONG arg8, LONG arg9) {
  LineCheck* c = reinterpret_cast<LineCheck*>(pRequest);
  FUZZ_CHECK(!c->lastSeen, "no line follows the one flagged last");
  FUZZ_CHECK(lines == 1 && arg8 == -1 && arg9 == 7, "a line callback carries 1 line, -1 and 7");
  FUZZ_CHECK(x == c->x && width == c->width, "the line has the band's column and width");
  FUZZ_CHECK(y >= 0 && y < c->imageHeight, "no line outside the image is handed over");
  FUZZ_CHECK(c->outside || y == c->nextY, "lines come bottom row first, one after the other");
  FUZZ_CHECK((flags & ~7) == 0 && (flags & 1), "line flags are 1, 3, 5 or 7");
  FUZZ_CHECK(((flags & 4) != 0) == (c->calls == 0), "only the first line is flagged first");
  FUZZ_CHECK(lineArray != nullptr && lineArray[0] != nullptr, "a line is handed over");
  const uint64_t n = HostLineBytes(c->dataType, (uint64_t)x, (uint64_t)width);
  c->digest += Touch(lineArray[0], n);
  if (c->keep) (*c->keep)[y].assign(lineArray[0], lineArray[0] + n);
  c->lastSeen = (flags & 2) != 0;
  --c->nextY;
  return c->calls++ == c->stopAt ? c->stopValue : 1;
}

struct ReadOutcome {
  LONG result = 0;
  uint32_t x0 = 0, xCount = 0, y0 = 0, yCount = 0;
  std::map<LONG, std::vector<BYTE>> rows;  // kept lines, by image row
};

// One read of a band the hash picks (or of the whole image, without a stop),
// with every promise checked.
ReadOutcome CheckedRead(const ProbedInput& in, Choices& choose, const ArmedFault& fault, bool whole, bool keep) {
  const PluginExports& fn = Plugin();
  const FileData fd = Fields(in.block());
  ReadOutcome out;
  LineCheck c;
  if (keep) c.keep = &out.rows;
  std::memset(&c.request, 0, sizeof c.request);
  c.dataType = fd.dwDataType;
  // The file's compression, not bRle (which the save options may rewrite),
  // says whether the rows are run-length codes.
  c.rle = fd.dwCompression == 1 || fd.dwCompression == 2;
  c.imageHeight = (LONG)fd.dwHeight;
  uint32_t x0 = 0, xCount = fd.dwWidth, y0 = 0, yCount = fd.dwHeight;
  if (!whole && choose.OneIn(16)) {
    // A band that breaks the host's limit: past the image by a little, or
    // by anything up to the 32-bit range.
    c.outside = true;
    const bool far = choose.OneIn(2);
    y0 = far ? choose.Next() : choose.Below(fd.dwHeight + 2);
    yCount = far ? choose.Next() : fd.dwHeight - (y0 < fd.dwHeight ? y0 : fd.dwHeight) + 1 + choose.Below(3);
    x0 = far ? choose.Next() : choose.Below(fd.dwWidth + 2);
    xCount = far ? choose.Next() : fd.dwWidth - (x0 < fd.dwWidth ? x0 : fd.dwWidth) + choose.Below(3);
  } else if (!whole && choose.OneIn(2)) {
    if (fd.dwHeight > 0) {
      y0 = choose.Below(fd.dwHeight);
      yCount = 1 + choose.Below(fd.dwHeight - y0);
    }
    if (fd.dwWidth > 0) {
      x0 = choose.Below(fd.dwWidth);
      xCount = 1 + choose.Below(fd.dwWidth - x0);
    }
  }
  c.request.dwXStart = x0;
  c.request.dwYStart = y0;
  c.request.dwXCount = xCount;
  c.request.dwYCount = yCount;
  // An RLE read delivers the whole image at full width, whatever the band.
  c.x = c.rle ? 0 : (LONG)x0;
  c.width = c.rle ? (LONG)fd.dwWidth : (LONG)xCount;
  // An image without pixels hands over no line at all.
  const uint32_t lines = fd.dwWidth == 0 ? 0 : c.rle ? fd.dwHeight : yCount;
  c.nextY = c.rle ? (LONG)fd.dwHeight - 1 : (LONG)(y0 + yCount - 1);
  if (!whole && !c.outside && choose.OneIn(4)) {
    c.stopAt = (int)choose.Below(lines + 1);
    c.stopValue = choose.OneIn(2) ? 0 : -(LONG)(1 + choose.Below(4));
  }

  ClearReports();
  fault.Arm();
  const LONG result = fn.FileRead(in.file(), 0, in.block(), &c.request, &CheckLine, 0);
  ArmedFault::Disarm();

  const bool stopped = c.stopAt >= 0 && c.calls > c.stopAt;
  if (stopped) {
    FUZZ_CHECK(result == c.stopValue, "a stop returns the callback's value");
    FUZZ_CHECK(Reports().count == 0, "a stop is not reported");
    FUZZ_CHECK(Fields(in.block()).hPalette == 0, "a stopped read deletes the palette");
  } else if (result == 1) {
    FUZZ_CHECK(Reports().count == 0, "a complete read is not reported");
    FUZZ_CHECK(c.outside || (uint32_t)c.calls == lines, "a complete read delivers every line");
    FUZZ_CHECK(c.outside || lines == 0 || c.lastSeen, "the last line is flagged last");
    if (!c.rle && !c.outside) {
      // Uncompressed rows: a complete read had every row of the band.
      const uint64_t stride = (((uint64_t)fd.dwWidth * in.storedBits() + 7) / 8 + 3) / 4 * 4;
      const bool topDown = fd.priv.bReserved[0] == 1;
      const uint64_t below = topDown ? y0 : (uint64_t)fd.dwHeight - yCount - y0;
      const uint64_t needed = fd.priv.dwBitsOffset + (below + yCount) * stride;
      FUZZ_CHECK(yCount == 0 || fd.dwWidth == 0 || in.fileSize() >= needed,
                 "a read of rows the file lacks does not succeed");
    }
  } else {
    FUZZ_CHECK(result == 0, "a read without a stop answers 1 or 0");
    FUZZ_CHECK(Reports().count == 1, "a failed read is reported exactly once");
    // A block that cannot be locked (an injected fault) is refused at the
    // entry, where no palette is touched.
    const bool refusedAtEntry = Reports().module == 812 && Reports().routine == 1 && Reports().location == 89;
    FUZZ_CHECK(refusedAtEntry || Fields(in.block()).hPalette == 0, "a failed read deletes the palette");
  }
  if (c.outside) out.result = result == 1 ? 2 : result;  // no agreement checks for it
  else out.result = result;
  out.x0 = (uint32_t)c.x;  // the column of the lines handed over (0 for RLE)
  out.xCount = xCount;
  out.y0 = y0;
  out.yCount = yCount;
  return out;
}

bool SameBits(const BYTE* a, const BYTE* b, uint32_t bits) {
  for (uint32_t i = 0; i < bits; ++i) {
    const BYTE m = (BYTE)(0x80 >> (i & 7));
    if ((a[i / 8] & m) != (b[i / 8] & m)) return false;
  }
  return true;
}

struct ScaledCopy {
  ReadRequest request;  // first
  uint32_t dataType = 0;
  std::vector<std::vector<BYTE>> lines;
};

LONG WINAPI CopyScaled(ReadRequest* pRequest, LONG, LONG, LONG width, LONG lines, BYTE** lineArray, LONG, LONG,
                       LONG) {
  ScaledCopy* c = reinterpret_cast<ScaledCopy*>(pRequest);
  const uint64_t n = HostRowBytes(c->dataType, (uint64_t)width);
  c->lines.assign((size_t)lines, {});
  for (LONG i = 0; i < lines; ++i) c->lines[(size_t)i].assign(lineArray[i], lineArray[i] + n);
  return 1;
}

// The band's lines, a scaled read at the image's size and a preview at that
// size, each against a whole read of the same block.
void CheckAgreement(const ProbedInput& in, const ReadOutcome& band, Choices& choose) {
  const PluginExports& fn = Plugin();
  const FileData fd = Fields(in.block());
  const uint32_t W = fd.dwWidth, H = fd.dwHeight, type = fd.dwDataType;
  const ReadOutcome whole = CheckedRead(in, choose, ArmedFault{}, true, true);
  if (whole.result != 1) return;  // the rows outside the band may be missing
  FUZZ_CHECK(whole.rows.size() == H, "a whole read keeps every row");

  const uint32_t bpp = type == kTypeHiColor ? 2 : type == kTypeTrueColor ? 3 : 1;
  const bool fromLineStart = type == kTypeBlackWhite || type == kType16Color;
  for (const auto& [y, line] : band.rows) {
    const std::vector<BYTE>& all = whole.rows.at(y);
    const size_t from = fromLineStart ? 0 : (size_t)band.x0 * bpp;
    FUZZ_CHECK(line.size() + from <= all.size() && std::memcmp(line.data(), all.data() + from, line.size()) == 0,
               "a band's line is that part of the whole read's line");
  }

  ScaledCopy sc;
  std::memset(&sc.request, 0, sizeof sc.request);
  sc.dataType = type;
  sc.request.bScaled = 1;
  sc.request.dwDestWidth = W;
  sc.request.dwDestHeight = H;
  ClearReports();
  if (fn.FileRead(in.file(), 0, in.block(), &sc.request, &CopyScaled, 0) == 1) {
    FUZZ_CHECK(sc.lines.size() == H, "the scaled image has its lines");
    for (uint32_t y = 0; y < H; ++y) {
      const std::vector<BYTE>& a = sc.lines[y];
      const std::vector<BYTE>& b = whole.rows.at((LONG)y);
      const bool same = type == kTypeBlackWhite ? SameBits(a.data(), b.data(), W)
                                                : a.size() <= b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
      FUZZ_CHECK(same, "a scaled read at the image's size gives the whole read's lines");
    }
  }

  // The preview's pixels are the host's for indexed, grey and True Color
  // images (black and white and HiColor previews have layouts of their own).
  if (type != kType16Color && type != kType256Color && type != kTypeGray && type != kTypeTrueColor) return;
  const uint32_t pixel = type == kTypeTrueColor ? 3 : 1;
  std::vector<std::unique_ptr<BYTE[]>> lines(H);
  std::vector<BYTE*> pointers(H);
  for (uint32_t y = 0; y < H; ++y) {
    lines[y].reset(new BYTE[(size_t)W * pixel]());
    pointers[y] = lines[y].get();
  }
  ClearReports();
  if (fn.Escape(in.file(), in.block(), 101, (LONG_PTR)W, (LONG_PTR)H, (LONG_PTR)pointers.data()) == 1) {
    for (uint32_t y = 0; y < H; ++y)
      FUZZ_CHECK(std::memcmp(lines[y].get(), whole.rows.at((LONG)y).data(), (size_t)W * pixel) == 0,
                 "a preview at the image's size gives the whole read's pixels");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Plugin();
  Choices choose(Hash(data, size));
  const bool faultInRead = choose.OneIn(2);
  const ArmedFault fault = ArmedFault::Draw(choose, false);
  LiveCheck live;
  {
    ProbedInput in(data, size, faultInRead ? ArmedFault{} : fault);
    if (in.accepted() && WithinReadCaps(Fields(in.block()))) {
      // A host reads a document in several bands: a second read of the
      // same block must not depend on what the first one left behind.
      const FileData fd = Fields(in.block());
      const bool small = fd.dwWidth > 0 && fd.dwHeight > 0 &&
                         (uint64_t)fd.dwWidth * fd.dwHeight <= kMaxAgreementPixels;
      const ReadOutcome first = CheckedRead(in, choose, faultInRead ? fault : ArmedFault{}, false, small);
      if (first.result == 1 && small) {
        CheckAgreement(in, first, choose);
      } else if (first.result == 1 && choose.OneIn(2)) {
        CheckedRead(in, choose, ArmedFault{}, false, false);
      }
    }
  }
  live.Check();
  return 0;
}
