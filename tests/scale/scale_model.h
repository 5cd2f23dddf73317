// Shared by the scaled-read and preview suites: one kind of file per host
// layout with a known pixel pattern, a host that records the scaled read's
// single callback, and the full-resolution read that both readers are held
// against.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_types.h"
#include "file_kinds.h"
#include "read_host.h"
#include "scale_picks.h"
#include "z32misc.h"

namespace scale_test {

using Bytes = std::vector<BYTE>;

using namespace file_kinds;

// Bits of one host pixel (the scaled image's layout), by data type.
inline uint32_t HostBitsOfType(uint32_t type) {
  const DataTypeFacts* facts = FactsOf(type);
  return facts != nullptr ? facts->hostBits : 8;
}
inline uint32_t HostBits(Kind k) { return HostBitsOfType(HostType(k)); }

// Images whose lines or rows pass a 16-bit count (32-bit lines of 20000
// pixels, 4-bit lines of 70000 pixels, 70000 rows), each with the size the
// scaled read and the preview make of it.
struct WideOrTall {
  Kind kind;
  uint32_t W, H, w, h;
};
inline constexpr WideOrTall kBeyondSixteenBitCounters[] = {
    {Kind::k32, 20000, 2, 3, 2},
    {Kind::k4, 70000, 1, 2, 1},
    {Kind::k8, 1, 70000, 1, 3},
};

// An image as the host holds it: rows top first, each `lineBytes` long.
struct Image {
  uint32_t width = 0, height = 0, lineBytes = 0;
  std::vector<Bytes> rows;
};

// The preview pixel of a stored value: what the preview should make of it,
// through the host library's ordinals 27 and 30 where the preview uses them.
inline Bytes PreviewPixel(Kind k, uint32_t v) {
  switch (k) {
    case Kind::kMono:
    case Kind::kMonoInverted: {
      // The inverted file's table was rewritten to black, white: its stored
      // index 1 is black.
      const BYTE bit = (BYTE)(k == Kind::kMono ? v : !v), packed = (BYTE)(bit << 7);
      BYTE out = 0;
      ZmBitsToGray(&out, &packed, 1);
      return {out};
    }
    case Kind::k555:
    case Kind::k565: {
      // Five bits of green reach the host library as the six-bit level
      // nearest to them, so that full scale stays full scale.
      const uint32_t r = k == Kind::k555 ? (v >> 10) & 31 : v >> 11;
      const uint32_t g = k == Kind::k555 ? (((v >> 5) & 31) * 126 + 31) / 62 : (v >> 5) & 63;
      const uint32_t hv = ((v & 31) << 11) | (g << 5) | r;  // blue high, read first byte high
      const BYTE in[2] = {(BYTE)(hv >> 8), (BYTE)hv};
      Bytes out(3);
      ZmHiColorToRgb(out.data(), in, 1);
      return out;
    }
    case Kind::k24:
    case Kind::k32:
      return {(BYTE)(v >> 16), (BYTE)(v >> 8), (BYTE)v};
    default:
      return {(BYTE)v};
  }
}

// The scaled read's callback, with the request it answers.
class ScaleHost {
 public:
  struct Hosted {
    ReadRequest request;
    ScaleHost* host;
  };
  ScaleHost(uint32_t hostBits, uint32_t width, uint32_t height) : hostBits_(hostBits) {
    std::memset(&req_, 0, sizeof req_);
    req_.host = this;
    req_.request.bScaled = 1;
    req_.request.dwDestWidth = width;
    req_.request.dwDestHeight = height;
  }
  ReadRequest* request() { return &req_.request; }

  static LONG WINAPI Proc(ReadRequest* pRequest, LONG x, LONG y, LONG width, LONG lines, BYTE** lineArray,
                          LONG flags, LONG arg8, LONG arg9) {
    ScaleHost* self = reinterpret_cast<Hosted*>(pRequest)->host;
    self->calls++;
    self->args = {x, y, width, lines, flags, arg8, arg9};
    self->image = Image{};
    self->image.width = (uint32_t)width;
    self->image.height = (uint32_t)lines;
    self->image.lineBytes = (uint32_t)(((uint64_t)(uint32_t)width * self->hostBits_ + 7) / 8);
    for (LONG i = 0; i < lines; ++i) {
      self->image.rows.emplace_back(lineArray[i], lineArray[i] + self->image.lineBytes);
      // The lines are one block, top line first, without padding.
      if (i > 0) self->contiguous &= lineArray[i] == lineArray[i - 1] + self->image.lineBytes;
    }
    return self->answer;
  }

  int calls = 0;
  std::vector<LONG> args;  // x, y, width, lines, flags, arg8, arg9
  bool contiguous = true;
  Image image;
  LONG answer = 1;

 private:
  uint32_t hostBits_;
  Hosted req_;
};

using PreviewFn = LONG(WINAPI*)(HFILE, HGLOBAL, DWORD, DWORD, BYTE**);
using EscapeFn = LONG(WINAPI*)(HFILE, HGLOBAL, LONG, LONG_PTR, LONG_PTR, LONG_PTR);

inline PreviewFn PreviewExport() {
  return reinterpret_cast<PreviewFn>(reinterpret_cast<void (*)()>(GetProcAddress(Plugin().module, "zfBmpGetPreview")));
}
inline EscapeFn EscapeExport() {
  return reinterpret_cast<EscapeFn>(reinterpret_cast<void (*)()>(GetProcAddress(Plugin().module, "zfEscape")));
}

// The fixture of both suites.
class ScaleTest : public ReaderTest {
 protected:
  // A probed block, with its palettes and the count of live palettes, for a
  // failure case to compare with after the failure.
  struct Probed {
    HGLOBAL block = nullptr;
    uint32_t palette = 0, secondPalette = 0;
    long livePalettes = 0;
  };
  Probed ProbeForFailure(const BmpLayout& layout) {
    ClearReports();
    Probed p;
    p.block = Probe(layout);
    EXPECT_NE(p.block, ProbeFailed());
    {
      BlockView fd(p.block);
      p.palette = fd->hPalette;
      p.secondPalette = fd->hPalette2;
    }
    p.livePalettes = LiveCount(Live::Palettes);
    return p;
  }

