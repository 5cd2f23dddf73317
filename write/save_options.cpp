// The save options dialog (template 107) and its export.
//
// The starting choice comes from a tagged block, else from the settings file
// (where only "WindowsBmp" 1 counts as Windows headers, unlike the write
// preparation). OK stores the choice in the block, completing and tagging a
// host-made block first, and writes both keys, leaving every other key of
// the settings file as it is; Cancel changes nothing. While the dialog runs
// the process's current directory is the plug-in's own, and it is put back
// on every way out.
#include "save_options.h"

#include "data_types.h"
#include "file_data_lock.h"
#include "module_state.h"
#include "report.h"
#include "resource.h"
#include "write_prep.h"
#include "z32misc.h"

SaveOptions g_saveOptions;

namespace {

// Room for the plug-in's directory, a backslash and the help file's name.
constexpr int kHelpPathSize = 2 * MAX_PATH;

// The folder that holds the plug-in, without the trailing backslash; false
// when the module's path cannot be had whole.
bool PluginDirectory(char* out, int size) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(PluginInstance(), path, MAX_PATH);
  // A path of MAX_PATH characters or more comes back cut: its folder would
  // be somebody else's.
  if (n == 0 || n >= MAX_PATH) return false;
  int cut = -1;
  for (int i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '\\') cut = i;
  }
  if (cut < 0) return false;
  // "C:\Z32BMP.fio" lives in "C:\", not in the drive's current folder "C:".
  path[cut == 2 && path[1] == ':' ? cut + 1 : cut] = '\0';
  lstrcpynA(out, path, size);
  return true;
}

// The help file beside the plug-in, with its window suffix: "<dir>\FIO.HLP>d".
void BuildHelpPath(char* out, int size) {
  out[0] = '\0';
  char name[MAX_PATH];
  if (LoadStringA(PluginInstance(), IDS_HELP_FILE, name, sizeof name) <= 0) name[0] = '\0';
  char dir[MAX_PATH];
  if (PluginDirectory(dir, sizeof dir)) {
    lstrcpynA(out, dir, size);
    const int len = lstrlenA(out);
    if (len > 0 && out[len - 1] != '\\' && len + 1 < size) lstrcatA(out, "\\");
  }
  const int len = lstrlenA(out);
  lstrcpynA(out + len, name, size - len);
}

// Makes the plug-in's folder current for its lifetime. When the current
// folder cannot be saved whole (longer than MAX_PATH - 1) it is not changed
// at all, since it could not be put back.
class PluginDirectoryScope {
 public:
  PluginDirectoryScope() {
    const DWORD n = GetCurrentDirectoryA(MAX_PATH, saved_);
    if (n == 0 || n >= MAX_PATH) return;
    char dir[MAX_PATH];
    if (!PluginDirectory(dir, sizeof dir)) return;
    switched_ = SetCurrentDirectoryA(dir) != FALSE;
  }
  ~PluginDirectoryScope() {
    if (switched_) SetCurrentDirectoryA(saved_);
  }
  PluginDirectoryScope(const PluginDirectoryScope&) = delete;
  PluginDirectoryScope& operator=(const PluginDirectoryScope&) = delete;

 private:
  char saved_[MAX_PATH] = {};
  bool switched_ = false;
};

void EnableCompression(HWND hDlg, BOOL enable) {
  EnableWindow(GetDlgItem(hDlg, IDC_SAVE_COMPRESSION_GROUP), enable);
  EnableWindow(GetDlgItem(hDlg, IDC_SAVE_NO_COMPRESSION), enable);
  EnableWindow(GetDlgItem(hDlg, IDC_SAVE_RLE), enable);
}

}  // namespace

