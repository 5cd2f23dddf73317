// Conformance over the BMP Suite: every file of its folders reads as the
// project's table (bmpsuite.tsv beside this file) says: refused with its
// report, failed after so many lines, or read to the lines that show the
// suite's reference rendering within the file's quantisation step.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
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

// LoadTable fills this by position, so the member order is part of the code. dataType stays text
// because it is compared with std::to_string of the block's value, and a reference of "-" means
// there is no picture to compare.
struct Row {
  std::string file, dataType, expect, reference, note;
  int step = 0;
};

fs::path CorpusDir() { return fs::path(Z32_CORPUS_DIR); }

std::vector<Row> LoadTable() {
  std::vector<Row> rows;
  std::ifstream in(fs::path(Z32_SOURCE_DIR) / "tests" / "conformance" / "bmpsuite.tsv");
  std::string line;
  bool header = true;
  while (std::getline(in, line)) {
    // Skipped before the header test, so notes may stand above the column names without being
    // taken for them.
    if (line.empty() || line[0] == '#') continue;
    if (header) {  // the column names
      header = false;
      continue;
    }
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
    // A trailing empty cell is not produced by getline, so a row that ends in a tab after its
    // fifth cell counts five and is dropped. A dropped .bmp row then shows up in
    // TableCoversEveryFile.
    if (f.size() < 6) continue;
    // In the file the step is the fifth column and the note the sixth; here they change places to
    // suit Row. std::stoi throws when the step is not a number.
    rows.push_back({f[0], f[1], f[2], f[3], f[5], std::stoi(f[4])});
  }
  return rows;
}

