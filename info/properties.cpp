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

#include "bmp_fields.h"
#include "module_state.h"
#include "report.h"
#include "resource.h"
#include "safe_math.h"
#include "z32misc.h"

namespace {

// Fixed values of the list and its entries.
constexpr uint32_t kPropertyListField0 = 88;
constexpr uint32_t kPropertyEntrySize = 80;
constexpr uint16_t kPropertyKind = 5;
constexpr uint16_t kPropertyIdProfile = 201;
constexpr uint16_t kPropertyIdV5Header = 5900;
constexpr uint32_t kPropertyCount = 2;
// Each data block starts with the number of data bytes that follow it.
constexpr uint32_t kPropertyPrefixSize = 4;
// The version 5 header block: the 124 header bytes after their prefix.
constexpr uint32_t kV5HeaderBlockSize = 128;

// Report tuple of the property list: module 811, routine 1.
constexpr DWORD kPropModule = ReportModule::kProbe;
constexpr DWORD kPropRoutine = 1;
constexpr DWORD kPropLocOpen = 931;     // the file cannot be opened
constexpr DWORD kPropLocProfile = 940;  // the profile does not lie wholly in the file
constexpr DWORD kPropLocHeader = 962;   // the 124-byte header cannot be read in full
// "Insufficient global memory." sites:
constexpr DWORD kPropLocBlockLock = 905;          // zfeGetProperty cannot lock the FileData block
constexpr DWORD kPropLocBuilderBlockLock = 906;   // the list builder cannot lock the FileData block
constexpr DWORD kPropLocProfileAlloc = 920;       // the profile's data block cannot be allocated
constexpr DWORD kPropLocProfileLock = 921;        // ... or locked
constexpr DWORD kPropLocHeaderAlloc = 950;        // the header's data block cannot be allocated
constexpr DWORD kPropLocHeaderLock = 951;         // ... or locked

// What c32SetDLLErrInfo receives when the list itself cannot be allocated:
// error code 1004, module 811, routine 1, location 907.
constexpr DWORD kPropListErrInfo[6] = {0, 1004, 0, 811, 1, 907};

// File header and version 5 info header as they lie at the start of the file.
constexpr uint32_t kHeadBytes = kFileHeaderSize + kV5HeaderSize;  // 138
constexpr uint32_t kV5ProfileOffsetField = 112;
constexpr uint32_t kV5ProfileSizeField = 116;

void PropReport(DWORD location, DWORD messageId = IDS_READ_ERROR) {
  ReportError(PluginInstance(), kPropModule, kPropRoutine, location, messageId);
}

void PropMemoryReport(DWORD location) { PropReport(location, IDS_NO_GLOBAL_MEMORY); }

// A lock held for the length of the call on a block someone else owns.
class LockedBlock {
 public:
  explicit LockedBlock(HGLOBAL h) : handle_(h), data_(h != nullptr ? GlobalLock(h) : nullptr) {}
  LockedBlock(const LockedBlock&) = delete;
  LockedBlock& operator=(const LockedBlock&) = delete;
  ~LockedBlock() {
    if (data_ != nullptr) GlobalUnlock(handle_);
  }
  void* get() const { return data_; }

 private:
  HGLOBAL handle_;
  void* data_;
};

// A global block this routine allocated: freed on every way out unless it is
// handed on with Release(). Any lock taken through Lock() is undone first.
class OwnedBlock {
 public:
  OwnedBlock() = default;
  OwnedBlock(const OwnedBlock&) = delete;
  OwnedBlock& operator=(const OwnedBlock&) = delete;
  ~OwnedBlock() {
    Unlock();
    if (handle_ != nullptr) GlobalFree(handle_);
  }
  bool Allocate(UINT flags, uint32_t bytes) {
    handle_ = GlobalAlloc(flags | GMEM_ZEROINIT, bytes);
    return handle_ != nullptr;
  }
  BYTE* Lock() {
    if (data_ == nullptr) data_ = static_cast<BYTE*>(GlobalLock(handle_));
    return data_;
  }
  void Unlock() {
    if (data_ != nullptr) GlobalUnlock(handle_);
    data_ = nullptr;
  }
  HGLOBAL handle() const { return handle_; }
  HGLOBAL Release() {
    Unlock();
    HGLOBAL h = handle_;
    handle_ = nullptr;
    return h;
  }

