// The BMP Suite: on every file that the probe accepts and the
// full-resolution read delivers whole (compressed ones too), the scaled read
// and the preview show the picture that a pick from the full-resolution read
// gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "scale_model.h"

namespace scale_test {
namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of the suite's folders, sorted.
std::vector<std::string> SuiteFiles(const std::string& dir) {
  std::vector<std::string> out;
  for (const char* folder : {"g", "q", "b"})
    for (const auto& e : std::filesystem::directory_iterator(dir + "/" + folder))
      if (e.path().extension() == ".bmp") out.push_back(std::string(folder) + "/" + e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// The preview's pick from the full-resolution image: line i (0 the top)
// shows row i * H / h from the top, pixel x column x * W / w.
std::vector<Bytes> SamplePick(const Image& full, uint32_t type, uint32_t w, uint32_t h) {
  const uint32_t px = PreviewPixelBytesOfType(type);
  std::vector<Bytes> lines(h, Bytes((size_t)w * px, 0xEE));
  for (uint32_t i = 0; i < h; ++i)
    for (uint32_t x = 0; x < w; ++x) {
      const Bytes p = FromHostLine(type, full.rows[(uint64_t)i * full.height / h], (uint32_t)((uint64_t)x * full.width / w));
      std::copy(p.begin(), p.end(), lines[i].begin() + x * px);
    }
  return lines;
}

class ScaledCorpus : public ScaleTest {};

TEST_F(ScaledCorpus, ScaledAndPreviewAgreeWithTheFullRead) {
  const std::string dir = Z32_CORPUS_DIR;
  if (!std::filesystem::exists(dir + "/MANIFEST.tsv")) GTEST_SKIP() << "BMP Suite not found at " << dir;
  int checked = 0;
  for (const std::string& name : SuiteFiles(dir)) {
    SCOPED_TRACE(name);
    HGLOBAL h = Keep(Probe(FileBytes(dir + "/" + name)));
    if (h == nullptr || h == ProbeFailed()) continue;
    uint32_t type = 0, W = 0, H = 0, format16 = 0;
    {
      BlockView fd(h);
      type = fd->dwDataType;
      W = fd->dwWidth;
      H = fd->dwHeight;
      format16 = fd->priv.dw16BitFormat;
    }
    if (W == 0 || H == 0 || (uint64_t)W * H > 4000000) continue;
    // Files cut short are left to the strip reader's own suite.
    ReadHost probeRead(type);
    probeRead.SetBand(0, 0, W, H);
    ClearReports();
    if (Read(h, probeRead) != 1) {
      ClearReports();
      continue;
    }
    const Image full = FullRead(h);
    const uint32_t bits = HostBitsOfType(type);
    struct Size {
      uint32_t w, h;
    };
    for (const Size& s : {Size{W / 3 + 1, H / 2 + 1}, Size{2 * W + 1, H + 3}}) {
      ScaleHost host(bits, s.w, s.h);
      ASSERT_EQ(Plugin().fileRead(file(), 0, h, host.request(), &ScaleHost::Proc, 0), 1)
          << "scaled to " << s.w << "x" << s.h;
      EXPECT_TRUE(host.image.rows == NearestNeighbour(full, bits, s.w, s.h).rows) << "scaled to " << s.w << "x" << s.h;
    }
    if (type != kTypeHiColor || format16 == 15) {
      for (const Size& s : {Size{W / 3 + 1, H / 2 + 1}, Size{W, H}, Size{2 * W + 1, H + 3}}) {
        LONG result = 0;
        const auto lines = Preview(h, PreviewPixelBytesOfType(type), s.w, s.h, &result);
        ASSERT_EQ(result, 1);
        EXPECT_TRUE(lines == SamplePick(full, type, s.w, s.h)) << "preview at " << s.w << "x" << s.h;
      }
    }
    ++checked;
  }
  RecordProperty("files_checked", checked);
  EXPECT_GT(checked, 20) << "the suite's uncompressed files were checked";
  EXPECT_TRUE(reports().empty());
}

}  // namespace
}  // namespace scale_test
