#include "settings.h"

#include <cctype>
#include <cstring>

#include "module_info.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

namespace {

constexpr UINT kSettingsNameString = 130;  // the plug-in's string with the file name
constexpr const char* kSection = "ZF_BMP";

// The redirect: the bare name the plug-in uses, and the file it stands for.
std::string g_bareName;
std::string g_redirect;
std::string g_given;  // --settings as the user wrote it, for messages

bool IsSettingsName(const char* file) {
  if (file == nullptr || g_redirect.empty()) return false;
  const size_t n = g_bareName.size();
  if (std::strlen(file) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper((unsigned char)file[i]) != std::toupper((unsigned char)g_bareName[i])) return false;
  return true;
}

const char* Redirect(const char* file) { return IsSettingsName(file) ? g_redirect.c_str() : file; }

std::string Absolute(const std::string& path) {
#ifdef _WIN32
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  return n > 0 && n < sizeof full ? std::string(full) : path;
#else
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return path;
  return std::string(cwd) + "/" + path;
#endif
}

}  // namespace

#ifdef _WIN32

// The plug-in's imports of the profile functions are bound to these, which
// pass the settings file's bare name on as the --settings file.
namespace {

UINT WINAPI HostGetPrivateProfileIntA(LPCSTR s, LPCSTR k, INT d, LPCSTR f) {
  return GetPrivateProfileIntA(s, k, d, Redirect(f));
}
DWORD WINAPI HostGetPrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR b, DWORD n, LPCSTR f) {
  return GetPrivateProfileStringA(s, k, d, b, n, Redirect(f));
}
BOOL WINAPI HostWritePrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR f) {
  return WritePrivateProfileStringA(s, k, v, Redirect(f));
}
DWORD WINAPI HostGetPrivateProfileSectionA(LPCSTR s, LPSTR b, DWORD n, LPCSTR f) {
  return GetPrivateProfileSectionA(s, b, n, Redirect(f));
}
BOOL WINAPI HostWritePrivateProfileSectionA(LPCSTR s, LPCSTR t, LPCSTR f) {
  return WritePrivateProfileSectionA(s, t, Redirect(f));
}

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

// Rebinds the module's imports by name (its import address table).
bool BindProfileCalls(HMODULE module) {
  BYTE* base = reinterpret_cast<BYTE*>(module);
  const IMAGE_DOS_HEADER* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const IMAGE_NT_HEADERS* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (dir.VirtualAddress == 0) return false;
  bool bound = false;
  for (auto* imp = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (imp->OriginalFirstThunk ? imp->OriginalFirstThunk : imp->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      void* standIn = StandIn(reinterpret_cast<const char*>(byName->Name));
      if (standIn == nullptr) continue;
      DWORD old = 0;
      if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &old)) continue;
      slots->u1.Function = reinterpret_cast<DWORD_PTR>(standIn);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      bound = true;
    }
  }
  return bound;
}

}  // namespace

#else

// Linux: the executable exports these names (harness/interposed.list), so the
// dynamic loader binds the plug-in's calls to them before the platform
// layer's, to which they pass the call on. Every private-profile call that
// the plug-in makes must be here and in the list (the command-line table's
// --settings rows fail otherwise).
namespace {
template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
ZPLAT_API UINT GetPrivateProfileIntA(LPCSTR s, LPCSTR k, INT d, LPCSTR f) {
  static auto next = Next<UINT (*)(LPCSTR, LPCSTR, INT, LPCSTR)>("GetPrivateProfileIntA");
  return next ? next(s, k, d, Redirect(f)) : (UINT)d;
}
ZPLAT_API DWORD GetPrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR d, LPSTR b, DWORD n, LPCSTR f) {
  static auto next = Next<DWORD (*)(LPCSTR, LPCSTR, LPCSTR, LPSTR, DWORD, LPCSTR)>("GetPrivateProfileStringA");
  if (next) return next(s, k, d, b, n, Redirect(f));
  if (n) b[0] = 0;
  return 0;
}
ZPLAT_API BOOL WritePrivateProfileStringA(LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR f) {
  static auto next = Next<BOOL (*)(LPCSTR, LPCSTR, LPCSTR, LPCSTR)>("WritePrivateProfileStringA");
  return next ? next(s, k, v, Redirect(f)) : FALSE;
}
ZPLAT_API DWORD GetPrivateProfileSectionA(LPCSTR s, LPSTR b, DWORD n, LPCSTR f) {
  static auto next = Next<DWORD (*)(LPCSTR, LPSTR, DWORD, LPCSTR)>("GetPrivateProfileSectionA");
  if (next) return next(s, b, n, Redirect(f));
  if (n > 1) b[0] = b[1] = 0;
  return 0;
}
ZPLAT_API BOOL WritePrivateProfileSectionA(LPCSTR s, LPCSTR t, LPCSTR f) {
  static auto next = Next<BOOL (*)(LPCSTR, LPCSTR, LPCSTR)>("WritePrivateProfileSectionA");
  return next ? next(s, t, Redirect(f)) : FALSE;
}
}

#endif

bool UseSettingsFile(Host& host, const std::string& file, std::string* error) {
  g_bareName = SettingsFileName(host);
  g_redirect = Absolute(file);
  g_given = file;
#ifdef _WIN32
  if (!BindProfileCalls(host.module)) {
    g_redirect.clear();
    *error = DisplayPath(host.pluginPath) + ": its profile calls cannot be redirected to " + file;
    return false;
  }
#else
  (void)error;
#endif
  return true;
}

std::string SettingsFileName(Host& host) {
  char name[MAX_PATH] = "";
  if (host.module == nullptr || LoadStringA(host.module, kSettingsNameString, name, sizeof name) <= 0)
    return "VANTOR32.INI";
  return name;
}

std::string SettingsFileForProfileCalls(Host& host) { return g_redirect.empty() ? SettingsFileName(host) : g_redirect; }

std::string SettingsFileLocation(Host& host) {
  if (!g_redirect.empty()) return g_given;
  char folder[MAX_PATH] = "";
  const UINT n = GetWindowsDirectoryA(folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return SettingsFileName(host);
  return DisplayPath(std::string(folder) + "\\" + SettingsFileName(host));
}

std::string ReadSettingsKey(Host& host, const char* key) {
  char value[64] = "";
  GetPrivateProfileStringA(kSection, key, "", value, sizeof value, SettingsFileForProfileCalls(host).c_str());
  return value;
}
