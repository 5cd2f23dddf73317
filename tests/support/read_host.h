// A recording host for reader tests, and the fixture of the reader suites
// (plug-in loaded as a host loads it, recorded error reports, leak checks).
//
// The recording host: a ReadLineProc that logs every call with
// its arguments and a copy of the line it was handed, and can stop the read
// at a chosen call with 0 or a negative value.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "plugin_fixture.h"
#include "recording_host.h"
#include "z32bmp.h"
#include "zwin.h"

class ReadHost;

// The request the reader gets, followed by the host's pointer back to itself.
struct HostedReadRequest {
  ReadRequest request;
  ReadHost* host;
};

class ReadHost {
 public:
  struct Call {
    ReadRequest* request;
    LONG x, y, width, lines, flags, arg8, arg9;
    const BYTE* pointer;      // the line pointer as handed over
    std::vector<BYTE> bytes;  // copy of the line from the pointer (HostLineBytes)
  };

  // dataType selects how many bytes of each line are copied.
  explicit ReadHost(uint32_t dataType);

  // The band (dwXStart, dwYStart, dwXCount, dwYCount).
  void SetBand(uint32_t x, uint32_t y, uint32_t xCount, uint32_t yCount);
  ReadRequest* request() { return &req_.request; }
  static LONG WINAPI Proc(ReadRequest* pRequest, LONG x, LONG y, LONG width, LONG lines, BYTE** lineArray, LONG flags,
                          LONG arg8, LONG arg9);

  // 0-based call index at which to answer stopValue instead of 1; -1 never.
  int stopAt = -1;
  LONG stopValue = 0;

  std::vector<Call> calls;
  // The copied line of image row y from the last call that delivered it, or
  // null.
  const std::vector<BYTE>* RowBytes(LONG y) const;

 private:
  uint32_t dataType_;
  HostedReadRequest req_;
};

// Bytes that a host line of `width` pixels at column x occupies from the
// pointer the reader hands over: black and white and 16-colour lines start
// at the line's first pixel (the pointer is not advanced by x), every other
// layout at pixel x.
uint32_t HostLineBytes(uint32_t dataType, LONG x, LONG width);

// ---- the reader suites' fixture ----------------------------------------------
// The report tuples the readers send, with the texts of their identifiers.
enum : DWORD {
  kMsgMemory = 7115,
  kMsgParameter = 7119,
  kMsgFormat = 7120,
  kMsgRead = 7121,
  kMsgUnsupportedFile = 7123,
  kMsgPalette = 7125,
};
std::string MessageText(DWORD messageId);
ReportTuple Expected(DWORD module, DWORD routine, DWORD location, DWORD messageId);

// A locked view of a block for the length of a scope.
class BlockView {
 public:
  explicit BlockView(HGLOBAL h) : h_(h), fd_(static_cast<FileData*>(GlobalLock(h))) {}
  ~BlockView() {
    if (fd_) GlobalUnlock(h_);
  }
  BlockView(const BlockView&) = delete;
  BlockView& operator=(const BlockView&) = delete;
  FileData* operator->() const { return fd_; }
  FileData* get() const { return fd_; }
  const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(fd_); }

 private:
  HGLOBAL h_;
  FileData* fd_;
};

// The plug-in fixture with fixture files and blocks: every block the test
// keeps is freed (with its palettes) before the fixture checks that every
// live-resource counter is back where it started.
class ReaderTest : public PluginTest {
 protected:
  void TearDown() override;

  // Writes the file, opens it and probes it; the file stays open for reads.
  HGLOBAL Probe(const std::vector<uint8_t>& bytes);
  HGLOBAL Probe(const BmpLayout& layout) { return Probe(BuildBmp(layout)); }
  // Opens the file without probing it (for faults armed before the probe).
  void Open(const std::vector<uint8_t>& bytes);
  HFILE file() const { return file_ ? file_->handle() : HFILE_ERROR; }
  // zfBmpFileRead on the open file.
  LONG Read(HGLOBAL block, ReadHost& host);
  // Probe, then read (the whole image unless the host has a band); the block
  // is kept in block_.
  LONG ProbeAndRead(const BmpLayout& layout, ReadHost& host);
  // One attempt of a fault case (fault_site.h): probes `layout`, reads it
  // with `host` with the nth call armed right before the read, frees the
  // block with its palettes and checks that nothing is left; what the read
  // did goes to *out, the reports are returned.
  struct ArmedRead {
    LONG result = 0;
    size_t lines = 0;       // callbacks made
    uint32_t palette = 0;   // hPalette after the read
  };
  std::vector<ReportTuple> ReadArmed(const BmpLayout& layout, ReadHost& host, unsigned nth, ArmedRead* out);
  // Keeps a block to free (with its palettes) at the end of the test.
  HGLOBAL Keep(HGLOBAL block);
  // Deletes the block's palettes and frees it.
  static void FreeBlock(HGLOBAL block);

  const std::vector<ReportTuple>& reports() const { return host_.reports(); }
  void ClearReports() { host_.Clear(); }

  // Exactly `globals` global blocks (unlocked) and `palettes` palettes more
  // than at SetUp: no locks, heap blocks or contexts left.
  void ExpectLive(long globals, long palettes) const;

  std::unique_ptr<TempBmpFile> file_;
  std::vector<HGLOBAL> kept_;
  HGLOBAL block_ = nullptr;
};

// The handle value the probe answers with on memory and palette failures.
inline HGLOBAL ProbeFailed() { return (HGLOBAL)(intptr_t)-1; }

// ---- older names of the fixture, kept for suites written against them ------------
// Z32BMP.fio loaded once for the whole program, with the reading exports.
struct LoadedPlugin {
  HMODULE module = nullptr;
  decltype(&zfBmpGetFileData) getFileData = nullptr;
  decltype(&zfBmpFileRead) fileRead = nullptr;
};
const LoadedPlugin& Plugin();
inline bool FaultsAvailable() { return HaveFaultInjection(); }
#define SKIP_WITHOUT_FAULTS() Z32_REQUIRE_FAULTS()
