// The host's support libraries as the plug-in sees them.
//
// Z32MISC.dll: eight functions imported by ordinal and one by name; z32Comm.dll:
// one function by name. All take their arguments on the stack and leave them for
// the caller to remove (cdecl). On Windows the plug-in links an import library
// made from host/z32misc_imports.def, which binds each name below to its ordinal;
// on Linux the stand-ins export these names directly.
#pragma once
#include "zwin.h"

extern "C" {
// Ordinal 44: the host's error service.
int __cdecl ZmReportError(DWORD module, DWORD routine, DWORD location, DWORD messageId, const char* text);
// Ordinal 15: a new palette made from the given one, owned apart from it.
HPALETTE __cdecl ZmCopyPalette(HPALETTE palette);
// Ordinal 20: dialog initialisation (the plug-in relies on nothing).
void __cdecl ZmInitDialog(HWND dialog, int value);
// Ordinal 21: copies count bytes (the library is not told the pixel size: a
// caller with three-byte pixels passes three times the pixel count).
void __cdecl ZmCopyLine(void* dst, const void* src, DWORD count);
// Ordinal 22: count copies of an element of the given size.
void __cdecl ZmFillElements(void* dst, const void* element, DWORD elementSize, DWORD count);
// Ordinal 24: the bytes with every bit inverted (in place or dst below src).
void __cdecl ZmInvertBytes(void* dst, const void* src, DWORD count);
// Ordinal 27: 1-bit pixels, MSB first, to one byte per pixel (0 black, 255 white).
void __cdecl ZmBitsToGray(void* dst, const void* src, DWORD count);
// Ordinal 30: 16-bit pixels, first byte high (blue 15-11, six-bit green 10-5,
// red 4-0), to red, green, blue bytes, each channel scaled to 0..255 rounded.
void __cdecl ZmHiColorToRgb(void* dst, const void* src, DWORD count);
// By name: 1-bit pixels, MSB first, to one byte each holding 0 or 1.
void __cdecl zkMiscMemBitToByte1(void* dst, const void* src, DWORD count);

// z32Comm.dll, by name: records a failure for the host.
void __cdecl c32SetDLLErrInfo(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6);
}