INT_PTR CALLBACK BmpSaveOptionDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  SaveOptions& so = g_saveOptions;
  if (message == WM_INITDIALOG) {
    ZmInitDialog(hDlg, 1);
    CheckRadioButton(hDlg, IDC_SAVE_WINDOWS, IDC_SAVE_OS2, so.bWindowsHeader ? IDC_SAVE_WINDOWS : IDC_SAVE_OS2);
    CheckRadioButton(hDlg, IDC_SAVE_NO_COMPRESSION, IDC_SAVE_RLE, so.bRle ? IDC_SAVE_RLE : IDC_SAVE_NO_COMPRESSION);
    EnableCompression(hDlg, so.bWindowsHeader && so.bRleAllowed);
    so.bHelpShown = FALSE;
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;

  char helpPath[kHelpPathSize];
  switch (LOWORD(wParam)) {
    case IDC_SAVE_WINDOWS:
      so.bWindowsHeader = TRUE;
      EnableCompression(hDlg, so.bRleAllowed);
      CheckRadioButton(hDlg, IDC_SAVE_WINDOWS, IDC_SAVE_OS2, IDC_SAVE_WINDOWS);
      break;
    case IDC_SAVE_OS2:
      // The compression choice stays as it is, dimmed: OK ignores it for
      // OS/2 headers, and going back to Windows brings it back.
      so.bWindowsHeader = FALSE;
      EnableCompression(hDlg, FALSE);
      CheckRadioButton(hDlg, IDC_SAVE_WINDOWS, IDC_SAVE_OS2, IDC_SAVE_OS2);
      break;
    case IDC_SAVE_NO_COMPRESSION:
      so.bRle = FALSE;
      CheckRadioButton(hDlg, IDC_SAVE_NO_COMPRESSION, IDC_SAVE_RLE, IDC_SAVE_NO_COMPRESSION);
      break;
    case IDC_SAVE_RLE:
      so.bRle = TRUE;
      CheckRadioButton(hDlg, IDC_SAVE_NO_COMPRESSION, IDC_SAVE_RLE, IDC_SAVE_RLE);
      break;
    case IDC_SAVE_HELP:
      BuildHelpPath(helpPath, sizeof helpPath);
      WinHelpA(hDlg, helpPath, HELP_CONTEXT, HELP_ID_SAVE_OPTIONS);
      so.bHelpShown = TRUE;
      break;
    case IDOK:
    case IDCANCEL:
      EndDialog(hDlg, LOWORD(wParam) == IDOK ? 1 : 0);
      if (so.bHelpShown) {
        BuildHelpPath(helpPath, sizeof helpPath);
        WinHelpA(hDlg, helpPath, HELP_QUIT, 0);
        so.bHelpShown = FALSE;
      }
      break;
    default:
      break;
  }
  return FALSE;
}

extern "C" LONG WINAPI zfBmpShowDlgSaveOption(LONG_PTR /*a1*/, HWND hWndOwner, HGLOBAL hFileData, LONG_PTR /*a4*/,
                                              LONG_PTR /*a5*/) {
  // Every field the dialog touches lies in the common part; a block shorter
  // than that is not a FileData block and would be overrun.
  FileDataLock lock(hFileData, kFileDataCommonSize);
  FileData* fd = lock.LockedOrRefuse(site::kSaveOptionsBadBlock, site::kSaveOptionsLock);
  if (!fd) return 0;

  // A tagged block that is still short has no private area to start from:
  // it is treated like a host-made one, as the write preparation does.
  const bool tagged = lock.tagged();
  SaveOptions& so = g_saveOptions;
  if (tagged) {
    so.bWindowsHeader = fd->priv.bWindowsHeader != 0;
    so.bRle = fd->priv.bRle != 0;
  } else {
    const BmpSaveSettings s = BmpReadSaveSettings();
    so.bWindowsHeader = s.windowsBmp == 1;
    so.bRle = s.rleCompress != 0;
  }
  so.bRleAllowed = RunLengthAllowed(fd->dwDataType);
  if (!so.bRleAllowed) so.bRle = FALSE;
  so.bHelpShown = FALSE;

  INT_PTR result;
  {
    PluginDirectoryScope inPluginFolder;
    result = DialogBoxParamA(PluginInstance(), MAKEINTRESOURCEA(IDD_SAVE_OPTIONS), hWndOwner, BmpSaveOptionDlgProc, 0);
  }
  if (result == -1) {
    Report(site::kSaveOptionsNoDialog);
    return -1;
  }
  if (result == 0) return 0;

  if (!tagged) {
    // The enlargement may move the memory: the lock is let go around it.
    lock.Unlock();
    if (!BmpEnlargeFileData(hFileData) || !(fd = lock.Relock())) {
      Report(site::kSaveOptionsEnlarge);
      return 0;
    }
    fd->priv.bV5Header = 0;
    StoreFormatTag(fd);
  }

  // Run length only with Windows headers: the OS/2 core header cannot say
  // that the data is compressed.
  const BOOL rle = so.bWindowsHeader && so.bRleAllowed && so.bRle;
  fd->priv.bWindowsHeader = so.bWindowsHeader ? 1 : 0;
  fd->priv.bRle = rle ? 1 : 0;
  // The choice stands for this image either way; the host learns that it
  // will not be remembered.
  if (!BmpWriteSaveSettings(so.bWindowsHeader, rle))
    Report(site::kSaveOptionsSettings);
  return static_cast<LONG>(result);
}
