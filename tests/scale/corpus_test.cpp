// The BMP Suite: on every uncompressed file that the probe accepts and the
// full-resolution read delivers whole, the scaled read and the preview show
// the picture that a pick from the full-resolution read gives.
#include <gtest/gtest.h>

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

// The manifest's files that the probe accepts.
std::vector<std::string> AcceptedFiles(const std::string& dir) {
  std::vector<std::string> out;
  std::ifstream manifest(dir + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string v; std::getline(fields, v, '\t');) f.push_back(v);
    if (f.size() > 9 && f[9] == "accept") out.push_back(f[0]);
  }
  return out;
}

// The preview's pick from the full-resolution image: rows 0, step, 2 step ...
// from the top with the lowest in the bottom line, pixel x from x * step.
std::vector<Bytes> StepPick(const Image& full, uint32_t type, uint32_t w, uint32_t h) {
  const uint32_t vStep = full.height / h, hStep = full.width / w, px = PreviewPixelBytesOfType(type);
  std::vector<Bytes> lines(h, Bytes((size_t)w * px, 0xEE));
  if (hStep == 0) return lines;
  uint32_t fromTop = (full.height - 1) / vStep * vStep;
  for (uint32_t i = h; i-- > 0; fromTop -= vStep)
    for (uint32_t x = 0; x < w; ++x) {
      const Bytes p = FromHostLine(type, full.rows[fromTop], x * hStep);
      std::copy(p.begin(), p.end(), lines[i].begin() + x * px);
    }
  return lines;
}

class ScaledCorpus : public ScaleTest {};

TEST_F(ScaledCorpus, ScaledAndPreviewAgreeWithTheFullRead) {
  const std::string dir = Z32_CORPUS_DIR;
  if (!std::filesystem::exists(dir + "/MANIFEST.tsv")) GTEST_SKIP() << "BMP Suite not found at " << dir;
  int checked = 0;
  for (const std::string& name : AcceptedFiles(dir)) {
    SCOPED_TRACE(name);
    HGLOBAL h = Keep(Probe(FileBytes(dir + "/" + name)));
    if (h == nullptr || h == ProbeFailed()) continue;
    uint32_t type = 0, W = 0, H = 0, compression = 0, format16 = 0;
    {
      BlockView fd(h);
      type = fd->dwDataType;
      W = fd->dwWidth;
      H = fd->dwHeight;
      compression = fd->dwCompression;
      format16 = fd->priv.dw16BitFormat;
    }
    if (compression == 2 || W == 0 || H == 0 || (uint64_t)W * H > 4000000) continue;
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
      EXPECT_EQ(host.image.rows, NearestNeighbour(full, bits, s.w, s.h).rows) << "scaled to " << s.w << "x" << s.h;
    }
    if (type != kTypeHiColor || format16 == 15) {
      for (const Size& s : {Size{W / 3 + 1, H / 2 + 1}, Size{W, H}}) {
        LONG result = 0;
        const auto lines = Preview(h, PreviewPixelBytesOfType(type), s.w, s.h, &result);
        ASSERT_EQ(result, 1);
        EXPECT_EQ(lines, StepPick(full, type, s.w, s.h)) << "preview at " << s.w << "x" << s.h;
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
