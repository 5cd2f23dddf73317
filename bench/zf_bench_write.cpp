// zf_bench_write SRC.bmp OUT.bmp none|rle
//
// Reads SRC through the plug-in into host lines (not timed), then times
// writing them through zfBmpFileWrite as a host saves an image (each run
// into a new file, the last one kept as OUT): create the file, write the
// whole image with the Windows header,
// uncompressed or run-length (RLE8 for an 8-bit source, RLE4 for a 4-bit
// one; other kinds are refused for rle), close. Prints one BENCH line
// (zf_bench_line.h); crc is the CRC-32 of OUT read back by the plug-in, as
// top-down RGB8 rows.
#include <cstdio>
#include <cstring>
#include <string>

#include "zf_bench_host.h"

using namespace zfbench;

namespace {

struct Server {
  WriteRequest request;  // first: the plug-in hands its address back
  const std::vector<uint8_t>* pixels;
  size_t rowBytes;
  BYTE* cell;
};

// The host's part of a write: the address of the row asked for.
BYTE** WINAPI ServeLine(WriteRequest* pRequest, LONG x, LONG y, LONG, LONG, LONG, LONG, LONG) {
  Server* s = reinterpret_cast<Server*>(pRequest);
  (void)x;  // whole rows: x is 0
  s->cell = const_cast<BYTE*>(s->pixels->data()) + (size_t)y * s->rowBytes;
  return &s->cell;
}

int Usage(FILE* to, int status) {
  std::fprintf(to,
               "usage: zf_bench_write SRC.bmp OUT.bmp none|rle\n"
               "Times writing SRC's image through Z32BMP.fio (beside this program) to OUT and prints one line:\n"
               "BENCH status=ok best_ms=F median_ms=F reps=N w=W h=H out=FMT crc=HEX faults=N note=TEXT\n"
               "or BENCH status=refused note=TEXT. rle: RLE8 for 8-bit sources, RLE4 for 4-bit ones.\n"
               "BENCH_REPS sets the timed runs (default 5), after one untimed warm-up;\n"
               "BENCH_MIN_MS the least time they take in all (default %g ms: more runs, at most %d).\n",
               kDefaultMinMs, kMostRuns);
  return status;
}

std::string FileFormat(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  uint8_t h[34] = {};
  const size_t n = f ? std::fread(h, 1, sizeof h, f) : 0;
  if (f) std::fclose(f);
  if (n < 34) return "unknown";
  const uint32_t bits = h[28] | h[29] << 8, compression = h[30] | h[31] << 8;
  const char* kind = compression == 1 ? "BI_RLE8" : compression == 2 ? "BI_RLE4" : "BI_RGB";
  return std::string(kind) + "-" + std::to_string(bits);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(stdout, 0);
  if (argc != 4 || (std::strcmp(argv[3], "none") && std::strcmp(argv[3], "rle"))) return Usage(stderr, 2);
  const std::string src = argv[1], out = argv[2];
  const bool rle = !std::strcmp(argv[3], "rle");
  std::string why;
  const PluginExports* fn = LoadPlugin(&why);
  if (!fn) return PrintError(why);

  HostImage image;
  if (!ReadThroughPlugin(*fn, src, &image, &why)) return PrintError(why);
  if (rle && image.dataType != kType256Color && image.dataType != kTypeGray && image.dataType != kType16Color) {
    PrintRefused("run-length exists for 8-bit (RLE8) and 4-bit (RLE4) images only");
    return 0;
  }
  // The write's lines: black and white ones carry the file row's padding.
  std::vector<uint8_t> lines(image.pixels(), image.pixels() + image.bytes());
  size_t lineBytes = image.rowBytes;
  if (image.dataType == kTypeBlackWhite) {
    lineBytes = ((size_t)image.width + 31) / 32 * 4;
    lines.assign(lineBytes * image.height, 0);
    for (uint32_t y = 0; y < image.height; ++y) std::memcpy(&lines[y * lineBytes], image.row(y), image.rowBytes);
  }

  // The probe's block of the source, with its palette, as a host saving the
  // document it opened would pass it.
  HFILE srcFile;
  HGLOBAL block = Probe(*fn, src, &srcFile, &why);
  if (!block) return PrintError(why);
  _lclose(srcFile);
  Server server{};
  server.request.dwXCount = (int32_t)image.width;
  server.request.dwYCount = (int32_t)image.height;
  server.pixels = &lines;
  server.rowBytes = lineBytes;
  Timing t;
  RunFiles files(out);
  const bool ok = Time(
      [&] {
        FileData* fd = (FileData*)GlobalLock(block);
        fd->priv.bWindowsHeader = 1;
        fd->priv.bRle = rle ? 1 : 0;
        GlobalUnlock(block);
        const std::string& file = files.Next();
        const HFILE f = _lcreat(file.c_str(), 0);
        if (f == HFILE_ERROR) {
          why = "cannot create " + file;
          return false;
        }
        const LONG result = fn->FileWrite(f, block, &server.request, &ServeLine);
        _lclose(f);
        if (result != 1) why = "the plug-in could not write " + file;
        return result == 1;
      },
      &t);
  FreeProbed(block, HFILE_ERROR);
  if (!ok) return PrintError(why);
  if (!files.Keep()) return PrintError("cannot rename the last run's file to " + out);

  HostImage back;
  if (!ReadThroughPlugin(*fn, out, &back, &why)) return PrintError(why);
  const std::vector<uint8_t> rgb = ToRgb8(back);
  PrintOk(t, back.width, back.height, FileFormat(out), Crc32(rgb.data(), rgb.size()),
          "create, write the whole image, close");
  return 0;
}
