// Drives the next modal dialog of this thread by presses, the same way on
// both platforms, for the harness's --click and for the tests; the build
// picks the platform's source.
//
// Linux (dialog_driver_linux.cpp): the dialog manager's scripted driver and
// observer. Windows (dialog_driver_win32.cpp): a WH_CALLWNDPROCRET hook finds
// the real dialog when WM_INITDIALOG returns, and a timer inside its modal
// loop makes one press per tick; a watchdog ends the process if the dialog
// never closes.
//
// Presses: a control ID (clicked when it is enabled and visible; otherwise
// skipped and counted, as a person could not press it), "esc" (Escape),
// "close" (the close box), "enter". After the last press the dialog gets
// Escape, as if the person gave up.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zwin.h"

// Looks at the running dialog after its initialisation (step 0) and after
// each press while it still runs (steps 1, 2, ...).
using DialogProbe = std::function<void(HWND dialog, int step)>;

// What ends a process whose dialog is still up `seconds` after its driver
// was made, with `message` on standard error and status 3 (Windows; the
// Linux dialog manager never waits for a person once the presses have run
// out).
struct DialogWatchdog {
  int seconds = 20;
  const char* message = "dialog watchdog: a dialog did not close within 20 s";
};

class DialogDriver {
 public:
  DialogDriver(std::vector<std::string> presses, DialogProbe probe = {}, DialogWatchdog watchdog = {});
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  int skipped() const;      // presses on controls that could not be pressed
  int dialogsSeen() const;  // dialogs that reached their initialisation

  struct State;

 private:
  State* state_;
};

// ---- pictures and the platform's own input ------------------------------------
// The dialogs as pictures: the Linux dialog manager draws each running
// dialog as an SVG before every input; Windows draws none.
bool DialogPicturesAvailable();
// Pictures from now on go to this file (Unix path); "" stops them.
void DrawDialogPicturesTo(const std::string& path);
// Why a picture could not be written, or "" when every one was.
std::string DialogPictureError();
// Back to the platform's own input for dialogs (the person at the terminal,
// or Escape at once when there is none), no pictures, nothing counted.
void ResetDialogInput();
