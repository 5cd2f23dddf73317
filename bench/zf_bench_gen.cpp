// zf_bench_gen DIR: writes the benchmark's fixed image set into DIR, the
// same bytes on every run (no randomness beyond a fixed-seed generator):
//
//   bw1.bmp      4096 x 4096, 1 bit, an ordered-dither photo
//   c4.bmp       4096 x 4096, 4 bits, a cartoon (flat shapes, outlines)
//   p4.bmp       4096 x 4096, 4 bits, a photo dithered to 16 colours
//   c8.bmp       4096 x 4096, 8 bits, a cartoon
//   p8.bmp       4096 x 4096, 8 bits, a photo dithered to 256 colours
//   rgb555.bmp   4096 x 4096, 16 bits 5-5-5
//   rgb565.bmp   4096 x 4096, 16 bits 5-6-5 (bit fields)
//   rgb24.bmp    4096 x 4096, 24 bits
//   rgb32.bmp    4096 x 4096, 32 bits
//   tall8.bmp    64 x 65535, 8 bits, a photo
//   wide24.bmp   16384 x 256, 24 bits
//
// The files are plain BMPs written here, not by the plug-in; the run-length
// sources are made from c8.bmp and c4.bmp by zf_bench_write.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// A photo-like picture: smooth gradients and soft shapes with a fine
// texture, so that neighbouring pixels are close but seldom equal.
Rgb Photo(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const double u = (double)x / w, v = (double)y / h;
  uint32_t n = x * 73856093u ^ y * 19349663u;
  n ^= n >> 13;
  n *= 0x5bd1e995u;
  n ^= n >> 15;
  const double grain = ((n & 255) - 127.5) / 127.5 * 6.0;
  const double sky = 90 + 120 * v + 25 * std::sin(u * 9.0 + v * 3.0);
  const double hill = 60 + 80 * std::sin(u * 5.0) * std::cos(v * 4.0);
  const double sun = 255 * std::exp(-((u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3)) * 30.0);
  auto clamp = [](double c) { return (uint8_t)(c < 0 ? 0 : c > 255 ? 255 : c + 0.5); };
  return {clamp(sky * 0.6 + sun + grain), clamp(hill + 70 * u + sun * 0.8 + grain), clamp(200 - 90 * v + hill * 0.3 + grain)};
}

// A cartoon: a few flat colours in large shapes with dark outlines.
uint8_t Cartoon(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t colours) {
  const double u = (double)x / w, v = (double)y / h;
  struct Disc {
    double cx, cy, r;
  } const discs[] = {{0.3, 0.35, 0.2}, {0.7, 0.6, 0.25}, {0.55, 0.2, 0.1}, {0.2, 0.8, 0.15}};
  uint32_t c = v > 0.75 ? 2 : 1;  // ground and sky
  for (uint32_t i = 0; i < 4; ++i) {
    const double d = std::sqrt((u - discs[i].cx) * (u - discs[i].cx) + (v - discs[i].cy) * (v - discs[i].cy));
    if (d < discs[i].r) c = d > discs[i].r - 0.004 ? 0 : 3 + i * 2 + (u > discs[i].cx);
  }
  if (((x / 256) + (y / 256)) % 7 == 0 && c < 3) c = 11;  // tiles
  return (uint8_t)(c % colours);
}

struct Image {
  uint32_t w = 0, h = 0, bits = 0;
  bool bitfields565 = false;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  std::vector<uint8_t> rows;      // bottom-up, padded
  uint32_t stride() const { return ((w * bits + 31) / 32) * 4; }
};

