// The "Properties" dialog (template 104): what the FileData block says about
// the image and the file, with the user's thousands separator and measure.
// zfBmpShowDlgFileData and zfeShowProperty (declared in z32bmp.h) show it.
#pragma once
#include <cstdint>

#include "z32bmp.h"

INT_PTR CALLBACK BmpFileDataDlgProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

// Fills the value fields from the block (locked for the call, no tag test)
// and arranges the Prev and Next buttons: with both flags 0 they are hidden
// and OK takes Next's place; otherwise they are enabled by their flags.
void BmpFillFileDataFields(HWND hDlg, HGLOBAL hFileData, BOOL bPrevEnabled, BOOL bNextEnabled);

// Decimal digits of value with the "intl" thousands separator ("sThousand",
// first character, default ","): 1234567 -> "1,234,567". Sizes are unsigned
// and may pass 2^31 bytes, so the value is too. Returns the length written;
// size of 32 holds any value.
int BmpFormatNumber(uint64_t value, char* buffer, int size);

// Sizes above this many bytes are shown in KB.
constexpr uint64_t kInfoBytesLimit = 101376;
