// Fault injection and live-resource counters for the Windows build of the
// tests (plugin_fixture.h), where the Linux platform layer does not exist.
//
// The system's own functions cannot be told to fail, so the calls are caught
// on their way out of our modules instead: the import address tables of the
// test program, Z32BMP.fio and the host's stand-in libraries are rebound to
// the hooks below. A hook counts the call, fails it when it is armed, and
// otherwise calls the system and keeps track of what stays alive (blocks,
// locks, palettes, files, contexts, running dialogs). Calls from the system's
// own libraries (msvcrt's heap, for one) are not seen and not counted, which
// is what the counters are for: what our code took and did not give back.
#include <windows.h>

#include <cstring>
#include <map>
#include <set>

#include "plugin_fixture.h"

namespace {

constexpr int kFaultKinds = static_cast<int>(Fault::Dialog) + 1;

struct FaultState {
  unsigned long calls = 0;
  unsigned long failAt = 0;    // the call number that fails once; 0: none
  unsigned long failFrom = 0;  // the first of the calls that all fail; 0: none
};

struct State {
  FaultState faults[kFaultKinds];
  std::set<HGLOBAL> globals;
  std::map<HGLOBAL, long> locks;
  std::set<LPVOID> heap;
  std::set<HPALETTE> palettes;
  std::set<HFILE> files;
  std::set<HDC> contexts;
  long dialogs = 0;
  long long diskFullAt = -1;  // DiskFullAt; -1: no limit
};

State& S() {
  static State state;
  return state;
}

// True when this call of the kind is to fail.
bool Hit(Fault kind) {
  FaultState& f = S().faults[static_cast<int>(kind)];
  ++f.calls;
  if (f.failAt != 0 && f.calls == f.failAt) {
    f.failAt = 0;
    return true;
  }
  return f.failFrom != 0 && f.calls >= f.failFrom;
}

// ---- the system's functions, as the loader bound them -------------------------
template <class F>
F Real(const char* dll, const char* name) {
  FARPROC p = GetProcAddress(GetModuleHandleA(dll), name);
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(p));
}

#define Z32_REAL(dll, fn) static const auto real = Real<decltype(&fn)>(dll, #fn)

HGLOBAL WINAPI HookGlobalAlloc(UINT flags, SIZE_T bytes) {
  Z32_REAL("kernel32.dll", GlobalAlloc);
  if (Hit(Fault::GlobalAlloc)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HGLOBAL h = real(flags, bytes);
  if (h) S().globals.insert(h);
  return h;
}

HGLOBAL WINAPI HookGlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  Z32_REAL("kernel32.dll", GlobalReAlloc);
  if (Hit(Fault::GlobalRealloc)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  HGLOBAL h = real(mem, bytes, flags);
  if (h && h != mem && S().globals.erase(mem)) {
    S().globals.insert(h);
    auto lock = S().locks.find(mem);
    if (lock != S().locks.end()) {
      S().locks[h] = lock->second;
      S().locks.erase(mem);
    }
  }
  return h;
}

HGLOBAL WINAPI HookGlobalFree(HGLOBAL mem) {
  Z32_REAL("kernel32.dll", GlobalFree);
  HGLOBAL result = real(mem);
  if (result == nullptr) {
    S().globals.erase(mem);
    S().locks.erase(mem);
  }
  return result;
}

LPVOID WINAPI HookGlobalLock(HGLOBAL mem) {
  Z32_REAL("kernel32.dll", GlobalLock);
  if (Hit(Fault::GlobalLock)) return nullptr;
  LPVOID p = real(mem);
  if (p) ++S().locks[mem];
  return p;
}

BOOL WINAPI HookGlobalUnlock(HGLOBAL mem) {
  Z32_REAL("kernel32.dll", GlobalUnlock);
  auto lock = S().locks.find(mem);
  if (lock != S().locks.end() && --lock->second <= 0) S().locks.erase(lock);
  return real(mem);
}

LPVOID WINAPI HookHeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  Z32_REAL("kernel32.dll", HeapAlloc);
  if (Hit(Fault::HeapAlloc)) return nullptr;
  LPVOID p = real(heap, flags, bytes);
  if (p) S().heap.insert(p);
  return p;
}

BOOL WINAPI HookHeapFree(HANDLE heap, DWORD flags, LPVOID mem) {
  Z32_REAL("kernel32.dll", HeapFree);
  BOOL ok = real(heap, flags, mem);
  if (ok) S().heap.erase(mem);
  return ok;
}

