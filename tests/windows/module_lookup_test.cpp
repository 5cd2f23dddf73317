// The loaded plug-in as a host sees it: every export found by name and by
// ordinal, the empty ordinals finding nothing, and the version block. Runs
// against the real loader under Wine and against the platform layer's loader
// on Linux.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "module_table.h"
#include "zwin.h"
#ifdef _WIN32
#include <winver.h>
#else
#include "zplat_module.h"
#endif

namespace {

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string s(path, n);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

class LoadedPlugin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { module_ = LoadLibraryA((ProgramFolder() + "Z32BMP.fio").c_str()); }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(module_, nullptr) << "LoadLibraryA(Z32BMP.fio) failed: " << GetLastError(); }
  static FARPROC ByOrdinal(uint32_t ordinal) { return GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)); }
  // A typed pointer to an export; through void(*)() so that the compiler
  // accepts the change of signature.
  template <class F>
  static F As(FARPROC p) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(p));
  }
  static HMODULE module_;
};
HMODULE LoadedPlugin::module_ = nullptr;

TEST_F(LoadedPlugin, FindsEachExportByNameAndOrdinal) {
  for (const modtable::NamedExport& e : modtable::kNamed) {
    SCOPED_TRACE(e.name);
    FARPROC byName = GetProcAddress(module_, e.name);
    EXPECT_NE(byName, nullptr);
    EXPECT_EQ(byName, ByOrdinal(e.ordinal));
  }
  EXPECT_EQ(ByOrdinal(modtable::kTwinA), ByOrdinal(modtable::kTwinB));
}

TEST_F(LoadedPlugin, EmptyOrdinalsFindNothing) {
  // Ordinal 3 is the first gap; 1 and 29 lie outside the table.
  for (uint32_t ordinal = 1; ordinal <= 29; ++ordinal) {
    if (modtable::NameOf(ordinal)) continue;
    EXPECT_EQ(ByOrdinal(ordinal), nullptr) << "ordinal " << ordinal;
  }
}

TEST_F(LoadedPlugin, DecoratedNamesAreNotExported) {
  for (const char* name : {"zfEscape@24", "_zfEscape@24", "zfBmpFileRead@24", "_zfDLLGetFileFmtNum@0", "DllMain"})
    EXPECT_EQ(GetProcAddress(module_, name), nullptr) << name;
}

TEST_F(LoadedPlugin, OrdinalsReachTheRightFunctions) {
  // The three exports with fixed answers tell their slots apart.
  using NoArgs = LONG(WINAPI*)(void);
  using TwoArgs = LONG(WINAPI*)(LONG_PTR, LONG_PTR);
  auto fmtNum = As<NoArgs>(ByOrdinal(2));
  auto offsetTable = As<TwoArgs>(ByOrdinal(21));
  auto previewImage = As<TwoArgs>(ByOrdinal(22));
  auto setProperty = As<TwoArgs>(ByOrdinal(24));
  ASSERT_TRUE(fmtNum && offsetTable && previewImage && setProperty);
  EXPECT_EQ(fmtNum(), 1);
  EXPECT_EQ(offsetTable(7, -7), 0);
  EXPECT_EQ(previewImage(7, -7), -1);
  EXPECT_EQ(setProperty(0, 0), 0);
}

// The version block as a host's "Properties" page would read it.
struct VersionInfo {
  uint16_t file[4] = {};
  uint16_t product[4] = {};
  std::string block;
  std::string Value(const char* key) const;
#ifdef _WIN32
  std::vector<char> data;
#else
  const ZplatVersion* version = nullptr;
#endif
};

#ifdef _WIN32
bool ReadVersion(HMODULE, VersionInfo* info) {
  std::string path = ProgramFolder() + "Z32BMP.fio";
  DWORD unused = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &unused);
  if (size == 0) return false;
  info->data.resize(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, info->data.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(info->data.data(), "\\", (void**)&fixed, &len) || len < sizeof(VS_FIXEDFILEINFO)) return false;
  info->file[0] = HIWORD(fixed->dwFileVersionMS), info->file[1] = LOWORD(fixed->dwFileVersionMS);
  info->file[2] = HIWORD(fixed->dwFileVersionLS), info->file[3] = LOWORD(fixed->dwFileVersionLS);
  info->product[0] = HIWORD(fixed->dwProductVersionMS), info->product[1] = LOWORD(fixed->dwProductVersionMS);
  info->product[2] = HIWORD(fixed->dwProductVersionLS), info->product[3] = LOWORD(fixed->dwProductVersionLS);
  WORD* translation = nullptr;
  if (!VerQueryValueA(info->data.data(), "\\VarFileInfo\\Translation", (void**)&translation, &len) || len < 4)
    return false;
  char block[16];
  wsprintfA(block, "%04x%04x", translation[0], translation[1]);
  info->block = block;
  return true;
}

std::string VersionInfo::Value(const char* key) const {
  std::string query = "\\StringFileInfo\\" + block + "\\" + key;
  char* value = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(data.data(), query.c_str(), (void**)&value, &len) || !value) return "<missing>";
  return std::string(value, strnlen(value, len));
}
#else
bool ReadVersion(HMODULE module, VersionInfo* info) {
  const ZplatModule* desc = zplat_module_of((HINSTANCE)module);
  if (!desc || !desc->version) return false;
  info->version = desc->version;
  std::memcpy(info->file, desc->version->fileVersion, sizeof info->file);
  std::memcpy(info->product, desc->version->productVersion, sizeof info->product);
  info->block = desc->version->block ? desc->version->block : "";
  return true;
}

std::string VersionInfo::Value(const char* key) const {
  for (uint32_t i = 0; i < version->stringCount; ++i)
    if (std::strcmp(version->strings[i].key, key) == 0) return version->strings[i].value;
  return "<missing>";
}
#endif

TEST_F(LoadedPlugin, VersionBlockReadsBack) {
  VersionInfo info;
  ASSERT_TRUE(ReadVersion(module_, &info)) << "no version resource";
  const uint16_t v3[4] = {3, 0, 0, 0};
  EXPECT_TRUE(std::equal(info.file, info.file + 4, v3)) << info.file[0] << "." << info.file[1];
  EXPECT_TRUE(std::equal(info.product, info.product + 4, v3)) << info.product[0] << "." << info.product[1];
  EXPECT_EQ(info.block, "040904b0");  // U.S. English, Unicode
  EXPECT_EQ(info.Value("FileVersion"), "3, 0, 0, 0");
  EXPECT_EQ(info.Value("FileDescription"), "BMP File I/O");
  EXPECT_EQ(info.Value("InternalName"), "Z32BMP");
  EXPECT_EQ(info.Value("OriginalFilename"), "Z32BMP.FIO");
}

}  // namespace
