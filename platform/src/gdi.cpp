// GDI: logical palettes and the "DISPLAY" information context.
#include <cstring>
#include <vector>

#include "internal.h"

namespace {

// Keeps palettes and information contexts in two handle tables inside one process-wide state.
// Creating an object adds it to its table and raises a live count; deleting it removes it and
// lowers the count again. The other calls look the handle up first and fail with
// ZERR_INVALID_HANDLE when it is not there.
struct Palette {
  std::vector<PALETTEENTRY> entries;
};
struct InfoContext {
  bool display = false;
};

struct GdiState {
  ZplatHandleTable<Palette> palettes{ZH_PALETTE};
  ZplatHandleTable<InfoContext> dcs{ZH_DC};
  int dpiX = 96;
  int dpiY = 96;
};

// Allocated on first use and not freed, so handles still work while static objects are destroyed
// at exit.
GdiState& gdi() {
  static GdiState* s = new GdiState;
  return *s;
}

}  // namespace

ZPLAT_API void zplat_set_display_dpi(int x, int y) {
  // Each axis falls back to 96 by itself: (120, 0) gives 120 and 96. Contexts already open see the
  // new values too.
  gdi().dpiX = x > 0 ? x : 96;
  gdi().dpiY = y > 0 ? y : 96;
}

ZPLAT_API HPALETTE CreatePalette(const LOGPALETTE* log) {
  if (zplat_should_fail(ZPLAT_FAULT_PALETTE)) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!log) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return nullptr;
  }
  Palette p;
  // The entries are copied, so the caller may free log afterwards.
  p.entries.assign(log->palPalEntry, log->palPalEntry + log->palNumEntries);
  uintptr_t h = gdi().palettes.add(std::move(p));
  zplat_live_add(ZPLAT_LIVE_PALETTES, 1);
  return (HPALETTE)h;
}

ZPLAT_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  Palette* p = gdi().palettes.find((uintptr_t)palette);
  if (!p) {
    SetLastError(ZERR_INVALID_HANDLE);
    return 0;
  }
  UINT n = (UINT)p->entries.size();
  if (!entries) return n;  // the palette's size
  if (start >= n) return 0;
  // Written as a subtraction because start + count could wrap. With 256 entries, start 250 and
  // count 10 yield 6.
  if (count > n - start) count = n - start;
  memcpy(entries, p->entries.data() + start, count * sizeof(PALETTEENTRY));
  return count;
}

// Knows palettes only, and reports the number of entries as a WORD. A null out asks for the size
// needed.
ZPLAT_API int GetObjectA(HANDLE obj, int size, LPVOID out) {
  Palette* p = gdi().palettes.find((uintptr_t)obj);
  if (!p) {
    SetLastError(ZERR_INVALID_HANDLE);
    return 0;
  }
  if (!out) return (int)sizeof(WORD);
  if (size < (int)sizeof(WORD)) return 0;
  WORD n = (WORD)p->entries.size();
  memcpy(out, &n, sizeof n);
  return (int)sizeof(WORD);
}

ZPLAT_API BOOL DeleteObject(HGDIOBJ obj) {
  if (!gdi().palettes.remove((uintptr_t)obj)) {
    SetLastError(ZERR_INVALID_HANDLE);
    return FALSE;
  }
  // Reached only after a successful removal, so deleting a handle twice does not upset the count.
  zplat_live_add(ZPLAT_LIVE_PALETTES, -1);
  return TRUE;
}

ZPLAT_API HDC CreateICA(LPCSTR driver, LPCSTR, LPCSTR, const DEVMODEA*) {
  if (zplat_should_fail(ZPLAT_FAULT_IC)) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The name is compared without regard to case; the other arguments are ignored.
  if (!driver || lstrcmpiA(driver, "DISPLAY") != 0) {
    SetLastError(ZERR_INVALID_PARAMETER);
    return nullptr;
  }
  uintptr_t h = gdi().dcs.add(InfoContext{true});
  zplat_live_add(ZPLAT_LIVE_DCS, 1);
  return (HDC)h;
}

ZPLAT_API int GetDeviceCaps(HDC dc, int index) {
  if (!gdi().dcs.find((uintptr_t)dc)) {
    SetLastError(ZERR_INVALID_HANDLE);
    return 0;
  }
  switch (index) {
    case LOGPIXELSX: return gdi().dpiX;
    case LOGPIXELSY: return gdi().dpiY;
    case HORZRES: return 1920;
    case VERTRES: return 1080;
    case BITSPIXEL: return 32;
    // An unknown index also gives 0, but leaves the last error alone, unlike a bad handle.
    default: return 0;
  }
}

ZPLAT_API BOOL DeleteDC(HDC dc) {
  if (!gdi().dcs.remove((uintptr_t)dc)) {
    SetLastError(ZERR_INVALID_HANDLE);
    return FALSE;
  }
  zplat_live_add(ZPLAT_LIVE_DCS, -1);
  return TRUE;
}
