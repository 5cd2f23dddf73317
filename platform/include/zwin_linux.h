// Win32-style platform layer for Linux: declarations.
//
// Only the kernel, user and GDI calls that the plug-in, the host libraries
// and the harness use. Names, argument orders, flag values and results follow
// the documented Windows behaviour. Handles are small integers carried in
// pointer-typed handle types (as on Windows), never addresses: a fixed global
// block's address comes from GlobalLock, as it does for a movable one.
#pragma once
#include <cstddef>
#include <cstdint>

#define WINAPI
#define CALLBACK
#define APIENTRY
#define __stdcall
#define __cdecl

// extern "C" keeps the names unmangled, so C callers and lookups by plain name find them. The
// visibility attribute exports them even from a library built with hidden symbols.
#define ZPLAT_API extern "C" __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
// Fixed at 32 bits through uint32_t, because unsigned long has 64 bits on 64-bit Linux and
// structures holding a DWORD would change their layout.
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef short SHORT;
typedef size_t SIZE_T;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
// Message parameters are as wide as a pointer, since some messages carry an address or a handle in
// them: WM_SETTEXT passes its text in lParam.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef const char* LPCCH;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef WORD* LPWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef int HFILE;

// Gives every handle kind a struct pointer type of its own, so that passing an HDC where an HWND
// is wanted fails to compile. The value is a number in disguise and must not be dereferenced.
#define DECLARE_HANDLE(name) \
  struct name##__ {          \
    int unused;              \
  };                         \
  typedef struct name##__* name
// Being a plain void pointer, it accepts any typed handle without a cast, as when a palette goes
// to DeleteObject. The way back needs a cast in C++.
typedef void* HANDLE;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HGDIOBJ;
DECLARE_HANDLE(HINSTANCE);
// The same type as HINSTANCE, so the result of LoadLibraryA can go straight to LoadStringA or
// DialogBoxParamA.
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HPALETTE);
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
DECLARE_HANDLE(HFONT);
DECLARE_HANDLE(HBRUSH);
DECLARE_HANDLE(HRSRC);

// A placeholder signature: in C++ the empty parentheses mean no arguments, so the caller has to
// cast to the function's real type before calling it.
typedef INT_PTR (*FARPROC)();
typedef INT_PTR (*PROC)();

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif
#define MAX_PATH 260

#define LOBYTE(w) ((BYTE)(((DWORD_PTR)(w)) & 0xff))
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// The first argument becomes the low word and the second the high word. Both are cut to 16 bits
// first, so a negative value cannot spill over: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b) ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// The step through DWORD stops sign extension when WPARAM has 64 bits: a high word of 0x8000 gives
// 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
// Carries a 16-bit number in a pointer, for calls that take either a name or a number. Higher bits
// of the number are dropped.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// True for any value below 65536, which includes null. Code that treats null as an error has to
// test for it separately, as FindTemplate does.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)
// Red sits in the lowest byte: RGB(1, 2, 3) is 0x00030201. Each component is cut to a byte, so 256
// becomes 0.
#define RGB(r, g, b) ((DWORD)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))

// ---- process entry --------------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// ---- errors ---------------------------------------------------------------
ZPLAT_API DWORD GetLastError(void);
ZPLAT_API void SetLastError(DWORD code);

// ---- named mutexes ----------------------------------------------------------
// A mutex with a name is one object for every process of the user, as a
// named kernel object is one for a whole session on Windows; one without a
// name belongs to its process. The thread that owns it may wait on it again
// (it is then released as often as it was taken); closing a handle whose
// thread owns the mutex releases it, and so does the end of the process.
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
ZPLAT_API HANDLE CreateMutexA(LPVOID attributes, BOOL initialOwner, LPCSTR name);
ZPLAT_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
ZPLAT_API BOOL ReleaseMutex(HANDLE mutex);
ZPLAT_API BOOL CloseHandle(HANDLE handle);

// ---- global memory --------------------------------------------------------
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_NOCOMPACT 0x0010
#define GMEM_NODISCARD 0x0020
#define GMEM_ZEROINIT 0x0040
#define GMEM_MODIFY 0x0080
#define GMEM_DISCARDABLE 0x0100
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE 0x2000
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)
#define GMEM_INVALID_HANDLE 0x8000
#define GMEM_LOCKCOUNT 0x00FF

