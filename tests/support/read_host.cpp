/*
 * Records what a read hands its line callback, and sets up and cleans up the reader tests. The
 * fixture passes a ReadHost's request and Proc to the plug-in, Proc appends one Call per callback,
 * and RowBytes searches those calls afterwards. The fixture owns the open file and the probed
 * blocks, and releases them before the base class's teardown runs.
 */
#include "read_host.h"

#include <cstring>
#include <map>
#include <ostream>

#include "fault_site.h"

uint32_t HostLineBytes(uint32_t dataType, LONG x, LONG width) {
  switch (dataType) {
    case kTypeBlackWhite:
      // Counts from bit 0 of the line, not from pixel x: x = 3 and width = 10 give 20 / 8 = 2
      // bytes, which hold bits 3 to 12.
      return (uint32_t)((x + width + 7) / 8);
    case kType16Color:
      return (uint32_t)(x + width);
    case kTypeHiColor:
      return 2u * (uint32_t)width;
    case kTypeTrueColor:
      return 3u * (uint32_t)width;
    default:
      return (uint32_t)width;
  }
}

ReadHost::ReadHost(uint32_t dataType) : dataType_(dataType) {
  std::memset(&req_, 0, sizeof req_);
  req_.host = this;
}

void ReadHost::SetBand(uint32_t x, uint32_t y, uint32_t xCount, uint32_t yCount) {
  req_.request.dwXStart = x;
  req_.request.dwYStart = y;
  req_.request.dwXCount = xCount;
  req_.request.dwYCount = yCount;
}

LONG WINAPI ReadHost::Proc(ReadRequest* pRequest, LONG x, LONG y, LONG width, LONG lines, BYTE** lineArray,
                           LONG flags, LONG arg8, LONG arg9) {
  // The cast relies on request being the first member of HostedReadRequest, so pRequest must come
  // from ReadHost::request(); a bare ReadRequest has no host pointer behind it.
  ReadHost* host = reinterpret_cast<HostedReadRequest*>(pRequest)->host;
  Call call{pRequest, x, y, width, lines, flags, arg8, arg9, nullptr, {}};
  // A call with no line, or with several, is still logged, but with a null pointer and empty
  // bytes.
  if (lineArray != nullptr && lineArray[0] != nullptr && lines == 1) {
    call.pointer = lineArray[0];
    const uint32_t n = HostLineBytes(host->dataType_, x, width);
    call.bytes.assign(lineArray[0], lineArray[0] + n);
  }
  host->calls.push_back(std::move(call));
  // The call is already logged, so size() - 1 is its index: stopAt = 2 answers the third call and
  // leaves three entries in calls.
  if ((int)host->calls.size() - 1 == host->stopAt) return host->stopValue;
  return 1;
}

const std::vector<BYTE>* ReadHost::RowBytes(LONG y) const {
  // The result points into calls, so another callback or a change to calls can invalidate it. A
  // logged row whose line was not copied gives an empty vector, not null.
  for (auto it = calls.rbegin(); it != calls.rend(); ++it)
    if (it->y == y) return &it->bytes;
  return nullptr;
}

std::string MessageText(DWORD messageId) {
  static const std::map<DWORD, std::string> texts = {
      {7115, "Insufficient global memory."},
      {7119, "Invalid parameter."},
      {7120, "Unknown file format."},
      {7121, "File reading error."},
      {7123, "Unknown file format or file contains unsupported characteristics."},
      {7125, "Unable to create the color palette."},
  };
  auto it = texts.find(messageId);
  return it == texts.end() ? std::string() : it->second;
}

ReportTuple Expected(DWORD module, DWORD routine, DWORD location, DWORD messageId) {
  ReportTuple r;
  r.module = module;
  r.routine = routine;
  r.location = location;
  r.messageId = messageId;
  r.text = MessageText(messageId);
  return r;
}

void ReaderTest::TearDown() {
  ResetFaults();
  // A block belongs in block_ or in kept_, not both, or it would be freed twice.
  if (block_ != nullptr) FreeBlock(block_);
  for (HGLOBAL h : kept_) FreeBlock(h);
  block_ = nullptr;
  kept_.clear();
  file_.reset();
  PluginTest::TearDown();
}

void ReaderTest::Open(const std::vector<uint8_t>& bytes) {
  file_ = std::make_unique<TempBmpFile>(bytes);
  EXPECT_NE(file_->handle(), HFILE_ERROR);
}