bool Save(const Image& img, const std::string& path) {
  const uint32_t paletteBytes = (uint32_t)img.palette.size() * 4 + (img.bitfields565 ? 12 : 0);
  const uint32_t off = 14 + 40 + paletteBytes;
  const uint32_t size = img.stride() * img.h;
  std::vector<uint8_t> head(off, 0);
  auto le16 = [&](size_t at, uint32_t v) { head[at] = (uint8_t)v, head[at + 1] = (uint8_t)(v >> 8); };
  auto le32 = [&](size_t at, uint32_t v) { le16(at, v & 0xFFFF), le16(at + 2, v >> 16); };
  head[0] = 'B', head[1] = 'M';
  le32(2, off + size);
  le32(10, off);
  le32(14, 40);
  le32(18, img.w);
  le32(22, img.h);
  le16(26, 1);
  le16(28, img.bits);
  le32(30, img.bitfields565 ? 3 : 0);
  le32(34, size);
  le32(38, 2835);
  le32(42, 2835);
  le32(46, (uint32_t)img.palette.size());
  size_t at = 54;
  if (img.bitfields565) {
    le32(54, 0xF800), le32(58, 0x07E0), le32(62, 0x001F);
    at = 66;
  }
  for (uint32_t c : img.palette) {
    head[at++] = (uint8_t)c, head[at++] = (uint8_t)(c >> 8), head[at++] = (uint8_t)(c >> 16), head[at++] = 0;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                  std::fwrite(img.rows.data(), 1, img.rows.size(), f) == img.rows.size();
  return std::fclose(f) == 0 && ok;
}

// Sets pixel x of file row r to an index or a packed value.
void Put(Image& img, uint32_t x, uint32_t r, uint32_t v) {
  uint8_t* row = img.rows.data() + (size_t)r * img.stride();
  switch (img.bits) {
    case 1: row[x / 8] |= (uint8_t)((v & 1) << (7 - x % 8)); break;
    case 4: row[x / 2] |= (uint8_t)((v & 15) << (x % 2 ? 0 : 4)); break;
    case 8: row[x] = (uint8_t)v; break;
    case 16: row[2 * x] = (uint8_t)v, row[2 * x + 1] = (uint8_t)(v >> 8); break;
    case 24: row[3 * x] = (uint8_t)v, row[3 * x + 1] = (uint8_t)(v >> 8), row[3 * x + 2] = (uint8_t)(v >> 16); break;
    case 32: std::memcpy(row + 4 * x, &v, 4); break;
  }
}

Image Blank(uint32_t w, uint32_t h, uint32_t bits) {
  Image img;
  img.w = w;
  img.h = h;
  img.bits = bits;
  img.rows.assign((size_t)img.stride() * h, 0);
  return img;
}

// 6 x 6 x 6 colour cube and 40 greys; the 16 colours of the VGA palette.
std::vector<uint32_t> Palette256() {
  std::vector<uint32_t> p;
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t g = 0; g < 6; ++g)
      for (uint32_t b = 0; b < 6; ++b) p.push_back((r * 51) << 16 | (g * 51) << 8 | b * 51);
  for (uint32_t i = 0; i < 40; ++i) {
    const uint32_t v = 3 + i * 250 / 39;
    p.push_back(v << 16 | v << 8 | v);
  }
  return p;
}
std::vector<uint32_t> Palette16() {
  return {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
          0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
}

uint32_t Nearest(const std::vector<uint32_t>& pal, int r, int g, int b) {
  uint32_t best = 0;
  int bestD = 1 << 30;
  for (uint32_t i = 0; i < pal.size(); ++i) {
    const int dr = r - (int)(pal[i] >> 16 & 255), dg = g - (int)(pal[i] >> 8 & 255), db = b - (int)(pal[i] & 255);
    const int d = dr * dr * 3 + dg * dg * 4 + db * db * 2;
    if (d < bestD) bestD = d, best = i;
  }
  return best;
}

// The photo dithered (Floyd-Steinberg) to the palette, one index a pixel.
Image DitheredPhoto(uint32_t w, uint32_t h, uint32_t bits, const std::vector<uint32_t>& pal) {
  Image img = Blank(w, h, bits);
  img.palette = pal;
  // Nearest colour by a lookup over 5-bit channels, so that 16 M pixels stay quick.
  std::vector<uint8_t> lut(32 * 32 * 32);
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) lut[r << 10 | g << 5 | b] = (uint8_t)Nearest(pal, r * 8 + 4, g * 8 + 4, b * 8 + 4);
  std::vector<int> err((size_t)(w + 2) * 3 * 2, 0);
  for (uint32_t y = 0; y < h; ++y) {
    int* cur = err.data() + (y % 2) * (w + 2) * 3;
    int* nxt = err.data() + ((y + 1) % 2) * (w + 2) * 3;
    std::memset(nxt, 0, (w + 2) * 3 * sizeof(int));
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb p = Photo(x, y, w, h);
      int c[3] = {p.r + cur[(x + 1) * 3] / 16, p.g + cur[(x + 1) * 3 + 1] / 16, p.b + cur[(x + 1) * 3 + 2] / 16};
      for (int& v : c) v = v < 0 ? 0 : v > 255 ? 255 : v;
      const uint32_t i = lut[(c[0] >> 3) << 10 | (c[1] >> 3) << 5 | (c[2] >> 3)];
      Put(img, x, h - 1 - y, i);
      const int q[3] = {(int)(pal[i] >> 16 & 255), (int)(pal[i] >> 8 & 255), (int)(pal[i] & 255)};
      for (int k = 0; k < 3; ++k) {
        const int e = c[k] - q[k];
        cur[(x + 2) * 3 + k] += e * 7;
        nxt[x * 3 + k] += e * 3;
        nxt[(x + 1) * 3 + k] += e * 5;
        nxt[(x + 2) * 3 + k] += e;
      }
    }
  }
  return img;
}

