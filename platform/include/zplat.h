// Extras of the Linux platform layer that Windows does not have: fault
// injection, counters of live resources, and the knobs that tests and the
// harness set (Windows directory, display resolution, dialog driver).
// Only tests and the harness include this, never the plug-in.
#pragma once
#include "zwin.h"
#ifndef _WIN32

// ---- fault injection ----------------------------------------------------------
// zplat_fail(kind, n): the n-th call of that kind from now (1 = the next one)
// fails, once. n = 0 cancels. zplat_fail_from(kind, n): the n-th and every later
// call fail until zplat_reset_faults().
enum ZplatFault {
  ZPLAT_FAULT_GLOBAL_ALLOC = 0,  // GlobalAlloc returns 0
  ZPLAT_FAULT_GLOBAL_REALLOC,    // GlobalReAlloc returns 0, the block unchanged
  ZPLAT_FAULT_GLOBAL_LOCK,       // GlobalLock returns 0
  ZPLAT_FAULT_HEAP_ALLOC,        // HeapAlloc returns 0
  ZPLAT_FAULT_PALETTE,           // CreatePalette returns 0
  ZPLAT_FAULT_IC,                // CreateICA returns 0
  ZPLAT_FAULT_LOAD_STRING,       // LoadStringA returns 0 with an empty buffer
  ZPLAT_FAULT_FILE_OPEN,         // _lopen / _lcreat return HFILE_ERROR
  ZPLAT_FAULT_SHORT_READ,        // _lread returns fewer bytes than asked (half, rounded down)
  ZPLAT_FAULT_SHORT_WRITE,       // _lwrite returns fewer bytes than asked and writes them
  ZPLAT_FAULT_DIALOG,            // DialogBoxParamA returns -1
  ZPLAT_FAULT_COUNT
};
ZPLAT_API void zplat_fail(int kind, unsigned nth);
ZPLAT_API void zplat_fail_from(int kind, unsigned nth);
ZPLAT_API void zplat_reset_faults(void);
// How many calls of a kind were made since the last reset (any result).
ZPLAT_API unsigned long zplat_calls(int kind);

// ---- live resources ----------------------------------------------------------
enum ZplatCounter {
  ZPLAT_LIVE_GLOBAL = 0,  // global blocks allocated and not freed
  ZPLAT_LIVE_LOCKS,       // sum of lock counts of live blocks
  ZPLAT_LIVE_HEAP,        // HeapAlloc blocks not freed
  ZPLAT_LIVE_PALETTES,    // palettes not deleted
  ZPLAT_LIVE_FILES,       // open _lopen/_lcreat handles
  ZPLAT_LIVE_DCS,         // information contexts not deleted
  ZPLAT_LIVE_DIALOGS,     // dialogs running
  ZPLAT_LIVE_COUNT
};
ZPLAT_API long zplat_live(int counter);

// System-call statistics of the file layer (for benchmarks and tests of buffering).
ZPLAT_API unsigned long zplat_file_syscalls(void);  // read/write/lseek calls made on descriptors
ZPLAT_API unsigned long long zplat_file_bytes_read(void);  // bytes delivered by _lread

// ---- knobs ---------------------------------------------------------------------
// The Windows directory holds bare-named profile files and WIN.INI. Default: the
// value of ZPLAT_WINDIR if set, else $XDG_CONFIG_HOME/z32bmp (or ~/.config/z32bmp).
ZPLAT_API void zplat_set_windows_dir(const char* unixPath);
// Logical dots per inch of the "DISPLAY" information context (default 96).
ZPLAT_API void zplat_set_display_dpi(int x, int y);

// Path conversion used everywhere the layer takes or gives a path:
// DOS form "Z:\dir\file" <-> Unix "/dir/file"; relative and Unix paths pass through.
ZPLAT_API int zplat_to_unix_path(const char* path, char* out, int size);
ZPLAT_API int zplat_to_dos_path(const char* unixPath, char* out, int size);

// ---- WinHelpA record -------------------------------------------------------------
struct ZplatHelpCall {
  HWND wnd;
  char file[MAX_PATH];
  UINT command;
  ULONG_PTR data;
};
ZPLAT_API int zplat_help_calls(struct ZplatHelpCall* out, int max);  // returns count recorded
ZPLAT_API void zplat_clear_help_calls(void);

#endif
