// What the side-by-side benchmark programs share: the one line they speak,
// the timing rule and the CRC of an image as top-down RGB8 rows.
//
//   BENCH status=ok best_ms=F median_ms=F reps=N w=W h=H out=FMT crc=HEX faults=N note=TEXT
//   BENCH status=refused note=TEXT
//   BENCH status=error note=TEXT          (exit status 1)
//
// Timing: one untimed warm-up run (it also brings the files into the page
// cache), then BENCH_REPS (default 5) timed runs of the whole job (a write
// into a new file each time, RunFiles), and more while the timed runs have
// taken less than BENCH_MIN_MS (default 20 ms) in all, up to 100 runs: a job
// of a tenth of a millisecond is the best of 100 runs, not of 5, so that one
// slow moment of the machine does not decide it; best and median wall-clock
// times, and the minor page faults of a timed run (the mean): an image in
// new memory costs one for each of its pages.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zfbench {

struct Timing {
  double bestMs = 0, medianMs = 0;
  int reps = 0;
  double faults = 0;
};

int Reps();
constexpr double kDefaultMinMs = 20;
constexpr int kMostRuns = 100;
double MinMs();
// Runs job once untimed and then timed, Reps() times and more while the
// timed runs have taken less than MinMs() in all (at most kMostRuns); false
// as soon as a run fails.
bool Time(const std::function<bool()>& job, Timing* out);

void PrintOk(const Timing& t, uint32_t w, uint32_t h, const std::string& out, uint32_t crc, const std::string& note);
void PrintRefused(const std::string& note);
// Prints the error line and returns the exit status 1.
int PrintError(const std::string& note);

uint32_t Crc32(const uint8_t* data, size_t n);

// The allocation of a fresh image, the way a host makes a new document:
// malloc'd for each job, not zeroed, freed after it. glibc would raise its
// mmap threshold to the size of the last block freed (up to 32 MiB) and then
// hand the next image of that size back from its heap, already faulted in.
// HoldMmapThreshold fixes the threshold instead, so that every block of
// kFreshMmapThreshold or more is new memory from the kernel each time and
// goes back to it when freed: every image of the benchmark (the smallest,
// a preview's lines, takes 192 KiB). Smaller blocks, a reader's working
// buffers of up to 128 KiB (glibc's starting threshold), stay in the heap,
// as glibc's own rule leaves them after their first use. Called once,
// before the first allocation that matters.
constexpr size_t kFreshMmapThreshold = 160 * 1024;
void HoldMmapThreshold();

// The files of a timed write: every run writes a new file of its own, so
// that no run replaces the file that the run before wrote while the kernel is
// still writing that one back (truncating it waits for the disk: such a
// figure measured the disk, and by chance). Next() names the next run's
// file and removes none; Keep() makes the last one `path` and removes the
// others, which the destructor does too.
class RunFiles {
 public:
  explicit RunFiles(std::string path) : path_(std::move(path)) {}
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles();
  const std::string& Next();
  bool Keep();

 private:
  std::string path_;
  std::vector<std::string> made_;
};

// The command line of a peer's program: "read FILE" or "write SRC OUT".
// Returns -1 with *read set when it is one of them, else the exit status
// after printing the usage (0 for --help, 2 otherwise).
int PeerCommand(int argc, char** argv, const char* program, const char* what, bool* read);

}  // namespace zfbench
