// The probe alone: any bytes, under an injected platform fault in one input
// out of eight. A refusal is reported exactly once, an accepted file gets a
// tagged block of one of the six data types (ProbedInput checks both), and
// nothing stays alive once the host has freed the block and closed the file.
#include "read_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace fuzz;
  Plugin();
  Choices choose(Hash(data, size));
  const ArmedFault fault = ArmedFault::Draw(choose, false);
  LiveCheck live;
  { ProbedInput in(data, size, fault); }
  live.Check();
  return 0;
}