HPALETTE WINAPI HookCreatePalette(const LOGPALETTE* log) {
  Z32_REAL("gdi32.dll", CreatePalette);
  if (Hit(Fault::Palette)) return nullptr;
  HPALETTE p = real(log);
  if (p) S().palettes.insert(p);
  return p;
}

BOOL WINAPI HookDeleteObject(HGDIOBJ obj) {
  Z32_REAL("gdi32.dll", DeleteObject);
  BOOL ok = real(obj);
  if (ok) S().palettes.erase(static_cast<HPALETTE>(obj));
  return ok;
}

HDC WINAPI HookCreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init) {
  Z32_REAL("gdi32.dll", CreateICA);
  if (Hit(Fault::InfoContext)) return nullptr;
  HDC dc = real(driver, device, output, init);
  if (dc) S().contexts.insert(dc);
  return dc;
}

BOOL WINAPI HookDeleteDC(HDC dc) {
  Z32_REAL("gdi32.dll", DeleteDC);
  BOOL ok = real(dc);
  if (ok) S().contexts.erase(dc);
  return ok;
}

int WINAPI HookLoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  Z32_REAL("user32.dll", LoadStringA);
  if (Hit(Fault::LoadString)) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return real(instance, id, buffer, size);
}

// _lopen and _lcreat: one kind of fault, one count of open files.
template <class Real>
HFILE OpenFile(Real real, LPCSTR path, int modeOrAttributes) {
  if (Hit(Fault::FileOpen)) return HFILE_ERROR;
  HFILE f = real(path, modeOrAttributes);
  if (f != HFILE_ERROR) S().files.insert(f);
  return f;
}

HFILE WINAPI HookLopen(LPCSTR path, int mode) {
  Z32_REAL("kernel32.dll", _lopen);
  return OpenFile(real, path, mode);
}

HFILE WINAPI HookLcreat(LPCSTR path, int attributes) {
  Z32_REAL("kernel32.dll", _lcreat);
  return OpenFile(real, path, attributes);
}

HFILE WINAPI HookLclose(HFILE file) {
  Z32_REAL("kernel32.dll", _lclose);
  HFILE result = real(file);
  if (result != HFILE_ERROR) S().files.erase(file);
  return result;
}

// A short read or write moves half the bytes asked for (rounded down), as a
// disk that fills up or a file that a peer cut would.
UINT WINAPI HookLread(HFILE file, LPVOID buffer, UINT bytes) {
  Z32_REAL("kernel32.dll", _lread);
  return real(file, buffer, Hit(Fault::ShortRead) ? bytes / 2 : bytes);
}

UINT WINAPI HookLwrite(HFILE file, LPCCH buffer, UINT bytes) {
  Z32_REAL("kernel32.dll", _lwrite);
  if (Hit(Fault::ShortWrite)) bytes /= 2;
  // A full disk: nothing at or past the limit. A write of no bytes sets the
  // end of the file and stays what it is.
  const long long full = S().diskFullAt;
  if (full >= 0 && bytes > 0) {
    static const auto seek = Real<decltype(&_llseek)>("kernel32.dll", "_llseek");
    const long long at = seek(file, 0, FILE_CURRENT);
    if (at >= 0 && at + (long long)bytes > full) {
      bytes = at < full ? (UINT)(full - at) : 0;
      if (bytes == 0) return 0;
    }
  }
  return real(file, buffer, bytes);
}

INT_PTR WINAPI HookDialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM init) {
  Z32_REAL("user32.dll", DialogBoxParamA);
  if (Hit(Fault::Dialog)) return -1;
  ++S().dialogs;
  INT_PTR result = real(instance, name, owner, proc, init);
  --S().dialogs;
  return result;
}

void PatchLoadedModules();

// Modules loaded later (the plug-in, loaded by each test) are rebound as they
// arrive.
HMODULE WINAPI HookLoadLibraryA(LPCSTR name) {
  Z32_REAL("kernel32.dll", LoadLibraryA);
  HMODULE m = real(name);
  if (m) PatchLoadedModules();
  return m;
}

struct Hook {
  const char* name;
  void* address;
};

