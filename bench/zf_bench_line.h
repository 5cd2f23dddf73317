// What the side-by-side benchmark programs share: the one line they speak,
// the timing rule and the CRC of an image as top-down RGB8 rows.
//
//   BENCH status=ok best_ms=F median_ms=F reps=N w=W h=H out=FMT crc=HEX note=TEXT
//   BENCH status=refused note=TEXT
//   BENCH status=error note=TEXT          (exit status 1)
//
// Timing: one untimed warm-up run (it also brings the files into the page
// cache), then BENCH_REPS (default 5) timed runs of the whole job; best and
// median wall-clock times.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace zfbench {

struct Timing {
  double bestMs = 0, medianMs = 0;
  int reps = 0;
};

int Reps();
// Runs job once untimed and Reps() times timed; false as soon as a run fails.
bool Time(const std::function<bool()>& job, Timing* out);

void PrintOk(const Timing& t, uint32_t w, uint32_t h, const std::string& out, uint32_t crc, const std::string& note);
void PrintRefused(const std::string& note);
// Prints the error line and returns the exit status 1.
int PrintError(const std::string& note);

uint32_t Crc32(const uint8_t* data, size_t n);

// The command line of a peer's program: "read FILE" or "write SRC OUT".
// Returns -1 with *read set when it is one of them, else the exit status
// after printing the usage (0 for --help, 2 otherwise).
int PeerCommand(int argc, char** argv, const char* program, const char* what, bool* read);

}  // namespace zfbench
