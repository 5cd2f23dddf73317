// zf_bench_read [--fresh] FILE.bmp [--scale WxH | --preview WxH]
//
// Times a read of FILE through the plug-in's exports as a host makes it and
// prints one BENCH line (zf_bench_line.h). The job timed is the whole
// plug-in call: open the file, zfBmpGetFileData, then zfBmpFileRead at full
// size with every line copied into the host's image (or the scaled read to
// WxH in one callback, or the escape 101 preview into WxH host lines),
// release the block, close. crc is the CRC-32 of the result as top-down RGB8
// rows (for the preview: of its raw host lines).
//
// The host's image is the same memory in every run, faulted in by the
// warm-up, or with --fresh a new one for each run, as a host makes a new
// document: malloc'd, not zeroed, freed after the read (inside the timing),
// with glibc's mmap threshold held (zf_bench_line.h) so that the image is
// new pages each time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "zf_bench_host.h"

using namespace zfbench;

namespace {

constexpr LONG kEscapePreview = 101;

// "WxH", both above 0.
bool ParseSize(const char* text, uint32_t* w, uint32_t* h) {
  char* end = nullptr;
  *w = (uint32_t)std::strtoul(text, &end, 10);
  if (end == text || (*end != 'x' && *end != 'X')) return false;
  const char* second = end + 1;
  *h = (uint32_t)std::strtoul(second, &end, 10);
  return end != second && *end == '\0' && *w > 0 && *h > 0;
}

struct ScaledCollector {
  ReadRequest request;  // first
  HostImage* image;
};

LONG WINAPI KeepScaled(ReadRequest* pRequest, LONG, LONG, LONG width, LONG lines, BYTE** lineArray, LONG, LONG,
                       LONG) {
  HostImage* img = reinterpret_cast<ScaledCollector*>(pRequest)->image;
  if ((uint32_t)width != img->width || (uint32_t)lines != img->height) return 0;
  for (uint32_t y = 0; y < img->height; ++y) std::memcpy(img->row(y), lineArray[y], img->rowBytes);
  return 1;
}

int Usage(FILE* to, int status) {
  std::fprintf(to,
               "usage: zf_bench_read [--fresh] FILE.bmp [--scale WxH | --preview WxH]\n"
               "Times a read through Z32BMP.fio (beside this program) and prints one line:\n"
               "BENCH status=ok best_ms=F median_ms=F reps=N w=W h=H out=FMT crc=HEX faults=N note=TEXT\n"
               "The host's image is reused from run to run (faulted in by the warm-up), or with\n"
               "--fresh allocated for each read as a host makes a new document: malloc'd, not\n"
               "zeroed, freed after the read, with glibc's mmap threshold held at %zu KiB so that\n"
               "an image that size or larger is new pages every time. faults: minor page faults\n"
               "per read. BENCH_REPS sets the timed runs (default 5), after one untimed warm-up;\n"
               "BENCH_MIN_MS the least time they take in all (default %g ms: more runs, at most %d).\n",
               kFreshMmapThreshold >> 10, kDefaultMinMs, kMostRuns);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(stdout, 0);
  const bool fresh = argc >= 2 && !std::strcmp(argv[1], "--fresh");
  if (fresh) --argc, ++argv;
  if (argc != 2 && argc != 4) return Usage(stderr, 2);
  const std::string path = argv[1];
  enum { kRead, kScale, kPreview } job = kRead;
  uint32_t dw = 0, dh = 0;
  if (argc == 4) {
    job = !std::strcmp(argv[2], "--scale") ? kScale : !std::strcmp(argv[2], "--preview") ? kPreview : kRead;
    if (job == kRead || !ParseSize(argv[3], &dw, &dh)) return Usage(stderr, 2);
  }
  if (fresh) HoldMmapThreshold();
  std::string why;
  const PluginExports* fn = LoadPlugin(&why);
  if (!fn) return PrintError(why);

  HostImage image(fresh ? ImageMemory::kFresh : ImageMemory::kReused);
  // One read into `image`, by the job.
  std::function<bool()> readOnce;
  std::vector<BYTE*> lines;  // the preview's host lines
  std::string note;
  if (job == kRead) {
    readOnce = [&] { return ReadThroughPlugin(*fn, path, &image, &why); };
    note = "open, probe, read with each line copied into the host image, close";
  } else {
    // The data type comes from a probe outside the timing.
    HFILE file;
    HGLOBAL block = Probe(*fn, path, &file, &why);
    if (!block) return PrintError(why);
    image.dataType = ((const FileData*)GlobalLock(block))->dwDataType;
    GlobalUnlock(block);
    FreeProbed(block, file);
    image.width = dw;
    image.height = dh;
    const bool rgb = image.dataType == kTypeHiColor || image.dataType == kTypeTrueColor;
    image.rowBytes = job == kPreview ? (size_t)dw * (rgb ? 3 : 1) : HostLineBytes(image.dataType, dw);
    lines.resize(dh);
    readOnce = [&] {
      if (!image.Allocate(image.rowBytes * dh)) {
        why = "no memory for the image";
        return false;
      }
      for (uint32_t y = 0; y < dh; ++y) lines[y] = image.row(y);
      HFILE f;
      HGLOBAL b = Probe(*fn, path, &f, &why);
      if (!b) return false;
      LONG result;
      if (job == kScale) {
        ScaledCollector c{};
        c.request.bScaled = 1;
        c.request.dwDestWidth = dw;
        c.request.dwDestHeight = dh;
        c.image = &image;
        result = fn->FileRead(f, 0, b, &c.request, &KeepScaled, 0);
      } else {
        result = fn->Escape(f, b, kEscapePreview, (LONG_PTR)dw, (LONG_PTR)dh, (LONG_PTR)lines.data());
      }
      if (job == kScale && result == 1) image.palette = BlockPalette(b);
      FreeProbed(b, f);
      if (result != 1) why = "the plug-in could not read " + path;
      return result == 1;
    };
    note = job == kScale ? "open, probe, scaled read in one callback, close"
                         : "open, probe, escape 101 preview into host lines, close (crc of the raw lines)";
  }
  Timing t;
  const bool ok = Time(
      [&] {
        const bool done = readOnce();
        if (fresh) image.Free();
        return done;
      },
      &t);
  // The CRC is of the last timed read's pixels; a fresh image was freed
  // after each timed read, so one more read, untimed, gives them.
  if (!ok || (fresh && !readOnce())) return PrintError(why);
  if (fresh) note += "; a fresh image for each read";
  uint32_t crc;
  if (job == kPreview) {
    crc = Crc32(image.pixels(), image.bytes());
  } else {
    const std::vector<uint8_t> rgb = ToRgb8(image);
    crc = Crc32(rgb.data(), rgb.size());
  }
  PrintOk(t, image.width, image.height, LayoutName(image.dataType), crc, note);
  return 0;
}
