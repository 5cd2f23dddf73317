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
  ZPLAT_FAULT_DIRECTORY_READ,    // listing a folder fails (readdir: EOVERFLOW)
  ZPLAT_FAULT_COUNT
};
ZPLAT_API void zplat_fail(int kind, unsigned nth);
ZPLAT_API void zplat_fail_from(int kind, unsigned nth);
ZPLAT_API void zplat_reset_faults(void);
// A full disk: no _lwrite puts a byte at or past this file offset, in any
// file; a write that reaches it writes the bytes before it and returns their
// count. A negative offset lifts it, as zplat_reset_faults does.
ZPLAT_API void zplat_set_disk_full_at(long long offset);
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


// ---- dialog manager: input drivers and pictures -------------------------------
// A modal dialog (DialogBoxParamA) takes its input from the driver installed
// here. The choice stays until it is changed or zplat_dialog_reset() is called.
//  - auto (the default): the interactive driver on standard input and output
//    when both are terminals, otherwise the dialog gets Escape at once.
//  - scripted: tokens pressed in order, one per input; the tokens are consumed
//    across dialogs. A token is a control ID (the control gets BM_CLICK, as a
//    mouse click would), "enter" (the default push button), "esc" (Escape: the
//    IDCANCEL command) or "close" (the close box). A disabled or hidden
//    control cannot be pressed: its token is skipped and counted. When the
//    script has run out the dialog gets Escape, as if the person gave up.
//  - interactive: the dialog is drawn on a terminal and driven by keys (Tab,
//    Shift-Tab and the arrows move, Space and Enter press, Escape cancels,
//    the underlined letters press their control).
enum ZplatDialogDriverKind {
  ZPLAT_DIALOG_AUTO = 0,
  ZPLAT_DIALOG_SCRIPT,
  ZPLAT_DIALOG_INTERACTIVE,
};
// Installs the scripted driver: tokens separated by commas or blanks. Returns
// 1, or 0 for a token that is none of the above (nothing is installed then).
ZPLAT_API int zplat_dialog_script(const char* tokens);
// Installs the interactive driver on the given terminal descriptors.
ZPLAT_API void zplat_dialog_interactive(int inFd, int outFd);
// Back to the auto driver; forgets the observer, the picture file and the
// count of skipped tokens.
ZPLAT_API void zplat_dialog_reset(void);
ZPLAT_API int zplat_dialog_driver(void);        // a ZplatDialogDriverKind
ZPLAT_API int zplat_dialog_tokens_left(void);   // script tokens not yet used
ZPLAT_API int zplat_dialog_skipped(void);       // tokens that could not be pressed

// Called with the running dialog after WM_INITDIALOG (step 0) and after each
// input has been handled (step 1, 2, ...), while the dialog still runs.
typedef void (*ZplatDialogObserver)(HWND dialog, int step, void* context);
ZPLAT_API void zplat_dialog_observe(ZplatDialogObserver observer, void* context);

// Pictures of a dialog in its current state. The SVG draws every visible
// control at its rectangle (2 pixels per dialog unit); the text picture is
// what the interactive driver shows, without colours (4 x 8 dialog units per
// character cell). Both return the full length and copy at most size - 1
// characters and a terminator; 0 for a window that is not a dialog.
ZPLAT_API int zplat_dialog_svg(HWND dialog, char* out, int size);
ZPLAT_API int zplat_dialog_text(HWND dialog, char* out, int size);
// When set, the SVG of the running dialog is written to this file before every
// input, so that it ends up showing the state in which the last input was
// given. A relative path is taken from the current directory of this call.
// Null or "" stops it.
ZPLAT_API void zplat_dialog_svg_file(const char* unixPath);
// Why the first picture since zplat_dialog_svg_file (or zplat_dialog_reset)
// could not be written: "cannot write <path>: <reason>". Returns its full
// length, 0 when every picture was written; copies as zplat_dialog_svg does.
ZPLAT_API int zplat_dialog_svg_error(char* out, int size);
// The dialog running now (the innermost one), or null.
ZPLAT_API HWND zplat_dialog_current(void);
// How often the window was repainted (MoveWindow with repaint, InvalidateRect).
ZPLAT_API int zplat_window_repaints(HWND wnd);

#endif
