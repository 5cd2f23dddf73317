// Modules: loading our ELF modules the way the Windows loader loads a DLL
// (search order, reference count, process attach/detach), exports by name
// and ordinal from the module's descriptor, string resources, module file
// names and the current directory in DOS form.
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "internal.h"

namespace {

// An entry is one of three kinds: the executable (desc and dl null), a registered descriptor (only
// desc set) or a module from LoadLibraryA (both set). For the last kind desc points into the
// loaded image, so it must not be used after dlclose.
struct Module {
  const ZplatModule* desc = nullptr;  // null for the executable itself
  void* dl = nullptr;                 // null for the executable and registered descriptors
  std::string path;                   // Unix form, absolute
  unsigned refs = 0;
};

// The constructor adds the executable first, so it takes slot 0 with generation 1 and its handle
// is (1 << 10) | (1 << 4) | 1 = 0x411.
struct ModuleState {
  ZplatHandleTable<Module> table{ZH_MODULE};
  uintptr_t exe = 0;
  ModuleState() {
    Module m;
    m.path = zplat_exe_path();
    m.refs = 1;
    exe = table.add(m);
  }
};

ModuleState& mods() {
  static ModuleState* s = new ModuleState;
  return *s;
}

std::string baseName(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string dirName(const std::string& p) {
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : p.substr(0, slash);
}

bool isFile(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file in dir whose name equals name without regard to case (Windows
// names are case-insensitive); the exact name wins. *path is empty when
// there is none; false (errno set) when the folder cannot be listed.
bool findInDir(const std::string& dir, const std::string& name, std::string* path) {
  path->clear();
  std::string exact = dir + "/" + name;
  if (isFile(exact)) {
    *path = exact;
    return true;
  }
  std::string hit;
  if (!zplat_find_ignoring_case(dir, name, isFile, &hit)) return false;
  if (!hit.empty()) *path = dir + "/" + hit;
  return true;
}

std::string absolute(const std::string& p) {
  char buf[PATH_MAX];
  if (realpath(p.c_str(), buf)) return buf;
  return p;
}

// The result points into the table's vector. Adding a module can move the slots, so don't keep the
// pointer across a call that may load or register one.
Module* findModule(HMODULE h) {
  Module* m = mods().table.find((uintptr_t)h);
  if (!m) SetLastError(ZERR_INVALID_HANDLE);
  return m;
}

// The loaded module with this file name (bare names) or path, if any.
uintptr_t loadedByName(const std::string& name, bool bare) {
  uintptr_t found = 0;
  mods().table.each([&](uintptr_t h, Module& m) {
    // The table walk can't stop early, so found keeps the first hit. The executable has no
    // descriptor and is never matched by name.
    if (found || !m.desc) return;
    if (bare ? lstrcmpiA(baseName(m.path).c_str(), name.c_str()) == 0 : m.path == name) found = h;
  });
  return found;
}

// Windows appends ".dll" to a name without an extension; a trailing dot
// means "no extension" and is dropped.
std::string withExtension(std::string name) {
  // Only the last path component is checked for a dot: "/a.b/foo" becomes "/a.b/foo.dll", "foo."
  // becomes "foo", and "foo.bin" stays.
  std::string base = baseName(name);
  if (!base.empty() && base.back() == '.') {
    name.pop_back();
  } else if (base.find('.') == std::string::npos) {
    name += ".dll";
  }
  return name;
}

}  // namespace

ZPLAT_API HMODULE LoadLibraryA(LPCSTR name) {
  if (!name || !*name) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string n = withExtension(zplat_unix_path(name));
  bool bare = n.find('/') == std::string::npos;
  std::string path;
  bool listed = true;
  if (bare) {
    if (uintptr_t h = loadedByName(n, true)) {
      ++mods().table.find(h)->refs;
      return (HMODULE)h;
    }
    // The executable's directory first, then the current directory. A
    // folder that cannot be listed ends the search: the module may be there.
    listed = findInDir(dirName(zplat_exe_path()), n, &path) && (!path.empty() || findInDir(".", n, &path));
  } else if (isFile(n)) {
    path = n;
  } else {
    listed = findInDir(dirName(n), baseName(n), &path);
  }
  if (!listed) {
    SetLastError(zplat_error_from_errno(errno));
    return nullptr;
  }
  if (path.empty()) {
    SetLastError(ZERR_MOD_NOT_FOUND);
    return nullptr;
  }
  path = absolute(path);
  if (uintptr_t h = loadedByName(path, false)) {
    ++mods().table.find(h)->refs;
    return (HMODULE)h;
  }
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ZERR_BAD_EXE_FORMAT);
    return nullptr;
  }
  const ZplatModule* desc = (const ZplatModule*)dlsym(dl, ZPLAT_MODULE_SYMBOL);
  if (!desc || desc->magic != ZPLAT_MODULE_MAGIC) {
    dlclose(dl);
    SetLastError(ZERR_BAD_EXE_FORMAT);
    return nullptr;
  }
  Module m;
  m.desc = desc;
  m.dl = dl;
  m.path = path;
  m.refs = 1;
  uintptr_t h = mods().table.add(m);
  if (desc->entry && !desc->entry((HINSTANCE)h, DLL_PROCESS_ATTACH, nullptr)) {
    // A refused attach unloads the module again, with its detach call.
    desc->entry((HINSTANCE)h, DLL_PROCESS_DETACH, nullptr);
    mods().table.remove(h);
    dlclose(dl);
    SetLastError(ZERR_DLL_INIT_FAILED);
    return nullptr;
  }
  return (HMODULE)h;
}

ZPLAT_API BOOL FreeLibrary(HMODULE h) {
  Module* m = findModule(h);
  if (!m) return FALSE;
  // The executable's count is never lowered, so its handle stays valid however often it is freed.
  if ((uintptr_t)h == mods().exe) return TRUE;
  if (--m->refs > 0) return TRUE;
  // Both pointers are copied out first, since the detach call may grow the table and remove()
  // clears the slot. The order matters: detach runs while the handle still resolves, and dlclose
  // comes last because desc and its entry point live in the image. Registered descriptors had no
  // attach call, so they get no detach either.
  const ZplatModule* desc = m->desc;
  void* dl = m->dl;
  if (dl && desc && desc->entry) desc->entry((HINSTANCE)h, DLL_PROCESS_DETACH, nullptr);
  mods().table.remove((uintptr_t)h);
  if (dl) dlclose(dl);
  return TRUE;
}

ZPLAT_API FARPROC GetProcAddress(HMODULE h, LPCSTR nameOrOrdinal) {
  Module* m = findModule(h);
  if (!m) return nullptr;
  if (m->desc && nameOrOrdinal) {
    const ZplatModule* d = m->desc;
    // An ordinal travels as a small integer in the pointer itself, so it must be told apart before
    // anything reads it as a string. Names are compared with case.
    bool byOrdinal = IS_INTRESOURCE(nameOrOrdinal);
    uint16_t ordinal = (uint16_t)(uintptr_t)nameOrOrdinal;
    for (uint32_t i = 0; i < d->exportCount; ++i) {
      const ZplatExport& e = d->exports[i];
      bool hit = byOrdinal ? e.ordinal == ordinal : (e.name && strcmp(e.name, nameOrOrdinal) == 0);
      if (hit && e.address) return (FARPROC)e.address;
    }
  }
  SetLastError(ZERR_PROC_NOT_FOUND);
  return nullptr;
}

// The reference count is not raised, so the caller must not pair this with FreeLibrary.
ZPLAT_API HMODULE GetModuleHandleA(LPCSTR name) {
  if (!name) return (HMODULE)mods().exe;
  std::string n = withExtension(zplat_unix_path(name));
  bool bare = n.find('/') == std::string::npos;
  uintptr_t h = loadedByName(bare ? n : absolute(n), bare);
  if (!h) SetLastError(ZERR_MOD_NOT_FOUND);
  return (HMODULE)h;
}

ZPLAT_API DWORD GetModuleFileNameA(HMODULE h, LPSTR buffer, DWORD size) {
  Module* m = h ? findModule(h) : mods().table.find(mods().exe);
  if (!m || !buffer || size == 0) return 0;
  std::string p = zplat_dos_path(m->path);
  // The terminator needs room too: a 10-character path with size 10 is cut to 9 characters plus
  // the zero, and 10 is returned.
  if (p.size() >= size) {
    // Cut to fit with its terminator, as current Windows does.
    memcpy(buffer, p.data(), size - 1);
    buffer[size - 1] = 0;
    SetLastError(ZERR_INSUFFICIENT_BUFFER);
    return size;
  }
  memcpy(buffer, p.c_str(), p.size() + 1);
  return (DWORD)p.size();
}

ZPLAT_API DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char buf[PATH_MAX];
  if (!getcwd(buf, sizeof buf)) {
    SetLastError(ZERR_PATH_NOT_FOUND);
    return 0;
  }
  return zplat_copy_out(zplat_dos_path(buf), buffer, size);
}