ZPLAT_API HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Size comes before flags here, the reverse of GlobalAlloc. Both are integers, so swapped
// arguments compile without complaint.
ZPLAT_API HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags);
ZPLAT_API LPVOID GlobalLock(HGLOBAL mem);
ZPLAT_API BOOL GlobalUnlock(HGLOBAL mem);
// As documented for Windows, null means success and the handle itself comes back on failure.
ZPLAT_API HGLOBAL GlobalFree(HGLOBAL mem);
ZPLAT_API SIZE_T GlobalSize(HGLOBAL mem);
ZPLAT_API UINT GlobalFlags(HGLOBAL mem);
ZPLAT_API HGLOBAL GlobalHandle(LPCVOID mem);

// Process heap (working buffers).
#define HEAP_ZERO_MEMORY 0x00000008
ZPLAT_API HANDLE GetProcessHeap(void);
ZPLAT_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
ZPLAT_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID mem);

// ---- files of the _lopen family -------------------------------------------
#define HFILE_ERROR ((HFILE)-1)
#define OF_READ 0x0000
#define OF_WRITE 0x0001
// The access mode is a number, not a set of flags: OF_READ is 0, so reading cannot be tested with
// &.
#define OF_READWRITE 0x0002
#define OF_SHARE_COMPAT 0x0000
// The sharing modes are also values of one field: 0x0030 denies reading and is not the sum of
// exclusive and deny-write.
#define OF_SHARE_EXCLUSIVE 0x0010
#define OF_SHARE_DENY_WRITE 0x0020
#define OF_SHARE_DENY_READ 0x0030
#define OF_SHARE_DENY_NONE 0x0040
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

ZPLAT_API HFILE _lopen(LPCSTR path, int mode);
ZPLAT_API HFILE _lcreat(LPCSTR path, int attributes);
// The result is unsigned, so a failure shows as HFILE_ERROR converted to UINT, 0xFFFFFFFF, and not
// as a negative number.
ZPLAT_API UINT _lread(HFILE file, LPVOID buffer, UINT bytes);
ZPLAT_API UINT _lwrite(HFILE file, LPCCH buffer, UINT bytes);
// Offset and result are 32-bit signed, which limits reachable positions to 2147483647.
ZPLAT_API LONG _llseek(HFILE file, LONG offset, int origin);
ZPLAT_API HFILE _lclose(HFILE file);
ZPLAT_API BOOL DeleteFileA(LPCSTR path);

// ---- modules --------------------------------------------------------------
ZPLAT_API HMODULE LoadLibraryA(LPCSTR name);
ZPLAT_API BOOL FreeLibrary(HMODULE module);
// To ask by ordinal, wrap the number in MAKEINTRESOURCEA. The result must be cast to the real
// signature.
ZPLAT_API FARPROC GetProcAddress(HMODULE module, LPCSTR nameOrOrdinal);
ZPLAT_API HMODULE GetModuleHandleA(LPCSTR name);
ZPLAT_API DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
ZPLAT_API DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
ZPLAT_API BOOL SetCurrentDirectoryA(LPCSTR path);
// Returns the length without the terminator when the path fits, else the size needed with it. A
// result of at least size therefore means that the buffer was not filled.
ZPLAT_API UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);

