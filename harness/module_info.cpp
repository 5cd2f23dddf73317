#include "module_info.h"

#include <errno.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "files.h"

#ifdef _WIN32
#include <windows.h>
#include <winver.h>
#else
#include <dlfcn.h>

#include "zplat.h"
#include "zplat_module.h"
#endif

// The version calls on the module's own file: the system's on Windows, the
// platform layer's (on the module's version block) on Linux.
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

#ifdef _WIN32

namespace {

// A sz_Or_Ord field of a dialog template: 0 (none), 0xFFFF and a number, or
// a zero-terminated UTF-16 string. Returns the text (ASCII) and moves on.
std::string TakeText(const WORD*& p, int* ordinal) {
  if (*p == 0xFFFF) {
    if (ordinal) *ordinal = p[1];
    p += 2;
    return "";
  }
  std::string s;
  while (*p) s += (char)(*p < 0x80 ? *p : '?'), ++p;
  ++p;
  return s;
}

}  // namespace

std::vector<DialogControl> ReadDialogControls(HMODULE module, int id) {
  std::vector<DialogControl> out;
  HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  HGLOBAL g = r ? LoadResource(module, r) : nullptr;
  const BYTE* base = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
  if (!base) return out;
  const DLGTEMPLATE* t = reinterpret_cast<const DLGTEMPLATE*>(base);
  const WORD* p = reinterpret_cast<const WORD*>(t + 1);
  TakeText(p, nullptr);  // menu
  TakeText(p, nullptr);  // class
  TakeText(p, nullptr);  // caption
  if (t->style & DS_SETFONT) {
    ++p;                   // point size
    TakeText(p, nullptr);  // face name
  }
  for (int i = 0; i < t->cdit; ++i) {
    p = reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~(uintptr_t)3);
    const DLGITEMTEMPLATE* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
    p = reinterpret_cast<const WORD*>(item + 1);
    DialogControl c;
    c.id = (short)item->id == -1 ? -1 : item->id;
    int atom = 0;
    c.kind = TakeText(p, &atom);
    if (c.kind.empty()) c.kind = atom == 0x80 ? "BUTTON" : atom == 0x81 ? "EDIT" : atom == 0x82 ? "STATIC" : "?";
    c.label = TakeText(p, nullptr);
    p += 1 + (*p + 1) / 2;  // creation data: a byte count, then the bytes
    out.push_back(c);
  }
  return out;
}

std::string WhyNotLoaded(const std::string& path) {
  const DWORD code = GetLastError();
  char text[512] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
    text[--n] = 0;
  if (n == 0) std::snprintf(text, sizeof text, "error %lu", (unsigned long)code);
  // Some texts name the file as "%1".
  std::string why = text;
  for (size_t at = why.find("%1"); at != std::string::npos; at = why.find("%1", at + path.size()))
    why.replace(at, 2, path);
  return why;
}

std::string DisplayPath(const std::string& path) { return path; }

#else

std::vector<DialogControl> ReadDialogControls(HMODULE module, int id) {
  std::vector<DialogControl> out;
  const ZplatModule* m = zplat_module_of(module);
  if (m == nullptr) return out;
  for (uint32_t d = 0; d < m->dialogCount; ++d) {
    const ZplatDialog& dialog = m->dialogs[d];
    if ((int)dialog.id != id) continue;
    for (uint32_t i = 0; i < dialog.itemCount; ++i)
      out.push_back(
          {dialog.items[i].id, dialog.items[i].windowClass, dialog.items[i].text ? dialog.items[i].text : ""});
  }
  return out;
}

std::string DisplayPath(const std::string& path) {
  char unix[4096];
  if (zplat_to_unix_path(path.c_str(), unix, sizeof unix) > 0) return unix;
  return path;
}

std::string WhyNotLoaded(const std::string& path) {
  const std::string unix = DisplayPath(path);
  struct stat st {};
  if (stat(unix.c_str(), &st) != 0) return SystemReason(errno);
  if (S_ISDIR(st.st_mode)) return SystemReason(EISDIR);
  // The dynamic loader's own words, when it is what refuses the file.
  if (void* h = dlopen(unix.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    const bool ours = dlsym(h, ZPLAT_MODULE_SYMBOL) != nullptr;
    dlclose(h);
    return ours ? "its entry point refused to start"
                : "it is a shared library, but not a module of this host "
                  "(no module tables)";
  }
  const char* e = dlerror();
  return e ? e : "the dynamic loader refused it";
}

#endif
