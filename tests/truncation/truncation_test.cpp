// Truncation sweep: every fixture file (files made here by the BMP builder,
// the committed samples and fuzz inputs, the BMP Suite where present) cut at
// every length, or at a spread of lengths for large ones, is probed, read
// whole and read scaled. Whatever the cut, the calls end with one of their
// results, report a failure exactly once and leave nothing alive; and a read
// that answers 1 must have had every byte it needed: its lines are those of
// the uncut file, and for uncompressed rows the cut file still holds them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "read_host.h"
#include "write_host.h"  // ReadWholeFile

namespace {

namespace fs = std::filesystem;

// Images above this many pixels are left to the readers' own tests: their
// cuts cost a full read each and add nothing the smaller files do not show.
constexpr uint64_t kMaxSweepPixels = 1u << 22;

struct Lines {
  LONG result = -99;
  std::map<LONG, std::vector<BYTE>> rows;  // image row -> host line bytes
};

// The scaled read's single image, copied out of its callback.
struct ScaledCopy {
  ReadRequest request;  // first: the plug-in gets its address
  uint32_t dataType = 0;
  int calls = 0;
  std::vector<std::vector<BYTE>> lines;
};

LONG WINAPI CopyScaled(ReadRequest* pRequest, LONG, LONG, LONG width, LONG lines, BYTE** lineArray, LONG, LONG,
                       LONG) {
  ScaledCopy* c = reinterpret_cast<ScaledCopy*>(pRequest);
  ++c->calls;
  const uint32_t n = HostLineBytes(c->dataType, 0, width);
  c->lines.assign((size_t)lines, {});
  for (LONG i = 0; i < lines; ++i) c->lines[(size_t)i].assign(lineArray[i], lineArray[i] + n);
  return 1;
}

// The stored row's length, from the bit count the file's header states (at
// 24 after a 12-byte header, at 28 after any other).
uint64_t StoredStride(const FileData& fd, const std::vector<uint8_t>& file) {
  const bool core = file.size() > 17 && file[14] == 12 && file[15] == 0;
  const size_t at = core ? 24 : 28;
  const uint64_t bits = file.size() > at + 1 ? (uint64_t)file[at] | ((uint64_t)file[at + 1] << 8) : 0;
  return (((uint64_t)fd.dwWidth * bits + 7) / 8 + 3) & ~uint64_t{3};
}

// The lengths a file is cut at: all of them for small files. For larger ones
// every length through the first 256 bytes (the headers), every seventh
// through the colour table (an odd step meets every entry boundary in
// turn), the lengths around the start of the pixel data, a spread over the
// pixel data and the last lengths before the end.
std::vector<size_t> CutLengths(size_t size, uint32_t bitsOffset) {
  std::vector<size_t> cuts;
  if (size <= 1024) {
    for (size_t n = 0; n < size; ++n) cuts.push_back(n);
    return cuts;
  }
  for (size_t n = 0; n < 256; ++n) cuts.push_back(n);
  for (size_t n = 256; n < bitsOffset && n < size; n += 7) cuts.push_back(n);
  for (size_t i = 1; i < 96; ++i) cuts.push_back(size * i / 96);
  for (size_t d = 0; d < 4; ++d) {
    if (bitsOffset >= d) cuts.push_back(bitsOffset - d);
    cuts.push_back(bitsOffset + d);
    cuts.push_back(size - 1 - d);
  }
  std::sort(cuts.begin(), cuts.end());
  cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
  while (!cuts.empty() && cuts.back() >= size) cuts.pop_back();
  return cuts;
}

class TruncationSweep : public ReaderTest {
 protected:
  std::set<std::vector<BYTE>> swept_;

  // The uncut file's results, for comparison.
  struct Reference {
    bool accepted = false;
    bool swept = true;  // false: too large to sweep
    uint32_t bitsOffset = 0;
    Lines whole;
    ScaledCopy scaled{};
  };

