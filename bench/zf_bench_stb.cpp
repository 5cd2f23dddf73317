// zf_bench_stb read FILE.bmp
// zf_bench_stb write SRC.bmp OUT.bmp
//
// stb_image and stb_image_write (Debian libstb-dev) as a peer of the
// benchmark: the same BENCH line and timing rule as zf_bench_read and
// zf_bench_write (zf_bench_line.h). read: stbi_load to RGB8 and free, under
// the allocation rule of the fresh reads; write: SRC decoded by stb
// beforehand, stbi_write_bmp of it (stb writes 24-bit files only). crc: the decoded image, or the written file decoded by
// stb, as top-down RGB8 rows.
#include <cstdio>
#include <cstring>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "zf_bench_line.h"

using namespace zfbench;

int main(int argc, char** argv) {
  bool read;
  if (int status = PeerCommand(argc, argv, "zf_bench_stb", "stb_image / stb_image_write", &read); status >= 0) return status;
  // A decode allocates its picture each time: under the rule of our fresh
  // reads (zf_bench_line.h), so that no picture comes back warm.
  if (read) HoldMmapThreshold();
  int w = 0, h = 0, n = 0;
  unsigned char* src = stbi_load(argv[2], &w, &h, &n, 3);
  if (!src) {
    PrintRefused(std::string("stb_image: ") + stbi_failure_reason());
    return 0;
  }
  Timing t;
  bool ok;
  std::string note;
  if (read) {
    ok = Time(
        [&] {
          int x, y, c;
          unsigned char* p = stbi_load(argv[2], &x, &y, &c, 3);
          stbi_image_free(p);
          return p != nullptr;
        },
        &t);
    note = "stbi_load to RGB8, free";
  } else {
    RunFiles files(argv[3]);
    ok = Time([&] { return stbi_write_bmp(files.Next().c_str(), w, h, 3, src) != 0; }, &t) && files.Keep();
    stbi_image_free(src);
    src = stbi_load(argv[3], &w, &h, &n, 3);
    ok = ok && src;
    note = "stbi_write_bmp of RGB8 (24-bit files only)";
  }
  if (!ok) return PrintError(std::string("stb failed on ") + argv[read ? 2 : 3]);
  PrintOk(t, (uint32_t)w, (uint32_t)h, read ? "rgb24" : "BI_RGB-24", Crc32(src, (size_t)w * h * 3), note);
  stbi_image_free(src);
  return 0;
}
