// The format descriptor and the exports that answer with a fixed value.
#include "global_block.h"
#include "module_state.h"
#include "report.h"
#include "resource.h"
#include "z32bmp.h"

extern "C" {

LONG WINAPI zfDLLGetFileFmtNum(void) { return 1; }

// A new block on every call; the host owns it once returned.
HGLOBAL WINAPI zfBmpGetFormatInfo(void) {
  GlobalBlock block;
  // A block that cannot be locked is as useless to the host as one that
  // could not be allocated: both are reported as the memory failure.
  FormatInfo* info = block.TakeRecord<FormatInfo>(site::kFormatInfoNoMemory, site::kFormatInfoNoMemory);
  if (!info) return nullptr;
  // The host reads these words; their meaning is the host's. The zero words
  // are stored explicitly: the block is right whatever the allocator gives.
  info->wField0 = 575;
  info->wCapabilities = 63;
  info->dwField4 = 1;
  info->dwField8 = 1;
  info->dwField12 = 0;
  info->dwField16 = 0;
  info->dwField20 = 0;
  info->dwField24 = 0;
  info->dwField80 = 0;
  info->dwField84 = 0;
  info->dwField88 = 0;
  info->wField92 = 0;
  // Loaded with the field width as the buffer length: a longer translation
  // would be cut with its terminator inside the field.
  LoadStringA(PluginInstance(), IDS_FORMAT_NAME, info->szShortName, sizeof info->szShortName);
  LoadStringA(PluginInstance(), IDS_FORMAT_DESCRIPTION, info->szDescription, sizeof info->szDescription);
  return block.Release();
}

// Exported a second time as zfeSetProperty (same address, see z32bmp.def):
// neither offset tables nor property changes are offered.
LONG WINAPI zfBmpGetOffsetTable(LONG_PTR /*a*/, LONG_PTR /*b*/) { return 0; }

LONG WINAPI zfBmpGetPreviewImage(LONG_PTR /*a*/, LONG_PTR /*b*/) { return -1; }

}  // extern "C"
