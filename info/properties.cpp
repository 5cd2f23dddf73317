// The extended property list (see properties.h).
//
// Choices made here, beyond the fixed layout of the records:
// - The file is opened and its headers are read before anything is allocated,
//   so that the profile's place and size can be checked, in 64-bit arithmetic,
//   against the file's real length: a profile that does not lie wholly inside
//   the file is refused as a short profile read, never allocated, wrapped
//   round to the file header, or read in part.
// - The reopened file must still be the version 5 file the block describes
//   (type "BM", a 124-byte info header, the same profile offset and size).
//   A block that has served to save a file keeps the version 5 fields of the
//   file that was read while szFileName may name the file just written; such
//   a file gets the same silent refusal as any file without a profile, never
//   bytes that belong to another file.
// - The 124 header bytes are read once, with that check, and copied into
//   their data block later. A file too short for the header is refused when
//   the bytes it has show another kind of file (a small file just written
//   with a 40-byte header); only a version 5 header cut short is reported.
// - Data blocks are fixed memory, as the host expects, but are always reached
//   through GlobalLock: only on Windows is a fixed block's handle its address.
// - Memory that cannot be had (a data block, or the lock of the FileData
//   block) is reported as "Insufficient global memory." at a site of its
//   own, so that a host can tell it from a file without a profile, which
//   alone stays silent. The list itself keeps its c32SetDLLErrInfo record.
#include "properties.h"

#include <cstring>

#include "bmp_headers.h"
#include "file_data_lock.h"
#include "global_block.h"
#include "module_state.h"
#include "report.h"
#include "resource.h"
#include "safe_math.h"

namespace {

// Fixed values of the list and its entries.
constexpr uint32_t kPropertyListField0 = 88;
constexpr uint32_t kPropertyEntrySize = 80;
constexpr uint16_t kPropertyKind = 5;
constexpr uint32_t kPropertyCount = 2;
// Each data block starts with the number of data bytes that follow it.
constexpr uint32_t kPropertyPrefixSize = 4;
// The version 5 header block: the 124 header bytes after their prefix.
constexpr uint32_t kV5HeaderBlockSize = 128;

// What z32Comm's error record receives when the list itself cannot be
// allocated: error code 1004 with the site's module, routine and location.
constexpr DWORD kPropertyListErrorCode = 1004;

// File header and version 5 info header as they lie at the start of the file.
struct FileHead {
  BmpFileHeader file;
  BmpV5Header v5;
};
static_assert(sizeof(FileHead) == kFileHeaderSize + kV5HeaderSize, "the headers follow each other");

// A file of the _lopen family, closed on every way out.
class FileHolder {
 public:
  explicit FileHolder(const char* path) : file_(_lopen(path, OF_READ)) {}
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  ~FileHolder() {
    if (file_ != HFILE_ERROR) _lclose(file_);
  }
  bool ok() const { return file_ != HFILE_ERROR; }
  HFILE get() const { return file_; }

 private:
  HFILE file_;
};

// Reads exactly `bytes` bytes at `offset`; false on a failed seek or a short read.
bool ReadAt(HFILE file, int32_t offset, void* buffer, uint32_t bytes) {
  if (_llseek(file, offset, FILE_BEGIN) != offset) return false;
  return _lread(file, buffer, bytes) == bytes;
}

// The block's file name, bounded by the field's documented 259 characters.
// A name without its terminator in that room opens no file.
bool CopyFileName(const FileData& fd, char (&path)[MAX_PATH]) {
  const void* end = std::memchr(fd.szFileName, 0, MAX_PATH);
  if (end == nullptr || end == fd.szFileName) return false;
  std::memcpy(path, fd.szFileName, static_cast<const char*>(end) - fd.szFileName + 1);
  return true;
}

void FillEntry(PropertyEntry* entry, uint16_t id, UINT nameId) {
  entry->dwEntrySize = kPropertyEntrySize;
  entry->wKind = kPropertyKind;
  entry->wPropertyId = id;
  // A name that does not load leaves the field empty; the data still serves.
  LoadStringA(PluginInstance(), nameId, entry->szName, sizeof entry->szName);
}

// A length-prefixed data block of fixed memory, filled by `fill` through its
// lock. Memory that cannot be had is reported at the block's own sites; a
// failed fill has been reported by `fill`.
template <class Fill>
bool MakeDataBlock(GlobalBlock* block, uint32_t dataBytes, const FailureSite& allocFailure,
                   const FailureSite& lockFailure, Fill fill) {
  // The sizes were checked against the file, so the sum fits; were it not
  // to, no block could hold it.
  BYTE* p = block->Take(SafeSize(dataBytes) + SafeSize(kPropertyPrefixSize), allocFailure, lockFailure, GMEM_FIXED);
  if (p == nullptr) return false;
  std::memcpy(p, &dataBytes, sizeof dataBytes);
  bool ok = fill(p + kPropertyPrefixSize);
  block->Unlock();
  return ok;
}

}  // namespace

