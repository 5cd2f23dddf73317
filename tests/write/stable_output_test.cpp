// The files the writer makes must not change when its insides do (the output
// stage, the vector copy, the encoders' loops): a fixed set of generated host
// images, written through zfBmpFileWrite, each compared by CRC-32 of the
// whole file with the value recorded from the writer as it was before those
// changes. A new case is added with its CRC from a writer known to be right.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "writer_fixture.h"

namespace {

uint32_t Crc32(const std::vector<BYTE>& bytes) {
  static uint32_t table[256];
  if (table[1] == 0)
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
  uint32_t crc = 0xFFFFFFFFu;
  for (BYTE b : bytes) crc = table[(crc ^ b) & 255] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

// How a row's values are drawn.
enum class Content {
  kFlat,      // one value
  kRuns,      // runs of 1 to 600 equal values
  kNoise,     // every value drawn anew
  kFewNoise,  // values from a set of three: many runs of one to three
  kMixed,     // stretches of runs, noise and repeated pairs
};

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
};

// Host pixel values, unmasked beyond what the host layout holds: 16-colour
// bytes carry junk in their high half, which the writer must drop.
uint32_t Draw(Rng& rng, uint32_t dataType) {
  switch (dataType) {
    case kTypeHiColor: return rng.Next() & 0xFFFF;
    case kTypeTrueColor: return rng.Next() & 0xFFFFFF;
    case kTypeBlackWhite: return rng.Next() & 1;
    default: return rng.Next() & 0xFF;
  }
}

void FillRow(WriteHost& host, uint32_t y, Content content, Rng& rng) {
  const uint32_t type = host.dataType(), width = host.width();
  const uint32_t few[3] = {Draw(rng, type), Draw(rng, type), Draw(rng, type)};
  uint32_t x = 0;
  while (x < width) {
    Content piece = content;
    if (content == Content::kMixed) piece = (Content)(1 + rng.Below(3));
    const uint32_t length = content == Content::kFlat ? width : 1 + rng.Below(piece == Content::kRuns ? 600 : 300);
    const uint32_t v = Draw(rng, type), w = Draw(rng, type);
    const bool pairs = content == Content::kMixed && rng.Below(3) == 0;
    for (uint32_t i = 0; i < length && x < width; ++i, ++x) {
      uint32_t value = v;
      if (pairs)
        value = (i & 1) ? w : v;
      else if (piece == Content::kNoise)
        value = Draw(rng, type);
      else if (piece == Content::kFewNoise)
        value = few[rng.Below(3)];
      host.SetPixel(x, y, value);
    }
  }
  // A black-and-white line is the file row with its padding, which the
  // writer takes as it stands.
  if (type == kTypeBlackWhite)
    for (uint32_t i = (width + 7) / 8; i < host.lineBytes(); ++i) host.row(y)[i] = (BYTE)rng.Next();
}

struct Case {
  uint32_t dataType;
  bool windows, rle;
  uint32_t width, height;
  Content content;
  int32_t x, y, w, h;  // region; w < 0: the whole image
};

const uint32_t kTypes[] = {kTypeBlackWhite, kType16Color, kType256Color, kTypeGray, kTypeHiColor, kTypeTrueColor};

bool RleAllowed(uint32_t t) { return t == kType16Color || t == kType256Color || t == kTypeGray; }

std::vector<Case> AllCases() {
  struct Shape {
    uint32_t width, height;
    Content content;
  } const shapes[] = {
      {1, 1, Content::kFlat},     {2, 3, Content::kNoise},     {3, 2, Content::kFewNoise},
      {5, 4, Content::kMixed},    {7, 3, Content::kRuns},      {16, 2, Content::kFewNoise},
      {31, 3, Content::kMixed},   {255, 2, Content::kRuns},    {256, 2, Content::kFlat},
      {257, 2, Content::kNoise},  {509, 3, Content::kFewNoise}, {511, 2, Content::kMixed},
      {1000, 3, Content::kRuns},  {1001, 2, Content::kMixed},  {1337, 2, Content::kNoise},
  };
  std::vector<Case> all;
  for (uint32_t t : kTypes) {
    for (const Shape& s : shapes) {
      all.push_back({t, true, false, s.width, s.height, s.content, 0, 0, -1, -1});
      if (s.width % 3 == 1) all.push_back({t, false, false, s.width, s.height, s.content, 0, 0, -1, -1});
      if (RleAllowed(t)) all.push_back({t, true, true, s.width, s.height, s.content, 0, 0, -1, -1});
    }
    // Uncompressed regions: columns and rows inside, the top row or not.
    all.push_back({t, true, false, 37, 6, Content::kMixed, 3, 1, 20, 3});
    all.push_back({t, true, false, 37, 6, Content::kNoise, 0, 0, 37, 2});
    all.push_back({t, false, false, 22, 5, Content::kFewNoise, 5, 2, 17, 3});
  }
  return all;
}

// CRC-32 of each file of AllCases(), in order.
const uint32_t kRecorded[] = {
    0x7f97fbea, 0x32f3d99c, 0x323d6c23, 0xb24b3b68, 0x5b044998, 0x26a5e2fa,
    0xd8393de0, 0x2aa908d3, 0xe4779345, 0x8760d7ec, 0x79cbf928, 0x3d326ff1,
    0x62a14fdf, 0xda7a7044, 0x0b2ca54e, 0xfee15a33, 0xdcbe2f41, 0xc741cb01,
    0x29468388, 0x71b3180a, 0x7ac890ac, 0x88b85ab9, 0xc5231bc9, 0xef3f1d4b,
    0x8ab7127e, 0x3bcd34d2, 0x63790dac, 0xf59512f6, 0xa1f8a3fc, 0x01002470,
    0x1b72c42f, 0x7d4293e0, 0x53106bf4, 0xe90efeb8, 0x48df8405, 0xad53d8f6,
    0xe43c2c8d, 0x2fab7321, 0xc98e6cf7, 0x46a7d04b, 0x6008a106, 0x5585727a,
    0x48af9621, 0x70e41268, 0x8b258efb, 0x883b7f93, 0xdb26bfa6, 0x419706e7,
    0xa28e7a74, 0xaf29c977, 0xf71b55e7, 0x952101ac, 0x0b348baa, 0x803184bf,
    0x82b302f8, 0x1b24a84c, 0x7aca6d78, 0x07bb9298, 0x8eeef831, 0xd725dcaa,
    0x94387548, 0xc1910c1f, 0x494f9993, 0x59cd86d7, 0xb373bc3d, 0x21a291a1,
    0x1487f685, 0xdad5cb9b, 0x55a0598d, 0xd855388f, 0xbfe4d63f, 0x2be0b2d7,
    0x1e8b2bc1, 0xd2b01f92, 0x608f6729, 0x7fc26094, 0x205a400d, 0x160d62c6,
    0x7ec47cba, 0x9909bf17, 0x0381ac98, 0xc75f8101, 0xe1b8aef8, 0x81a46df4,
    0x467eafde, 0x21f961c0, 0x3713ca14, 0xfb54332a, 0x2792a909, 0x0e1fa208,
    0x4537056c, 0xdaeeaa0a, 0x433454ca, 0xd04bed0e, 0xb8a156af, 0xe5a9fa31,
    0x004d8479, 0xb6ac0fb1, 0x2d21cd42, 0x7a6d6819, 0xb190bcaa, 0x6336fd59,
    0x7f9a04f1, 0xb463e1d0, 0xc3f9c362, 0x3269f876, 0x1901378d, 0xce2bfbb8,
    0xa3d2ac0e, 0x4f06798d, 0x2f0544db, 0xc2e36ca4, 0x574f86a8, 0x5ec06568,
    0x7f33f6fd, 0xfade74d9, 0xa22986d6, 0xb80b2208, 0x2696a9c3, 0x9269c0cb,
    0xa4466faf, 0x4542b9a9, 0x89a76826, 0xdc4aca0b, 0xe34332de, 0xe64556c6,
    0x8c68dc7c, 0xca8f9931, 0x08c7e202, 0xe1831796, 0x26989117, 0xd5ffed32,
    0x3da8a9b5, 0xc10c898e, 0x9f6d7d58, 0x24b1fcb4, 0xbc9ca53a, 0xb43b9936,
    0x2db80203, 0x72585192, 0xff4d8221, 0xf55666eb, 0x13062291, 0xead520b0,
    0x28ae8f3d, 0x75ade742, 0xb455884f, 0xd1b19aef, 0xeb90d6c6, 0x9e2c82a9,
    0xfd737122, 0x9775d54c, 0x9b46dc40, 0x9c886abf, 0xadcf98e8, 0x11c4582c,
    0x0c496e50, 0x31123c40, 0xa32c42d5, 0xf41cd528, 0x544e5b53, 0x5f0a6679,
    0x3b5394da, 0xc35612ff, 0xb0cc5b27, 0x25ea1be5, 0x49877480, 0x5fb84db8,
    0xc5c7bec0, 0xa9b28cd6, 0x388e7f4b, 0x64700fee, 0xb0bc2a63, 0x71706539,
    0x7fbfea3b, 0x01201b42, 0x4d0b141a, 0x4d76f445, 0x3b2cb7d3, 0xaf5ecf86,
    0x032b26e2, 0x0b1271ed, 0x055baf32, 0x3510feeb, 0x8d1ebe8b, 0xc0f02f24,
    0x1549ee31, 0xa6b9f33b, 0xf8ace122, 0xf361505b, 0x3fa4f2c8, 0xb5976378,
    0xeb499d23, 0x397e576f, 0x6ad11dc6
};

class StableOutputFiles : public WriterTest {};

TEST_F(StableOutputFiles, SameBytesAsRecorded) {
  const std::vector<Case> cases = AllCases();
  const size_t recorded = sizeof kRecorded / sizeof kRecorded[0];
  std::string table;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    WriteHost host(c.dataType, c.width, c.height);
    host.serveCopies = true;
    Rng rng{0x2545F491u ^ (uint32_t)(i * 0x9E3779B9u)};
    for (uint32_t y = 0; y < c.height; ++y) FillRow(host, y, c.content, rng);
    if (c.w >= 0) host.SetRegion(c.x, c.y, c.w, c.h);
    HGLOBAL block = MakeTaggedBlock(c.dataType, c.width, c.height, c.windows, c.rle);
    const WriteOutput out = Write(block, host);
    GlobalFree(block);
    ASSERT_EQ(out.result, 1) << "case " << i;
    const uint32_t crc = Crc32(out.bytes);
    char line[64];
    std::snprintf(line, sizeof line, "    0x%08" PRIx32 ",%s", crc, i % 6 == 5 ? "\n" : "");
    table += line;
    if (i < recorded) {
      EXPECT_EQ(crc, kRecorded[i]) << "case " << i << ": data type " << c.dataType << ", " << c.width << "x"
                                   << c.height << (c.windows ? " Windows" : " OS/2") << (c.rle ? " RLE" : "");
    }
  }
  if (recorded != cases.size()) ADD_FAILURE() << "recorded table out of date; this writer gives:\n" << table;
}

}  // namespace
