// zfhost options, convert --options and --svg as scripts call them: a choice
// that the settings file could not take, and a picture that could not be
// written, end with status 1 and say why.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "bmp_builder.h"
#include "dialog_fixture.h"
#include "write_host.h"
#include "zfhost_process.h"

namespace {

class HarnessDialogs : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    if (ZfhostProgram().empty()) GTEST_SKIP() << "zfhost is not built beside the tests";
    BmpLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.pixels = PackRows(24, {{0x102030, 0x405060}});
    ASSERT_TRUE(WriteBytesToFile(bmp_, BuildBmp(layout)));
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove(bmp_, ec);
    std::filesystem::remove(out_, ec);
    std::filesystem::remove(NativePath(SettingsPath()), ec);  // the folder some tests put there
    DialogTest::TearDown();
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  const std::string bmp_ = TempPath(".bmp");
  const std::string out_ = TempPath(".bmp");
};

TEST_F(HarnessDialogs, ChoiceThatCouldNotBeSaved) {
  ASSERT_TRUE(PutFolderInPlaceOfSettings());
  const ZfhostRun options = RunZfhost({"options", bmp_, "--click", "32,1"});
  EXPECT_EQ(options.status, 1);
  EXPECT_EQ(options.out, "result=1\nbWindowsHeader=0\nbRle=0\nWindowsBmp=(absent)\nRLECompress=(absent)\n");
  EXPECT_TRUE(Has(options.err, "zfhost: 813/1/930 File writing error.\n")) << options.err;
  EXPECT_TRUE(Has(options.err, "not saved")) << options.err;

  // The image is still written, with the choice, but the run fails.
  const ZfhostRun convert = RunZfhost({"convert", bmp_, out_, "--options", "--click", "32,1"});
  EXPECT_EQ(convert.status, 1);
  EXPECT_TRUE(Has(convert.err, "not saved")) << convert.err;
  const std::vector<uint8_t> written = ReadWholeFile(out_);
  ASSERT_GE(written.size(), 15u);
  EXPECT_EQ(written[14], 12) << "the OS/2 header chosen";

  std::filesystem::remove(NativePath(SettingsPath()));
  const ZfhostRun saved = RunZfhost({"options", bmp_, "--click", "32,1"});
  EXPECT_EQ(saved.status, 0) << saved.err;
  EXPECT_TRUE(Has(saved.out, "WindowsBmp=0\nRLECompress=0\n"));
}

// --svg: a picture that cannot be written ends the command with status 1
// and says why; where no dialog is drawn (Windows) the flag is said to be
// ignored and the command does its work.
TEST_F(HarnessDialogs, PictureThatCouldNotBeWritten) {
  const std::string svg = TempPath(".missing") + "/dialog.svg";
  for (const char* command : {"options", "info"}) {
    SCOPED_TRACE(command);
    const ZfhostRun r = RunZfhost({command, bmp_, "--dialog", "--click", "1", "--svg", svg});
    if (DialogPicturesAvailable()) {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(Has(r.err, "zfhost: " + svg + ": cannot create: No such file or directory\n")) << r.err;
    } else {
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(Has(r.err, "zfhost: --svg pictures come from the Linux dialog manager; ignored\n")) << r.err;
    }
  }
  const std::string good = TempPath(".svg");
  EXPECT_EQ(RunZfhost({"options", bmp_, "--click", "1", "--svg", good}).status, 0);
  EXPECT_EQ(std::filesystem::exists(good), DialogPicturesAvailable());
  std::filesystem::remove(good);
}

}  // namespace
