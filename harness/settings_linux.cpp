// --settings on Linux: the executable exports the profile functions
// (harness/interposed.list), so the dynamic loader binds the plug-in's calls
// to these before the platform layer's, to which they pass the call on.
// Every private-profile call that the plug-in makes must be here and in the
// list (the command-line table's --settings rows fail otherwise).
#include <dlfcn.h>

#include "settings_redirect.h"

namespace {
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
ZPLAT_API UINT GetPrivateProfileIntA(LPCSTR s, LPCSTR k, INT d, LPCSTR f) {
  static auto next = Next<UINT (*)(LPCSTR, LPCSTR, INT, LPCSTR)>("GetPrivateProfileIntA");
  return next ? next(s, k, d, RedirectSettingsFile(f)) : (UINT)d;
}
ZPLAT_API DWORD GetPrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR b, DWORD n, LPCSTR f) {
  static auto next = Next<DWORD (*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR)>("GetPrivateProfileStringA");
  if (next) return next(s, k, d, b, n, RedirectSettingsFile(f));
  if (n) b[0] = 0;
  return 0;
}
ZPLAT_API BOOL WritePrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR f) {
  static auto next = Next<BOOL (*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR)>("WritePrivateProfileStringA");
  return next ? next(s, k, v, RedirectSettingsFile(f)) : FALSE;
}
ZPLAT_API DWORD GetPrivateProfileSectionA(LPCSTR s, LPSTR b, DWORD n, LPCSTR f) {
  static auto next = Next<DWORD (*)(LPCSTR, LPSTR, DWORD, LPCSTR)>("GetPrivateProfileSectionA");
  if (next) return next(s, b, n, RedirectSettingsFile(f));
  if (n > 1) b[0] = b[1] = 0;
  return 0;
}
ZPLAT_API BOOL WritePrivateProfileSectionA(LPCSTR s, LPCSTR t, LPCSTR f) {
  static auto next = Next<BOOL (*)(LPCSTR, LPCSTR, LPCSTR)>("WritePrivateProfileSectionA");
  return next ? next(s, t, RedirectSettingsFile(f)) : FALSE;
}
}

// The loader has bound them already.
bool RouteProfileCalls(HMODULE) { return true; }