ZPLAT_API BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return FALSE;
  }
  // This changes the directory of the whole process, and with it the second place LoadLibraryA
  // searches for bare names.
  if (chdir(zplat_unix_path(path).c_str()) != 0) {
    SetLastError(ZERR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}

ZPLAT_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return 0;
  }
  // Emptied first, so the failures below leave a valid empty string.
  buffer[0] = 0;
  if (zplat_should_fail(ZPLAT_FAULT_LOAD_STRING)) {
    SetLastError(ZERR_RESOURCE_NAME_NOT_FOUND);
    return 0;
  }
  const ZplatModule* d = zplat_module_of(instance);
  if (d) {
    for (uint32_t i = 0; i < d->stringCount; ++i) {
      // Only the low 16 bits of id count: 0x10005 finds string 5.
      if (d->strings[i].id != (id & 0xFFFF)) continue;
      const char* t = d->strings[i].text ? d->strings[i].text : "";
      int n = (int)strlen(t);
      // With size 5, "Hello" is cut to "Hell" and 4 is returned; no error is set for the cut.
      if (n > size - 1) n = size - 1;
      memcpy(buffer, t, (size_t)n);
      buffer[n] = 0;
      return n;
    }
  }
  SetLastError(ZERR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

// Unlike findModule, this leaves the last error alone. Null means either a bad handle or the
// executable.
ZPLAT_API const ZplatModule* zplat_module_of(HINSTANCE instance) {
  Module* m = mods().table.find((uintptr_t)instance);
  return m ? m->desc : nullptr;
}

ZPLAT_API HINSTANCE zplat_register_module(const ZplatModule* module, const char* unixPath) {
  if (!module || module->magic != ZPLAT_MODULE_MAGIC) {
    SetLastError(ZERR_BAD_EXE_FORMAT);
    return nullptr;
  }
  uintptr_t found = 0;
  mods().table.each([&](uintptr_t h, Module& m) {
    if (!found && m.desc == module) found = h;
  });
  // Registering the same descriptor again returns the existing handle without adding a reference,
  // so a single FreeLibrary can still remove it.
  if (found) return (HINSTANCE)found;
  Module m;
  m.desc = module;
  std::string p = unixPath ? zplat_unix_path(unixPath) : std::string(module->libraryName ? module->libraryName : "module");
  // A bare name is placed in the executable's directory without checking that such a file exists.
  // Only the descriptor's address is stored, so the descriptor must outlive the entry.
  m.path = p.find('/') == std::string::npos ? dirName(zplat_exe_path()) + "/" + p : absolute(p);
  m.refs = 1;
  return (HINSTANCE)mods().table.add(m);
}