const Hook kHooks[] = {
    {"GlobalAlloc", reinterpret_cast<void*>(&HookGlobalAlloc)},
    {"GlobalReAlloc", reinterpret_cast<void*>(&HookGlobalReAlloc)},
    {"GlobalFree", reinterpret_cast<void*>(&HookGlobalFree)},
    {"GlobalLock", reinterpret_cast<void*>(&HookGlobalLock)},
    {"GlobalUnlock", reinterpret_cast<void*>(&HookGlobalUnlock)},
    {"HeapAlloc", reinterpret_cast<void*>(&HookHeapAlloc)},
    {"HeapFree", reinterpret_cast<void*>(&HookHeapFree)},
    {"CreatePalette", reinterpret_cast<void*>(&HookCreatePalette)},
    {"DeleteObject", reinterpret_cast<void*>(&HookDeleteObject)},
    {"CreateICA", reinterpret_cast<void*>(&HookCreateICA)},
    {"DeleteDC", reinterpret_cast<void*>(&HookDeleteDC)},
    {"LoadStringA", reinterpret_cast<void*>(&HookLoadStringA)},
    {"_lopen", reinterpret_cast<void*>(&HookLopen)},
    {"_lcreat", reinterpret_cast<void*>(&HookLcreat)},
    {"_lclose", reinterpret_cast<void*>(&HookLclose)},
    {"_lread", reinterpret_cast<void*>(&HookLread)},
    {"_lwrite", reinterpret_cast<void*>(&HookLwrite)},
    {"DialogBoxParamA", reinterpret_cast<void*>(&HookDialogBoxParamA)},
    {"LoadLibraryA", reinterpret_cast<void*>(&HookLoadLibraryA)},
};

const char* const kSystemLibraries[] = {"kernel32.dll", "user32.dll", "gdi32.dll"};

bool IsSystemLibrary(const char* name) {
  for (const char* lib : kSystemLibraries)
    if (lstrcmpiA(name, lib) == 0) return true;
  return false;
}

// Rebinds the module's imports of the hooked functions from the system
// libraries. A slot already rebound is left alone.
void PatchModule(HMODULE module) {
  auto* base = reinterpret_cast<BYTE*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return;
  for (auto* desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); desc->Name; ++desc) {
    if (!IsSystemLibrary(reinterpret_cast<const char*>(base + desc->Name)) || desc->OriginalFirstThunk == 0)
      continue;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + desc->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      for (const Hook& hook : kHooks) {
        if (std::strcmp(reinterpret_cast<const char*>(byName->Name), hook.name) != 0) continue;
        auto target = reinterpret_cast<ULONG_PTR>(hook.address);
        if (slots->u1.Function == target) break;
        DWORD old;
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old);
        slots->u1.Function = target;
        VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
        break;
      }
    }
  }
}

void PatchLoadedModules() {
  // The test program itself holds the linked copy of the plug-in's code and
  // the host side of every test.
  PatchModule(GetModuleHandleA(nullptr));
  for (const char* name : {"Z32BMP.fio", "Z32MISC.dll", "z32Comm.dll"}) {
    if (HMODULE m = GetModuleHandleA(name)) PatchModule(m);
  }
}

void Install() {
  static bool installed = false;
  if (!installed) {
    installed = true;
    PatchLoadedModules();
  }
}

}  // namespace

bool HaveFaultInjection() {
  Install();
  return true;
}

bool FailNth(Fault kind, unsigned nth) {
  Install();
  FaultState& f = S().faults[static_cast<int>(kind)];
  f.failAt = nth == 0 ? 0 : f.calls + nth;
  return true;
}

bool FailFrom(Fault kind, unsigned nth) {
  Install();
  FaultState& f = S().faults[static_cast<int>(kind)];
  f.failFrom = nth == 0 ? 0 : f.calls + nth;
  return true;
}

bool DiskFullAt(uint32_t offset) {
  Install();
  S().diskFullAt = offset;
  return true;
}

void ResetFaults() {
  Install();
  PatchLoadedModules();
  for (FaultState& f : S().faults) f = FaultState{};
  S().diskFullAt = -1;
}

unsigned long FaultCalls(Fault kind) { return S().faults[static_cast<int>(kind)].calls; }

long LiveCount(Live counter) {
  Install();
  State& s = S();
  switch (counter) {
    case Live::Global: return static_cast<long>(s.globals.size());
    case Live::Locks: {
      long sum = 0;
      for (const auto& [h, n] : s.locks)
        if (s.globals.count(h)) sum += n;
      return sum;
    }
    case Live::Heap: return static_cast<long>(s.heap.size());
    case Live::Palettes: return static_cast<long>(s.palettes.size());
    case Live::Files: return static_cast<long>(s.files.size());
    case Live::Contexts: return static_cast<long>(s.contexts.size());
    case Live::Dialogs: return s.dialogs;
    case Live::kCount: break;
  }
  return 0;
}
