// Writing large images through zfBmpFileWrite: uncompressed for every data
// type, RLE8 and RLE4 of flat and of noisy content. Throughput is megabytes
// of host lines per second of wall time (the writes go to a file in /tmp);
// "encoded" is the file's size. Beside them, the
// other writers measured in the same run: stb_image_write (24-bit) and
// Pillow (every mode it writes; it has no RLE writer). The plug-in is loaded
// from the program's folder as a host loads it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "z32bmp.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

constexpr uint32_t kWidth = 4096, kHeight = 4096;  // the read benchmark's size

// The plug-in is loaded once, on the first call, and the result is kept even when it is null, so
// after a failed load every later call returns null too. A path that fills the buffer, or one with
// no separator, leaves dir empty, and the bare file name is passed to LoadLibraryA.
decltype(&zfBmpFileWrite) FileWrite() {
  static decltype(&zfBmpFileWrite) fn = [] {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n < MAX_PATH ? n : 0);
    dir = dir.substr(0, dir.find_last_of("\\/") + 1);
    HMODULE module = LoadLibraryA((dir + "Z32BMP.fio").c_str());
    return module ? reinterpret_cast<decltype(&zfBmpFileWrite)>(
                        reinterpret_cast<void (*)()>(GetProcAddress(module, "zfBmpFileWrite")))
                  : nullptr;
  }();
  return fn;
}

enum class Content { kNoisy, kFlat };

// Sixteen-colour lines also take a whole byte per pixel. Black and white gets 1 here although
// eight of its pixels share a byte, so LineBytes and ServeLine test for that type first.
uint32_t HostBytesPerPixel(uint32_t dataType) {
  return dataType == kTypeTrueColor ? 3 : dataType == kTypeHiColor ? 2 : 1;
}

// Only 1-bit lines are packed and rounded up to a multiple of 4: 4096 pixels give 512 bytes. The
// same width takes 12288 bytes in true colour, 8192 in hi-colour and 4096 in the other types.
uint32_t LineBytes(uint32_t dataType) {
  return dataType == kTypeBlackWhite ? ((kWidth + 7) / 8 + 3) & ~3u : kWidth * HostBytesPerPixel(dataType);
}

// The host's image: rows top first in the host line layout.
struct Image {
  uint32_t dataType;
  std::vector<std::vector<BYTE>> rows;
};

// The generator starts from a fixed seed, so a data type and content give the same pixels on every
// run and for every writer. For flat content in 256 colours, byte 130 of row 40 is 130 / 64 = 2,
// times 37, plus 40 / 32 = 1, times 11, which makes 85.
Image MakeImage(uint32_t dataType, Content content) {
  Image img{dataType, {}};
  const uint32_t n = LineBytes(dataType);
  uint32_t s = 0x9E3779B9u;
  img.rows.assign(kHeight, std::vector<BYTE>(n));
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t v;
      if (content == Content::kNoisy) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        v = s >> 8;
      } else {
        // Runs of 64 pixels that change from band to band.
        v = (i / (64 * HostBytesPerPixel(dataType))) * 37 + (y / 32) * 11;
      }
      // A 16-colour byte holds one index from 0 to 15, so the flat value 85 becomes 5 here.
      img.rows[y][i] = (BYTE)(dataType == kType16Color ? v & 15 : v);
    }
  return img;
}

struct Server {
  WriteRequest request;  // first: the writer gets its address
  Image* image;
  // ServeLine returns the address of this pointer, which therefore has to outlive the callback and
  // cannot be a local there. Each call overwrites it, so only the line served last can be reached
  // through it.
  BYTE* cell;
};

// Hands out a pointer into the image's own row without copying, so little of the measured time is
// the callback's. x and y index the image directly and must lie inside it; y = 0 is the top row.
// For black and white the row start is returned whatever x is.
BYTE** WINAPI ServeLine(WriteRequest* pRequest, LONG x, LONG y, LONG, LONG, LONG, LONG, LONG) {
  Server* s = reinterpret_cast<Server*>(pRequest);
  s->cell = s->image->rows[y].data() +
            (s->image->dataType == kTypeBlackWhite ? 0 : x * HostBytesPerPixel(s->image->dataType));
  return &s->cell;
}

