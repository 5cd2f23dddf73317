// Drives the next modal dialog that the plug-in shows, the same way on both
// platforms (the harness's dialog driver, harness/include/dialog_driver.h: a list of
// presses, and a probe that looks at the dialog after its initialisation,
// step 0, and after each press while it still runs), with the state of a
// control as the tests compare it on both platforms.
#pragma once
#include <string>
#include <vector>

#include "dialog_driver.h"

class DialogRunner : public DialogDriver {
 public:
  explicit DialogRunner(std::vector<std::string> presses, DialogProbe probe = {})
      : DialogDriver(std::move(presses), std::move(probe)) {}

  static bool Visible(HWND dialog, int id);  // its own WS_VISIBLE style
  static bool Enabled(HWND dialog, int id);
  static bool Checked(HWND dialog, int id);
  static std::string Text(HWND dialog, int id);
  static RECT ClientRect(HWND dialog, int id);                         // in the dialog's client coordinates
  static RECT DialogUnits(HWND dialog, int x, int y, int cx, int cy);  // as pixels of this dialog
};