HGLOBAL BmpBuildPropertyList(HGLOBAL hFileData) noexcept {
  FileDataLock lock(hFileData);
  if (!lock.present()) return nullptr;
  const FileData* fd = lock.get();
  if (fd == nullptr) {
    Report(site::kPropertyBuilderBlockLock);
    return nullptr;
  }
  if (!BmpBlockCarriesProfile(*fd)) return nullptr;
  const uint32_t profileOffset = fd->priv.dwProfileOffset;
  const uint32_t profileSize = fd->priv.dwProfileSize;

  char path[MAX_PATH];
  if (!CopyFileName(*fd, path)) {
    Report(site::kPropertyOpen);
    return nullptr;
  }
  FileHolder file(path);
  if (!file.ok()) {
    Report(site::kPropertyOpen);
    return nullptr;
  }

  // Whatever part of the headers is there shows whether this is still a
  // version 5 file; only one that is, cut short inside its header, is the
  // header's read error.
  FileHead head{};
  const UINT got = _llseek(file.get(), 0, FILE_BEGIN) == 0 ? _lread(file.get(), &head, sizeof head) : 0;
  const BmpV5Header& v5 = head.v5;
  const bool readOk = got != static_cast<UINT>(HFILE_ERROR);
  const bool otherType = readOk && got >= sizeof head.file.bfType && head.file.bfType != kBmpFileType;
  const bool otherHeader = readOk && got >= kFileHeaderSize + sizeof v5.info.biSize && v5.info.biSize != kV5HeaderSize;
  if (otherType || otherHeader) return nullptr;  // not (or no longer) the file the block describes
  if (got != sizeof head) {
    Report(site::kPropertyHeaderRead);
    return nullptr;
  }
  if (v5.bV5ProfileData != profileOffset || v5.bV5ProfileSize != profileSize) {
    return nullptr;  // a version 5 file, but not the one the block describes
  }

  // The profile must end inside the file; its start must be a position that
  // _llseek can take.
  const LONG fileLength = _llseek(file.get(), 0, FILE_END);
  const SafeSize profileStart = SafeSize(kFileHeaderSize) + SafeSize(profileOffset);
  const SafeSize profileEnd = profileStart + SafeSize(profileSize);
  int32_t seekTo = 0;
  if (fileLength < 0 || !profileEnd.valid() || profileEnd.value() > static_cast<uint64_t>(fileLength) ||
      !profileStart.FitsSeek(&seekTo)) {
    Report(site::kPropertyProfileRead);
    return nullptr;
  }

  GlobalBlock list;
  PropertyList* pl = nullptr;
  if (list.Allocate(sizeof(PropertyList))) pl = list.LockAs<PropertyList>();
  if (pl == nullptr) {
    RecordDllError(site::kPropertyListAlloc, kPropertyListErrorCode);
    return nullptr;
  }
  pl->dwField0 = kPropertyListField0;

  FillEntry(&pl->entries[0], kPropertyIdProfile, IDS_PROPERTY_PROFILE);
  GlobalBlock profile;
  if (!MakeDataBlock(&profile, profileSize, site::kPropertyProfileAlloc, site::kPropertyProfileLock, [&](BYTE* data) {
        if (ReadAt(file.get(), seekTo, data, profileSize)) return true;
        Report(site::kPropertyProfileRead);
        return false;
      })) {
    return nullptr;
  }
  pl->entries[0].dwDataLength = profileSize + kPropertyPrefixSize;
  pl->entries[0].hData = HandleToRec(profile.handle());

  FillEntry(&pl->entries[1], kPropertyIdV5Header, IDS_PROPERTY_V5_HEADER);
  GlobalBlock header;
  if (!MakeDataBlock(&header, kV5HeaderSize, site::kPropertyHeaderAlloc, site::kPropertyHeaderLock, [&](BYTE* data) {
        std::memcpy(data, &v5, kV5HeaderSize);
        return true;
      })) {
    return nullptr;
  }
  pl->entries[1].dwDataLength = kV5HeaderBlockSize;
  pl->entries[1].hData = HandleToRec(header.handle());

  // Complete: the count goes in last, then everything passes to the host.
  pl->dwCount = kPropertyCount;
  profile.Release();
  header.Release();
  return list.Release();
}

extern "C" LONG WINAPI zfeGetProperty(HGLOBAL hFileData, DWORD* phPropertyList) {
  if (phPropertyList == nullptr) return 0;
  *phPropertyList = 0;
  // A block too small to hold the private area cannot be ours, tagged or not.
  FileDataLock lock(hFileData);
  if (!lock.present()) return 0;
  FileData* fd = lock.get();
  if (fd == nullptr) {
    Report(site::kPropertyBlockLock);
    return 0;
  }
  if (!lock.tagged()) return 0;
  if (fd->hProperties != 0) {
    *phPropertyList = fd->hProperties;
    return 1;
  }
  HGLOBAL list = BmpBuildPropertyList(hFileData);
  if (list == nullptr) return 0;
  fd->hProperties = HandleToRec(list);
  *phPropertyList = fd->hProperties;
  return 1;
}
