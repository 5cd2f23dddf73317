// Write preparation: the settings file that remembers the user's last save
// choice (read and written here alone), and the enlargement of a host-made block to the full FileData size.
// The save options dialog shares these with zfBmpFileWrite.
#pragma once
#include "save_settings.h"  // section, keys and defaults
#include "z32bmp.h"

// The two keys as stored, with their defaults for a missing file or key
// (save_settings.h). The write preparation counts any nonzero "WindowsBmp"
// as Windows headers; the dialog counts only 1.
struct BmpSaveSettings {
  UINT windowsBmp;
  UINT rleCompress;
};
BmpSaveSettings BmpReadSaveSettings();

// Writes both keys as "1" or "0", each with the profile call that changes
// one key, so that every other key of the file stays whatever other writers
// do meanwhile. False when the file did not take them.
bool BmpWriteSaveSettings(BOOL windows, BOOL rle);

// Loads the settings file name (string 130) into buffer; false, with an
// empty buffer, when it cannot be loaded. size is at least 1.
bool BmpSettingsFileName(char* buffer, int size);

// Enlarges an unlocked block to the full FileData size, movable and
// zero-filling the added bytes, under the same handle. A block that is
// already large enough is left alone. False when the memory cannot be had;
// the caller reports with its own location.
bool BmpEnlargeFileData(HGLOBAL hFileData);

// The first step of zfBmpFileWrite: stamps the block, completes a block
// without the tag and takes the header kind and compression from the
// settings file for it. 1 when ready, 0 after a reported failure.
LONG BmpPrepareWrite(HGLOBAL hFileData);
