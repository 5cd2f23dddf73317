// Probe plus property list, and the information dialog of the same block.
// The input is the file, written where the plug-in can reopen it by the name
// that the host stores in the block. The list's entries are read whole, by
// the lengths they give, from their data blocks, and hold the file's own
// bytes (the profile where the header points, the 124-byte header as
// stored); a second call answers with the cached list. The dialog is dismissed by a scripted Escape.
#include <cstdio>
#include <cstring>

#include "read_common.h"
#include "zplat.h"

namespace {

using namespace fuzz;


// The file's bytes [at, at + n), or false when the file is shorter.
bool FileBytesAre(const uint8_t* file, size_t size, uint64_t at, const BYTE* p, uint64_t n) {
  return at + n <= size && std::memcmp(file + at, p, (size_t)n) == 0;
}

void CheckList(DWORD list, const FileData& fd, const uint8_t* file, size_t size) {
  HGLOBAL h = RecToHandle<HGLOBAL>(list);
  FUZZ_CHECK(GlobalSize(h) >= sizeof(PropertyList), "the list block holds a PropertyList");
  const PropertyList* pl = static_cast<const PropertyList*>(GlobalLock(h));
  FUZZ_CHECK(pl != nullptr, "the list can be locked");
  FUZZ_CHECK(pl->dwCount >= 1 && pl->dwCount <= 2, "a list has one or two entries");
  for (uint32_t i = 0; i < pl->dwCount; ++i) {
    const PropertyEntry& e = pl->entries[i];
    FUZZ_CHECK(e.wPropertyId == kPropertyIdProfile || e.wPropertyId == kPropertyIdV5Header, "an entry is the profile or the header");
    HGLOBAL data = RecToHandle<HGLOBAL>(e.hData);
    FUZZ_CHECK(GlobalSize(data) >= e.dwDataLength, "an entry's data block holds its length");
    const BYTE* p = static_cast<const BYTE*>(GlobalLock(data));
    FUZZ_CHECK(p != nullptr || e.dwDataLength == 0, "an entry's data can be locked");
    if (p != nullptr) {
      Touch(p, e.dwDataLength);
      FUZZ_CHECK(e.dwDataLength >= 4, "an entry's data starts with its length");
      uint32_t prefix = 0;
      std::memcpy(&prefix, p, 4);
      FUZZ_CHECK(prefix == e.dwDataLength - 4, "the length prefix counts the data after it");
      if (e.wPropertyId == kPropertyIdProfile) {
        FUZZ_CHECK(prefix == fd.priv.dwProfileSize, "the profile has the header's size");
        FUZZ_CHECK(FileBytesAre(file, size, 14 + (uint64_t)fd.priv.dwProfileOffset, p + 4, prefix),
                   "the profile is the file's bytes where the header points");
      } else {
        FUZZ_CHECK(prefix == 124 && FileBytesAre(file, size, 14, p + 4, 124),
                   "the header entry is the file's 124-byte header");
      }
      GlobalUnlock(data);
    }
  }
  GlobalUnlock(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const PluginExports& fn = Plugin();
  Choices choose(Hash(data, size));
  const ArmedFault fault = ArmedFault::Draw(choose, true);
  const bool faultInProbe = choose.OneIn(3);
  LiveCheck live;
  {
    ProbedInput in(data, size, faultInProbe ? fault : ArmedFault{});
    if (in.accepted()) {
      // The host names the file in the block; the list is built from that name.
      if (FileData* fd = static_cast<FileData*>(GlobalLock(in.block()))) {
        std::snprintf(fd->szFileName, MAX_PATH, "%s", in.path().c_str());
        GlobalUnlock(in.block());
      }
      DWORD list = 0;
      ClearReports();
      if (!faultInProbe) fault.Arm();
      const LONG result = fn.GetProperty(in.block(), &list);
      ArmedFault::Disarm();
      if (result != 0) {
        FUZZ_CHECK(Reports().count == 0, "a property list is not reported");
        FUZZ_CHECK(list != 0, "a list is handed over");
        CheckList(list, Fields(in.block()), data, size);
        DWORD again = 0;
        FUZZ_CHECK(fn.GetProperty(in.block(), &again) != 0 && again == list, "the list is built once per block");
        FreePropertyList(list);
      } else {
        FUZZ_CHECK(Reports().count <= 1, "a missing list is reported at most once");
      }

      // The information dialog, dismissed at once.
      zplat_dialog_script("esc");
      ClearReports();
      const LONG shown = fn.ShowDlgFileData(0, nullptr, in.block(), 0, 0, 0);
      zplat_dialog_reset();
      FUZZ_CHECK(shown >= 0 && shown <= 3, "the dialog ends with its code or 0");
      FUZZ_CHECK(Reports().count <= 1, "the dialog reports at most once");
    }
  }
  live.Check();
  return 0;
}
