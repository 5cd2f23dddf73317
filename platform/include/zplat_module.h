// The descriptor that every module of ours carries on Linux, so that the
// platform layer can do what the Windows loader does with a PE image: find the
// entry point, exports by name and by ordinal, the string table, dialog
// templates and the version block. It is generated at build time from the
// module's resource script and module definition (platform/tools/rcconv).
#pragma once
#include "zwin.h"
#ifndef _WIN32
#include <cstdint>

#define ZPLAT_MODULE_SYMBOL "zplat_module"
#define ZPLAT_MODULE_MAGIC 0x5A4D4F44u  // "ZMOD"

struct ZplatExport {
  uint16_t ordinal;
  const char* name;  // null for an export by ordinal only (NONAME)
  void* address;
};

struct ZplatString {
  uint32_t id;
  const char* text;
};

struct ZplatDialogItem {
  const char* windowClass;  // "BUTTON", "STATIC", "EDIT"
  const char* text;
  int id;
  uint32_t style;  // WS_* | BS_*/SS_*/ES_* as the script gives them, WS_CHILD|WS_VISIBLE added
  int x, y, cx, cy;  // dialog units
};

struct ZplatDialog {
  uint32_t id;
  uint32_t style;
  int x, y, cx, cy;  // dialog units
  const char* caption;
  const char* fontName;
  int fontSize;
  const ZplatDialogItem* items;
  uint32_t itemCount;
};

struct ZplatVersionString {
  const char* key;
  const char* value;
};

struct ZplatVersion {
  uint16_t fileVersion[4];
  uint16_t productVersion[4];
  const char* block;  // "040904b0"
  const ZplatVersionString* strings;
  uint32_t stringCount;
};

typedef BOOL (*ZplatEntry)(HINSTANCE, DWORD, LPVOID);

struct ZplatModule {
  uint32_t magic;
  const char* libraryName;  // LIBRARY of the module definition, e.g. "Z32BMP.fio"
  ZplatEntry entry;         // DllMain, or null
  uint16_t ordinalBase;
  uint16_t ordinalSlots;
  const ZplatExport* exports;
  uint32_t exportCount;
  const ZplatString* strings;
  uint32_t stringCount;
  const ZplatDialog* dialogs;
  uint32_t dialogCount;
  const ZplatVersion* version;  // or null
};

// Find a module's descriptor by instance handle (for the dialog manager and
// LoadStringA), and register one that is linked into the running program
// itself (tests of internals), which then gets an instance handle of its own.
ZPLAT_API const ZplatModule* zplat_module_of(HINSTANCE instance);
ZPLAT_API HINSTANCE zplat_register_module(const ZplatModule* module, const char* unixPath);
#endif
