// The file information dialog and its two exports.
//
// Sizes and resolutions are worked out in 64-bit unsigned arithmetic: the
// block's fields are unsigned 32-bit values, and a file of 2 GiB or more, or
// a resolution above 2^31, still shows its true value.
#include "info_dialog.h"

#include "data_types.h"
#include "file_data_lock.h"
#include "module_state.h"
#include "report.h"
#include "resource.h"
#include "safe_math.h"
#include "z32misc.h"

namespace {

// The Properties dialog that is running (one at a time, like every call
// into the plug-in).
HWND g_hInfoDialog = nullptr;

constexpr char kIntl[] = "intl";

void LoadText(UINT id, char* buffer, int size) {
  if (LoadStringA(PluginInstance(), id, buffer, size) <= 0) buffer[0] = '\0';
}

void SetText(HWND hDlg, int control, UINT stringId) {
  char text[128];
  LoadText(stringId, text, sizeof text);
  SetDlgItemTextA(hDlg, control, text);
}

// wsprintfA with one number through a format string of the string table.
void SetFormattedInt(HWND hDlg, int control, UINT formatId, int value) {
  char format[64];
  char text[128];
  LoadText(formatId, format, sizeof format);
  wsprintfA(text, format, value);
  SetDlgItemTextA(hDlg, control, text);
}

// "%s Bytes" up to the limit, "%s KB" (rounded to the nearest KB) above it.
void SetSize(HWND hDlg, int control, SafeSize bytes) {
  if (!bytes.valid()) return;  // beyond 2^64 bytes: nothing true to show
  uint64_t shown = bytes.value();
  UINT formatId = IDS_FMT_BYTES;
  if (shown > kInfoBytesLimit) {
    // (bytes + 512) / 1024 without the sum overflowing.
    shown = shown / 1024 + ((shown % 1024) >= 512 ? 1 : 0);
    formatId = IDS_FMT_KB;
  }
  char number[32];
  BmpFormatNumber(shown, number, sizeof number);
  char format[64];
  char text[128];
  LoadText(formatId, format, sizeof format);
  wsprintfA(text, format, number);
  SetDlgItemTextA(hDlg, control, text);
}

void FillValues(HWND hDlg, const FileData* fd) {
  if (const DataTypeFacts* facts = FactsOf(fd->dwDataType)) SetText(hDlg, IDC_INFO_DATA_TYPE, facts->nameId);

  SetFormattedInt(hDlg, IDC_INFO_WIDTH, IDS_FMT_PIXELS, static_cast<int>(fd->dwWidth));
  SetFormattedInt(hDlg, IDC_INFO_HEIGHT, IDS_FMT_PIXELS, static_cast<int>(fd->dwHeight));

  // Resolutions are dots per inch times 10000, rounded half up to whole
  // pixels per inch or per centimetre (2.54 cm to the inch).
  const uint64_t res = fd->dwXResolution;
  if (GetProfileIntA(kIntl, "iMeasure", 1) != 0) {
    SetFormattedInt(hDlg, IDC_INFO_RESOLUTION, IDS_FMT_PIXELS_PER_INCH, static_cast<int>((res + 5000) / 10000));
  } else {
    SetFormattedInt(hDlg, IDC_INFO_RESOLUTION, IDS_FMT_PIXELS_PER_CM, static_cast<int>((res + 12700) / 25400));
  }

  // Image size as the host holds it: rows of whole bytes, not padded.
  const SafeSize rowBytes = (SafeSize(fd->dwBitsPerPixel) * SafeSize(fd->dwWidth) + SafeSize(7)) / SafeSize(8);
  SetSize(hDlg, IDC_INFO_IMAGE_SIZE, rowBytes * SafeSize(fd->dwHeight));

  // The dialog's text buffer holds MAX_PATH bytes: a longer name is cut
  // there, never copied past it.
  char name[MAX_PATH];
  lstrcpynA(name, fd->szFileName, sizeof name);
  SetDlgItemTextA(hDlg, IDC_INFO_NAME, name);

  SetText(hDlg, IDC_INFO_FORMAT, IDS_FORMAT_DESCRIPTION);
  SetText(hDlg, IDC_INFO_COMPRESSION, fd->dwCompression == 2 ? IDS_COMPRESSION_RLE : IDS_COMPRESSION_NONE);
  SetText(hDlg, IDC_INFO_PREVIEW, IDS_NO);
  SetSize(hDlg, IDC_INFO_FILE_SIZE, SafeSize(fd->dwFileSize));
  SetText(hDlg, IDC_INFO_READABLE, fd->bReadable ? IDS_YES : IDS_NO);
}

}  // namespace

