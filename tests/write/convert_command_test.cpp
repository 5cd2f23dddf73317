// zfhost convert as scripts call it: the flags reach the file, the settings
// file decides for a PNG without flags, and failures and wrong usage give
// their exit statuses. zfhost shares the test's Windows directory, so the
// settings the test writes are the ones it reads.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "writer_fixture.h"
#include "zfhost_process.h"

namespace {

class ConvertCommand : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    if (ZfhostProgram().empty()) GTEST_SKIP() << "zfhost is not built beside the tests";
  }

  // Exit status of zfhost convert with the arguments.
  static int Convert(std::vector<std::string> args) {
    args.insert(args.begin(), "convert");
    return RunZfhost(args).status;
  }

  const std::string sample16_ = std::string(Z32_SOURCE_DIR) + "/samples/sunrise-16.png";
  const std::string sample256_ = std::string(Z32_SOURCE_DIR) + "/samples/sunrise-256.png";
};

TEST_F(ConvertCommand, FlagsAndSettingsChooseTheLayout) {
  const std::string out = TempPath(".bmp");
  struct Case {
    const char* name;
    const char* windowsBmp;   // the settings file's keys; null: absent
    const char* rleCompress;
    std::vector<std::string> flags;
    uint32_t headerSize, compression;
  } const cases[] = {
      {"PNG, no settings: Windows, uncompressed", nullptr, nullptr, {}, 40, 0},
      {"PNG, settings ask for run length: RLE4", nullptr, "1", {}, 40, 2},
      {"PNG, settings ask for OS/2", "0", nullptr, {}, 12, 0},
      {"PNG, --rle over the settings", nullptr, "0", {"--rle"}, 40, 2},
      {"PNG, --os2", nullptr, nullptr, {"--os2"}, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearSettings();
    SetSettings(c.windowsBmp, c.rleCompress);
    std::vector<std::string> args = {sample16_, out};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    ASSERT_EQ(Convert(args), 0);
    const std::vector<BYTE> b = ReadWholeFile(out);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(LoadLe32(b, 14), c.headerSize);
    if (c.headerSize == 40) {
      EXPECT_EQ(LoadLe16(b, 28), 4u) << "16 colours";
      EXPECT_EQ(LoadLe32(b, 30), c.compression);
    }
    EXPECT_EQ(b.size(), LoadLe32(b, 2));
  }

  // From a BMP the probe's block carries the layout over, unless a flag
  // overrides it.
  const std::string rle = TempPath(".bmp"), again = TempPath(".bmp");
  ClearSettings();
  ASSERT_EQ(Convert({sample256_, rle, "--rle"}), 0);
  ASSERT_EQ(Convert({rle, again}), 0);
  EXPECT_EQ(LoadLe32(ReadWholeFile(again), 30), 1u) << "RLE8 carried over";
  ASSERT_EQ(Convert({rle, again, "--no-rle"}), 0);
  EXPECT_EQ(LoadLe32(ReadWholeFile(again), 30), 0u);
  for (const std::string& p : {out, rle, again}) std::remove(p.c_str());
}

TEST_F(ConvertCommand, ExitStatuses) {
  const std::string out = TempPath(".bmp");
  EXPECT_EQ(Convert({sample16_, out, "--region", "90,0,10,1"}), 1) << "region outside the image";
  EXPECT_EQ(Convert({sample16_}), 2);
  EXPECT_EQ(Convert({sample16_, out, "--os2", "--windows"}), 2);
  EXPECT_EQ(Convert({sample16_, out, "--region", "1,2"}), 2);
  EXPECT_EQ(Convert({sample16_, "out.png"}), 2) << "the output is a BMP";
  EXPECT_EQ(Convert({"/nonexistent/in.bmp", out}), 1);
  std::remove(out.c_str());
}

}  // namespace