  HGLOBAL ProbeKind(Kind k, uint32_t width, uint32_t height, bool topDown = false) {
    HGLOBAL h = Keep(Probe(FileOf(k, width, height, topDown)));
    EXPECT_NE(h, nullptr) << "probe refused the fixture";
    return h;
  }

  // The whole image through the full-resolution path, rows top first,
  // unpadded.
  Image FullRead(HGLOBAL block) {
    Image img;
    uint32_t type = 0;
    {
      BlockView fd(block);
      img.width = fd->dwWidth;
      img.height = fd->dwHeight;
      type = fd->dwDataType;
    }
    const uint32_t bits = HostBitsOfType(type);
    img.lineBytes = (uint32_t)(((uint64_t)img.width * bits + 7) / 8);
    ReadHost host(type);
    host.SetBand(0, 0, img.width, img.height);
    EXPECT_EQ(Read(block, host), 1);
    img.rows.assign(img.height, Bytes());
    for (const ReadHost::Call& call : host.calls)
      if (call.y >= 0 && (uint32_t)call.y < img.height) img.rows[call.y] = call.bytes;
    for (uint32_t y = 0; y < img.height; ++y) {
      if (img.rows[y].size() < img.lineBytes) {
        ADD_FAILURE() << "row " << y << " not delivered";
        img.rows[y].assign(img.lineBytes, 0);
        continue;
      }
      img.rows[y].resize(img.lineBytes);
      // Bits after the last pixel of a 1-bit line are no pixels (the strip
      // reader hands over whatever the inverted padding became); 0 here, as
      // in a scaled line.
      if (bits == 1 && img.width % 8 != 0) img.rows[y].back() &= (BYTE)(0xFF00u >> (img.width % 8));
    }
    return img;
  }

  // The scaled read of the open file; the result of zfBmpFileRead in *result.
  Image Scaled(HGLOBAL block, Kind k, uint32_t width, uint32_t height, LONG* result, ScaleHost* out = nullptr) {
    ScaleHost local(HostBits(k), width, height);
    ScaleHost& host = out ? *out : local;
    *result = Plugin().fileRead(file(), 0, block, host.request(), &ScaleHost::Proc, 0);
    return host.image;
  }

  // The preview of the open file into lines pre-filled with `fill`.
  std::vector<Bytes> Preview(HGLOBAL block, uint32_t pixelBytes, uint32_t width, uint32_t height, LONG* result,
                             BYTE fill = 0xEE) {
    std::vector<Bytes> lines(height, Bytes((size_t)width * pixelBytes, fill));
    std::vector<BYTE*> pointers;
    for (Bytes& l : lines) pointers.push_back(l.data());
    *result = PreviewExport()(file(), block, width, height, pointers.data());
    return lines;
  }
};

inline uint32_t PreviewPixelBytesOfType(uint32_t type) {
  return type == kTypeHiColor || type == kTypeTrueColor ? 3 : 1;
}
inline uint32_t PreviewPixelBytes(Kind k) { return PreviewPixelBytesOfType(HostType(k)); }

// The reference of the scaled read: the nearest-neighbour picks of the
// scale model (scale_picks.h) from the full-resolution image.
inline Image NearestNeighbour(const Image& src, uint32_t bits, uint32_t w, uint32_t h) {
  const std::vector<uint32_t> cols = scale_picks::Columns(src.width, w);
  const std::vector<uint32_t> rows = scale_picks::Rows(src.height, h);
  Image out{w, h, (uint32_t)(((uint64_t)w * bits + 7) / 8), {}};
  out.rows.assign(h, Bytes(out.lineBytes, 0));
  for (uint32_t j = 0; j < rows.size(); ++j) {
    const Bytes& in = src.rows[src.height - 1 - rows[j]];
    Bytes& line = out.rows[h - 1 - j];
    for (uint32_t i = 0; i < w; ++i) {
      const uint32_t c = cols[i];
      if (bits == 1) {
        if ((in[c / 8] >> (7 - c % 8)) & 1) line[i / 8] |= (BYTE)(0x80 >> (i % 8));
      } else {
        for (uint32_t b = 0; b < bits / 8; ++b) line[i * (bits / 8) + b] = in[c * (bits / 8) + b];
      }
    }
  }
  return out;
}

// The preview pixel of pixel x of a full-resolution host line of the data
// type. (A 5-6-5 file's host line has lost the green bit that the preview
// keeps, so 16-bit lines are taken as 5-5-5.)
inline Bytes FromHostLine(uint32_t type, const Bytes& line, uint32_t x) {
  switch (type) {
    case kTypeBlackWhite:  // the host's bit already has the rewritten table's meaning
      return PreviewPixel(Kind::kMono, (line[x / 8] >> (7 - x % 8)) & 1);
    case kTypeHiColor:
      return PreviewPixel(Kind::k555, line[2 * x] | (line[2 * x + 1] << 8));
    case kTypeTrueColor:
      return Bytes(line.begin() + 3 * x, line.begin() + 3 * x + 3);
    default:
      return {line[x]};
  }
}

}  // namespace scale_test
