// Reading large images at full resolution through zfBmpFileRead: 4096 x 4096
// at 1, 4, 8, 16 (5-5-5 and 5-6-5), 24 and 32 bits, RLE8 and RLE4, with a
// ReadLineProc that touches every line. Throughput is megabytes of host
// lines per second. Beside them, stb_image decoding the same files in the same
// run (its figure counts the same host-line megabytes, so the two rates
// compare as times; stb has no RLE reader). "syscalls" is the file layer's
// system calls per read: the line reads are served from its buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_loader.h"
#include "z32bmp.h"
#include "zplat.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

namespace {

constexpr uint32_t kSide = 4096;

// File kinds: bits per pixel, or RLE8 / RLE4, and the 16-bit layout.
enum Kind : int { k1 = 1, k4 = 4, k8 = 8, k555 = 15, k565 = 16, k24 = 24, k32 = 32, kRle8 = 108, kRle4 = 104 };

uint32_t g_seed = 0x2545F491u;
uint32_t Next() {
  g_seed ^= g_seed << 13;
  g_seed ^= g_seed >> 17;
  g_seed ^= g_seed << 5;
  return g_seed;
}

void Put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back((uint8_t)v);
  b.push_back((uint8_t)(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

// Runs of one value, 1 to 40 pixels long, as in drawn or dithered-free art.
std::vector<uint8_t> RleData(bool rle4) {
  std::vector<uint8_t> codes;
  for (uint32_t y = 0; y < kSide; ++y) {
    uint32_t x = 0;
    while (x < kSide) {
      uint32_t n = 1 + Next() % 40;
      if (n > kSide - x) n = kSide - x;
      const uint8_t v = rle4 ? (uint8_t)((Next() % 16) * 0x11) : (uint8_t)Next();
      codes.push_back((uint8_t)n);
      codes.push_back(v);
      x += n;
    }
    codes.push_back(0);
    codes.push_back(y + 1 == kSide ? 1 : 0);
  }
  return codes;
}

std::string MakeFile(Kind kind) {
  const bool rle = kind == kRle8 || kind == kRle4;
  const uint32_t bits = kind == kRle8 ? 8 : kind == kRle4 ? 4 : kind == k555 || kind == k565 ? 16 : (uint32_t)kind;
  const uint32_t colors = bits <= 8 ? 1u << bits : 0;
  const uint32_t compression = kind == kRle8 ? 1 : kind == kRle4 ? 2 : kind == k565 ? 3 : 0;
  std::vector<uint8_t> pixels;
  if (rle) {
    pixels = RleData(kind == kRle4);
  } else {
    const size_t stride = ((size_t)kSide * bits / 8 + 3) & ~size_t(3);
    pixels.resize(stride * kSide);
    for (size_t i = 0; i + 4 <= pixels.size(); i += 4) {
      const uint32_t v = Next();
      std::memcpy(&pixels[i], &v, 4);
    }
  }
  // 5-6-5 files carry their masks after the header, as writers store them.
  const uint32_t masks = kind == k565 ? 12 : 0;
  const uint32_t offset = 14 + 40 + masks + 4 * colors;
  std::vector<uint8_t> b;
  b.push_back('B');
  b.push_back('M');
  Put32(b, offset + (uint32_t)pixels.size());
  Put32(b, 0);
  Put32(b, offset);
  Put32(b, 40);
  Put32(b, kSide);
  Put32(b, kSide);
  Put16(b, 1);
  Put16(b, bits);
  Put32(b, compression);
  Put32(b, (uint32_t)pixels.size());
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, colors);
  Put32(b, 0);
  if (kind == k565) Put32(b, 0xF800), Put32(b, 0x07E0), Put32(b, 0x001F);
  // Black and white for 1 bit (the common mono file); otherwise colours that
  // are no grey ramp.
  for (uint32_t i = 0; i < colors; ++i) Put32(b, bits == 1 ? i * 0xFFFFFF : (i * 0x9E3779B9u) & 0xFFFFFF);
  b.insert(b.end(), pixels.begin(), pixels.end());

  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/z32bmp_read_bench_" + std::to_string(kind) + ".bmp";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size()) std::abort();
  std::fclose(f);
  return path;
}

const std::string& FileFor(Kind kind) {
  static std::string paths[128];
  std::string& p = paths[kind];
  if (p.empty()) p = MakeFile(kind);
  return p;
}

const PluginExports& Plugin() {
  static PluginExports fn = [] {
    PluginExports e;
    HMODULE module = LoadLibraryA((ProgramFolder() + "Z32BMP.fio").c_str());
    if (!module || ResolveExports(module, &e)) {
      std::fprintf(stderr, "read_bench: cannot load Z32BMP.fio beside the program\n");
      std::exit(1);
    }
    return e;
  }();
  return fn;
}

uint32_t HostRowBytes(uint32_t dataType, uint32_t width) {
  switch (dataType) {
    case kTypeBlackWhite:
      return (width + 7) / 8;
    case kTypeHiColor:
      return 2 * width;
    case kTypeTrueColor:
      return 3 * width;
    default:
      return width;
  }
}

struct Touch {
  ReadRequest request;
  uint32_t rowBytes;
  uint64_t sum;
};

LONG WINAPI TouchLine(ReadRequest* r, LONG, LONG, LONG, LONG, BYTE** lines, LONG, LONG, LONG) {
  Touch* t = reinterpret_cast<Touch*>(r);
  const BYTE* line = lines[0];
  // One byte per 64-byte stretch: every cache line of the host line is read.
  for (uint32_t i = 0; i < t->rowBytes; i += 64) t->sum += line[i];
  t->sum += line[t->rowBytes - 1];
  return 1;
}

void BM_FileRead(benchmark::State& state) {
  const Kind kind = (Kind)state.range(0);
  const std::string& path = FileFor(kind);
  HFILE file = _lopen(path.c_str(), OF_READ);
  HGLOBAL block = Plugin().GetFileData(file, 0, 0, 0);
  if (!block || block == (HGLOBAL)(intptr_t)-1) {
    state.SkipWithError("probe failed");
    return;
  }
  const FileData* fd = static_cast<const FileData*>(GlobalLock(block));
  const uint32_t rowBytes = HostRowBytes(fd->dwDataType, fd->dwWidth);
  GlobalUnlock(block);

  Touch t{};
  t.request.dwXCount = kSide;
  t.request.dwYCount = kSide;
  t.rowBytes = rowBytes;
  unsigned long syscalls = 0;
  for (auto _ : state) {
    const unsigned long before = zplat_file_syscalls();
    if (Plugin().FileRead(file, 0, block, &t.request, &TouchLine, 0) != 1) {
      state.SkipWithError("read failed");
      break;
    }
    syscalls += zplat_file_syscalls() - before;
  }
  benchmark::DoNotOptimize(t.sum);
  state.SetBytesProcessed((int64_t)state.iterations() * rowBytes * kSide);
  state.counters["syscalls"] = benchmark::Counter((double)syscalls, benchmark::Counter::kAvgIterations);
  state.counters["lines"] = kSide;

  if (FileData* w = static_cast<FileData*>(GlobalLock(block))) {
    if (w->hPalette) DeleteObject(RecToHandle<HPALETTE>(w->hPalette));
    if (w->hPalette2) DeleteObject(RecToHandle<HPALETTE>(w->hPalette2));
    GlobalUnlock(block);
  }
  GlobalFree(block);
  _lclose(file);
}

void BM_StbImage(benchmark::State& state) {
  const Kind kind = (Kind)state.range(0);
  const std::string& path = FileFor(kind);
  const uint32_t bits = kind == k555 || kind == k565 ? 16 : (uint32_t)kind;
  const uint32_t dataType = bits == 1 ? kTypeBlackWhite : bits <= 8 ? kType256Color : bits == 16 ? kTypeHiColor : kTypeTrueColor;
  for (auto _ : state) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 0);
    if (!data) {
      state.SkipWithError(stbi_failure_reason());
      break;
    }
    benchmark::DoNotOptimize(data[0]);
    stbi_image_free(data);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * HostRowBytes(dataType, kSide) * kSide);
}

void Kinds(benchmark::internal::Benchmark* b, bool withRle) {
  for (int k : {k1, k4, k8, k555, k565, k24, k32}) b->Arg(k);
  if (withRle) b->Arg(kRle8)->Arg(kRle4);
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_FileRead)->Apply([](benchmark::internal::Benchmark* b) { Kinds(b, true); });
BENCHMARK(BM_StbImage)->Apply([](benchmark::internal::Benchmark* b) { Kinds(b, false); });

}  // namespace

BENCHMARK_MAIN();
