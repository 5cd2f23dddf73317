// What a host program (the harness, the tests) uses of our stand-ins for the
// host's libraries beyond the calls the plug-in imports (host/z32misc.h):
// installing the error sink, and reading back what was recorded.
#pragma once
#include "z32misc.h"

extern "C" {

// Z32MISC ordinal 44 hands every report to the installed sink; without one
// (or after ZmSetErrorSink(nullptr, ...)) it prints one line to standard error:
//   Z32MISC: <module>/<routine>/<location> <message id> <text>
typedef void(__cdecl* ZmErrorSink)(void* context, DWORD module, DWORD routine, DWORD location,
                                   DWORD messageId, const char* text);
void __cdecl ZmSetErrorSink(ZmErrorSink sink, void* context);

// Ordinal 20 does nothing to the dialog; it only counts its calls and keeps
// the arguments of the last one (either pointer may be null).
DWORD __cdecl ZmInitDialogCalls(HWND* lastDialog, int* lastValue);
void __cdecl ZmClearInitDialogCalls(void);

// z32Comm: c32SetDLLErrInfo keeps its six arguments. c32GetDLLErrInfo gives
// the number of calls since the last clear and copies the last call's
// arguments into args (six values; may be null).
DWORD __cdecl c32GetDLLErrInfo(DWORD* args);
void __cdecl c32ClearDLLErrInfo(void);
}