  Reference Measure(const std::vector<uint8_t>& bytes) {
    Reference ref;
    ClearReports();
    HGLOBAL h = Probe(bytes);
    if (h == nullptr || h == ProbeFailed()) return ref;
    ref.accepted = true;
    const FileData fd = *BlockView(h).get();
    ref.bitsOffset = fd.priv.dwBitsOffset;
    ref.swept = (uint64_t)fd.dwWidth * fd.dwHeight <= kMaxSweepPixels;
    if (ref.swept) {
      ref.whole = ReadWhole(h, fd);
      ref.scaled = ReadScaled(h, fd);
    }
    FreeBlock(h);
    file_.reset();
    return ref;
  }

  Lines ReadWhole(HGLOBAL h, const FileData& fd) {
    ReadHost host(fd.dwDataType);
    host.SetBand(0, 0, fd.dwWidth, fd.dwHeight);
    Lines out;
    out.result = Read(h, host);
    for (const ReadHost::Call& c : host.calls) out.rows[c.y] = c.bytes;
    return out;
  }

  ScaledCopy ReadScaled(HGLOBAL h, const FileData& fd) {
    ScaledCopy c{};
    c.dataType = fd.dwDataType;
    c.request.bScaled = 1;
    // Half the image's size, at most 1024 a side: an image without pixels
    // may claim a width of hundreds of millions, and its scaled read then
    // hands over a blank destination of whatever size was asked for.
    c.request.dwDestWidth = std::min<DWORD>(fd.dwWidth / 2 + 1, 1024);
    c.request.dwDestHeight = std::min<DWORD>(fd.dwHeight / 2 + 1, 1024);
    const LONG result = fn_.FileRead(file(), 0, h, &c.request, &CopyScaled, 0);
    if (result != 1) c.calls = -1;
    return c;
  }

  // Probes and reads one cut; every expectation names the cut.
  void CheckCut(const std::vector<uint8_t>& cut, const Reference& ref) {
    ClearReports();
    HGLOBAL h = Probe(cut);
    if (h == nullptr || h == ProbeFailed()) {
      EXPECT_EQ(reports().size(), 1u) << "a refused file is reported exactly once";
      file_.reset();
      ExpectLive(0, 0);
      return;
    }
    EXPECT_TRUE(reports().empty()) << "an accepted file is not reported";
    const FileData fd = *BlockView(h).get();

    ClearReports();
    const Lines whole = ReadWhole(h, fd);
    EXPECT_TRUE(whole.result == 1 || whole.result == 0) << whole.result;
    EXPECT_EQ(reports().size(), whole.result == 1 ? 0u : 1u) << "a failed read is reported exactly once";
    if (whole.result == 1) {
      EXPECT_EQ(ref.whole.result, 1) << "a cut file reads where the whole one does not";
      EXPECT_TRUE(whole.rows == ref.whole.rows) << "a read that succeeded lacked data it needed";
      // (An image without pixels has no rows to need.)
      if (fd.dwCompression != 2 && fd.dwWidth > 0 && fd.dwHeight > 0) {
        EXPECT_GE(cut.size(), (uint64_t)fd.priv.dwBitsOffset + StoredStride(fd, cut) * fd.dwHeight)
            << "a read succeeded without the rows it delivered";
      }
    } else {
      EXPECT_EQ(BlockView(h)->hPalette, 0u) << "a failed read deletes the palette";
    }

    ClearReports();
    const ScaledCopy scaled = ReadScaled(h, fd);
    if (scaled.calls == 1) {
      EXPECT_TRUE(reports().empty());
      EXPECT_EQ(ref.scaled.calls, 1) << "a cut file reads scaled where the whole one does not";
      EXPECT_TRUE(scaled.lines == ref.scaled.lines) << "a scaled read that succeeded lacked data it needed";
    } else {
      EXPECT_EQ(reports().size(), 1u) << "a failed scaled read is reported exactly once";
    }

    FreeBlock(h);
    file_.reset();
    ExpectLive(0, 0);
  }

