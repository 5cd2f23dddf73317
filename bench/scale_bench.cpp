// Scaled read and preview of a large file against a full-resolution read of
// the same file: an 8192 x 8192 24-bit BMP (192 MiB of pixel data), read
// whole, scaled to 1024 x 1024 in one callback, and previewed into 256 x 256
// host lines. "bytes_read" is what the file layer delivered per call;
// "vs_full" the call's time as a fraction of the fastest of three full reads.
// The plug-in is loaded from the program's folder as a host loads it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "z32bmp.h"
#include "zplat.h"

namespace {

constexpr uint32_t kSide = 8192;
constexpr uint32_t kStride = kSide * 3;  // already a multiple of 4

// The exports, from Z32BMP.fio beside the program.
struct Plugin {
  decltype(&zfBmpGetFileData) getFileData = nullptr;
  decltype(&zfBmpFileRead) fileRead = nullptr;
  decltype(&zfBmpGetPreview) getPreview = nullptr;

  Plugin() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n < MAX_PATH ? n : 0);
    dir = dir.substr(0, dir.find_last_of("\\/") + 1);
    HMODULE module = LoadLibraryA((dir + "Z32BMP.fio").c_str());
    if (module == nullptr) return;
    getFileData = Export<decltype(getFileData)>(module, "zfBmpGetFileData");
    fileRead = Export<decltype(fileRead)>(module, "zfBmpFileRead");
    getPreview = Export<decltype(getPreview)>(module, "zfBmpGetPreview");
  }
  template <class F>
  static F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
  }
  bool ok() const { return getFileData && fileRead && getPreview; }
};

Plugin& Fn() {
  static Plugin p;
  return p;
}

struct BigFile {
  std::string path;
  HFILE file = HFILE_ERROR;
  HGLOBAL block = nullptr;
  double fullSeconds = 0;  // one full-resolution read, measured first

  BigFile() {
    char name[] = "/tmp/z32bmp_scale_bench_XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return;
    close(fd);
    path = name;
    FILE* f = std::fopen(name, "wb");
    if (f == nullptr) return;
    uint8_t header[54] = {'B', 'M'};
    auto put32 = [&](int at, uint32_t v) {
      for (int i = 0; i < 4; ++i) header[at + i] = (uint8_t)(v >> (8 * i));
    };
    put32(2, 54 + kStride * kSide);
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    put32(22, kSide);
    header[26] = 1;
    header[28] = 24;
    put32(38, 2835);
    put32(42, 2835);
    std::fwrite(header, 1, sizeof header, f);
    std::vector<uint8_t> row(kStride);
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t i = 0; i < kStride; ++i) row[i] = (uint8_t)(i * 7 + y * 13);
      std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
    file = _lopen(path.c_str(), OF_READ);
    if (file != HFILE_ERROR && Fn().ok()) block = Fn().getFileData(file, 0, 0, 0);
  }
  ~BigFile() {
    if (block != nullptr) GlobalFree(block);
    if (file != HFILE_ERROR) _lclose(file);
    if (!path.empty()) std::remove(path.c_str());
  }
};

BigFile& File() {
  static BigFile f;
  return f;
}

LONG WINAPI TouchLines(ReadRequest*, LONG, LONG, LONG, LONG lines, BYTE** lineArray, LONG, LONG, LONG) {
  // Look at the lines so that nothing is optimised away.
  BYTE sum = 0;
  for (LONG i = 0; i < lines; ++i) sum ^= lineArray[i][0];
  benchmark::DoNotOptimize(sum);
  return 1;
}

LONG FullRead(BigFile& f) {
  ReadRequest req{};
  req.dwXCount = kSide;
  req.dwYCount = kSide;
  return Fn().fileRead(f.file, 0, f.block, &req, &TouchLines, 0);
}

bool Ready(benchmark::State& state, BigFile& f) {
  if (f.block == nullptr || f.block == (HGLOBAL)(intptr_t)-1) {
    state.SkipWithError("Z32BMP.fio not loadable, or the 8192 x 8192 file could not be written or probed");
    return false;
  }
  if (f.fullSeconds == 0) {
    // The reference: the fastest of three full reads (the file is in the
    // page cache once written, so all of them read from memory).
    for (int i = 0; i < 3; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      FullRead(f);
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      if (f.fullSeconds == 0 || s < f.fullSeconds) f.fullSeconds = s;
    }
  }
  return true;
}

// Runs `call` per iteration and reports its bytes read and its time against
// the full read.
template <class Call>
void Measure(benchmark::State& state, BigFile& f, Call call) {
  uint64_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    const uint64_t before = zplat_file_bytes_read();
    const auto t0 = std::chrono::steady_clock::now();
    if (call() != 1) {
      state.SkipWithError("the call failed");
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    bytes += zplat_file_bytes_read() - before;
  }
  const double n = (double)state.iterations();
  state.counters["bytes_read"] = benchmark::Counter((double)bytes / n);
  state.counters["vs_full"] = benchmark::Counter(seconds / n / f.fullSeconds);
}

void BM_FullRead(benchmark::State& state) {
  BigFile& f = File();
  if (!Ready(state, f)) return;
  Measure(state, f, [&] { return FullRead(f); });
}
BENCHMARK(BM_FullRead)->Unit(benchmark::kMillisecond);

void BM_ScaledRead1024(benchmark::State& state) {
  BigFile& f = File();
  if (!Ready(state, f)) return;
  Measure(state, f, [&] {
    ReadRequest req{};
    req.bScaled = 1;
    req.dwDestWidth = 1024;
    req.dwDestHeight = 1024;
    return Fn().fileRead(f.file, 0, f.block, &req, &TouchLines, 0);
  });
}
BENCHMARK(BM_ScaledRead1024)->Unit(benchmark::kMillisecond);

void BM_Preview256(benchmark::State& state) {
  BigFile& f = File();
  if (!Ready(state, f)) return;
  std::vector<BYTE> pixels(256 * 256 * 3);
  std::vector<BYTE*> lines(256);
  for (uint32_t i = 0; i < 256; ++i) lines[i] = pixels.data() + i * 256 * 3;
  Measure(state, f, [&] { return Fn().getPreview(f.file, f.block, 256, 256, lines.data()); });
  benchmark::DoNotOptimize(pixels.data());
}
BENCHMARK(BM_Preview256)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