// ---- strings and text -----------------------------------------------------
ZPLAT_API int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);
// Takes no buffer size, so the caller has to provide enough room for the expanded text.
ZPLAT_API int wsprintfA(LPSTR buffer, LPCSTR format, ...);
ZPLAT_API int lstrlenA(LPCSTR s);
ZPLAT_API LPSTR lstrcpyA(LPSTR dst, LPCSTR src);
ZPLAT_API LPSTR lstrcpynA(LPSTR dst, LPCSTR src, int size);
ZPLAT_API LPSTR lstrcatA(LPSTR dst, LPCSTR src);
ZPLAT_API int lstrcmpA(LPCSTR a, LPCSTR b);
ZPLAT_API int lstrcmpiA(LPCSTR a, LPCSTR b);
ZPLAT_API LPSTR CharNextA(LPCSTR p);
ZPLAT_API LPSTR CharPrevA(LPCSTR start, LPCSTR p);
ZPLAT_API BOOL IsDBCSLeadByte(BYTE c);
// CompareStringA does not return a strcmp result on Windows: 1, 2 and 3 stand for less, equal and
// greater, and 0 for failure.
#define CSTR_EQUAL 2
#define LOCALE_USER_DEFAULT 0x0400
#define NORM_IGNORECASE 0x00000001
ZPLAT_API int CompareStringA(DWORD locale, DWORD flags, LPCSTR a, int na, LPCSTR b, int nb);

// ---- settings: private profile files and WIN.INI --------------------------
// A bare file name lives in the layer's Windows directory.
ZPLAT_API UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT deflt, LPCSTR file);
ZPLAT_API DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR deflt, LPSTR buffer, DWORD size, LPCSTR file);
// On Windows a null value deletes the key and a null key deletes the whole section.
ZPLAT_API BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file);
ZPLAT_API DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buffer, DWORD size, LPCSTR file);
ZPLAT_API BOOL WritePrivateProfileSectionA(LPCSTR section, LPCSTR keys, LPCSTR file);
ZPLAT_API UINT GetProfileIntA(LPCSTR section, LPCSTR key, INT deflt);
ZPLAT_API DWORD GetProfileStringA(LPCSTR section, LPCSTR key, LPCSTR deflt, LPSTR buffer, DWORD size);
ZPLAT_API BOOL WriteProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value);

// ---- GDI: palettes and the display information context --------------------
#pragma pack(push, 1)
typedef struct tagPALETTEENTRY {
  // Red comes first, whereas the colour table of a Windows bitmap starts with blue. Copying
  // between the two has to swap them.
  BYTE peRed;
  BYTE peGreen;
  BYTE peBlue;
  BYTE peFlags;
} PALETTEENTRY, *LPPALETTEENTRY;
typedef struct tagLOGPALETTE {
  WORD palVersion;
  WORD palNumEntries;
  // Declared with one entry but used as the start of palNumEntries of them. Packed, 256 entries
  // take 8 + 255 * 4 = 1028 bytes.
  PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *LPLOGPALETTE;
#pragma pack(pop)
// Left incomplete: callers can pass a pointer to it but cannot create one or look inside.
typedef struct _devicemodeA DEVMODEA;

#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12

ZPLAT_API HPALETTE CreatePalette(const LOGPALETTE* log);
ZPLAT_API UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries);
ZPLAT_API int GetObjectA(HANDLE obj, int size, LPVOID out);  // palettes: a WORD entry count
ZPLAT_API BOOL DeleteObject(HGDIOBJ obj);
ZPLAT_API HDC CreateICA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* init);
ZPLAT_API int GetDeviceCaps(HDC dc, int index);
ZPLAT_API BOOL DeleteDC(HDC dc);

