// Conformance over the BMP Suite: every file's probe result agrees with the
// corpus manifest, and every file that the manifest says reads exactly
// (itself, or the alternative reference its note names) reads to the
// reference PNG's pixels, shown the way the host shows its data type.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "read_host.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#endif
#include "stb_image.h"
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

namespace fs = std::filesystem;

struct Row {
  std::string file, probe, dataType, flags, matches, note;
};

fs::path CorpusDir() { return fs::path(Z32_CORPUS_DIR); }

std::vector<Row> LoadManifest() {
  std::vector<Row> rows;
  std::ifstream in(CorpusDir() / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string cell;
    while (std::getline(ss, cell, '\t')) f.push_back(cell);
    if (f.size() < 14) continue;
    rows.push_back({f[0], f[9], f[10], f[11], f[12], f[13]});
  }
  return rows;
}

std::vector<uint8_t> FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::set<std::string> BlockFlags(const FileData* fd) {
  std::set<std::string> s;
  const BmpPrivate& p = fd->priv;
  if (p.bWindowsHeader) s.insert("bWindowsHeader");
  if (p.bRle) s.insert("bRle");
  if (p.bInvertedMono) s.insert("bInvertedMono");
  if (p.bGrayRamp) s.insert("bGrayRamp");
  if (p.bColorMono) s.insert("bColorMono");
  if (p.bV5Header) s.insert("bV5Header");
  if (p.b32Bit) s.insert("b32Bit");
  if (p.dw16BitFormat) s.insert("dw16BitFormat=" + std::to_string(p.dw16BitFormat));
  return s;
}

std::set<std::string> ManifestFlags(const std::string& flags) {
  std::set<std::string> s;
  if (flags == "-") return s;
  std::stringstream ss(flags);
  std::string f;
  while (std::getline(ss, f, ',')) s.insert(f);
  return s;
}

// RGB of every pixel, top row first, from the delivered lines: indices
// through the block's palette, grey levels as grey, 5-5-5 widened as
// round(v * 255 / 31), True Color as it is.
std::vector<uint8_t> Render(const FileData* fd, const ReadHost& host) {
  const uint32_t w = fd->dwWidth, h = fd->dwHeight;
  std::vector<uint32_t> pal;
  if (fd->hPalette) {
    HPALETTE hp = RecToHandle<HPALETTE>(fd->hPalette);
    WORD n = 0;
    GetObjectA(hp, sizeof n, &n);
    std::vector<PALETTEENTRY> e(n);
    GetPaletteEntries(hp, 0, n, e.data());
    for (auto& p : e) pal.push_back((uint32_t)p.peRed << 16 | p.peGreen << 8 | p.peBlue);
  }
  auto fromPalette = [&](uint32_t i) -> uint32_t { return i < pal.size() ? pal[i] : 0xFF00FFu; };
  std::vector<uint8_t> rgb(3 * (size_t)w * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const std::vector<BYTE>* line = host.RowBytes((LONG)y);
    if (!line) continue;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t c = 0;
      switch (fd->dwDataType) {
        case kTypeBlackWhite:
          c = fromPalette(((*line)[x / 8] >> (7 - x % 8)) & 1);
          break;
        case kType16Color:
        case kType256Color:
          c = fromPalette((*line)[x]);
          break;
        case kTypeGray:
          c = (*line)[x] * 0x010101u;
          break;
        case kTypeHiColor: {
          const uint32_t v = (*line)[2 * x] | ((*line)[2 * x + 1] << 8);
          auto w5 = [](uint32_t q) { return (q * 255 + 15) / 31; };
          c = w5((v >> 10) & 31) << 16 | w5((v >> 5) & 31) << 8 | w5(v & 31);
          break;
        }
        case kTypeTrueColor:
          c = (uint32_t)(*line)[3 * x] << 16 | (*line)[3 * x + 1] << 8 | (*line)[3 * x + 2];
          break;
      }
      uint8_t* px = &rgb[3 * ((size_t)y * w + x)];
      px[0] = (uint8_t)(c >> 16), px[1] = (uint8_t)(c >> 8), px[2] = (uint8_t)c;
    }
  }
  return rgb;
}

// Reference pixels as RGB, or empty when the PNG cannot be read or is not
// wholly opaque.
std::vector<uint8_t> Reference(const fs::path& png, uint32_t* w, uint32_t* h) {
  int x = 0, y = 0, n = 0;
  std::vector<uint8_t> bytes = FileBytes(png);
  unsigned char* data = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &x, &y, &n, 4);
  std::vector<uint8_t> rgb;
  if (!data) return rgb;
  *w = (uint32_t)x, *h = (uint32_t)y;
  bool opaque = true;
  for (int i = 0; i < x * y; ++i) {
    rgb.insert(rgb.end(), data + 4 * i, data + 4 * i + 3);
    opaque &= data[4 * i + 3] == 255;
  }
  stbi_image_free(data);
  if (!opaque) rgb.clear();
  return rgb;
}

class BmpSuite : public ReaderTest {
 protected:
  void SetUp() override {
    if (!fs::exists(CorpusDir() / "MANIFEST.tsv")) GTEST_SKIP() << "BMP Suite not found at " << CorpusDir().string();
    ReaderTest::SetUp();
  }
};

