// Stand-in for the host's support library Z32MISC.dll: the error service and
// the pixel and palette helpers, each doing what the plug-in relies on.
#include <cstdio>
#include <cstring>

#include "z32host.h"

namespace {

ZmErrorSink g_sink;
void* g_sinkContext;

DWORD g_initDialogCount;
HWND g_initDialogLast;
int g_initDialogValue;

inline unsigned BitAt(const BYTE* src, DWORD i) { return (src[i >> 3] >> (7 - (i & 7))) & 1u; }

}  // namespace

extern "C" {

void __cdecl ZmSetErrorSink(ZmErrorSink sink, void* context) {
  g_sink = sink;
  g_sinkContext = context;
}

// Ordinal 44.
int __cdecl ZmReportError(DWORD module, DWORD routine, DWORD location, DWORD messageId, const char* text) {
  if (text == nullptr) text = "";
  if (g_sink != nullptr) {
    g_sink(g_sinkContext, module, routine, location, messageId, text);
  } else {
    std::fprintf(stderr, "Z32MISC: %lu/%lu/%lu %lu %s\n", (unsigned long)module, (unsigned long)routine,
                 (unsigned long)location, (unsigned long)messageId, text);
  }
  return 1;
}

// Ordinal 15: a palette with the same entries, owned apart from the argument.
HPALETTE __cdecl ZmCopyPalette(HPALETTE palette) {
  if (palette == nullptr) return nullptr;
  WORD count = 0;
  if (GetObjectA(palette, sizeof count, &count) == 0) return nullptr;
  // LOGPALETTE holds at most 65535 entries; the header plus one entry is
  // already part of its declared size.
  SIZE_T bytes = sizeof(LOGPALETTE) + (count > 0 ? count - 1 : 0) * sizeof(PALETTEENTRY);
  HANDLE heap = GetProcessHeap();
  LOGPALETTE* log = static_cast<LOGPALETTE*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, bytes));
  if (log == nullptr) return nullptr;
  log->palVersion = 0x300;
  log->palNumEntries = count;
  HPALETTE copy = nullptr;
  if (count == 0 || GetPaletteEntries(palette, 0, count, log->palPalEntry) == count) copy = CreatePalette(log);
  HeapFree(heap, 0, log);
  return copy;
}

// Ordinal 20: nothing is done to the dialog; the call is recorded for tests.
void __cdecl ZmInitDialog(HWND dialog, int value) {
  ++g_initDialogCount;
  g_initDialogLast = dialog;
  g_initDialogValue = value;
}

DWORD __cdecl ZmInitDialogCalls(HWND* lastDialog, int* lastValue) {
  if (lastDialog) *lastDialog = g_initDialogLast;
  if (lastValue) *lastValue = g_initDialogValue;
  return g_initDialogCount;
}

void __cdecl ZmClearInitDialogCalls(void) {
  g_initDialogCount = 0;
  g_initDialogLast = nullptr;
  g_initDialogValue = 0;
}

// Ordinal 21: copies count bytes. The library is not told the pixel size, so
// it cannot copy whole multi-byte pixels on its own: a caller whose pixels are
// wider than a byte passes the byte count. Copying pixel count times the
// widest pixel instead would overrun a one-byte-per-pixel line.
void __cdecl ZmCopyLine(void* dst, const void* src, DWORD count) {
  if (count > 0) std::memmove(dst, src, count);
}

// Ordinal 22: count copies of an element of elementSize bytes.
void __cdecl ZmFillElements(void* dst, const void* element, DWORD elementSize, DWORD count) {
  BYTE* out = static_cast<BYTE*>(dst);
  if (elementSize == 1) {
    std::memset(out, *static_cast<const BYTE*>(element), count);
    return;
  }
  for (DWORD i = 0; i < count; ++i, out += elementSize) std::memcpy(out, element, elementSize);
}

// Ordinal 24: every bit inverted. Byte by byte from the first to the last, so
// that the result is right in place and when dst lies below src in one buffer.
void __cdecl ZmInvertBytes(void* dst, const void* src, DWORD count) {
  BYTE* out = static_cast<BYTE*>(dst);
  const BYTE* in = static_cast<const BYTE*>(src);
  for (DWORD i = 0; i < count; ++i) out[i] = static_cast<BYTE>(~in[i]);
}

// Ordinal 27: 1-bit pixels, most significant bit first, to grey bytes:
// 0 (black) for a 0 bit, 255 (white) for a 1 bit.
void __cdecl ZmBitsToGray(void* dst, const void* src, DWORD count) {
  BYTE* out = static_cast<BYTE*>(dst);
  const BYTE* in = static_cast<const BYTE*>(src);
  for (DWORD i = 0; i < count; ++i) out[i] = BitAt(in, i) ? 255 : 0;
}

// Ordinal 30: 16-bit pixels read with the first byte as the high byte, blue in
// bits 15-11, green in 10-5 (six bits), red in 4-0, to red, green, blue bytes.
// Each channel is scaled to 0..255 with rounding to the nearest value.
void __cdecl ZmHiColorToRgb(void* dst, const void* src, DWORD count) {
  BYTE* out = static_cast<BYTE*>(dst);
  const BYTE* in = static_cast<const BYTE*>(src);
  for (DWORD i = 0; i < count; ++i, in += 2, out += 3) {
    unsigned v = (unsigned(in[0]) << 8) | in[1];
    unsigned blue = v >> 11, green = (v >> 5) & 0x3F, red = v & 0x1F;
    out[0] = static_cast<BYTE>((red * 255 + 15) / 31);
    out[1] = static_cast<BYTE>((green * 255 + 31) / 63);
    out[2] = static_cast<BYTE>((blue * 255 + 15) / 31);
  }
}

// By name: 1-bit pixels, most significant bit first, to bytes 0 or 1.
void __cdecl zkMiscMemBitToByte1(void* dst, const void* src, DWORD count) {
  BYTE* out = static_cast<BYTE*>(dst);
  const BYTE* in = static_cast<const BYTE*>(src);
  for (DWORD i = 0; i < count; ++i) out[i] = static_cast<BYTE>(BitAt(in, i));
}

}  // extern "C"
