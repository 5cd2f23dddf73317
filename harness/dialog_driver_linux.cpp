// The dialog driver on the Linux dialog manager: its scripted input and its
// observer (zplat.h).
#include <cstdio>
#include <cstdlib>

#include "dialog_driver.h"
#include "zplat.h"

struct DialogDriver::State {
  DialogProbe probe;
  int dialogs = 0;
};

namespace {
// Step 0 is a dialog's first call, so counting it alone counts each dialog once.
void Observer(HWND dialog, int step, void* context) {
  auto* state = static_cast<DialogDriver::State*>(context);
  if (step == 0) ++state->dialogs;
  if (state->probe) state->probe(dialog, step);
}
}  // namespace

// The watchdog argument is unnamed because nothing here uses it.
DialogDriver::DialogDriver(std::vector<std::string> presses, DialogProbe probe, DialogWatchdog) : state_(new State) {
  state_->probe = std::move(probe);
  std::string script;
  // Joins the presses with spaces: "1" and "esc" become "1 esc ".
  for (const std::string& p : presses) script += p + " ";
  // Clears input left by an earlier driver before the new script goes in.
  zplat_dialog_reset();
  if (!zplat_dialog_script(script.c_str())) {
    std::fprintf(stderr, "bad dialog presses: %s\n", script.c_str());
    std::abort();
  }
  zplat_dialog_observe(Observer, state_);
}

DialogDriver::~DialogDriver() {
  // Reset comes before the delete because the observer was registered with this raw pointer.
  zplat_dialog_reset();
  delete state_;
}

int DialogDriver::skipped() const { return zplat_dialog_skipped(); }
int DialogDriver::dialogsSeen() const { return state_->dialogs; }

bool DialogPicturesAvailable() { return true; }
// An empty path is passed on as null.
void DrawDialogPicturesTo(const std::string& path) { zplat_dialog_svg_file(path.empty() ? nullptr : path.c_str()); }
std::string DialogPictureError() {
  char why[MAX_PATH + 128] = "";
  // The buffer counts only when the call returns a positive value.
  return zplat_dialog_svg_error(why, sizeof why) > 0 ? why : "";
}
void ResetDialogInput() { zplat_dialog_reset(); }
