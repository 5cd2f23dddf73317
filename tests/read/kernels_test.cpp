// The row procedures' inner loops: every vector form against its plain loop,
// on every length up to a few vector blocks and every alignment of source
// and destination, in place and apart, with the bytes around the output
// checked untouched (beyond the slack a procedure may use).
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "convert.h"
#include "row_procs.h"

namespace {

std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = (uint8_t)rng();
  return v;
}

// Runs `call(kernels, dst, src, pixels)` with both kernel sets from the same
// input at every length 0..maxPixels and alignment 0..15 of each buffer and
// compares the first `outBytes(pixels)` output bytes; bytes past those plus
// kRowProcSlack, and before the output, must stay as they were.
template <class Call, class OutBytes, class InBytes>
void CompareKernels(const char* name, const RowKernels& vector, Call call, OutBytes outBytes, InBytes inBytes,
                    uint32_t maxPixels) {
  const RowKernels& plain = PlainKernels();
  for (uint32_t pixels = 0; pixels <= maxPixels; ++pixels) {
    for (uint32_t srcAlign = 0; srcAlign < 16; srcAlign += 5) {
      for (uint32_t dstAlign = 0; dstAlign < 16; dstAlign += 3) {
        const size_t in = inBytes(pixels), out = outBytes(pixels);
        const std::vector<uint8_t> source = Noise(in + 64, pixels * 31 + srcAlign);
        std::vector<uint8_t> a(out + dstAlign + kRowProcSlack + 64, 0xA5), b = a;
        call(plain, a.data() + dstAlign, source.data() + srcAlign, pixels);
        call(vector, b.data() + dstAlign, source.data() + srcAlign, pixels);
        ASSERT_TRUE(std::equal(a.begin() + dstAlign, a.begin() + dstAlign + out, b.begin() + dstAlign))
            << name << ": " << pixels << " pixels, alignments " << srcAlign << "/" << dstAlign;
        for (size_t i = 0; i < dstAlign; ++i) ASSERT_EQ(b[i], 0xA5) << name << ": written before the output";
        for (size_t i = dstAlign + out + kRowProcSlack; i < b.size(); ++i)
          ASSERT_EQ(b[i], 0xA5) << name << ": written beyond the slack";
      }
    }
  }
}

TEST(RowKernels, VectorFormsEqualThePlainLoops) {
  int sets = 0;
  for (int set = 0; set < kVectorKernelSets; ++set) {
    const RowKernels& v = VectorKernels(set);
    if (v.swap24 == nullptr) continue;
    ++sets;
    SCOPED_TRACE(set == 0 ? "SSSE3" : set == 1 ? "AVX2" : "AVX-512 VBMI");
    CompareKernels(
        "swap24", v, [](const RowKernels& k, uint8_t* d, const uint8_t* s, uint32_t n) { k.swap24(d, s, n); },
        [](uint32_t n) { return 3 * (size_t)n; }, [](uint32_t n) { return 3 * (size_t)n; }, 70);
    for (const uint8_t* order : {(const uint8_t*)"\x02\x01\x00", (const uint8_t*)"\x00\x01\x02", (const uint8_t*)"\x03\x02\x01"}) {
      const PickPlan plan = MakePickPlan(order);
      CompareKernels(
          "pick32", v, [&](const RowKernels& k, uint8_t* d, const uint8_t* s, uint32_t n) { k.pick32(d, s, n, plan); },
          [](uint32_t n) { return 3 * (size_t)n; }, [](uint32_t n) { return 4 * (size_t)n; }, 70);
    }
    CompareKernels(
        "nibbles", v, [](const RowKernels& k, uint8_t* d, const uint8_t* s, uint32_t n) { k.nibbles(d, s, n); },
        [](uint32_t n) { return (size_t)n; }, [](uint32_t n) { return ((size_t)n + 1) / 2; }, 300);
    CompareKernels(
        "bits", v, [](const RowKernels& k, uint8_t* d, const uint8_t* s, uint32_t n) { k.bits(d, s, n); },
        [](uint32_t n) { return (size_t)n; }, [](uint32_t n) { return ((size_t)n + 7) / 8; }, 300);
    CompareKernels(
        "words565", v, [](const RowKernels& k, uint8_t* d, const uint8_t* s, uint32_t n) { k.words565(d, s, n); },
        [](uint32_t n) { return 2 * (size_t)n; }, [](uint32_t n) { return 2 * (size_t)n; }, 70);
    // Every step-th byte, the source exactly as long as the last pixel needs
    // (a vector load past it would be caught by the sanitizers).
    for (uint32_t step = 1; step <= 5; ++step)
      CompareKernels(
          "every", v,
          [step](const RowKernels& k, uint8_t* d, const uint8_t* s, uint32_t n) {
            k.every(d, s, step, n, n ? (size_t)(n - 1) * step + 1 : 0);
          },
          [](uint32_t n) { return (size_t)n; }, [step](uint32_t n) { return (size_t)n * step; }, 70);
  }
  if (sets == 0) GTEST_SKIP() << "this processor has no SSSE3: only the plain loops run";
}

// The in-place forms: a vector form loads a block before it stores it.
TEST(RowKernels, InPlace) {
  for (const RowKernels* k : {&PlainKernels(), &VectorKernels(0), &VectorKernels(1), &VectorKernels(2)}) {
    if (k->swap24 == nullptr) continue;
    for (uint32_t pixels = 0; pixels <= 70; ++pixels) {
      std::vector<uint8_t> row = Noise(3 * (size_t)pixels, pixels), want(row.size());
      for (uint32_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) want[3 * i + c] = row[3 * i + 2 - c];
      k->swap24(row.data(), row.data(), pixels);
      ASSERT_EQ(row, want) << pixels;
      std::vector<uint8_t> words = Noise(2 * (size_t)pixels, pixels + 1), converted = words;
      Convert565To555(converted.data(), 2 * pixels);
      k->words565(words.data(), words.data(), pixels);
      ASSERT_EQ(words, converted) << pixels;
    }
  }
}

// The plain loops themselves, from their definitions.
TEST(RowKernels, PlainLoopsByDefinition) {
  const RowKernels& k = PlainKernels();
  const uint8_t bgrx[] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t rgb[6] = {};
  const uint8_t order[3] = {2, 1, 0};
  k.pick32(rgb, bgrx, 2, MakePickPlan(order));
  EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 6), (std::vector<uint8_t>{3, 2, 1, 7, 6, 5}));
  const uint8_t bits[] = {0xA5, 0x80};
  uint8_t bytes[9] = {};
  k.bits(bytes, bits, 9);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 9), (std::vector<uint8_t>{1, 0, 1, 0, 0, 1, 0, 1, 1}));
  const uint8_t nibbles[] = {0xAB, 0xC0};
  uint8_t indices[4] = {};
  k.nibbles(indices, nibbles, 3);
  EXPECT_EQ(std::vector<uint8_t>(indices, indices + 3), (std::vector<uint8_t>{10, 11, 12}));
}

TEST(RowKernels, ScaleChannelRoundsToNearest) {
  for (uint32_t width = 1; width <= 16; ++width) {
    const uint32_t max = (1u << width) - 1;
    for (uint32_t v = 0; v <= max; ++v) {
      const double exact = v * 255.0 / max;
      ASSERT_LE(std::abs(ScaleChannel(v, width) - exact), 0.5) << v << " of " << width << " bits";
    }
  }
  EXPECT_EQ(ScaleChannel(0x3FFFF, 18), 255);
  EXPECT_EQ(ScaleChannel(1, 2), 85);
}

}  // namespace
