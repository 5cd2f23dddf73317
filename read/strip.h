// Full-resolution reading: zfBmpFileRead's band reader.
#pragma once
#include <cstdint>

#include "z32bmp.h"
#include "zwin.h"

// Runs the full-resolution read of a band. Compressed files deliver every
// row at full width, whatever the band. Result: 1 when every requested line
// was delivered, 0 after a reported failure, or the value of 0 or less with
// which ReadLineProc stopped.
LONG ReadStrip(HFILE hFile, FileData* fd, ReadRequest* pRequest, ReadLineProc pfnReadLine);

// The scaled path of zfBmpFileRead (bScaled set): resamples the whole image
// and delivers it in one callback; owns its own reports and its deletions of
// hPalette / hPalette2. Defined by the scaled reader.
LONG ReadScaledRequest(HFILE hFile, FileData* fd, ReadRequest* pRequest, ReadLineProc pfnReadLine);