std::vector<uint8_t> FileBytes(const fs::path& p) {
  // A file that cannot be opened gives an empty vector, not an error.
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// "M/R/L" to a report tuple's numbers.
bool ParseSite(const std::string& text, DWORD* module, DWORD* routine, DWORD* location) {
  unsigned long m = 0, r = 0, l = 0;
  // Text after the third number is ignored, which lets the caller pass "M/R/L:N" whole. On failure
  // the outputs keep their old values.
  if (std::sscanf(text.c_str(), "%lu/%lu/%lu", &m, &r, &l) != 3) return false;
  *module = (DWORD)m, *routine = (DWORD)r, *location = (DWORD)l;
  return true;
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
    // For a palette GetObject delivers the entry count as a WORD, which sizes the vector for the
    // next call.
    GetObjectA(hp, sizeof n, &n);
    std::vector<PALETTEENTRY> e(n);
    GetPaletteEntries(hp, 0, n, e.data());
    for (auto& p : e) pal.push_back((uint32_t)p.peRed << 16 | p.peGreen << 8 | p.peBlue);
  }
  // An index past the palette becomes magenta instead of an out-of-range read, so it shows as a
  // wrong pixel in the comparison.
  auto fromPalette = [&](uint32_t i) -> uint32_t { return i < pal.size() ? pal[i] : 0xFF00FFu; };
  std::vector<uint8_t> rgb(3 * (size_t)w * h, 0);
  for (uint32_t y = 0; y < h; ++y) {
    const std::vector<BYTE>* line = host.RowBytes((LONG)y);
    // A line that was never delivered stays black, as the buffer was zeroed.
    if (!line) continue;
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t c = 0;
      switch (fd->dwDataType) {
        case kTypeBlackWhite:
          // Eight pixels to a byte, the leftmost in the highest bit: x = 10 reads byte 1 shifted
          // right by 5.
          c = fromPalette(((*line)[x / 8] >> (7 - x % 8)) & 1);
          break;
        case kType16Color:
        case kType256Color:
          // 16-colour lines are delivered with one index to a byte, like 256-colour ones, so both
          // share this case.
          c = fromPalette((*line)[x]);
          break;
        case kTypeGray:
          c = (*line)[x] * 0x010101u;
          break;
        case kTypeHiColor: {
          // The low byte comes first on the line.
          const uint32_t v = (*line)[2 * x] | ((*line)[2 * x + 1] << 8);
          // Adding 15, half the divisor, turns the truncating division into rounding: 16 gives
          // 4095 / 31 = 132, where the exact value is 131.6.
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

// Reference pixels as RGBA, or empty when the PNG cannot be read.
std::vector<uint8_t> Reference(const fs::path& png, uint32_t* w, uint32_t* h) {
  int x = 0, y = 0, n = 0;
  std::vector<uint8_t> bytes = FileBytes(png);
  // Asking for 4 channels fixes the stride at 4 bytes whatever the PNG holds; an image without
  // alpha comes back opaque.
  unsigned char* data = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &x, &y, &n, 4);
  std::vector<uint8_t> rgba;
  if (!data) return rgba;
  *w = (uint32_t)x, *h = (uint32_t)y;
  // Copied out so that the decoder's buffer can be freed here and the caller owns a plain vector.
  rgba.assign(data, data + 4 * (size_t)x * y);
  stbi_image_free(data);
  return rgba;
}

class BmpSuite : public ReaderTest {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp, so ReaderTest::SetUp does not run when the suite is absent.
    if (!fs::exists(CorpusDir() / "ref")) GTEST_SKIP() << "BMP Suite not found at " << CorpusDir().string();
    ReaderTest::SetUp();
  }
};

// Checks both directions: each row names an existing file and no file twice, and each .bmp in the
// four folders has a row. The keys are joined with "/" by hand to match the table on both
// platforms.
TEST_F(BmpSuite, TableCoversEveryFile) {
  std::set<std::string> listed, present;
  for (const Row& r : LoadTable()) {
    EXPECT_TRUE(listed.insert(r.file).second) << r.file << " listed twice";
    EXPECT_TRUE(fs::exists(CorpusDir() / r.file)) << r.file << " is not in the suite";
  }
  for (const char* folder : {"g", "q", "b", "x"})
    for (const auto& e : fs::directory_iterator(CorpusDir() / folder))
      if (e.path().extension() == ".bmp") present.insert(std::string(folder) + "/" + e.path().filename().string());
  for (const std::string& f : present) EXPECT_TRUE(listed.count(f)) << f << " has no row in the table";
}

TEST_F(BmpSuite, EveryFileReadsAsTheTableSays) {
  int matched = 0, withReference = 0;
  for (const Row& row : LoadTable()) {
    SCOPED_TRACE(row.file + " (" + row.note + ")");
    // Reports add up over the loop, so they are cleared for the counts below to belong to this
    // file alone.
    ClearReports();
    HGLOBAL h = Keep(Probe(FileBytes(CorpusDir() / row.file)));
    DWORD module = 0, routine = 0, location = 0;
    if (row.expect.rfind("refuse:", 0) == 0) {
      ASSERT_TRUE(ParseSite(row.expect.substr(7), &module, &routine, &location));
      // Two kinds of refusal: location 329 answers with the ProbeFailed() value, the others with
      // null.
      EXPECT_EQ(h, location == 329 ? ProbeFailed() : nullptr);
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].module, module);
      EXPECT_EQ(reports()[0].routine, routine);
      EXPECT_EQ(reports()[0].location, location);
      continue;
    }
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, ProbeFailed());
    uint32_t width = 0, height = 0, type = 0;
    {
      // The values are copied out in a scope of their own, so the view is gone before Read gets
      // the handle.
      BlockView fd(h);
      width = fd->dwWidth, height = fd->dwHeight, type = fd->dwDataType;
    }
    EXPECT_EQ(std::to_string(type), row.dataType);
    EXPECT_TRUE(reports().empty());
    ReadHost host(type);
    // The band is the whole picture, so Render can ask for any line.
    host.SetBand(0, 0, width, height);
    const LONG result = Read(h, host);
    if (row.expect.rfind("fail:", 0) == 0) {
      ASSERT_TRUE(ParseSite(row.expect.substr(5), &module, &routine, &location));
      EXPECT_EQ(result, 0);
      // The expectation has the form "fail:M/R/L:N". The number after the last colon is how many
      // calls the host must have received before the failure.
      EXPECT_EQ(std::to_string(host.calls.size()), row.expect.substr(row.expect.rfind(':') + 1));
      ASSERT_EQ(reports().size(), 1u);
      EXPECT_EQ(reports()[0].module, module);
      EXPECT_EQ(reports()[0].routine, routine);
      EXPECT_EQ(reports()[0].location, location);
      continue;
    }
    ASSERT_EQ(row.expect, "read");
    ASSERT_EQ(result, 1);
    EXPECT_TRUE(reports().empty());
    // Without a reference the row has still proved that the file reads without a report.
    if (row.reference == "-") continue;
    ++withReference;
    uint32_t rw = 0, rh = 0;
    const std::vector<uint8_t> ref = Reference(CorpusDir() / "ref" / row.reference, &rw, &rh);
    ASSERT_FALSE(ref.empty()) << row.reference;
    ASSERT_EQ(rw, width);
    ASSERT_EQ(rh, height);
    // The temporary view lives until the end of this full statement, so the pointer stays valid
    // while Render runs.
    const std::vector<uint8_t> got = Render(BlockView(h).get(), host);
    size_t differ = 0;
    int worst = 0;
    for (size_t i = 0; i < (size_t)width * height; ++i) {
      if (ref[4 * i + 3] == 0) continue;  // transparent: no colour to compare
      int d = 0;
      // A pixel is judged by its worst channel and counted once: with a step of 8, differences of
      // 3, 9 and 0 give d = 9 and one differing pixel.
      for (int c = 0; c < 3; ++c) d = std::max(d, std::abs((int)got[3 * i + c] - (int)ref[4 * i + c]));
      worst = std::max(worst, d);
      differ += d > row.step;
    }
    EXPECT_EQ(differ, 0u) << "pixels beyond the step of " << row.step << " from " << row.reference << " (worst "
                          << worst << ")";
    matched += differ == 0;
  }
  // Every file with a reference, and the g/ and q/ files all but the one
  // with embedded PNG data, which the plug-in has no decoder for.
  EXPECT_EQ(matched, withReference);
  // Without this floor an empty or shortened table would pass, since zero matches equal zero
  // references.
  EXPECT_GE(withReference, 68);
}

