// A progress bar on standard error for long jobs, drawn only when standard
// error is a terminal (never into logs or pipes).
#pragma once
#include <cstdint>

class ProgressBar {
 public:
  // `total` steps; jobs below `minimum` steps draw nothing.
  explicit ProgressBar(uint64_t total, uint64_t minimum = 2048);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `done` steps of `total` are finished.
  void Update(uint64_t done);
  // Clears the bar's line (also done by the destructor).
  void Finish();

 private:
  uint64_t total_;
  bool active_;
  int shown_ = -1;  // per mille last drawn
};
