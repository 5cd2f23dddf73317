// Loading Z32BMP.fio as a host does: LoadLibraryA, then every export looked up
// by name. Shared by the harness and the tests.
#pragma once
#include <string>

#include "z32bmp.h"

// The folder of the running program, with a trailing separator ("Z:\...\" on
// both platforms: the Linux layer presents DOS paths as Wine does).
std::string ProgramFolder();

// Every export of the plug-in, resolved by name.
struct PluginExports {
  decltype(&zfDLLGetFileFmtNum) GetFileFmtNum = nullptr;
  decltype(&zfEscape) Escape = nullptr;
  decltype(&zfBmpGetFormatInfo) GetFormatInfo = nullptr;
  decltype(&zfBmpGetFileData) GetFileData = nullptr;
  decltype(&zfBmpShowDlgFileData) ShowDlgFileData = nullptr;
  decltype(&zfBmpShowDlgSaveOption) ShowDlgSaveOption = nullptr;
  decltype(&zfBmpFileRead) FileRead = nullptr;
  decltype(&zfBmpFileWrite) FileWrite = nullptr;
  decltype(&zfBmpGetOffsetTable) GetOffsetTable = nullptr;
  decltype(&zfBmpGetPreviewImage) GetPreviewImage = nullptr;
  decltype(&zfeGetProperty) GetProperty = nullptr;
  decltype(&zfBmpGetOffsetTable) SetProperty = nullptr;  // zfeSetProperty: the same function
  decltype(&zfeShowProperty) ShowProperty = nullptr;
  decltype(&zfBmpGetPreview) GetPreview = nullptr;
};

// Looks every export up; returns the name of the first one missing, or null.
const char* ResolveExports(HMODULE module, PluginExports* out);

// What a host does with a property list (zfeGetProperty) it is done with:
// each entry's data block freed, then the list. 0 is no list.
void FreePropertyList(DWORD list);

// The data of one property entry's block: its 4-byte prefix says how many
// bytes follow, bounded by the length the entry gives. The block stays
// locked while the holder lives; null data when the entry has none.
class PropertyPayload {
 public:
  explicit PropertyPayload(const PropertyEntry& e);
  ~PropertyPayload();
  PropertyPayload(const PropertyPayload&) = delete;
  PropertyPayload& operator=(const PropertyPayload&) = delete;
  const BYTE* data() const { return data_; }
  uint32_t size() const { return data_ ? size_ : 0; }

 private:
  HGLOBAL handle_;
  bool locked_ = false;
  const BYTE* data_ = nullptr;
  uint32_t size_ = 0;
};

// A typed pointer from GetProcAddress (through void(*)() so that the change of
// signature is accepted).
template <class F>
F ProcAs(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(p));
}
