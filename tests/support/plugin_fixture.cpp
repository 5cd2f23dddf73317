#include "plugin_fixture.h"

#include "module_state.h"
#ifndef _WIN32
#include "zplat.h"
#endif

#ifndef _WIN32
namespace {
int FaultKind(Fault kind) {
  switch (kind) {
    case Fault::GlobalAlloc: return ZPLAT_FAULT_GLOBAL_ALLOC;
    case Fault::GlobalRealloc: return ZPLAT_FAULT_GLOBAL_REALLOC;
    case Fault::GlobalLock: return ZPLAT_FAULT_GLOBAL_LOCK;
    case Fault::HeapAlloc: return ZPLAT_FAULT_HEAP_ALLOC;
    case Fault::Palette: return ZPLAT_FAULT_PALETTE;
    case Fault::InfoContext: return ZPLAT_FAULT_IC;
    case Fault::LoadString: return ZPLAT_FAULT_LOAD_STRING;
    case Fault::FileOpen: return ZPLAT_FAULT_FILE_OPEN;
    case Fault::ShortRead: return ZPLAT_FAULT_SHORT_READ;
    case Fault::ShortWrite: return ZPLAT_FAULT_SHORT_WRITE;
    case Fault::Dialog: return ZPLAT_FAULT_DIALOG;
  }
  return -1;
}
int CounterKind(Live counter) {
  switch (counter) {
    case Live::Global: return ZPLAT_LIVE_GLOBAL;
    case Live::Locks: return ZPLAT_LIVE_LOCKS;
    case Live::Heap: return ZPLAT_LIVE_HEAP;
    case Live::Palettes: return ZPLAT_LIVE_PALETTES;
    case Live::Files: return ZPLAT_LIVE_FILES;
    case Live::Contexts: return ZPLAT_LIVE_DCS;
    case Live::Dialogs: return ZPLAT_LIVE_DIALOGS;
    case Live::kCount: break;
  }
  return -1;
}
}  // namespace

bool HaveFaultInjection() { return true; }
bool FailNth(Fault kind, unsigned nth) {
  zplat_fail(FaultKind(kind), nth);
  return true;
}
bool FailFrom(Fault kind, unsigned nth) {
  zplat_fail_from(FaultKind(kind), nth);
  return true;
}
bool DiskFullAt(uint32_t offset) {
  zplat_set_disk_full_at(offset);
  return true;
}
void ResetFaults() { zplat_reset_faults(); }
unsigned long FaultCalls(Fault kind) { return zplat_calls(FaultKind(kind)); }
long LiveCount(Live counter) { return zplat_live(CounterKind(counter)); }
#endif
// On Windows the same six functions come from win32_faults.cpp.

const char* LiveName(Live counter) {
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
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
  ExpectLiveUnchanged(live_);
}
