/*
 * Redraws one line of standard error in place: Update turns the step count into per mille and
 * prints after a carriage return, and Finish blanks the line and switches the bar off, so later
 * calls do nothing.
 */
#include "progress.h"

#include <cstdio>

#include "system.h"

ProgressBar::ProgressBar(uint64_t total, uint64_t minimum)
    : total_(total), active_(total >= minimum && total > 0 && sys::IsTerminal(stderr)) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(uint64_t done) {
  if (!active_) return;
  const int permille = (int)(done >= total_ ? 1000 : done * 1000 / total_);
  if (permille / 5 == shown_ / 5) return;  // redraw every half percent
  shown_ = permille;
  const int width = 40, filled = permille * width / 1000;
  char bar[width + 1];
  for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
  bar[width] = '\0';
  std::fprintf(stderr, "\r[%s] %3d%%", bar, permille / 10);
  std::fflush(stderr);
}

void ProgressBar::Finish() {
  if (!active_) return;
  // The bar takes 47 columns (two brackets, 40 cells, a space and four for the percentage), so 48
  // blanks cover it.
  std::fprintf(stderr, "\r%*s\r", 48, "");
  std::fflush(stderr);
  active_ = false;
}