  void Sweep(const std::string& name, const std::vector<uint8_t>& bytes) {
    const Reference ref = Measure(bytes);
    if (!ref.swept) return;
    for (size_t n : CutLengths(bytes.size(), ref.bitsOffset)) {
      SCOPED_TRACE(testing::Message() << name << " cut at " << n << " of " << bytes.size() << " bytes");
      CheckCut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), ref);
      if (HasFailure()) return;  // one cut's failures tell the story
    }
  }

  // Sweeps each file once, however many folders hold a copy of it (the
  // reading fuzz targets share their seeds).
  void SweepFolder(const fs::path& folder, bool recursive) {
    std::vector<fs::path> files;
    auto take = [&](const fs::directory_entry& e) {
      if (e.is_regular_file() && e.path().filename().string()[0] != '.' && e.path().extension() != ".png" &&
          e.path().extension() != ".tsv" && e.path().extension() != ".md")
        files.push_back(e.path());
    };
    if (recursive) {
      for (const auto& e : fs::recursive_directory_iterator(folder)) take(e);
    } else {
      for (const auto& e : fs::directory_iterator(folder)) take(e);
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& p : files) {
      std::vector<BYTE> bytes = ReadWholeFile(p.string());
      if (swept_.insert(bytes).second) Sweep(p.string(), bytes);
    }
  }
};

// Pixel rows of a small test image in the stored layout of `bits`.
std::vector<uint8_t> Rows(uint32_t bits, uint32_t w, uint32_t h) {
  std::vector<std::vector<uint32_t>> rows(h, std::vector<uint32_t>(w));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) rows[y][x] = (x * 37 + y * 11 + 5) * 0x01030507u;
  return PackRows(bits, rows);
}

std::vector<uint32_t> Colours(uint32_t n) {
  std::vector<uint32_t> c(n);
  for (uint32_t i = 0; i < n; ++i) c[i] = (i * 73 % 256) << 16 | ((255 - i) & 255) << 8 | (i * 151 % 256);
  return c;
}

