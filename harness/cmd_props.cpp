// zfhost props FILE [--icc OUT.icc] [--v5 OUT.bin]: probes the file, names it
// in the block as a host does, asks for the extended property list and prints
// it, one name=value a line:
//   count=2
//   entry0.id=201
//   entry0.name=Profile
//   entry0.length=3004      (the data block, its 4-byte length prefix included)
//   ...
// --icc and --v5 write the data of the profile entry and of the version 5
// header entry (without the prefix) to files. A file without a profile prints
// count=0 (status 0); asking it for either output is a failure. A list that
// could not be made (a report, or the host's error record that the plug-in
// leaves through c32SetDLLErrInfo) ends with status 1 and no count.
#include <cstdio>
#include <cstring>
#include <string>

#include "host_image.h"
#include "z32host.h"

namespace {

constexpr uint16_t kIdProfile = 201;
constexpr uint16_t kIdV5Header = 5900;

// The data of one block: its prefix says how many bytes follow, bounded by
// the length the entry gives.
bool WriteEntryData(const PropertyEntry& e, const char* path) {
  HGLOBAL h = RecToHandle<HGLOBAL>(e.hData);
  const BYTE* p = static_cast<const BYTE*>(GlobalLock(h));
  if (p == nullptr || e.dwDataLength < 4) {
    if (p != nullptr) GlobalUnlock(h);
    return false;
  }
  uint32_t n = 0;
  std::memcpy(&n, p, 4);
  if (n > e.dwDataLength - 4) n = e.dwDataLength - 4;
  bool ok = false;
  if (FILE* out = std::fopen(path, "wb")) {
    ok = std::fwrite(p + 4, 1, n, out) == n;
    ok = (std::fclose(out) == 0) && ok;
  }
  GlobalUnlock(h);
  return ok;
}

// What the host does with a list it is done with.
void FreeList(DWORD list) {
  HGLOBAL h = RecToHandle<HGLOBAL>(list);
  if (auto* pl = static_cast<PropertyList*>(GlobalLock(h))) {
    for (const PropertyEntry& e : pl->entries)
      if (e.hData != 0) GlobalFree(RecToHandle<HGLOBAL>(e.hData));
    GlobalUnlock(h);
  }
  GlobalFree(h);
}

// zfeGetProperty, with what it left in the host's error record said on
// standard error and counted like a report: a list the plug-in could not
// make is no "file without a profile".
LONG GetPropertyList(Host& host, HGLOBAL block, DWORD* list) {
  const DWORD recordsBefore = c32GetDLLErrInfo(nullptr);
  const LONG result = host.fn.GetProperty(block, list);
  DWORD args[6] = {};
  if (c32GetDLLErrInfo(args) != recordsBefore) {
    ++host.reports;
    Fail("the host's error record says " + std::to_string(args[3]) + "/" + std::to_string(args[4]) + "/" +
         std::to_string(args[5]) + " error " + std::to_string(args[1]) + ": the property list could not be made");
  }
  return result;
}

int Props(Host& host, int argc, char** argv) {
  const char* file = nullptr;
  const char* iccOut = nullptr;
  const char* v5Out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--icc") || !std::strcmp(argv[i], "--v5")) {
      if (i + 1 == argc) return UsageError("props", std::string(argv[i]) + " needs a file");
      (argv[i][2] == 'i' ? iccOut : v5Out) = argv[i + 1];
      ++i;
    } else if (argv[i][0] == '-' || file != nullptr) {
      return UsageError("props", std::string("unexpected argument ") + argv[i]);
    } else {
      file = argv[i];
    }
  }
  if (file == nullptr) return UsageError("props", "props needs a FILE");
  if (std::strlen(file) >= MAX_PATH) return Fail(std::string("file name too long: ") + file);

  ProbedBmp bmp;
  if (int status = bmp.Open(host, file)) return status;
  HGLOBAL block = bmp.block();
  // The host names the file in the block; the list is built from that name.
  if (auto* fd = static_cast<FileData*>(GlobalLock(block))) {
    std::snprintf(fd->szFileName, MAX_PATH, "%s", file);
    GlobalUnlock(block);
  }

  DWORD list = 0;
  int status = kExitOk;
  if (GetPropertyList(host, block, &list) == 0) {
    if (host.reports > 0) {
      status = kExitFailure;  // reported already
    } else {
      std::printf("count=0\n");
      if (iccOut != nullptr || v5Out != nullptr) status = Fail(std::string(file) + " carries no profile");
    }
    return status;
  }

  PropertyList pl{};
  if (const void* p = GlobalLock(RecToHandle<HGLOBAL>(list))) {
    std::memcpy(&pl, p, sizeof pl);
    GlobalUnlock(RecToHandle<HGLOBAL>(list));
  }
  const uint32_t count = pl.dwCount < 2 ? pl.dwCount : 2;
  std::printf("count=%lu\n", (unsigned long)pl.dwCount);
  bool wroteIcc = false, wroteV5 = false;
  for (uint32_t i = 0; i < count; ++i) {
    const PropertyEntry& e = pl.entries[i];
    std::printf("entry%lu.id=%u\n", (unsigned long)i, (unsigned)e.wPropertyId);
    size_t nameLength = 0;
    while (nameLength < sizeof e.szName && e.szName[nameLength] != '\0') ++nameLength;
    std::printf("entry%lu.name=%.*s\n", (unsigned long)i, (int)nameLength, e.szName);
    std::printf("entry%lu.length=%lu\n", (unsigned long)i, (unsigned long)e.dwDataLength);
    const char* out = e.wPropertyId == kIdProfile ? iccOut : e.wPropertyId == kIdV5Header ? v5Out : nullptr;
    if (out == nullptr) continue;
    if (!WriteEntryData(e, out)) {
      status = Fail(std::string("cannot write ") + out);
      continue;
    }
    (e.wPropertyId == kIdProfile ? wroteIcc : wroteV5) = true;
  }
  if (status == kExitOk && ((iccOut != nullptr && !wroteIcc) || (v5Out != nullptr && !wroteV5)))
    status = Fail("the list has no entry for the output asked for");

  FreeList(list);
  return status;
}

}  // namespace

ZFHOST_COMMAND(props, "props", "FILE [--icc OUT.icc] [--v5 OUT.bin]",
               "print the extended property list; write the profile and the version 5 header", &Props);