// The process id keeps two runs at the same time from writing to one file. Benchmarks within a run
// share the name, and each removes its file when done.
std::string OutPath() { return "/tmp/z32bmp_write_bench_" + std::to_string(getpid()) + ".bmp"; }

long FileSize(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  std::fseek(f, 0, SEEK_END);
  const long n = std::ftell(f);
  std::fclose(f);
  return n;
}

// The image and the file data block are built before the timed loop; creating and closing the file
// are inside it.
void BM_PluginWrite(benchmark::State& state, uint32_t dataType, bool rle, Content content) {
  if (!FileWrite()) {
    state.SkipWithError("Z32BMP.fio beside the program could not be loaded");
    return;
  }
  Image img = MakeImage(dataType, content);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kFileDataSize);
  FileData* fd = (FileData*)GlobalLock(block);
  std::memcpy(fd->chFormatTag, "BMPF", 4);
  fd->dwWidth = kWidth;
  fd->dwHeight = kHeight;
  fd->dwXResolution = fd->dwYResolution = 720000;
  fd->dwDataType = dataType;
  GlobalUnlock(block);

  Server server{};
  server.image = &img;
  server.request.dwXCount = kWidth;
  server.request.dwYCount = kHeight;
  const std::string path = OutPath();
  for (auto _ : state) {
    // Both flags are set before each write, so no iteration depends on what the previous call left
    // in the block. The block is locked again because the pointer from an earlier lock is not to
    // be used after the unlock.
    fd = (FileData*)GlobalLock(block);
    fd->priv.bWindowsHeader = 1;
    fd->priv.bRle = rle ? 1 : 0;
    GlobalUnlock(block);
    const HFILE f = _lcreat(path.c_str(), 0);
    const LONG r = FileWrite()(f, block, &server.request, &ServeLine);
    _lclose(f);
    if (r != 1) {
      state.SkipWithError("zfBmpFileWrite failed");
      break;
    }
  }
  // Counts host lines, not file bytes, so compressed and uncompressed rates compare: true colour
  // is 4096 x 12288 bytes, or 48 MiB, per iteration.
  state.SetBytesProcessed((int64_t)state.iterations() * LineBytes(dataType) * kHeight);
  state.counters["encoded"] = (double)FileSize(path);
  std::remove(path.c_str());
  GlobalFree(block);
}

void BM_StbWrite24(benchmark::State& state) {
  Image img = MakeImage(kTypeTrueColor, Content::kNoisy);
  std::vector<BYTE> packed;
  // stbi_write_bmp has no stride parameter and needs the rows in one contiguous block.
  for (const auto& row : img.rows) packed.insert(packed.end(), row.begin(), row.end());
  const std::string path = OutPath();
  for (auto _ : state) {
    if (!stbi_write_bmp(path.c_str(), kWidth, kHeight, 3, packed.data())) {
      state.SkipWithError("stbi_write_bmp failed");
      break;
    }
  }
  state.SetBytesProcessed((int64_t)state.iterations() * packed.size());
  state.counters["encoded"] = (double)FileSize(path);
  std::remove(path.c_str());
}

