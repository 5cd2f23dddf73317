// Write preparation: stamp the block, complete a host-made one, and settle
// the header kind and compression from the settings file when nobody chose.
#include "write_prep.h"

#include "bmp_write.h"
#include "data_types.h"
#include "file_data_lock.h"
#include "module_state.h"
#include "report.h"

bool BmpSettingsFileName(char* buffer, int size) {
  buffer[0] = '\0';
  if (LoadStringA(PluginInstance(), IDS_SETTINGS_FILE, buffer, size) <= 0) {
    buffer[0] = '\0';
    return false;
  }
  return true;
}

BmpSaveSettings BmpReadSaveSettings() {
  BmpSaveSettings s{1, 0};
  char file[MAX_PATH];
  // Without the name there is no file to read: the defaults stand, as they
  // do for a missing file.
  if (!BmpSettingsFileName(file, sizeof file)) return s;
  s.windowsBmp = GetPrivateProfileIntA(BMP_SETTINGS_SECTION, BMP_KEY_WINDOWS, 1, file);
  s.rleCompress = GetPrivateProfileIntA(BMP_SETTINGS_SECTION, BMP_KEY_RLE, 0, file);
  return s;
}

bool BmpEnlargeFileData(HGLOBAL hFileData) {
  if (GlobalSize(hFileData) >= kFileDataSize) return true;
  // A movable block keeps its handle when it grows; the zero fill makes the
  // private area start out clear.
  return GlobalReAlloc(hFileData, kFileDataSize, GMEM_MOVEABLE | GMEM_ZEROINIT) != nullptr;
}

LONG BmpPrepareWrite(HGLOBAL hFileData) {
  // The stamp goes into the common part, so the block must at least span it;
  // anything shorter is not a FileData block and would be overrun.
  bool ready;
  {
    FileDataLock lock(hFileData, kFileDataCommonSize);
    FileData* fd = lock.LockedOrRefuse(site::kWritePrepareBlockTooSmall, site::kWritePrepareLock);
    if (!fd) return 0;
    // A tagged block that is still short has no private area to trust: it is
    // completed like a host-made one.
    ready = lock.tagged();
    StoreFormatTag(fd);
    fd->bReadable = 1;
    fd->dwField648 = 0;
    fd->dwField652 = 0;
  }
  if (ready) return 1;

  if (!BmpEnlargeFileData(hFileData)) {
    Report(site::kWritePrepareEnlarge);
    return 0;
  }

  FileDataLock lock(hFileData);
  FileData* fd = lock.LockedOrRefuse(site::kWritePrepareLock, site::kWritePrepareLock);
  if (!fd) return 0;
  const BmpSaveSettings s = BmpReadSaveSettings();
  fd->priv.bWindowsHeader = s.windowsBmp != 0 ? 1 : 0;
  fd->priv.bRle = (fd->priv.bWindowsHeader && RunLengthAllowed(fd->dwDataType) && s.rleCompress != 0) ? 1 : 0;
  return 1;
}
