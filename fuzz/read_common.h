// What the reading targets share: the probe of the fuzzed file with an
// optional injected platform fault, and the promises of every probe result.
#pragma once
#include "fuzz_host.h"

namespace fuzz {

// A platform failure armed right before one plug-in call, drawn from the
// input's hash in one input out of eight: the nth call of one kind fails.
struct ArmedFault {
  int kind = -1;  // a ZplatFault, or -1 for none
  unsigned nth = 0;
  // Chooses the fault, or none; withFileOpen lets it fail the plug-in's own
  // file opens too (the property list reopens the file by name).
  static ArmedFault Draw(Choices& c, bool withFileOpen);
  void Arm() const;
  static void Disarm();
};

// The probed file: open, probed under the fault the input chose for the
// probe, its block freed and the file closed when it goes.
class ProbedInput {
 public:
  // Writes the input to the scratch file, opens and probes it. Checks the
  // probe's promises: a refusal reported exactly once, an accepted file
  // described by a tagged block of one of the six data types, unreported.
  ProbedInput(const uint8_t* data, size_t size, const ArmedFault& probeFault);
  ~ProbedInput();
  ProbedInput(const ProbedInput&) = delete;
  ProbedInput& operator=(const ProbedInput&) = delete;

  bool accepted() const { return block_ != nullptr; }
  HGLOBAL block() const { return block_; }
  HFILE file() const { return file_; }
  const std::string& path() const { return path_; }
  size_t fileSize() const { return size_; }
  // Bits per pixel of the stored rows, from the file's own header.
  uint32_t storedBits() const { return storedBits_; }

 private:
  std::string path_;
  HFILE file_ = HFILE_ERROR;
  HGLOBAL block_ = nullptr;
  size_t size_ = 0;
  uint32_t storedBits_ = 0;
};

}  // namespace fuzz
