/*
 * Plays the host for the fuzz targets: it loads the plug-in once, puts input bytes into a scratch
 * file, and checks what the plug-in leaves behind. The first Plugin() call sets up the scratch
 * folder and the error sink, so it comes before any plug-in call. From then on the sink fills one
 * shared tally, which a target clears before a call and reads after it. A LiveCheck is taken
 * before blocks and files are opened and checked once they are released. Every broken promise ends
 * in Violation(), which aborts the process.
 */
#include "fuzz_host.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "data_types.h"
#include "report.h"  // the table of failure sites
#include "z32host.h"
#include "zplat.h"

namespace fuzz {
namespace {

ReportTally g_reports;

void __cdecl CountReport(void*, DWORD module, DWORD routine, DWORD location, DWORD messageId, const char*) {
  // Whatever the input, a report names one of the plug-in's failure sites.
  bool known = false;
  for (const NamedFailureSite& s : kFailureSiteTable)
    known = known || *s.site == FailureSite{module, routine, location, messageId};
  FUZZ_CHECK(known, "a report that is no failure site of the table");
  // The count covers all reports since the last clear, but the four codes are those of the latest
  // one only.
  ++g_reports.count;
  g_reports.module = module;
  g_reports.routine = routine;
  g_reports.location = location;
  g_reports.messageId = messageId;
}

// The scratch folder: shared memory where there is some, so that writing the
// input costs no disk.
std::string ScratchFolder() {
  // Built on the first call and then reused; the process id in the name keeps fuzzers running side
  // by side out of each other's files.
  static const std::string folder = [] {
    struct stat st;
    const char* base = (stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) ? "/dev/shm" : "/tmp";
    std::string dir = std::string(base) + "/z32fuzz-" + std::to_string((long)getpid());
    mkdir(dir.c_str(), 0700);
    return dir;
  }();
  return folder;
}

// Removes the scratch folder at exit (best effort; a crash leaves it behind).
void RemoveScratch() {
  const std::string dir = ScratchFolder();
  for (const char* name : {"input.bmp", "written.bmp", "VANTOR32.INI", "WIN.INI"}) unlink((dir + "/" + name).c_str());
  // rmdir removes only an empty folder, so a file the targets newly write there must join the list
  // above.
  rmdir(dir.c_str());
}

}  // namespace

const PluginExports& Plugin() {
  static PluginExports exports = [] {
    PluginExports fn;
    // Settings files land in the scratch folder, never in the user's.
    zplat_set_windows_dir(ScratchFolder().c_str());
    // Registered after ScratchFolder() has built its static string: exit work runs in reverse
    // order, so the string still exists when RemoveScratch uses it.
    std::atexit(&RemoveScratch);
    HMODULE module = LoadLibraryA((ProgramFolder() + "Z32BMP.fio").c_str());
    if (module == nullptr) {
      std::fprintf(stderr, "fuzz: cannot load Z32BMP.fio from %s\n", ProgramFolder().c_str());
      std::abort();
    }
    if (const char* missing = ResolveExports(module, &fn)) {
      std::fprintf(stderr, "fuzz: Z32BMP.fio does not export %s\n", missing);
      std::abort();
    }
    ZmSetErrorSink(&CountReport, nullptr);
    return fn;
  }();
  return exports;
}

const ReportTally& Reports() { return g_reports; }
void ClearReports() { g_reports = ReportTally{}; }

void Violation(const char* what) {
  std::fprintf(stderr, "fuzz: VIOLATION: %s (reports %u, last %lu/%lu/%lu %lu)\n", what, g_reports.count,
               (unsigned long)g_reports.module, (unsigned long)g_reports.routine, (unsigned long)g_reports.location,
               (unsigned long)g_reports.messageId);
  std::fflush(stderr);
  std::abort();
}

uint32_t Hash(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// Xorshift would stay at 0 forever from a state of 0, which is why the constructor replaces a zero
// seed.
uint32_t Choices::Next() {
  s_ ^= s_ << 13;
  s_ ^= s_ >> 17;
  s_ ^= s_ << 5;
  return s_;
}

std::string ScratchPath(const char* suffix) { return ScratchFolder() + "/" + suffix; }

HFILE WriteAndOpen(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return HFILE_ERROR;
  const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
  // fclose writes out what is still buffered, so its failure counts as a failed write too.
  if (std::fclose(f) != 0 || !ok) return HFILE_ERROR;
  return _lopen(path.c_str(), OF_READ);
}

LiveCheck::LiveCheck() {
  for (int i = 0; i < ZPLAT_LIVE_COUNT; ++i) counts_[i] = zplat_live(i);
}

void LiveCheck::Check() const {
  static const char* const names[] = {"global blocks", "locks", "heap blocks", "palettes",
                                      "files", "information contexts", "dialogs"};
  static_assert(sizeof names / sizeof names[0] == ZPLAT_LIVE_COUNT, "one name per counter");
  for (int i = 0; i < ZPLAT_LIVE_COUNT; ++i) {
    const long now = zplat_live(i);
    // Any difference counts, so a resource released once too often is caught as well as a leak.
    if (now != counts_[i]) {
      std::fprintf(stderr, "fuzz: live %s %ld -> %ld\n", names[i], counts_[i], now);
      Violation("a resource was left behind");
    }
  }
}

void FreeBlock(HGLOBAL block) {
  if (FileData* fd = static_cast<FileData*>(GlobalLock(block))) {
    if (fd->hPalette) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette));
    // Both fields may hold the same palette, which must be deleted only once.
    if (fd->hPalette2 && fd->hPalette2 != fd->hPalette) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette2));
    GlobalUnlock(block);
  }
  GlobalFree(block);
}

