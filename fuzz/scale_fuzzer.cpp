// Probe plus scaled read plus preview. The input is the file; its hash picks
// both destination sizes (zero, reductions, enlargements), the scaled
// callback's answer and an injected platform fault. The scaled lines and the
// preview's lines are exactly as long as the host layout says, each preview
// line a heap block of its own, so that the sanitizers see any overrun.
// For a small image the scaled lines must be the nearest-neighbour picks of
// a whole read's lines, by the tests' scale model (tests/support/scale_picks.h).
#include <cstring>
#include <memory>
#include <vector>

#include "read_common.h"
#include "scale_picks.h"

namespace {

using namespace fuzz;

// The destinations stay below this: the preview's lines and the scaled
// image (and the copy a host makes of it). Every destination pixel is picked
// and checked, and their shapes, not their number, are what the readers
// branch on.
constexpr uint64_t kMaxDestBytes = 1u << 16;

// Lowers the height (and, if one line alone is too long, the width) of a
// destination so that it stays within kMaxDestBytes.
void FitDestination(uint64_t bitsPerPixel, uint32_t* width, uint32_t* height) {
  auto line = [&] { return (*width * bitsPerPixel + 7) / 8; };
  if (*width > 0 && line() > kMaxDestBytes) *width = (uint32_t)(kMaxDestBytes * 8 / bitsPerPixel);
  if (*width > 0 && *height > 0 && line() * *height > kMaxDestBytes) {
    const uint64_t rows = kMaxDestBytes / line();
    *height = rows > 0 ? (uint32_t)rows : 1;
  }
}

struct ScaledCheck {
  ReadRequest request;  // first: the plug-in gets its address
  uint32_t dataType = 0;
  int calls = 0;
  LONG answer = 1;
  uint32_t digest = 0;
  std::vector<std::vector<BYTE>> lines;  // the scaled image, top line first
};

// Images up to this many pixels are read whole to check the picks.
constexpr uint64_t kMaxModelPixels = 1u << 16;

struct WholeRead {
  ReadRequest request;  // first
  uint32_t dataType = 0;
  std::vector<std::vector<BYTE>> rows;  // by image row, top first
};

LONG WINAPI KeepRow(ReadRequest* pRequest, LONG, LONG y, LONG width, LONG, BYTE** lineArray, LONG, LONG, LONG) {
  WholeRead* r = reinterpret_cast<WholeRead*>(pRequest);
  if (y < 0 || (size_t)y >= r->rows.size()) return 0;
  const uint64_t n = HostLineBytes(r->dataType, 0, (uint64_t)width);
  r->rows[(size_t)y].assign(lineArray[0], lineArray[0] + n);
  return 1;
}

// The whole image through the strip reader; false when it does not read.
bool ReadWhole(const ProbedInput& in, const FileData& fd, WholeRead* out) {
  std::memset(&out->request, 0, sizeof out->request);
  out->dataType = fd.dwDataType;
  out->request.dwXCount = fd.dwWidth;
  out->request.dwYCount = fd.dwHeight;
  out->rows.assign(fd.dwHeight, {});
  return Plugin().FileRead(in.file(), 0, in.block(), &out->request, &KeepRow, 0) == 1;
}

void CheckPicks(const FileData& fd, const WholeRead& whole, const ScaledCheck& c) {
  const uint32_t H = fd.dwHeight, dH = c.request.dwDestHeight, dW = c.request.dwDestWidth;
  const uint32_t type = fd.dwDataType;
  const uint32_t bpp = type == kTypeHiColor ? 2 : type == kTypeTrueColor ? 3 : 1;
  const std::vector<uint32_t> column = scale_picks::Columns(fd.dwWidth, dW);
  const std::vector<uint32_t> rows = scale_picks::Rows(H, dH);
  for (uint32_t j = 0; j < rows.size(); ++j) {
    const std::vector<BYTE>& src = whole.rows[H - 1 - rows[j]];  // rows count from the bottom
    const std::vector<BYTE>& dst = c.lines[dH - 1 - j];
    for (uint32_t i = 0; i < dW; ++i) {
      if (type == kTypeBlackWhite) {
        const bool a = (src[column[i] / 8] >> (7 - column[i] % 8)) & 1, b = (dst[i / 8] >> (7 - i % 8)) & 1;
        FUZZ_CHECK(a == b, "a scaled pixel is its nearest source pixel");
        continue;
      }
      for (uint32_t k = 0; k < bpp; ++k) {
        const BYTE want = src[(size_t)column[i] * bpp + k];
        FUZZ_CHECK(dst[(size_t)i * bpp + k] == want, "a scaled pixel is its nearest source pixel");
      }
    }
  }
}

LONG WINAPI CheckScaled(ReadRequest* pRequest, LONG x, LONG y, LONG width, LONG lines, BYTE** lineArray, LONG flags,
                        LONG arg8, LONG arg9) {
  ScaledCheck* c = reinterpret_cast<ScaledCheck*>(pRequest);
  ++c->calls;
  FUZZ_CHECK(c->calls == 1, "the scaled read makes one callback");
  FUZZ_CHECK(x == 0 && y == 0 && flags == 0 && arg8 == 0 && arg9 == 0, "the scaled callback's fixed arguments");
  FUZZ_CHECK((uint32_t)width == c->request.dwDestWidth && (uint32_t)lines == c->request.dwDestHeight,
             "the scaled image has the size asked for");
  FUZZ_CHECK((uint64_t)HostRowBytes(c->dataType, (uint64_t)width) * (uint64_t)lines <= 0xFFFFFFFFu,
             "a scaled image beyond 4 GiB is never delivered");
  FUZZ_CHECK(lineArray != nullptr, "the scaled lines are handed over");
  const uint64_t n = HostRowBytes(c->dataType, (uint64_t)width);
  for (LONG i = 0; i < lines; ++i) {
    FUZZ_CHECK(lineArray[i] != nullptr, "every scaled line is there");
    c->digest += Touch(lineArray[i], n);
  }
  c->lines.resize((size_t)lines);
  for (LONG i = 0; i < lines; ++i) c->lines[(size_t)i].assign(lineArray[i], lineArray[i] + n);
  return c->answer;
}

// A destination side: mostly near the source's (reduction, one to one,
// enlargement), sometimes zero, sometimes far larger.
uint32_t DrawSide(Choices& choose, uint32_t source) {
  if (choose.OneIn(16)) return 0;
  if (choose.OneIn(8)) return 1 + choose.Below(1024);
  const uint32_t span = source < 256 ? 2 * source + 2 : 512;
  return 1 + choose.Below(span);
}

void ScaledRead(const ProbedInput& in, const FileData& fd, Choices& choose, const ArmedFault& fault) {
  const PluginExports& fn = Plugin();
  ScaledCheck c;
  std::memset(&c.request, 0, sizeof c.request);
  c.dataType = fd.dwDataType;
  c.request.bScaled = 1;
  c.request.dwDestWidth = DrawSide(choose, fd.dwWidth);
  c.request.dwDestHeight = DrawSide(choose, fd.dwHeight);
  const bool beyond = choose.OneIn(32);
  if (beyond) {
    // Sizes whose image cannot exist in a 32-bit process: refused, with
    // every size computed without wrapping.
    c.request.dwDestWidth = 0x10000u + choose.Below(0x7FFF0000u);
    c.request.dwDestHeight = 0x10000u + choose.Below(0x7FFF0000u);
  } else {
    // (The bytes of 8 host pixels are the bits of one.)
    FitDestination(HostRowBytes(fd.dwDataType, 8), &c.request.dwDestWidth, &c.request.dwDestHeight);
  }
  if (choose.OneIn(8)) c.answer = choose.OneIn(2) ? 0 : -1;

  WholeRead whole;
  const bool model = !beyond && fd.dwWidth > 0 && fd.dwHeight > 0 &&
                     (uint64_t)fd.dwWidth * fd.dwHeight <= kMaxModelPixels && ReadWhole(in, fd, &whole);
  ClearReports();
  fault.Arm();
  const LONG result = fn.FileRead(in.file(), 0, in.block(), &c.request, &CheckScaled, 0);
  ArmedFault::Disarm();
  const FileData after = Fields(in.block());
  if (c.calls == 1) {
    FUZZ_CHECK(result == c.answer, "the scaled read answers with its callback's value");
    FUZZ_CHECK(Reports().count == 0, "a delivered scaled image is not reported");
    if (result == 1) {
      // Row 0 of the file is always picked; bottom-up files are read up to
      // about the last destination line's source row, top-down ones from
      // their top row.
      const uint64_t stride = (((uint64_t)fd.dwWidth * in.storedBits() + 7) / 8 + 3) / 4 * 4;
      const uint64_t H = fd.dwHeight, dH = c.request.dwDestHeight;
      uint64_t rows = 1;
      if (fd.priv.bReserved[0] == 1) {
        rows = H;
      } else if (dH > 1) {
        const uint64_t last = (dH - 1) * H / dH;
        rows = last >= 1 ? last : 1;
      }
      FUZZ_CHECK(H == 0 || fd.dwWidth == 0 || fd.dwCompression == 2 ||
                     in.fileSize() >= fd.priv.dwBitsOffset + rows * stride,
                 "a scaled read of rows the file lacks does not succeed");
      if (model) CheckPicks(fd, whole, c);
    }
  } else {
    FUZZ_CHECK(result == 0, "a scaled read without its callback failed");
    FUZZ_CHECK(Reports().count == 1, "a failed scaled read is reported exactly once");
    // A block that cannot be locked (an injected fault) is refused at the
    // entry, where no palette is touched.
    const bool refusedAtEntry = Reports().module == 812 && Reports().routine == 1 && Reports().location == 89;
    FUZZ_CHECK(refusedAtEntry || after.hPalette2 == 0, "a failed scaled read deletes the second palette");
  }
}

void Preview(const ProbedInput& in, const FileData& fd, Choices& choose, const ArmedFault& fault) {
  const PluginExports& fn = Plugin();
  uint32_t w = DrawSide(choose, fd.dwWidth), h = DrawSide(choose, fd.dwHeight);
  const uint64_t pixelBytes = (fd.dwBitsPerPixel + 7) / 8 == 1 ? 1 : 3;
  FitDestination(8 * pixelBytes, &w, &h);
  std::vector<std::unique_ptr<BYTE[]>> lines(h);
  std::vector<BYTE*> pointers(h);
  for (uint32_t i = 0; i < h; ++i) {
    lines[i].reset(new BYTE[(size_t)(w * pixelBytes)]());
    pointers[i] = lines[i].get();
  }
  ClearReports();
  fault.Arm();
  const LONG result = fn.Escape(in.file(), in.block(), 101, (LONG_PTR)w, (LONG_PTR)h,
                                (LONG_PTR)(pointers.empty() ? nullptr : pointers.data()));
  ArmedFault::Disarm();
  if (result == 1) {
    FUZZ_CHECK(Reports().count == 0, "a complete preview is not reported");
  } else {
    FUZZ_CHECK(result == 0, "the preview answers 1 or 0");
    FUZZ_CHECK(Reports().count == 1, "a failed preview is reported exactly once");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Plugin();
  Choices choose(Hash(data, size));
  const ArmedFault fault = ArmedFault::Draw(choose, false);
  const int faultAt = (int)choose.Below(3);  // probe, scaled read or preview
  LiveCheck live;
  {
    ProbedInput in(data, size, faultAt == 0 ? fault : ArmedFault{});
    if (in.accepted()) {
      const FileData fd = Fields(in.block());
      if (WithinScaleCaps(fd)) {
        ScaledRead(in, fd, choose, faultAt == 1 ? fault : ArmedFault{});
        Preview(in, Fields(in.block()), choose, faultAt == 2 ? fault : ArmedFault{});
      }
    }
  }
  live.Check();
  return 0;
}
