// The "BMP Save Options" dialog: the header kind and the compression of the
// next write, kept in the image's FileData block and, as the default for the
// next time, in the settings file. zfBmpShowDlgSaveOption (declared in
// z32bmp.h) runs it.
#pragma once
#include "z32bmp.h"

// The choice while the dialog runs. One per process: only one save options
// dialog may run at a time.
struct SaveOptions {
  BOOL bWindowsHeader;  // nonzero: Windows headers; 0: OS/2
  BOOL bRle;            // nonzero: run length chosen
  BOOL bRleAllowed;     // the image's data type may be run-length encoded
  BOOL bHelpShown;      // the help window was opened and closes with the dialog
};
extern SaveOptions g_saveOptions;

INT_PTR CALLBACK BmpSaveOptionDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
