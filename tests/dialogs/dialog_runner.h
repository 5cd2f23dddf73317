// Drives the next modal dialog that the plug-in shows, the same way on both
// platforms: a list of presses, and a probe that looks at the dialog after
// its initialisation (step 0) and after each press while it still runs.
//
// Linux: the dialog manager's scripted driver and observer. Windows: a
// WH_CALLWNDPROCRET hook finds the real dialog when WM_INITDIALOG returns
// and a timer inside its modal loop makes the presses; a watchdog ends the
// process if a dialog never closes.
//
// Presses: a control ID (clicked, when it is enabled and visible; otherwise
// skipped, as a person could not press it), "esc" (Escape), "close" (the
// close box), "enter". After the last press the dialog gets Escape.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "zwin.h"

using DialogProbe = std::function<void(HWND dialog, int step)>;

class DialogRunner {
 public:
  explicit DialogRunner(std::vector<std::string> presses, DialogProbe probe = {});
  ~DialogRunner();
  DialogRunner(const DialogRunner&) = delete;
  DialogRunner& operator=(const DialogRunner&) = delete;

  int skipped() const;     // presses on controls that could not be pressed
  int dialogsSeen() const;  // dialogs that reached their initialisation

  // State of a control as the tests compare it on both platforms.
  static bool Visible(HWND dialog, int id);  // its own WS_VISIBLE style
  static bool Enabled(HWND dialog, int id);
  static bool Checked(HWND dialog, int id);
  static std::string Text(HWND dialog, int id);
  static RECT ClientRect(HWND dialog, int id);             // in the dialog's client coordinates
  static RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy);  // as pixels of this dialog

  struct Impl;

 private:
  Impl* impl_;
};
