// The dialog manager's driver interface: what the modal loop of the model
// (dialog_model.cpp) tells its drivers and asks of them. The drivers
// themselves are declared in dialog_drivers.h, which the model does not see.
#pragma once
#include "dialog_model.h"

namespace zdlg {

// A driver of the running modal dialogs. Every call has a default that does
// nothing, so that a driver takes only the calls it is for.
class Driver {
 public:
  virtual ~Driver() = default;
  // The dialog is shown (step 0), or has handled its step-th input, and
  // still runs.
  virtual void Step(Window* /*dialog*/, int /*step*/) {}
  // The dialog waits for its next input: Next follows.
  virtual void Waiting(Window* /*dialog*/) {}
  // The next input. Blocks while a person decides; GiveUp when no more will come.
  virtual Input Next(Window* /*dialog*/) { return Input{}; }
  // An input that the dialog could not take: its control is missing, hidden
  // or disabled.
  virtual void Skipped(const Input& /*input*/) {}
  // The dialog has ended; its windows are still there.
  virtual void Ends(Window* /*dialog*/) {}
};

// What the running dialogs are driven by: the drivers installed now, as one.
Driver& Drivers();

}  // namespace zdlg
