#include "module_info.h"

#include <cstdio>

// The version calls on the module's own file: the system's on Windows, the
// platform layer's (on the module's version block) on Linux. The rest of the
// module's facts are read each platform's own way (module_info_linux.cpp,
// module_info_win32.cpp).
ModuleVersion ReadModuleVersion(HMODULE module) {
  ModuleVersion v;
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(module, path, sizeof path);
  if (n == 0 || n >= sizeof path) return v;
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
  if (size == 0) return v;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(path, 0, size, block.data())) return v;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) && fixed) {
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
                  (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
                  (unsigned)LOWORD(fixed->dwFileVersionLS));
    v.fileVersion = text;
  }
  char* description = nullptr;
  if (VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileDescription",
                     reinterpret_cast<void**>(&description), &length) &&
      description)
    v.description = description;
  return v;
}