// Takes whatever it is offered and asks for more; the test below looks at results and reports, not
// at pixels.
LONG WINAPI Accept(ReadRequest*, LONG, LONG, LONG, LONG, BYTE**, LONG, LONG, LONG) { return 1; }

// The scaled read and the preview of every file the probe accepts, the
// broken ones too: a report exactly when they fail, and nothing left
// behind. (tests/scale compares their pictures with the whole read.)
TEST_F(BmpSuite, ScaledReadsAndPreviewsOfEveryFile) {
  for (const Row& row : LoadTable()) {
    if (row.expect.rfind("refuse:", 0) == 0) continue;
    SCOPED_TRACE(row.file);
    HGLOBAL h = Keep(Probe(FileBytes(CorpusDir() / row.file)));
    ASSERT_NE(h, nullptr);
    uint32_t width = 0, height = 0, type = 0;
    {
      BlockView fd(h);
      width = fd->dwWidth, height = fd->dwHeight, type = fd->dwDataType;
    }
    ClearReports();
    ReadRequest request{};
    request.bScaled = 1;
    // The added 1 keeps the size above zero: a width of 1 gives 1, a width of 127 gives 64.
    request.dwDestWidth = width / 2 + 1;
    request.dwDestHeight = height / 2 + 1;
    const LONG result = fn_.FileRead(file(), 0, h, &request, &Accept, 0);
    EXPECT_EQ(reports().size(), result == 1 ? 0u : 1u);
    const uint32_t px = type == kTypeHiColor || type == kTypeTrueColor ? 3 : 1;
    // The buffers are larger than the picture by three pixels and two lines, and GetPreview is
    // told that full size. A True Color width of 127 gets 130 * 3 = 390 bytes a line.
    std::vector<std::vector<BYTE>> lines(height + 2, std::vector<BYTE>((size_t)(width + 3) * px));
    std::vector<BYTE*> pointers;
    for (auto& l : lines) pointers.push_back(l.data());
    // Cleared again, or a failed scaled read would be counted against the preview.
    ClearReports();
    const LONG preview = fn_.GetPreview(file(), h, width + 3, height + 2, pointers.data());
    EXPECT_EQ(reports().size(), preview == 1 ? 0u : 1u);
  }
}

}  // namespace