// Pillow saving the same pixels to a BMP file in the same folder, timed
// inside the interpreter (the start-up of Python is not counted). Reports the
// mean time of one save.
void BM_PillowWrite(benchmark::State& state, uint32_t dataType) {
  if (std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") != 0) {
    state.SkipWithError("Pillow (/usr/bin/python3 with python3-pil) is not installed");
    return;
  }
  Image img = MakeImage(dataType, Content::kNoisy);
  const std::string raw = OutPath() + ".raw";
  FILE* f = std::fopen(raw.c_str(), "wb");
  for (const auto& row : img.rows) std::fwrite(row.data(), 1, row.size(), f);
  std::fclose(f);
  const char* mode = dataType == kTypeTrueColor ? "RGB" : dataType == kTypeBlackWhite ? "1" : dataType == kTypeGray ? "L" : "P";
  // The script finds the row length from the file size, for example 512 bytes in mode 1. The clock
  // is read before the saved file is opened for its size, so that read is not timed.
  const std::string script =
      "import io,sys,time\nfrom PIL import Image\n"
      "w,h,mode,path=" + std::to_string(kWidth) + "," + std::to_string(kHeight) + ",'" + mode + "','" + raw + "'\n"
      "data=open(path,'rb').read()\n"
      "stride=len(data)//h\n"
      "im=Image.frombytes(mode,(w,h),data,'raw',mode,stride)\n"
      "if mode=='P': im.putpalette(bytes(range(256))*3)\n"
      "n=5\nt=time.perf_counter()\n"
      "for i in range(n):\n  im.save(path+'.bmp','BMP')\n"
      "print((time.perf_counter()-t)/n, len(open(path+'.bmp','rb').read()))\n";
  const std::string scriptPath = raw + ".py";
  f = std::fopen(scriptPath.c_str(), "w");
  std::fputs(script.c_str(), f);
  std::fclose(f);
  double seconds = 0, size = 0;
  FILE* p = popen(("/usr/bin/python3 " + scriptPath).c_str(), "r");
  // A script that stops with an exception prints no numbers, so the scan fails and the run is
  // reported as failed after the temporary files are removed.
  const bool ok = p && std::fscanf(p, "%lf %lf", &seconds, &size) == 2;
  if (p) pclose(p);
  std::remove(raw.c_str());
  std::remove((raw + ".bmp").c_str());
  std::remove(scriptPath.c_str());
  if (!ok) {
    state.SkipWithError("Pillow run failed");
    return;
  }
  // Nothing is saved in this loop; it passes on the mean that Python measured, which is why the
  // registration asks for manual time and one iteration.
  for (auto _ : state) state.SetIterationTime(seconds);
  state.SetBytesProcessed((int64_t)state.iterations() * LineBytes(dataType) * kHeight);
  state.counters["encoded"] = size;
}

// The constructor of the static object below registers the benchmarks during static
// initialisation. The lambdas capture by value because the types array is gone by the time they
// run.
struct Registration {
  Registration() {
    struct {
      const char* name;
      uint32_t dataType;
    } const types[] = {{"TrueColor", kTypeTrueColor}, {"HiColor", kTypeHiColor}, {"Colors256", kType256Color},
                       {"Gray", kTypeGray},           {"Colors16", kType16Color}, {"BlackWhite", kTypeBlackWhite}};
    for (const auto& t : types)
      benchmark::RegisterBenchmark((std::string("Write/Uncompressed/") + t.name).c_str(),
                                   [t](benchmark::State& s) { BM_PluginWrite(s, t.dataType, false, Content::kNoisy); })
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
    for (const auto& [name, type] : {std::pair{"Rle8", kType256Color}, std::pair{"Rle4", kType16Color}})
      for (const auto& [cname, content] : {std::pair{"Flat", Content::kFlat}, std::pair{"Noisy", Content::kNoisy}})
        benchmark::RegisterBenchmark((std::string("Write/") + name + "/" + cname).c_str(),
                                     [type = type, content = content](benchmark::State& s) {
                                       // The init-captures above copy type and content, since
                                       // C++17 does not let a lambda capture structured bindings
                                       // by plain name.
                                       BM_PluginWrite(s, type, true, content);
                                     })
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Write/Peer/stb/TrueColor", BM_StbWrite24)->UseRealTime()->Unit(benchmark::kMillisecond);
    for (const auto& t : types) {
      if (t.dataType == kTypeHiColor || t.dataType == kType16Color) continue;  // Pillow writes neither layout
      benchmark::RegisterBenchmark((std::string("Write/Peer/Pillow/") + t.name).c_str(),
                                   [t](benchmark::State& s) { BM_PillowWrite(s, t.dataType); })
          ->UseManualTime()
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
} registration;

}  // namespace