TEST_F(BmpSuite, ProbeAgreesWithTheManifest) {
  const std::vector<Row> rows = LoadManifest();
  ASSERT_GT(rows.size(), 80u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    ClearReports();
    HGLOBAL h = Keep(Probe(FileBytes(CorpusDir() / row.file)));
    if (row.probe == "accept") {
      ASSERT_NE(h, nullptr);
      ASSERT_NE(h, ProbeFailed());
      BlockView fd(h);
      EXPECT_EQ(std::to_string(fd->dwDataType), row.dataType);
      EXPECT_EQ(BlockFlags(fd.get()), ManifestFlags(row.flags));
      EXPECT_TRUE(reports().empty());
    } else {
      const bool palette = row.probe.rfind("palette-fail:", 0) == 0;
      EXPECT_EQ(h, palette ? ProbeFailed() : nullptr);
      const DWORD location = (DWORD)std::stoul(row.probe.substr(row.probe.find(':') + 1));
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].module, 811u);
      EXPECT_EQ(reports()[0].routine, 1u);
      EXPECT_EQ(reports()[0].location, location);
    }
  }
}

// The reference a manifest note names: "matches ref/NAME.png" or "decodes
// exactly like ref/NAME.png"; empty when it names none.
std::string NotedReference(const std::string& note) {
  for (const char* lead : {"matches ref/", "decodes exactly like ref/"}) {
    const size_t at = note.find(lead);
    if (at == std::string::npos) continue;
    const size_t start = at + std::strlen(lead);
    size_t end = start;
    while (end < note.size() && (std::isalnum((unsigned char)note[end]) || std::strchr("_.-", note[end]))) ++end;
    const std::string name = note.substr(start, end - start);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) return name;
  }
  return "";
}

// The failure a note announces: "read=error M:R:L [(...)] after N of T lines".
struct NotedFailure {
  unsigned long module = 0, routine = 0, location = 0, lines = 0;
};
bool NotedReadFailure(const std::string& note, NotedFailure* f) {
  const size_t at = note.find("read=error ");
  if (at == std::string::npos) return false;
  const char* p = note.c_str() + at + 11;
  char* end = nullptr;
  unsigned long v[3];
  for (int i = 0; i < 3; ++i) {
    if (!std::isdigit((unsigned char)*p)) return false;
    v[i] = std::strtoul(p, &end, 10);
    p = end;
    if (i < 2 && *p++ != ':') return false;
  }
  if (std::strncmp(p, " (", 2) == 0) {
    const char* close = std::strchr(p, ')');
    if (close == nullptr) return false;
    p = close + 1;
  }
  unsigned long lines = 0, total = 0;
  int used = 0;
  if (std::sscanf(p, " after %lu of %lu lines%n", &lines, &total, &used) != 2 || used == 0) return false;
  *f = {v[0], v[1], v[2], lines};
  return true;
}

TEST_F(BmpSuite, ReadsMatchTheReferences) {
  int compared = 0, failures = 0;
  for (const Row& row : LoadManifest()) {
    if (row.probe != "accept") continue;
    SCOPED_TRACE(row.file);
    std::string reference;
    if (row.matches == "yes") reference = fs::path(row.file).stem().string() + ".png";
    else reference = NotedReference(row.note);
    NotedFailure noted;
    const bool expectFailure = NotedReadFailure(row.note, &noted);
    if (reference.empty() && !expectFailure) continue;

    ClearReports();
    HGLOBAL h = Keep(Probe(FileBytes(CorpusDir() / row.file)));
    ASSERT_NE(h, nullptr);
    uint32_t width, height;
    {
      BlockView fd(h);
      width = fd->dwWidth;
      height = fd->dwHeight;
    }
    ReadHost host(BlockView(h)->dwDataType);
    host.SetBand(0, 0, width, height);
    const LONG result = Read(h, host);
    if (expectFailure) {
      ++failures;
      EXPECT_EQ(result, 0);
      EXPECT_EQ(host.calls.size(), noted.lines);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].module, noted.module);
      EXPECT_EQ(reports()[0].routine, noted.routine);
      EXPECT_EQ(reports()[0].location, noted.location);
      continue;
    }
    ASSERT_EQ(result, 1);
    EXPECT_TRUE(reports().empty());
    uint32_t rw = 0, rh = 0;
    std::vector<uint8_t> ref = Reference(CorpusDir() / "ref" / reference, &rw, &rh);
    ASSERT_FALSE(ref.empty()) << reference;
    ASSERT_EQ(rw, width);
    ASSERT_EQ(rh, height);
    std::vector<uint8_t> got = Render(BlockView(h).get(), host);
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); i += 3) differ += got[i] != ref[i] || got[i + 1] != ref[i + 1] || got[i + 2] != ref[i + 2];
    EXPECT_EQ(differ, 0u) << "pixels differing from " << reference;
    ++compared;
  }
  EXPECT_GE(compared, 40);
  EXPECT_GE(failures, 8);
}

}  // namespace