HGLOBAL ReaderTest::Probe(const std::vector<uint8_t>& bytes) {
  Open(bytes);
  return fn_.GetFileData(file_->handle(), 0, 0, 0);
}

LONG ReaderTest::Read(HGLOBAL block, ReadHost& host) {
  return fn_.FileRead(file(), 0, block, host.request(), &ReadHost::Proc, 0);
}

LONG ReaderTest::ProbeAndRead(const BmpLayout& layout, ReadHost& host) {
  if (block_ != nullptr) FreeBlock(block_);
  block_ = Probe(layout);
  if (block_ == nullptr || block_ == ProbeFailed()) {
    ADD_FAILURE() << "probe refused the fixture";
    // Drops the -1 marker so that block_ holds either a real block or null; the reader is not
    // called in this case.
    block_ = nullptr;
    return -99;
  }
  {
    // The inner scope unlocks the block before the read. Zero counts mean that no band was chosen,
    // and filling them in changes the host: reused after a 4 x 3 image, it still asks for 4 x 3 of
    // the next one.
    BlockView fd(block_);
    if (host.request()->dwYCount == 0 && host.request()->dwXCount == 0)
      host.SetBand(0, 0, fd->dwWidth, fd->dwHeight);
  }
  return Read(block_, host);
}

HGLOBAL ReaderTest::Keep(HGLOBAL block) {
  if (block != nullptr && block != ProbeFailed()) kept_.push_back(block);
  return block;
}

std::vector<ReportTuple> ReaderTest::ReadArmed(const BmpLayout& layout, ReadHost& host, unsigned nth, ArmedRead* out) {
  ClearReports();
  HGLOBAL h = Probe(layout);
  EXPECT_NE(h, ProbeFailed());
  // Arming after the probe makes nth count from the start of the read.
  ArmFault(nth);
  out->result = Read(h, host);
  DisarmFault();
  out->lines = host.calls.size();
  // The palette value must be taken before FreeBlock, which deletes the palette and releases the
  // block.
  out->palette = BlockView(h)->hPalette;
  FreeBlock(h);
  // The comparison is with the counts at SetUp, so call this while the test holds no other blocks.
  ExpectLive(0, 0);
  return reports();
}

void ReaderTest::FreeBlock(HGLOBAL block) {
  if (block == nullptr || block == ProbeFailed()) return;
  if (FileData* fd = static_cast<FileData*>(GlobalLock(block))) {
    // The palette handles are stored inside the block, so they must be deleted while it is still
    // locked and allocated.
    if (fd->hPalette) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette));
    if (fd->hPalette2) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette2));
    fd->hPalette = fd->hPalette2 = 0;
    GlobalUnlock(block);
  }
  GlobalFree(block);
}

void ReaderTest::ExpectLive(long globals, long palettes) const {
  // Without fault injection the expected difference is 0, whatever the caller passes.
  EXPECT_EQ(LiveCount(Live::Global) - live_[(size_t)Live::Global], HaveFaultInjection() ? globals : 0) << "global blocks";
  EXPECT_EQ(LiveCount(Live::Locks) - live_[(size_t)Live::Locks], 0) << "locks";
  EXPECT_EQ(LiveCount(Live::Heap) - live_[(size_t)Live::Heap], 0) << "heap blocks";
  EXPECT_EQ(LiveCount(Live::Palettes) - live_[(size_t)Live::Palettes], HaveFaultInjection() ? palettes : 0)
      << "palettes";
  EXPECT_EQ(LiveCount(Live::Contexts) - live_[(size_t)Live::Contexts], 0) << "information contexts";
}

const LoadedPlugin& Plugin() {
  // The load runs once, at the first call; if it fails, all three pointers stay null.
  static const LoadedPlugin plugin = [] {
    LoadedPlugin p;
    p.module = LoadLibraryA((ProgramFolder() + "Z32BMP.fio").c_str());
    if (p.module != nullptr) {
      p.getFileData = ProcAs<decltype(&zfBmpGetFileData)>(GetProcAddress(p.module, "zfBmpGetFileData"));
      p.fileRead = ProcAs<decltype(&zfBmpFileRead)>(GetProcAddress(p.module, "zfBmpFileRead"));
    }
    return p;
  }();
  return plugin;
}
