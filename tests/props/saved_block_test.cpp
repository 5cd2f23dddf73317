// A block that the host has taken through the save path: the save options
// (OS/2 chosen) and a write with a Windows header. In both the block keeps
// the version 5 fields of the file that was read.
#include <gtest/gtest.h>

#include <string>

#include "plugin_fixture.h"
#include "props_helpers.h"
#include "dialog_runner.h"
#include "write_host.h"

namespace {

using namespace props;

class SavedBlock : public PluginTest {
 protected:
  void TearDown() override {
    // The save options leave their choice in the settings file.
    DeleteFileA("VANTOR32.INI");
    char dir[MAX_PATH];
    if (GetWindowsDirectoryA(dir, sizeof dir) != 0) DeleteFileA((std::string(dir) + "\\VANTOR32.INI").c_str());
    PluginTest::TearDown();
  }

  // The block the probe makes for a version 5 file with a profile, named.
  HGLOBAL ProbeV5(const TempBmpFile& f) {
    HGLOBAL probed = fn_.GetFileData(f.handle(), 0, 0, 0);
    EXPECT_NE(probed, nullptr);
    return probed;
  }
};

TEST_F(SavedBlock, Os2ChosenInTheSaveOptionsEndsTheOffer) {
  TempBmpFile f(V5File(1000, 3000, PatternBytes(3000)));
  HGLOBAL probed = ProbeV5(f);
  ASSERT_NE(probed, nullptr);
  Block block(probed, f.path());
  LONG shown = 0;
  {
    DialogRunner run({"32", "1"});  // OS/2, then OK
    shown = fn_.ShowDlgSaveOption(0, nullptr, block.get(), 0, 0);
  }
  ASSERT_EQ(shown, 1);
  uint32_t windowsHeader = 1;
  block.Edit([&](FileData* fd) { windowsHeader = fd->priv.bWindowsHeader; });
  ASSERT_EQ(windowsHeader, 0u);

  DWORD out = 0;
  EXPECT_EQ(fn_.GetProperty(block.get(), &out), 0);
  EXPECT_EQ(out, 0u);
  EXPECT_TRUE(host_.reports().empty());
}

TEST_F(SavedBlock, WrittenFileWithoutAProfileGivesNoList) {
  TempBmpFile f(V5File(1000, 3000, PatternBytes(3000)));
  HGLOBAL probed = ProbeV5(f);
  ASSERT_NE(probed, nullptr);
  Block block(probed, f.path());

  // Saved under a new name with the block's Windows header: 40 bytes, no profile.
  WriteHost image(kTypeTrueColor, 2, 2);
  image.Fill([](uint32_t x, uint32_t y) { return 0x102030u * (x + 2 * y + 1); });
  const std::string saved = TempPath(".bmp");
  const HFILE out = _lcreat(saved.c_str(), 0);
  ASSERT_NE(out, HFILE_ERROR);
  const LONG written = fn_.FileWrite(out, block.get(), image.request(), &WriteHost::Proc);
  _lclose(out);
  ASSERT_EQ(written, 1);
  const Bytes file = ReadFileBytes(saved);
  ASSERT_GE(file.size(), 18u);
  ASSERT_EQ(file[14], 40) << "the writer wrote another header";
  // The host names the new file in the block.
  block.Edit([&](FileData* fd) { std::snprintf(fd->szFileName, MAX_PATH, "%s", saved.c_str()); });

  DWORD list = 0;
  EXPECT_EQ(fn_.GetProperty(block.get(), &list), 0);
  EXPECT_EQ(list, 0u);
  EXPECT_EQ(block.hProperties(), 0u);
  EXPECT_TRUE(host_.reports().empty());
  DeleteFileA(saved.c_str());

  // And the file it was read from still gives its list to the same block.
  block.Edit([&](FileData* fd) { std::snprintf(fd->szFileName, MAX_PATH, "%s", f.path().c_str()); });
  EXPECT_EQ(fn_.GetProperty(block.get(), &list), 1);
  FreePropertyList(list);
}

TEST_F(SavedBlock, ListCachedBeforeTheSaveIsNotHandedOutForTheNewFile) {
  TempBmpFile f(V5File(1000, 3000, PatternBytes(3000)));
  HGLOBAL probed = ProbeV5(f);
  ASSERT_NE(probed, nullptr);
  Block block(probed, f.path());
  DWORD before = 0;
  ASSERT_EQ(fn_.GetProperty(block.get(), &before), 1);
  ASSERT_EQ(block.hProperties(), before);

  WriteHost image(kTypeTrueColor, 2, 2);
  const std::string saved = TempPath(".bmp");
  const HFILE out = _lcreat(saved.c_str(), 0);
  ASSERT_NE(out, HFILE_ERROR);
  ASSERT_EQ(fn_.FileWrite(out, block.get(), image.request(), &WriteHost::Proc), 1);
  _lclose(out);
  block.Edit([&](FileData* fd) { std::snprintf(fd->szFileName, MAX_PATH, "%s", saved.c_str()); });

  EXPECT_EQ(block.hProperties(), 0u) << "the cache belonged to the file read before";
  DWORD after = before;
  EXPECT_EQ(fn_.GetProperty(block.get(), &after), 0);
  EXPECT_EQ(after, 0u);
  EXPECT_TRUE(host_.reports().empty());
  DeleteFileA(saved.c_str());
  FreePropertyList(before);
}

}  // namespace