FileData Fields(HGLOBAL block) {
  FileData fd;
  std::memset(&fd, 0, sizeof fd);
  const SIZE_T size = GlobalSize(block);
  const void* p = GlobalLock(block);
  FUZZ_CHECK(p != nullptr, "the probe's block cannot be locked");
  // A block shorter than FileData is copied as far as it goes, and the remaining fields stay zero.
  std::memcpy(&fd, p, size < sizeof fd ? size : sizeof fd);
  GlobalUnlock(block);
  return fd;
}

// Host line bits per pixel; a code outside the six as a byte a pixel.
uint64_t HostBits(uint32_t dataType) {
  const DataTypeFacts* facts = FactsOf(dataType);
  return facts != nullptr ? facts->hostBits : 8;
}

// At 1 bit a pixel, x = 5 and width = 10 give 15 pixels, so 2 bytes, for a layout with wholeRows
// set.
uint64_t HostLineBytes(uint32_t dataType, uint64_t x, uint64_t width) {
  const DataTypeFacts* facts = FactsOf(dataType);
  const uint64_t pixels = facts != nullptr && facts->wholeRows ? x + width : width;
  return (pixels * HostBits(dataType) + 7) / 8;
}

uint64_t HostRowBytes(uint32_t dataType, uint64_t width) { return (width * HostBits(dataType) + 7) / 8; }

namespace {
bool Compressed(const FileData& fd) { return fd.dwCompression == 1 || fd.dwCompression == 2; }
}  // namespace

bool WithinReadCaps(const FileData& fd) {
  // The product is taken in 64 bits so that large header sizes cannot wrap below the cap; 512 x
  // 512 just passes.
  return !Compressed(fd) || (uint64_t)fd.dwWidth * fd.dwHeight <= kMaxRlePixels;
}

bool WithinScaleCaps(const FileData& fd) {
  // A wide image still passes when its pixel total is small: 8192 x 32 does, 8192 x 33 does not.
  return !Compressed(fd) || fd.dwWidth <= kMaxScaledRleWidth || WithinReadCaps(fd);
}

uint32_t Touch(const BYTE* p, uint64_t n) {
  uint32_t h = 0;
  for (uint64_t i = 0; i < n; ++i) h = h * 31 + p[i];
  return h;
}

}  // namespace fuzz