// One file of every kind the probe accepts.
std::vector<std::pair<std::string, BmpLayout>> BuilderFixtures() {
  std::vector<std::pair<std::string, BmpLayout>> out;
  auto add = [&](std::string name, uint16_t bits, std::vector<uint32_t> palette, uint32_t header = 40,
                 int32_t height = 4) {
    BmpLayout s;
    s.headerSize = header;
    s.bitCount = bits;
    s.width = 9;
    s.height = height;
    s.palette = std::move(palette);
    s.pixels = Rows(bits, 9, 4);
    out.emplace_back(std::move(name), s);
  };
  add("1 bit", 1, {0x000000, 0xFFFFFF});
  add("1 bit inverted", 1, {0xFFFFFF, 0x000000});
  add("1 bit two colours", 1, {0x204060, 0xC0A080});
  add("4 bits", 4, Colours(16));
  add("8 bits", 8, Colours(256));
  add("8 bits grey", 8, GrayRamp());
  add("16 bits", 16, {});
  add("24 bits", 24, {});
  add("24 bits top-down", 24, {}, 40, -4);
  add("32 bits", 32, {});
  add("OS/2 4 bits", 4, Colours(16), 12);
  add("OS/2 24 bits", 24, {}, 12);
  add("version 5 8 bits", 8, Colours(256), 124);
  add("2 bits", 2, Colours(4));
  add("OS/2 2.x 16-byte header", 8, Colours(256), 16);
  add("OS/2 2.x 64-byte header", 4, Colours(16), 64);
  add("version 4 24 bits", 24, {}, 108);
  {
    BmpLayout s;
    s.bitCount = 64;
    s.width = 9;
    s.height = 4;
    s.pixels.resize(9 * 8 * 4);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = (uint8_t)(i * 29 % 41);  // up to 10K of 8K: clamped too
    out.emplace_back("64 bits", s);
  }
  for (auto [name, bits, header, masks] :
       {std::tuple{"16 bits 4-4-4-4", 16, 124u, std::vector<uint32_t>{0x0F00, 0x00F0, 0x000F, 0xF000}},
        std::tuple{"32 bits X-B-G-R", 32, 56u, std::vector<uint32_t>{0xFF000000, 0xFF0000, 0xFF00, 0}},
        std::tuple{"32 bits 10-10-10", 32, 40u, std::vector<uint32_t>{0x3FF00000, 0x000FFC00, 0x000003FF}}}) {
    BmpLayout s;
    s.headerSize = header;
    s.bitCount = (uint16_t)bits;
    s.compression = 3;
    s.masks = masks;
    s.width = 9;
    s.height = 4;
    s.pixels = Rows(bits, 9, 4);
    out.emplace_back(name, s);
  }
  // RLE24 in an OS/2 2.x header: a run, an absolute run with its pad byte,
  // a delta to a later line, end of line, end of bitmap.
  out.emplace_back("RLE24", BmpOf(64, 24, 4, 5, 4, {2, 1, 2, 3, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0,
                                                           0, 2, 1, 1, 1, 9, 9, 9, 0, 0, 0, 1}));
  out.emplace_back("Huffman 1D", HuffmanSample());
  {
    BmpLayout s;
    s.bitCount = 16;
    s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F};
    s.width = 9;
    s.height = 4;
    s.pixels = Rows(16, 9, 4);
    out.emplace_back("16 bits 5-6-5", s);
  }
  {
    // RLE8 with every code: runs, an absolute run with its pad byte, a
    // same-line delta, a delta to a later line, end of line, end of bitmap.
    BmpLayout s;
    s.bitCount = 8;
    s.compression = 1;
    s.width = 9;
    s.height = 5;
    s.palette = Colours(256);
    s.pixels = {3, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 0, 2, 9, 0, 0, 9, 4, 0, 0, 0, 2, 2, 1, 1, 6, 0, 0, 0, 1};
    out.emplace_back("RLE8", s);
  }
  {
    // RLE8 whose last line is not closed by an end of bitmap.
    BmpLayout s;
    s.bitCount = 8;
    s.compression = 1;
    s.width = 4;
    s.height = 3;
    s.palette = Colours(256);
    s.pixels = {4, 1, 0, 0, 4, 2, 0, 0, 4, 3};
    out.emplace_back("RLE8 without end of bitmap", s);
  }
  {
    BmpLayout s;
    s.bitCount = 4;
    s.compression = 2;
    s.width = 9;
    s.height = 5;
    s.palette = Colours(16);
    s.pixels = {5, 0xAB, 0, 0, 0, 3, 0x12, 0x30, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 2, 3, 2, 2, 0x11, 0, 0, 0, 1};
    out.emplace_back("RLE4", s);
  }
  return out;
}

TEST_F(TruncationSweep, BuilderFilesAtEveryLength) {
  for (const auto& [name, layout] : BuilderFixtures()) Sweep(name, BuildBmp(layout));
}

TEST_F(TruncationSweep, CommittedFiles) {
  // The bundled sample and every input of the reading fuzz corpora.
  SweepFolder(fs::path(Z32_SOURCE_DIR) / "samples", false);
  for (const char* target : {"probe", "read", "scale", "props"}) {
    const fs::path folder = fs::path(Z32_SOURCE_DIR) / "fuzz" / "corpus" / target;
    if (fs::is_directory(folder)) SweepFolder(folder, false);
  }
}

TEST_F(TruncationSweep, BmpSuite) {
  const fs::path folder(Z32_CORPUS_DIR);
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no BMP Suite at " << folder << " (CMake option Z32_CORPUS_DIR)";
  SweepFolder(folder, true);
}

}  // namespace
