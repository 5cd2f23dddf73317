// Version blocks: a module's version resource as the version calls give it.
// GetFileVersionInfoA copies the block out of the module's descriptor into
// the caller's buffer (opening the file without running its entry point, as
// Windows reads it as data); VerQueryValueA looks values up in that copy.
// The descriptor keeps the version numbers, the string block's name and its
// strings; the translation is the one the block's name spells.
#include <dlfcn.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"

namespace {

constexpr char kMagic[4] = {'Z', 'V', 'E', 'R'};

// The caller's buffer: this header, then stringCount pairs "key\0value\0".
struct Block {
  char magic[4];
  DWORD size;  // of the whole block
  VS_FIXEDFILEINFO fixed;
  WORD translation[2];  // language, code page
  char name[16];        // "040904b0"
  DWORD stringCount;
};

// The block of the module file, or "" when it has none (lastError set).
std::string BuildBlock(LPCSTR path) {
  if (!path || !*path) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return "";
  }
  void* dl = dlopen(zplat_unix_path(path).c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!dl) {
    SetLastError(ZERR_FILE_NOT_FOUND);
    return "";
  }
  const auto* module = static_cast<const ZplatModule*>(dlsym(dl, ZPLAT_MODULE_SYMBOL));
  const ZplatVersion* v = module && module->magic == ZPLAT_MODULE_MAGIC ? module->version : nullptr;
  std::string out;
  if (v) {
    Block b{};
    std::memcpy(b.magic, kMagic, sizeof kMagic);
    b.fixed.dwSignature = 0xFEEF04BDu;
    b.fixed.dwStrucVersion = 0x00010000u;
    b.fixed.dwFileVersionMS = (DWORD)v->fileVersion[0] << 16 | v->fileVersion[1];
    b.fixed.dwFileVersionLS = (DWORD)v->fileVersion[2] << 16 | v->fileVersion[3];
    b.fixed.dwProductVersionMS = (DWORD)v->productVersion[0] << 16 | v->productVersion[1];
    b.fixed.dwProductVersionLS = (DWORD)v->productVersion[2] << 16 | v->productVersion[3];
    const std::string name = v->block ? v->block : "";
    std::strncpy(b.name, name.c_str(), sizeof b.name - 1);
    if (name.size() == 8) {
      const unsigned long both = std::strtoul(name.c_str(), nullptr, 16);
      b.translation[0] = (WORD)(both >> 16);
      b.translation[1] = (WORD)both;
    }
    std::string strings;
    for (uint32_t i = 0; i < v->stringCount; ++i) {
      strings += v->strings[i].key ? v->strings[i].key : "";
      strings += '\0';
      strings += v->strings[i].value ? v->strings[i].value : "";
      strings += '\0';
    }
    b.stringCount = v->stringCount;
    b.size = (DWORD)(sizeof b + strings.size());
    out.assign(reinterpret_cast<const char*>(&b), sizeof b);
    out += strings;
  } else {
    SetLastError(1813);  // ERROR_RESOURCE_TYPE_NOT_FOUND
  }
  dlclose(dl);
  return out;
}

const Block* BlockOf(LPCVOID data) {
  const auto* b = static_cast<const Block*>(data);
  return b && std::memcmp(b->magic, kMagic, sizeof kMagic) == 0 ? b : nullptr;
}

}  // namespace

ZPLAT_API DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) {
  if (handle) *handle = 0;
  return (DWORD)BuildBlock(path).size();
}

ZPLAT_API BOOL GetFileVersionInfoA(LPCSTR path, DWORD, DWORD size, LPVOID data) {
  const std::string block = BuildBlock(path);
  if (block.empty()) return FALSE;
  if (!data || size < block.size()) {
    SetLastError(ZERR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, block.data(), block.size());
  return TRUE;
}

ZPLAT_API BOOL VerQueryValueA(LPCVOID data, LPCSTR subBlock, LPVOID* value, UINT* length) {
  const Block* b = BlockOf(data);
  if (!b || !subBlock || !value) return FALSE;
  // The path's parts, without the separators.
  std::string parts[3];
  int n = 0;
  for (const char* p = subBlock; *p;) {
    while (*p == '\\') ++p;
    const char* e = p;
    while (*e && *e != '\\') ++e;
    if (e > p) {
      if (n == 3) return FALSE;
      parts[n++].assign(p, e);
    }
    p = e;
  }
  auto answer = [&](const void* at, UINT len) {
    *value = const_cast<void*>(at);
    if (length) *length = len;
    return TRUE;
  };
  if (n == 0) return answer(&b->fixed, sizeof b->fixed);
  if (n == 2 && strcasecmp(parts[0].c_str(), "VarFileInfo") == 0 && strcasecmp(parts[1].c_str(), "Translation") == 0)
    return answer(b->translation, sizeof b->translation);
  if (n == 3 && strcasecmp(parts[0].c_str(), "StringFileInfo") == 0 && strcasecmp(parts[1].c_str(), b->name) == 0) {
    const char* p = reinterpret_cast<const char*>(b + 1);
    for (DWORD i = 0; i < b->stringCount; ++i) {
      const char* key = p;
      const char* val = key + std::strlen(key) + 1;
      p = val + std::strlen(val) + 1;
      if (strcasecmp(key, parts[2].c_str()) == 0) return answer(val, (UINT)std::strlen(val) + 1);
    }
  }
  return FALSE;
}
