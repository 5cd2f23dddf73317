/*
 * Brackets a plug-in test with a load and an unload, and compares the live-resource counters
 * across the pair. SetUp takes its snapshot before loading, so TearDown has to unload before it
 * compares; what the module took and kept then shows as a difference. Faults are reset first at
 * both ends, so that no armed one hits the loading or unloading.
 */
#include "plugin_fixture.h"

#include "module_state.h"

const char* LiveName(Live counter) {
  // Indexed by the enumerator's value, so the order must follow Live.
  static const char* const names[] = {"global blocks", "locks", "heap blocks", "palettes",
                                      "files", "information contexts", "dialogs"};
  return names[static_cast<size_t>(counter)];
}

LiveSnapshot TakeLiveSnapshot() {
  LiveSnapshot s{};
  for (size_t i = 0; i < s.size(); ++i) s[i] = LiveCount(static_cast<Live>(i));
  return s;
}

void ExpectLiveUnchanged(const LiveSnapshot& before) {
  for (size_t i = 0; i < before.size(); ++i) {
    Live c = static_cast<Live>(i);
    EXPECT_EQ(LiveCount(c), before[i]) << "live " << LiveName(c) << " changed";
  }
}

void AttachLinkedCore(HMODULE plugin) { DllMain(plugin, DLL_PROCESS_ATTACH, nullptr); }

void PluginTest::SetUp() {
  ResetFaults();
  live_ = TakeLiveSnapshot();
  module_ = LoadLibraryA((ProgramFolder() + "Z32BMP.fio").c_str());
  ASSERT_NE(module_, nullptr) << "LoadLibraryA(Z32BMP.fio) from " << ProgramFolder() << " failed, error "
                              << GetLastError();
  const char* missing = ResolveExports(module_, &fn_);
  ASSERT_EQ(missing, nullptr) << "Z32BMP.fio does not export " << missing;
  AttachLinkedCore(module_);
}

void PluginTest::TearDown() {
  ResetFaults();
  // TearDown runs even when an assertion in SetUp failed, so module_ may be null.
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  ExpectLiveUnchanged(live_);
}
