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

namespace {

// The two keys of one choice are read and written together under a mutex
// of the plug-in's that every process loading it shares, so that no save
// meets another one half done (one key of each would be a choice nobody
// made) and no reader sees half of one. The profile calls cannot make two
// keys one change by themselves: each changes one key (which keeps every
// other key of the file, whoever writes it), and a section written whole
// would undo whatever another writer put into it since it was read. The
// keys are only ever written in two calls that follow each other, so a
// holder that does not let go within the wait has hung: the keys are then
// read or written without the mutex, as they would be if it could not be
// made at all.
class SettingsKeysLock {
 public:
  SettingsKeysLock() : mutex_(CreateMutexA(nullptr, FALSE, "Z32BMP.SaveSettings")) {
    if (mutex_ == nullptr) return;
    const DWORD wait = WaitForSingleObject(mutex_, kWaitMilliseconds);
    // An owner that ended without letting go leaves it to the next.
    held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
  }
  ~SettingsKeysLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  SettingsKeysLock(const SettingsKeysLock&) = delete;
  SettingsKeysLock& operator=(const SettingsKeysLock&) = delete;

 private:
  static constexpr DWORD kWaitMilliseconds = 5000;
  HANDLE mutex_;
  bool held_ = false;
};

}  // namespace

BmpSaveSettings BmpReadSaveSettings() {
  BmpSaveSettings s{kDefaultWindowsBmp, kDefaultRleCompress};
  char file[MAX_PATH];
  // Without the name there is no file to read: the defaults stand, as they
  // do for a missing file.
  if (!BmpSettingsFileName(file, sizeof file)) return s;
  SettingsKeysLock both;
  s.windowsBmp = GetPrivateProfileIntA(BMP_SETTINGS_SECTION, BMP_KEY_WINDOWS, kDefaultWindowsBmp, file);
  s.rleCompress = GetPrivateProfileIntA(BMP_SETTINGS_SECTION, BMP_KEY_RLE, kDefaultRleCompress, file);
  return s;
}

bool BmpWriteSaveSettings(BOOL windows, BOOL rle) {
  char file[MAX_PATH];
  if (!BmpSettingsFileName(file, sizeof file)) return false;
  SettingsKeysLock both;
  const bool windowsWritten =
      WritePrivateProfileStringA(BMP_SETTINGS_SECTION, BMP_KEY_WINDOWS, windows ? "1" : "0", file) != FALSE;
  return WritePrivateProfileStringA(BMP_SETTINGS_SECTION, BMP_KEY_RLE, rle ? "1" : "0", file) != FALSE &&
         windowsWritten;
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
