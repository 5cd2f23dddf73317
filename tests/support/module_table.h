// What the built module must export: ordinal base 2, 27 slots, 14 names, and
// ordinals 21 and 24 one function. Shared by the checks of the PE file and of
// the loaded module.
#pragma once
#include <cstdint>

namespace modtable {

struct NamedExport {
  uint32_t ordinal;
  const char* name;
};

inline constexpr uint32_t kOrdinalBase = 2;
inline constexpr uint32_t kSlotCount = 27;  // ordinals 2 to 28
inline constexpr NamedExport kNamed[] = {
    {2, "zfDLLGetFileFmtNum"},  {4, "zfEscape"},
    {11, "zfBmpGetFormatInfo"}, {12, "zfBmpGetFileData"},
    {14, "zfBmpShowDlgFileData"}, {15, "zfBmpShowDlgSaveOption"},
    {16, "zfBmpFileRead"},      {17, "zfBmpFileWrite"},
    {21, "zfBmpGetOffsetTable"}, {22, "zfBmpGetPreviewImage"},
    {23, "zfeGetProperty"},     {24, "zfeSetProperty"},
    {25, "zfeShowProperty"},    {28, "zfBmpGetPreview"},
};
inline constexpr uint32_t kTwinA = 21, kTwinB = 24;  // zfBmpGetOffsetTable = zfeSetProperty

inline const char* NameOf(uint32_t ordinal) {
  for (const NamedExport& e : kNamed)
    if (e.ordinal == ordinal) return e.name;
  return nullptr;
}

// The host's support library: the ordinals the plug-in may import, and the
// one function it imports by name.
inline constexpr uint32_t kMiscOrdinals[] = {15, 20, 21, 22, 24, 27, 30, 44};
inline constexpr const char* kMiscByName = "zkMiscMemBitToByte1";

}  // namespace modtable
