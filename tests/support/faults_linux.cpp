// Fault injection and live-resource counters (plugin_fixture.h) on Linux:
// the platform layer's own (zplat.h).
#include "plugin_fixture.h"
#include "zplat.h"

namespace {
// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// Fault gains one.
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
  // Reached only by a value that is no enumerator of Fault, such as one made by a cast.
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
    // kCount sizes the snapshot array and is no counter itself; naming it keeps the switch
    // complete, and it leaves through the -1 below.
    case Live::kCount: break;
  }
  return -1;
}
}  // namespace

bool HaveFaultInjection() { return true; }
// True says that injection exists on this platform, not that a fault has struck: the failure comes
// with a later call.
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