int BmpFormatNumber(uint64_t value, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  char separator[2];
  GetProfileStringA(kIntl, "sThousand", ",", separator, sizeof separator);

  // Built from the right: groups of three digits, zero-padded except the
  // leftmost, with the separator between them.
  char digits[40];
  int pos = sizeof digits - 1;
  digits[pos] = '\0';
  uint64_t rest = value;
  for (;;) {
    unsigned group = static_cast<unsigned>(rest % 1000);
    rest /= 1000;
    const int width = rest != 0 ? 3 : 0;
    int written = 0;
    do {
      digits[--pos] = static_cast<char>('0' + group % 10);
      group /= 10;
      ++written;
    } while (group != 0 || written < width);
    if (rest == 0) break;
    if (separator[0] != '\0') digits[--pos] = separator[0];
  }
  lstrcpynA(buffer, digits + pos, size);
  return lstrlenA(buffer);
}

void BmpFillFileDataFields(HWND hDlg, HGLOBAL hFileData, BOOL bPrevEnabled, BOOL bNextEnabled) {
  {
    // A block shorter than the common part holds none of the fields: they
    // stay empty rather than be read from beyond its end.
    FileDataLock lock(hFileData, kFileDataCommonSize);
    if (const FileData* fd = lock.get()) FillValues(hDlg, fd);
  }

  if (!bPrevEnabled && !bNextEnabled) {
    // Nothing to step through: OK takes the place of Next.
    RECT next;
    HWND hNext = GetDlgItem(hDlg, IDC_INFO_NEXT);
    if (hNext && GetWindowRect(hNext, &next)) {
      MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT*>(&next), 2);
      ShowWindow(GetDlgItem(hDlg, IDC_INFO_PREV), SW_HIDE);
      ShowWindow(hNext, SW_HIDE);
      MoveWindow(GetDlgItem(hDlg, IDOK), next.left, next.top, next.right - next.left, next.bottom - next.top, TRUE);
    }
  } else {
    EnableWindow(GetDlgItem(hDlg, IDC_INFO_PREV), bPrevEnabled);
    EnableWindow(GetDlgItem(hDlg, IDC_INFO_NEXT), bNextEnabled);
  }
}

INT_PTR CALLBACK BmpFileDataDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    g_hInfoDialog = hDlg;
    BmpFillFileDataFields(hDlg, reinterpret_cast<HGLOBAL>(lParam), FALSE, FALSE);
    ZmInitDialog(hDlg, 1);
    return TRUE;
  }
  if (message == WM_COMMAND) {
    switch (LOWORD(wParam)) {
      case IDOK:
      case IDCANCEL:  // Escape and the close box
        EndDialog(hDlg, 1);
        break;
      case IDC_INFO_PREV:
        EndDialog(hDlg, 2);
        break;
      case IDC_INFO_NEXT:
        EndDialog(hDlg, 3);
        break;
      default:
        break;
    }
    return FALSE;
  }
  if (message == WM_DESTROY && g_hInfoDialog == hDlg) g_hInfoDialog = nullptr;
  return FALSE;
}

extern "C" LONG WINAPI zfBmpShowDlgFileData(LONG_PTR /*a1*/, HWND hWndOwner, HGLOBAL hFileData, LONG_PTR /*a4*/,
                                            LONG_PTR /*a5*/, LONG_PTR /*a6*/) {
  const INT_PTR result = DialogBoxParamA(PluginInstance(), MAKEINTRESOURCEA(IDD_PROPERTIES), hWndOwner,
                                         BmpFileDataDlgProc, reinterpret_cast<LPARAM>(hFileData));
  if (result == -1) {
    Report(site::kInfoNoDialog);
    return 0;
  }
  return static_cast<LONG>(result);
}

extern "C" LONG WINAPI zfeShowProperty(HWND hWndOwner, HGLOBAL hFileData, LONG_PTR /*a3*/, LONG_PTR /*a4*/,
                                       LONG_PTR /*a5*/) {
  zfBmpShowDlgFileData(0, hWndOwner, hFileData, 0, 0, 0);
  return 1;
}
