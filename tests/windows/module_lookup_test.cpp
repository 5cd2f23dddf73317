// The loaded plug-in as a host sees it: every export found by name and by
// ordinal, the empty ordinals finding nothing (its resources, the version
// block among them, are tests/frame/resource_table_test.cpp's). Runs
// against the real loader under Wine and against the platform layer's loader
// on Linux.
#include <gtest/gtest.h>

#include <string>

#include "module_table.h"
#include "zwin.h"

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

}  // namespace