 private:
  HGLOBAL handle_ = nullptr;
  BYTE* data_ = nullptr;
};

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
struct DataBlockSites {
  DWORD alloc;
  DWORD lock;
};

template <class Fill>
bool MakeDataBlock(OwnedBlock* block, uint32_t dataBytes, DataBlockSites sites, Fill fill) {
  uint32_t total = 0;
  // The sizes were checked against the file, so the sum fits; were it not
  // to, no block could hold it.
  if (!(SafeSize(dataBytes) + SafeSize(kPropertyPrefixSize)).FitsU32(&total) ||
      !block->Allocate(GMEM_FIXED, total)) {
    PropMemoryReport(sites.alloc);
    return false;
  }
  BYTE* p = block->Lock();
  if (p == nullptr) {
    PropMemoryReport(sites.lock);
    return false;
  }
  std::memcpy(p, &dataBytes, sizeof dataBytes);
  bool ok = fill(p + kPropertyPrefixSize);
  block->Unlock();
  return ok;
}

}  // namespace

HGLOBAL BmpBuildPropertyList(HGLOBAL hFileData) noexcept {
  if (hFileData == nullptr || GlobalSize(hFileData) < kFileDataSize) return nullptr;
  LockedBlock locked(hFileData);
  const FileData* fd = static_cast<const FileData*>(locked.get());
  if (fd == nullptr) {
    PropMemoryReport(kPropLocBuilderBlockLock);
    return nullptr;
  }
  if (!BmpBlockCarriesProfile(*fd)) return nullptr;
  const uint32_t profileOffset = fd->priv.dwProfileOffset;
  const uint32_t profileSize = fd->priv.dwProfileSize;

  char path[MAX_PATH];
  if (!CopyFileName(*fd, path)) {
    PropReport(kPropLocOpen);
    return nullptr;
  }
  FileHolder file(path);
  if (!file.ok()) {
    PropReport(kPropLocOpen);
    return nullptr;
  }

  // Whatever part of the headers is there shows whether this is still a
  // version 5 file; only one that is, cut short inside its header, is the
  // header's read error.
  BYTE head[kHeadBytes] = {};
  const UINT got = _llseek(file.get(), 0, FILE_BEGIN) == 0 ? _lread(file.get(), head, kHeadBytes) : 0;
  const BYTE* v5 = head + kFileHeaderSize;
  const bool readOk = got != static_cast<UINT>(HFILE_ERROR);
  const bool otherType = readOk && got >= 2 && ReadLe16(head) != kBmpFileType;
  const bool otherHeader = readOk && got >= kFileHeaderSize + 4 && ReadLe32(v5) != kV5HeaderSize;
  if (otherType || otherHeader) return nullptr;  // not (or no longer) the file the block describes
  if (got != kHeadBytes) {
    PropReport(kPropLocHeader);
    return nullptr;
  }
  if (ReadLe32(v5 + kV5ProfileOffsetField) != profileOffset || ReadLe32(v5 + kV5ProfileSizeField) != profileSize) {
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
    PropReport(kPropLocProfile);
    return nullptr;
  }

  OwnedBlock list;
  PropertyList* pl = nullptr;
  if (list.Allocate(GMEM_MOVEABLE, sizeof(PropertyList))) pl = reinterpret_cast<PropertyList*>(list.Lock());
  if (pl == nullptr) {
    c32SetDLLErrInfo(kPropListErrInfo[0], kPropListErrInfo[1], kPropListErrInfo[2], kPropListErrInfo[3],
                     kPropListErrInfo[4], kPropListErrInfo[5]);
    return nullptr;
  }
  pl->dwField0 = kPropertyListField0;

  FillEntry(&pl->entries[0], kPropertyIdProfile, IDS_PROPERTY_PROFILE);
  OwnedBlock profile;
  if (!MakeDataBlock(&profile, profileSize, {kPropLocProfileAlloc, kPropLocProfileLock}, [&](BYTE* data) {
        if (ReadAt(file.get(), seekTo, data, profileSize)) return true;
        PropReport(kPropLocProfile);
        return false;
      })) {
    return nullptr;
  }
  pl->entries[0].dwDataLength = profileSize + kPropertyPrefixSize;
  pl->entries[0].hData = HandleToRec(profile.handle());

  FillEntry(&pl->entries[1], kPropertyIdV5Header, IDS_PROPERTY_V5_HEADER);
  OwnedBlock header;
  if (!MakeDataBlock(&header, kV5HeaderSize, {kPropLocHeaderAlloc, kPropLocHeaderLock}, [&](BYTE* data) {
        std::memcpy(data, v5, kV5HeaderSize);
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
  if (hFileData == nullptr || GlobalSize(hFileData) < kFileDataSize) return 0;
  LockedBlock locked(hFileData);
  FileData* fd = static_cast<FileData*>(locked.get());
  if (fd == nullptr) {
    PropMemoryReport(kPropLocBlockLock);
    return 0;
  }
  if (!BmpBlockIsTagged(*fd)) return 0;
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
