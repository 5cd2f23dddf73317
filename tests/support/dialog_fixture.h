// The plug-in loaded as the host loads it, with FileData blocks made here and
// the settings file and "intl" values set up per test.
#pragma once
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "dialog_runner.h"
#include "plugin_fixture.h"
#include "platform_facts.h"
#include "z32host.h"

class DialogTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    RemoveSettings();
    ZmClearInitDialogCalls();
    SaveIntl("iMeasure", &savedMeasure_);
    SaveIntl("sThousand", &savedThousand_);
  }
  void TearDown() override {
    for (HGLOBAL h : blocks_) GlobalFree(h);
    blocks_.clear();
    RemoveSettings();
    WriteProfileStringA("intl", "iMeasure", savedMeasure_.empty() ? nullptr : savedMeasure_.c_str());
    WriteProfileStringA("intl", "sThousand", savedThousand_.empty() ? nullptr : savedThousand_.c_str());
    PluginTest::TearDown();
  }

  // A zero-filled movable block of `size` bytes with the data type (blocks of
  // at least the common part); tagged as this plug-in tags its blocks when
  // asked. Freed at the end of the test.
  HGLOBAL NewBlock(SIZE_T size, bool tagged, uint32_t dataType) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    EXPECT_NE(h, nullptr);
    blocks_.push_back(h);
    if (size < kFileDataCommonSize) return h;  // too short for any field
    Edit(h, [&](FileData* fd) {
      fd->dwDataType = dataType;
      if (tagged) {
        std::memcpy(fd->chFormatTag, "BMPF", 4);
        fd->dwField684 = 65;
        fd->wField734 = 400;
      }
    });
    return h;
  }
  template <class F>
  static void Edit(HGLOBAL h, F&& f) {
    auto* fd = static_cast<FileData*>(GlobalLock(h));
    ASSERT_NE(fd, nullptr);
    f(fd);
    GlobalUnlock(h);
  }
  // A copy of the block's bytes (as much of a FileData as it holds).
  static std::vector<uint8_t> Bytes(HGLOBAL h) {
    const SIZE_T n = GlobalSize(h);
    std::vector<uint8_t> out(n);
    const void* p = GlobalLock(h);
    if (p) std::memcpy(out.data(), p, n);
    GlobalUnlock(h);
    return out;
  }
  static FileData Fields(HGLOBAL h) {
    FileData fd{};
    const std::vector<uint8_t> b = Bytes(h);
    std::memcpy(&fd, b.data(), b.size() < sizeof fd ? b.size() : sizeof fd);
    return fd;
  }
  static bool Tagged(const FileData& fd) { return std::memcmp(fd.chFormatTag, "BMPF", 4) == 0; }

  // The settings file "VANTOR32.INI" in the Windows directory.
  static std::string SettingsPath() { return WindowsDirectory() + "\\VANTOR32.INI"; }
  // A folder in the settings file's place (the Windows directory made first
  // when it is missing): nothing can write the file then.
  static bool PutFolderInPlaceOfSettings() {
    const std::filesystem::path folder = NativePath(SettingsPath());
    std::error_code ec;
    std::filesystem::create_directories(folder.parent_path(), ec);
    return std::filesystem::create_directory(folder, ec);
  }
  static void RemoveSettings() { DeleteFileA(SettingsPath().c_str()); }
  static void WriteSetting(const char* key, const char* value) {
    WritePrivateProfileStringA("ZF_BMP", key, value, "VANTOR32.INI");
  }
  // The key's value, or "absent".
  static std::string Setting(const char* key) {
    char buf[64];
    GetPrivateProfileStringA("ZF_BMP", key, "absent", buf, sizeof buf, "VANTOR32.INI");
    return buf;
  }

  static std::string CurrentDirectory() {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
  }
  static std::string WindowsDirectory() {
    char dir[MAX_PATH];
    GetWindowsDirectoryA(dir, sizeof dir);
    return dir;
  }
  // Makes a folder current for its lifetime.
  class DirectoryScope {
   public:
    explicit DirectoryScope(const std::string& dir) : saved_(CurrentDirectory()) {
      EXPECT_TRUE(SetCurrentDirectoryA(dir.c_str())) << dir;
    }
    ~DirectoryScope() { SetCurrentDirectoryA(saved_.c_str()); }

   private:
    std::string saved_;
  };
  // The folder of the plug-in, as the plug-in works it out.
  std::string PluginDirectory() const {
    char path[MAX_PATH];
    GetModuleFileNameA(module_, path, sizeof path);
    std::string p = path;
    return p.substr(0, p.rfind('\\'));
  }

 private:
  static void SaveIntl(const char* key, std::string* out) {
    char buf[64];
    GetProfileStringA("intl", key, "", buf, sizeof buf);
    *out = buf;
  }

  std::vector<HGLOBAL> blocks_;
  std::string savedMeasure_, savedThousand_;
};

inline std::vector<std::string> Presses(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

// A 4 x 2 greyscale BMP: an image for which the save options offer run length.
inline std::vector<uint8_t> GreyscaleBmp() {
  BmpLayout layout;
  layout.bitCount = 8;
  layout.width = 4;
  layout.height = 2;
  layout.palette = GrayRamp();
  layout.pixels = PackRows(8, {{0, 1, 2, 3}, {4, 5, 6, 7}});
  return BuildBmp(layout);
}