Image CartoonImage(uint32_t w, uint32_t h, uint32_t bits) {
  Image img = Blank(w, h, bits);
  const uint32_t colours = bits == 4 ? 16 : 256;
  img.palette = bits == 4 ? Palette16() : Palette256();
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) Put(img, x, h - 1 - y, Cartoon(x, y, w, h, colours) * (bits == 8 ? 17 : 1));
  return img;
}

Image Direct(uint32_t w, uint32_t h, uint32_t bits, bool is565) {
  Image img = Blank(w, h, bits);
  img.bitfields565 = is565;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb p = Photo(x, y, w, h);
      uint32_t v;
      if (bits == 16)
        v = is565 ? (p.r >> 3) << 11 | (p.g >> 2) << 5 | p.b >> 3 : (p.r >> 3) << 10 | (p.g >> 3) << 5 | p.b >> 3;
      else
        v = (uint32_t)p.r << 16 | p.g << 8 | p.b;
      Put(img, x, h - 1 - y, v);
    }
  return img;
}

Image Ordered1(uint32_t w, uint32_t h) {
  Image img = Blank(w, h, 1);
  img.palette = {0x000000, 0xFFFFFF};
  static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb p = Photo(x, y, w, h);
      const int lum = (p.r * 3 + p.g * 6 + p.b) / 10;
      Put(img, x, h - 1 - y, lum * 16 / 256 > bayer[y % 4][x % 4] ? 1 : 0);
    }
  return img;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(argc == 2 ? stdout : stderr, "usage: zf_bench_gen DIR\nWrites the benchmark's image set into DIR.\n");
    return argc == 2 ? 0 : 2;
  }
  const std::string dir = std::string(argv[1]) + "/";
  struct Job {
    const char* name;
    Image (*make)();
  } const jobs[] = {
      {"bw1.bmp", [] { return Ordered1(4096, 4096); }},
      {"c4.bmp", [] { return CartoonImage(4096, 4096, 4); }},
      {"p4.bmp", [] { return DitheredPhoto(4096, 4096, 4, Palette16()); }},
      {"c8.bmp", [] { return CartoonImage(4096, 4096, 8); }},
      {"p8.bmp", [] { return DitheredPhoto(4096, 4096, 8, Palette256()); }},
      {"rgb555.bmp", [] { return Direct(4096, 4096, 16, false); }},
      {"rgb565.bmp", [] { return Direct(4096, 4096, 16, true); }},
      {"rgb24.bmp", [] { return Direct(4096, 4096, 24, false); }},
      {"rgb32.bmp", [] { return Direct(4096, 4096, 32, false); }},
      {"tall8.bmp", [] { return DitheredPhoto(64, 65535, 8, Palette256()); }},
      {"wide24.bmp", [] { return Direct(16384, 256, 24, false); }},
  };
  for (const Job& job : jobs) {
    if (!Save(job.make(), dir + job.name)) {
      std::fprintf(stderr, "zf_bench_gen: cannot write %s%s\n", dir.c_str(), job.name);
      return 1;
    }
    std::printf("%s%s\n", dir.c_str(), job.name);
  }
  return 0;
}
