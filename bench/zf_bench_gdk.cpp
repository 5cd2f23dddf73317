// zf_bench_gdk read FILE.bmp
// zf_bench_gdk write SRC.bmp OUT.bmp
//
// GdkPixbuf (Debian libgdk-pixbuf-2.0-dev) as a peer of the benchmark: the
// same BENCH line and timing rule as zf_bench_read and zf_bench_write
// (zf_bench_line.h). read: gdk_pixbuf_new_from_file and unref, under the
// allocation rule of the fresh reads; write: SRC decoded beforehand,
// gdk_pixbuf_save as "bmp" (GdkPixbuf writes 24-bit files, 32-bit with
// alpha). crc: the decoded image, or the written file
// decoded by GdkPixbuf, as top-down RGB8 rows (alpha dropped).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zf_bench_line.h"

using namespace zfbench;

namespace {

uint32_t CrcRgb(GdkPixbuf* pb) {
  const int w = gdk_pixbuf_get_width(pb), h = gdk_pixbuf_get_height(pb);
  const int channels = gdk_pixbuf_get_n_channels(pb), stride = gdk_pixbuf_get_rowstride(pb);
  const guchar* px = gdk_pixbuf_read_pixels(pb);
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) std::memcpy(&rgb[((size_t)y * w + x) * 3], px + (size_t)y * stride + x * channels, 3);
  return Crc32(rgb.data(), rgb.size());
}

}  // namespace

int main(int argc, char** argv) {
  bool read;
  if (int status = PeerCommand(argc, argv, "zf_bench_gdk", "GdkPixbuf's BMP loader and saver", &read); status >= 0) return status;
  // A decode allocates its picture each time: under the rule of our fresh
  // reads (zf_bench_line.h), so that no picture comes back warm.
  if (read) HoldMmapThreshold();
  GError* error = nullptr;
  GdkPixbuf* src = gdk_pixbuf_new_from_file(argv[2], &error);
  if (!src) {
    PrintRefused(std::string("GdkPixbuf: ") + (error ? error->message : "cannot load"));
    return 0;
  }
  Timing t;
  bool ok;
  std::string note;
  if (read) {
    ok = Time(
        [&] {
          GdkPixbuf* pb = gdk_pixbuf_new_from_file(argv[2], nullptr);
          if (pb) g_object_unref(pb);
          return pb != nullptr;
        },
        &t);
    note = "gdk_pixbuf_new_from_file, unref";
  } else {
    RunFiles files(argv[3]);
    ok = Time([&] { return gdk_pixbuf_save(src, files.Next().c_str(), "bmp", nullptr, nullptr) != FALSE; }, &t) &&
         files.Keep();
    g_object_unref(src);
    src = ok ? gdk_pixbuf_new_from_file(argv[3], nullptr) : nullptr;
    ok = ok && src;
    note = "gdk_pixbuf_save as bmp (24-bit files)";
  }
  if (!ok) return PrintError(std::string("GdkPixbuf failed on ") + argv[read ? 2 : 3]);
  PrintOk(t, (uint32_t)gdk_pixbuf_get_width(src), (uint32_t)gdk_pixbuf_get_height(src),
          read ? "rgb24" : "BI_RGB-24", CrcRgb(src), note);
  g_object_unref(src);
  return 0;
}
