// --settings on Windows: the plug-in's imports of the profile functions are
// rebound, in its import address table, to stand-ins that pass the settings
// file's bare name on as the --settings file.
#include <windows.h>

#include <cstring>

#include "settings_redirect.h"

namespace {

UINT WINAPI HostGetPrivateProfileIntA(LPCSTR s, LPCSTR k, INT d, LPCSTR f) {
  return GetPrivateProfileIntA(s, k, d, RedirectSettingsFile(f));
}
DWORD WINAPI HostGetPrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR b, DWORD n, LPCSTR f) {
  return GetPrivateProfileStringA(s, k, d, b, n, RedirectSettingsFile(f));
}
BOOL WINAPI HostWritePrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR f) {
  return WritePrivateProfileStringA(s, k, v, RedirectSettingsFile(f));
}
DWORD WINAPI HostGetPrivateProfileSectionA(LPCSTR s, LPSTR b, DWORD n, LPCSTR f) {
  return GetPrivateProfileSectionA(s, b, n, RedirectSettingsFile(f));
}
BOOL WINAPI HostWritePrivateProfileSectionA(LPCSTR s, LPCSTR t, LPCSTR f) {
  return WritePrivateProfileSectionA(s, t, RedirectSettingsFile(f));
}

// Matches the exact, case-sensitive export name; null tells the caller to leave that import alone.
void* StandIn(const char* name) {
  struct Entry {
    const char* name;
    void* function;
  };
  static const Entry table[] = {
      {"GetPrivateProfileIntA", reinterpret_cast<void*>(&HostGetPrivateProfileIntA)},
      {"GetPrivateProfileStringA", reinterpret_cast<void*>(&HostGetPrivateProfileStringA)},
      {"WritePrivateProfileStringA", reinterpret_cast<void*>(&HostWritePrivateProfileStringA)},
      {"GetPrivateProfileSectionA", reinterpret_cast<void*>(&HostGetPrivateProfileSectionA)},
      {"WritePrivateProfileSectionA", reinterpret_cast<void*>(&HostWritePrivateProfileSectionA)},
  };
  for (const Entry& e : table)
    if (!std::strcmp(e.name, name)) return e.function;
  return nullptr;
}

}  // namespace

// Rebinds the module's imports by name (its import address table).
bool RouteProfileCalls(HMODULE module) {
  // A module handle is the address at which the image is loaded, and the offsets in its headers
  // and import tables count from there.
  BYTE* base = reinterpret_cast<BYTE*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  bool bound = false;
  // The descriptor array has no count; an entry whose Name is zero ends it.
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    // The two arrays run in parallel: entry i of the name table describes the function whose
    // address the loader put in slot i. Both pointers must therefore advance together, also for
    // skipped entries, which is why the loop header moves them.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      // An import by ordinal holds a number instead of the offset of a name, so it must be skipped
      // before the entry is followed as one.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      void* standIn = StandIn(reinterpret_cast<const char*>(byName->Name));
      if (standIn == nullptr) continue;
      DWORD old = 0;
      // The slot may lie in a read-only page, so it is made writable for the one store and then
      // given its former protection. A slot that cannot be unlocked keeps its original function.
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) continue;
      slots->u1.Function = reinterpret_cast<DWORD_PTR>(standIn);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      bound = true;
    }
  }
  return bound;
}
