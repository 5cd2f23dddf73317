/*
 * Binds a plug-in module's exports to typed pointers and manages property-list memory.
 * ResolveExports fills the function table from a loaded module; PropertyPayload keeps one entry's
 * block locked while its bytes are read, and FreePropertyList releases the entries with their
 * list. A payload must be destroyed before its list is freed, since it points into an entry's
 * block.
 */
#include "plugin_loader.h"

#include <cstring>

std::string ProgramFolder() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A result of MAX_PATH means the path was cut off, so it is dropped. Without a separator, npos +
  // 1 wraps to 0 and the folder is empty.
  std::string s(path, n < MAX_PATH ? n : 0);
  return s.substr(0, s.find_last_of("\\/") + 1);
}

const char* ResolveExports(HMODULE module, PluginExports* out) {
  PluginExports& f = *out;
  struct Entry {
    const char* name;
    FARPROC* slot;
  };
  // Every slot is a function pointer; GetProcAddress fills them as FARPROC.
  const Entry table[] = {
      {"zfDLLGetFileFmtNum", reinterpret_cast<FARPROC*>(&f.GetFileFmtNum)},
      {"zfEscape", reinterpret_cast<FARPROC*>(&f.Escape)},
      {"zfBmpGetFormatInfo", reinterpret_cast<FARPROC*>(&f.GetFormatInfo)},
      {"zfBmpGetFileData", reinterpret_cast<FARPROC*>(&f.GetFileData)},
      {"zfBmpShowDlgFileData", reinterpret_cast<FARPROC*>(&f.ShowDlgFileData)},
      {"zfBmpShowDlgSaveOption", reinterpret_cast<FARPROC*>(&f.ShowDlgSaveOption)},
      {"zfBmpFileRead", reinterpret_cast<FARPROC*>(&f.FileRead)},
      {"zfBmpFileWrite", reinterpret_cast<FARPROC*>(&f.FileWrite)},
      {"zfBmpGetOffsetTable", reinterpret_cast<FARPROC*>(&f.GetOffsetTable)},
      {"zfBmpGetPreviewImage", reinterpret_cast<FARPROC*>(&f.GetPreviewImage)},
      {"zfeGetProperty", reinterpret_cast<FARPROC*>(&f.GetProperty)},
      {"zfeSetProperty", reinterpret_cast<FARPROC*>(&f.SetProperty)},
      {"zfeShowProperty", reinterpret_cast<FARPROC*>(&f.ShowProperty)},
      {"zfBmpGetPreview", reinterpret_cast<FARPROC*>(&f.GetPreview)},
  };
  // Stops at the first export not found, leaving the later slots as the caller had them.
  for (const Entry& e : table) {
    *e.slot = GetProcAddress(module, e.name);
    if (*e.slot == nullptr) return e.name;
  }
  return nullptr;
}

void FreePropertyList(DWORD list) {
  if (list == 0) return;
  HGLOBAL h = RecToHandle<HGLOBAL>(list);
  if (auto* pl = static_cast<PropertyList*>(GlobalLock(h))) {
    // The entry handles are stored inside the list's block, so they must be freed before it.
    for (const PropertyEntry& e : pl->entries)
      if (e.hData != 0) GlobalFree(RecToHandle<HGLOBAL>(e.hData));
    GlobalUnlock(h);
  }
  GlobalFree(h);
}

PropertyPayload::PropertyPayload(const PropertyEntry& e) : handle_(RecToHandle<HGLOBAL>(e.hData)) {
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(handle_));
  if (p == nullptr) return;
  locked_ = true;
  if (e.dwDataLength < 4) return;
  std::memcpy(&size_, p, 4);
  // The stated length is cut to what the entry holds: with dwDataLength 10, a stated 50 becomes 6.
  if (size_ > e.dwDataLength - 4) size_ = e.dwDataLength - 4;
  data_ = p + 4;
}

PropertyPayload::~PropertyPayload() {
  if (locked_) GlobalUnlock(handle_);
}
