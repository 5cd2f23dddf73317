// Damaged files: every truncation of a set of fixtures, and seeded random
// byte changes, go through the probe and a whole read. Whatever the bytes,
// the calls end with one of their results, report each failure exactly once,
// and leave nothing behind (the sanitizer builds watch the buffers).
#include <gtest/gtest.h>

#include "read_host.h"

namespace {

std::vector<BmpLayout> Fixtures() {
  std::vector<BmpLayout> out;
  auto add = [&](uint16_t bits, uint32_t compression, std::vector<uint32_t> palette, std::vector<uint8_t> pixels,
                 uint32_t header = 40, int32_t w = 5, int32_t h = 3) {
    BmpLayout s = BmpOf(header, bits, compression, w, h, std::move(pixels));
    s.palette = std::move(palette);
    out.push_back(s);
  };
  auto rows = [](uint32_t bits) {
    std::vector<std::vector<uint32_t>> r(3, std::vector<uint32_t>(5));
    for (uint32_t y = 0; y < 3; ++y)
      for (uint32_t x = 0; x < 5; ++x) r[y][x] = (x * 77 + y * 31) * 0x01010101u;
    return PackRows(bits, r);
  };
  add(1, 0, {0xFFFFFF, 0}, rows(1));
  add(4, 0, std::vector<uint32_t>(16, 0x808080), rows(4));
  add(8, 0, std::vector<uint32_t>(256, 0x102030), rows(8), 12);
  add(16, 3, {}, rows(16));
  add(24, 0, {}, rows(24), 124);
  add(32, 0, {}, rows(32));
  add(8, 1, std::vector<uint32_t>(256, 0x445566),
      {0x03, 0x01, 0x00, 0x03, 1, 2, 3, 0x00, 0x00, 0x02, 0x01, 0x02, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x01});
  add(4, 2, std::vector<uint32_t>(16, 0x445566),
      {0x05, 0x12, 0x00, 0x00, 0x00, 0x05, 0x12, 0x34, 0x50, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x02, 0x33,
       0x00, 0x01});
  return out;
}

class DamagedFiles : public ReaderTest {
 protected:
  // Probes and reads; checks results, reports and what stays alive.
  void Check(const std::vector<uint8_t>& bytes) {
    ClearReports();
    HGLOBAL h = Probe(bytes);
    if (h == nullptr || h == ProbeFailed()) {
      ASSERT_EQ(reports().size(), 1u);
      ExpectLive(0, 0);
      return;
    }
    EXPECT_TRUE(reports().empty());
    uint32_t type = 0;
    {
      BlockView fd(h);
      type = fd->dwDataType;
    }
    ReadHost host(type);
    {
      BlockView fd(h);
      host.SetBand(0, 0, fd->dwWidth, fd->dwHeight);
    }
    const LONG result = Read(h, host);
    EXPECT_TRUE(result == 1 || result == 0) << result;
    EXPECT_EQ(reports().size(), result == 1 ? 0u : 1u);
    if (result != 1) {
      EXPECT_EQ(BlockView(h)->hPalette, 0u);
    }
    FreeBlock(h);
    ExpectLive(0, 0);
  }
};

TEST_F(DamagedFiles, EveryTruncation) {
  for (const BmpLayout& layout : Fixtures()) {
    const std::vector<uint8_t> full = BuildBmp(layout);
    for (size_t n = 0; n <= full.size(); ++n) {
      SCOPED_TRACE(testing::Message() << layout.bitCount << " bits, compression " << layout.compression << ", " << n
                                      << " of " << full.size() << " bytes");
      Check(std::vector<uint8_t>(full.begin(), full.begin() + n));
    }
  }
}

TEST_F(DamagedFiles, RandomByteChanges) {
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const BmpLayout& layout : Fixtures()) {
    const std::vector<uint8_t> full = BuildBmp(layout);
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = full;
      const int changes = 1 + (int)(next() % 4);
      for (int c = 0; c < changes; ++c) {
        // Width and height stay: an RLE image of absurd size with a short
        // code stream is a valid description, and delivering its zero lines
        // takes its time (their limits have their own tests).
        size_t at = next() % bytes.size();
        if (at >= 18 && at < 26 && layout.headerSize != 12) at += 8;
        bytes[at % bytes.size()] = (uint8_t)next();
      }
      SCOPED_TRACE(testing::Message() << layout.bitCount << " bits, compression " << layout.compression << ", round "
                                      << round);
      Check(bytes);
    }
  }
}

}  // namespace