// ---- user: dialogs and windows ---------------------------------------------
typedef struct tagRECT {
  LONG left;
  LONG top;
  // Right and bottom lie just outside the rectangle, so the width is right - left with no 1 added.
  LONG right;
  LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT, *LPPOINT;

// A nonzero result means the message was handled and keeps the default handling in DialogMessage
// from running. For WM_INITDIALOG it asks for the default focus instead.
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_CLOSE 0x0010
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define SC_CLOSE 0xF060
#define WM_TIMER 0x0113
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
// Being 0 in the high word of wParam, it leaves a click's WM_COMMAND wParam equal to the control's
// id.
#define BN_CLICKED 0
#define IDOK 1
#define IDCANCEL 2
#define IDHELP 9
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5
#define HELP_CONTEXT 0x0001
#define HELP_QUIT 0x0002
#define HELP_INDEX 0x0003
#define HELP_CONTENTS 0x0003
#define HELP_HELPONHELP 0x0004

#define WS_OVERLAPPED 0x00000000L
// The L suffix makes these constants 64 bits wide on 64-bit Linux. Cast to uint32_t before
// inverting a mask, as BuildDialog does.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
// Contains the WS_BORDER bit, so a test for a caption must compare the masked value with the whole
// of WS_CAPTION.
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define DS_MODALFRAME 0x80L
#define DS_SETFONT 0x40L
// The button kinds are numbers in the low four bits, not flags. Compare style & 0x0F, since
// BS_AUTORADIOBUTTON (9) shares a bit with BS_DEFPUSHBUTTON (1).
#define BS_PUSHBUTTON 0x00000000L
#define BS_DEFPUSHBUTTON 0x00000001L
#define BS_CHECKBOX 0x00000002L
#define BS_AUTOCHECKBOX 0x00000003L
#define BS_RADIOBUTTON 0x00000004L
#define BS_GROUPBOX 0x00000007L
#define BS_AUTORADIOBUTTON 0x00000009L
#define SS_LEFT 0x00000000L
// These low bits depend on the window class: 1 centres a static text but makes a button the
// default one.
#define SS_CENTER 0x00000001L
#define SS_RIGHT 0x00000002L
#define SS_NOPREFIX 0x00000080L
#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define ES_READONLY 0x0800L

ZPLAT_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM init);
ZPLAT_API BOOL EndDialog(HWND dlg, INT_PTR result);
ZPLAT_API HWND GetDlgItem(HWND dlg, int id);
ZPLAT_API int GetDlgCtrlID(HWND wnd);
ZPLAT_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check);
ZPLAT_API BOOL CheckDlgButton(HWND dlg, int id, UINT check);
ZPLAT_API UINT IsDlgButtonChecked(HWND dlg, int id);
ZPLAT_API BOOL EnableWindow(HWND wnd, BOOL enable);
ZPLAT_API BOOL IsWindowEnabled(HWND wnd);
ZPLAT_API BOOL IsWindowVisible(HWND wnd);
ZPLAT_API BOOL ShowWindow(HWND wnd, int show);
ZPLAT_API BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text);
ZPLAT_API UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size);
ZPLAT_API BOOL SetWindowTextA(HWND wnd, LPCSTR text);
ZPLAT_API int GetWindowTextA(HWND wnd, LPSTR buffer, int size);
ZPLAT_API BOOL GetWindowRect(HWND wnd, LPRECT rect);
ZPLAT_API BOOL GetClientRect(HWND wnd, LPRECT rect);
ZPLAT_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
ZPLAT_API BOOL ScreenToClient(HWND wnd, LPPOINT point);
ZPLAT_API BOOL ClientToScreen(HWND wnd, LPPOINT point);
ZPLAT_API BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint);
ZPLAT_API BOOL InvalidateRect(HWND wnd, LPCRECT rect, BOOL erase);
ZPLAT_API BOOL UpdateWindow(HWND wnd);
ZPLAT_API HWND GetParent(HWND wnd);
// A dialog's controls in template order: GW_CHILD of the dialog, then
// GW_HWNDNEXT of each control. Class names as Windows spells them ("Button").
#define GW_HWNDNEXT 2
#define GW_CHILD 5
ZPLAT_API HWND GetWindow(HWND wnd, UINT relation);
ZPLAT_API int GetClassNameA(HWND wnd, LPSTR buffer, int size);
#define GWL_STYLE (-16)
#define GWL_ID (-12)
ZPLAT_API LONG GetWindowLongA(HWND wnd, int index);
ZPLAT_API LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam);
ZPLAT_API BOOL MapDialogRect(HWND dlg, LPRECT rect);
ZPLAT_API BOOL WinHelpA(HWND wnd, LPCSTR helpFile, UINT command, ULONG_PTR data);

// ---- version: a module's version block --------------------------------------
typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;  // 0xFEEF04BD
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;  // the flags, OS, type and date are not kept: 0
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;
// The block of a module file (one of ours), read without running its entry
// point; VerQueryValueA answers "\\", "\\VarFileInfo\\Translation" and
// "\\StringFileInfo\\<block>\\<key>".
ZPLAT_API DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
ZPLAT_API BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD size, LPVOID data);
ZPLAT_API BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length);
