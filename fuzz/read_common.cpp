/*
 * Draws and arms a single platform fault, and ties the probe of the fuzzed bytes to an object that
 * owns the open file and the resulting block. The constructor writes the file, probes it with the
 * fault armed for that call alone, then checks the outcome; the destructor releases what was
 * obtained.
 */
#include "read_common.h"

#include <cstring>

#include "zplat.h"

namespace fuzz {

ArmedFault ArmedFault::Draw(Choices& c, bool withFileOpen) {
  ArmedFault f;
  if (!c.OneIn(8)) return f;
  static const int kinds[] = {ZPLAT_FAULT_GLOBAL_ALLOC, ZPLAT_FAULT_GLOBAL_REALLOC, ZPLAT_FAULT_GLOBAL_LOCK,
                              ZPLAT_FAULT_HEAP_ALLOC,   ZPLAT_FAULT_PALETTE,        ZPLAT_FAULT_IC,
                              ZPLAT_FAULT_SHORT_READ,   ZPLAT_FAULT_SHORT_WRITE,    ZPLAT_FAULT_FILE_OPEN};
  // The file-open fault must stay last in the list: without withFileOpen, n is 8 and Below(8)
  // never reaches index 8.
  const unsigned n = sizeof kinds / sizeof kinds[0] - (withFileOpen ? 0 : 1);
  f.kind = kinds[c.Below(n)];
  f.nth = 1 + c.Below(6);
  return f;
}

void ArmedFault::Arm() const {
  // Clears any earlier fault first, so at most this one is armed.
  zplat_reset_faults();
  if (kind >= 0) zplat_fail(kind, nth);
}

void ArmedFault::Disarm() { zplat_reset_faults(); }

ProbedInput::ProbedInput(const uint8_t* data, size_t size, const ArmedFault& probeFault)
    : path_(ScratchPath("input.bmp")), size_(size) {
  // The bit count as the file states it: 2 bytes at 24 after a 12-byte
  // header, at 28 after any other.
  if (size >= 30) {
    // The four bytes at 14 are the little-endian header size, here compared with 12. Inputs under
    // 30 bytes skip this and leave storedBits_ at 0.
    const bool core = data[14] == 12 && data[15] == 0 && data[16] == 0 && data[17] == 0;
    const size_t at = core ? 24 : 28;
    storedBits_ = (uint32_t)data[at] | ((uint32_t)data[at + 1] << 8);
  }
  const PluginExports& fn = Plugin();
  file_ = WriteAndOpen(path_, data, size);
  if (file_ == HFILE_ERROR) Violation("the scratch file cannot be written");
  ClearReports();
  probeFault.Arm();
  HGLOBAL h = fn.GetFileData(file_, 0, 0, 0);
  // Disarmed before the checks, because Fields() locks the block and could otherwise trip the
  // fault itself.
  ArmedFault::Disarm();
  if (ProbeRefused(h)) {
    FUZZ_CHECK(Reports().count == 1, "a refused file is reported exactly once");
    // block_ stays null, so a -1 handle is never passed to FreeBlock.
    return;
  }
  block_ = h;
  FUZZ_CHECK(Reports().count == 0, "an accepted file is not reported");
  FUZZ_CHECK(GlobalSize(h) >= kFileDataSize, "the block holds the whole FileData");
  const FileData fd = Fields(h);
  FUZZ_CHECK(std::memcmp(fd.chFormatTag, "BMPF", 4) == 0, "the block is tagged");
  switch (fd.dwDataType) {
    case kTypeBlackWhite: FUZZ_CHECK(fd.dwBitsPerPixel == 1, "black and white is 1 bit per pixel"); break;
    case kType16Color:
    case kType256Color:
    case kTypeGray: FUZZ_CHECK(fd.dwBitsPerPixel == 8, "indexed and grey lines are 8 bits per pixel"); break;
    case kTypeHiColor: FUZZ_CHECK(fd.dwBitsPerPixel == 16, "HiColor is 16 bits per pixel"); break;
    case kTypeTrueColor: FUZZ_CHECK(fd.dwBitsPerPixel == 24, "True Color is 24 bits per pixel"); break;
    default: Violation("the data type is one of the six");
  }
  ClearReports();
}

ProbedInput::~ProbedInput() {
  if (block_ != nullptr) FreeBlock(block_);
  if (file_ != HFILE_ERROR) _lclose(file_);
}

}  // namespace fuzz
