// zfhost convert as scripts call it: the flags reach the file, the settings
// file decides for a PNG without flags, and failures and wrong usage give
// their exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "bmp_builder.h"
#include "plugin_loader.h"
#include "write_host.h"
#ifndef _WIN32
#include <sys/wait.h>

#include "zplat.h"
#endif

namespace {

#ifndef _WIN32
class ConvertCommand : public testing::Test {
 protected:
  void SetUp() override {
    char unix[4096];
    zplat_to_unix_path(ProgramFolder().c_str(), unix, sizeof unix);
    zfhost_ = std::string(unix) + "zfhost";
    if (std::system(("test -x '" + zfhost_ + "'").c_str()) != 0) GTEST_SKIP() << "zfhost is not built beside the tests";
    windir_ = TempPath(".windir");
    std::system(("mkdir -p '" + windir_ + "'").c_str());
  }
  void TearDown() override {
    if (!windir_.empty()) std::system(("rm -rf '" + windir_ + "'").c_str());
  }

  // Exit status of zfhost with the arguments, its own Windows directory, and
  // standard error kept out of the test's output.
  int Run(const std::string& args) {
    const int status = std::system(("ZPLAT_WINDIR='" + windir_ + "' '" + zfhost_ + "' " + args + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Settings(const std::string& text) {
    std::system(("printf '" + text + "' > '" + windir_ + "/VANTOR32.INI'").c_str());
  }

  std::string zfhost_, windir_;
  const std::string sample16_ = std::string(Z32_SOURCE_DIR) + "/samples/sunrise-16.png";
  const std::string sample256_ = std::string(Z32_SOURCE_DIR) + "/samples/sunrise-256.png";
};

TEST_F(ConvertCommand, FlagsAndSettingsChooseTheLayout) {
  const std::string out = TempPath(".bmp");
  struct Case {
    const char* name;
    std::string settings;  // contents of VANTOR32.INI, empty for none
    std::string args;
    uint32_t headerSize, compression;
  } const cases[] = {
      {"PNG, no settings: Windows, uncompressed", "", "", 40, 0},
      {"PNG, settings ask for run length: RLE4", "[ZF_BMP]\\nRLECompress=1\\n", "", 40, 2},
      {"PNG, settings ask for OS/2", "[ZF_BMP]\\nWindowsBmp=0\\n", "", 12, 0},
      {"PNG, --rle over the settings", "[ZF_BMP]\\nRLECompress=0\\n", "--rle", 40, 2},
      {"PNG, --os2", "", "--os2", 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::system(("rm -f '" + windir_ + "/VANTOR32.INI'").c_str());
    if (!c.settings.empty()) Settings(c.settings);
    ASSERT_EQ(Run("convert '" + sample16_ + "' '" + out + "' " + c.args), 0);
    const std::vector<BYTE> b = ReadWholeFile(out);
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(Le32(b, 14), c.headerSize);
    if (c.headerSize == 40) {
      EXPECT_EQ(Le16(b, 28), 4u) << "16 colours";
      EXPECT_EQ(Le32(b, 30), c.compression);
    }
    EXPECT_EQ(b.size(), Le32(b, 2));
  }

  // From a BMP the probe's block carries the layout over, unless a flag
  // overrides it.
  const std::string rle = TempPath(".bmp"), again = TempPath(".bmp");
  std::system(("rm -f '" + windir_ + "/VANTOR32.INI'").c_str());
  ASSERT_EQ(Run("convert '" + sample256_ + "' '" + rle + "' --rle"), 0);
  ASSERT_EQ(Run("convert '" + rle + "' '" + again + "'"), 0);
  EXPECT_EQ(Le32(ReadWholeFile(again), 30), 1u) << "RLE8 carried over";
  ASSERT_EQ(Run("convert '" + rle + "' '" + again + "' --no-rle"), 0);
  EXPECT_EQ(Le32(ReadWholeFile(again), 30), 0u);
  for (const std::string& p : {out, rle, again}) std::remove(p.c_str());
}

TEST_F(ConvertCommand, ExitStatuses) {
  const std::string out = TempPath(".bmp");
  EXPECT_EQ(Run("convert '" + sample16_ + "' '" + out + "' --region 90,0,10,1"), 1) << "region outside the image";
  EXPECT_EQ(Run("convert '" + sample16_ + "'"), 2);
  EXPECT_EQ(Run("convert '" + sample16_ + "' '" + out + "' --os2 --windows"), 2);
  EXPECT_EQ(Run("convert '" + sample16_ + "' '" + out + "' --region 1,2"), 2);
  EXPECT_EQ(Run("convert '" + sample16_ + "' out.png"), 2) << "the output is a BMP";
  EXPECT_EQ(Run("convert /nonexistent/in.bmp '" + out + "'"), 1);
  std::remove(out.c_str());
}
#else
TEST(ConvertCommand, RunsOnLinuxOnly) { GTEST_SKIP() << "zfhost is driven through the shell on Linux only"; }
#endif

}  // namespace
