// Profile files: the format Windows writes, lookups without regard to case,
// defaults, and where bare-named files live.
#ifndef _WIN32
#include <cstdlib>

#include "platform_util.h"

using zplat_test::Dos;
using zplat_test::ReadAll;
using zplat_test::ScratchDir;
using zplat_test::WriteAll;

namespace {

class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override { zplat_set_windows_dir(windir_.file("windows").c_str()); }
  void TearDown() override { zplat_set_windows_dir(nullptr); }
  std::string InWindows(const char* name) { return windir_.file("windows") + "/" + name; }
  void Put(const char* name, const std::string& text) {
    std::filesystem::create_directories(windir_.file("windows"));
    WriteAll(InWindows(name), text);
  }
  ScratchDir windir_;
};

TEST_F(ProfileFiles, WritingCreatesFolderFileAndSectionsWithCrlf) {
  EXPECT_TRUE(WritePrivateProfileStringA("ZF_BMP", "WindowsBmp", "1", "VANTOR32.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("ZF_BMP", "RLECompress", "0", "VANTOR32.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("Other", "Key", "a value", "VANTOR32.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("zf_bmp", "windowsbmp", "0", "VANTOR32.INI")) << "replaces, any case";
  EXPECT_EQ(ReadAll(InWindows("VANTOR32.INI")),
            "[ZF_BMP]\r\nWindowsBmp=0\r\nRLECompress=0\r\n\r\n[Other]\r\nKey=a value\r\n");
}

TEST_F(ProfileFiles, LookupIgnoresCaseAndBlanksAndFallsBackToTheDefault) {
  Put("test.ini", "; comment\n[ Section ]\n  Name = some value  \nQuoted=\"q v\"\n[Next]\nName=2\n");
  char buf[64];
  EXPECT_EQ(GetPrivateProfileStringA("SECTION", "name", "d", buf, sizeof buf, "TEST.INI"), 10u);
  EXPECT_STREQ(buf, "some value");
  GetPrivateProfileStringA("section", "quoted", "d", buf, sizeof buf, "test.ini");
  EXPECT_STREQ(buf, "q v");
  EXPECT_EQ(GetPrivateProfileStringA("section", "missing", "dflt  ", buf, sizeof buf, "test.ini"), 4u);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(GetPrivateProfileStringA("nosection", "name", nullptr, buf, sizeof buf, "test.ini"), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetPrivateProfileStringA("section", "name", "", buf, 5, "test.ini"), 4u) << "cut to fit";
  EXPECT_STREQ(buf, "some");
  EXPECT_EQ(GetPrivateProfileStringA("x", "y", "z", buf, sizeof buf, "absent.ini"), 1u);
  EXPECT_STREQ(buf, "z");
}

TEST_F(ProfileFiles, IntegersFollowTheLeadingNumber) {
  Put("ints.ini", "[s]\nplain=2\ntrailing=42abc\nletters=abc\nnegative=-5\nhex=0x1F\nspace= 7\nempty=\n");
  struct Case {
    const char* key;
    UINT expected;
  } cases[] = {{"plain", 2},     {"trailing", 42}, {"letters", 0}, {"negative", (UINT)-5},
               {"hex", 31},      {"space", 7},     {"empty", 99},  {"missing", 99}};
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("S", c.key, 99, "ints.ini"), c.expected) << c.key;
}

TEST_F(ProfileFiles, NullValueDeletesTheKeyAndNullKeyTheSection) {
  WritePrivateProfileStringA("a", "k1", "1", "del.ini");
  WritePrivateProfileStringA("a", "k2", "2", "del.ini");
  WritePrivateProfileStringA("b", "k3", "3", "del.ini");
  EXPECT_TRUE(WritePrivateProfileStringA("A", "K1", nullptr, "del.ini"));
  EXPECT_EQ(GetPrivateProfileIntA("a", "k1", -1, "del.ini"), (UINT)-1);
  EXPECT_EQ(GetPrivateProfileIntA("a", "k2", -1, "del.ini"), 2u);
  EXPECT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, "del.ini"));
  EXPECT_EQ(ReadAll(InWindows("del.ini")), "[b]\r\nk3=3\r\n");
}

TEST_F(ProfileFiles, PathsWithAFolderAreUsedAsGivenAndWinIniIsInTheWindowsFolder) {
  ScratchDir other;
  const std::string path = other.file("own.ini");
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "v", Dos(path).c_str()));
  EXPECT_EQ(ReadAll(path), "[s]\r\nk=v\r\n");
  EXPECT_TRUE(WriteProfileStringA("intl", "sThousand", "."));
  EXPECT_EQ(GetProfileIntA("intl", "iMeasure", 1), 1u);
  char buf[8];
  GetProfileStringA("INTL", "SThousand", ",", buf, sizeof buf);
  EXPECT_STREQ(buf, ".");
  EXPECT_EQ(ReadAll(InWindows("WIN.INI")), "[intl]\r\nsThousand=.\r\n");
  char win[MAX_PATH];
  EXPECT_EQ(GetWindowsDirectoryA(win, sizeof win), Dos(windir_.file("windows")).size());
  EXPECT_EQ(std::string(win), Dos(windir_.file("windows")));
}

TEST(WindowsDirectory, ComesFromTheEnvironmentUnlessSet) {
  const char* saved = getenv("ZPLAT_WINDIR");
  std::string keep = saved ? saved : "";
  zplat_set_windows_dir(nullptr);
  setenv("ZPLAT_WINDIR", "/tmp/zplat-env-windir", 1);
  char win[MAX_PATH];
  GetWindowsDirectoryA(win, sizeof win);
  EXPECT_STREQ(win, "Z:\\tmp\\zplat-env-windir");
  zplat_set_windows_dir("/tmp/zplat-set-windir");
  GetWindowsDirectoryA(win, sizeof win);
  EXPECT_STREQ(win, "Z:\\tmp\\zplat-set-windir");
  EXPECT_EQ(GetWindowsDirectoryA(win, 4), sizeof("Z:\\tmp\\zplat-set-windir")) << "size needed";
  zplat_set_windows_dir(nullptr);
  if (saved) setenv("ZPLAT_WINDIR", keep.c_str(), 1);
  else unsetenv("ZPLAT_WINDIR");
}

}  // namespace
#endif
