// The dialog manager's drivers, a source each: the scripted clicks
// (dialog_script.cpp), the terminal (dialog_term.cpp, drawing the picture of
// dialog_text.cpp) and the picture file (dialog_svg.cpp), and the pictures
// they draw. dialog_driver.cpp holds the ones installed now and the
// zplat_dialog_ knobs that choose them. A new driver is a Driver
// (dialog_driver.h) here and a knob there; the model does not change.
#pragma once
#include <deque>
#include <string>

#include "dialog_driver.h"

namespace zdlg {

// The scripted clicks: the inputs in order, taken across dialogs.
class ScriptDriver final : public Driver {
 public:
  // Tokens separated by commas, semicolons or blanks: a control ID, "enter",
  // "esc" (or "escape") or "close". False for any other token.
  static bool Parse(const char* tokens, std::deque<Input>* out);
  explicit ScriptDriver(std::deque<Input> inputs) : inputs_(std::move(inputs)) {}
  Input Next(Window* dialog) override;
  int left() const { return static_cast<int>(inputs_.size()); }

 private:
  std::deque<Input> inputs_;
};

// The dialog drawn on a terminal and driven by its keys.
class TerminalDriver final : public Driver {
 public:
  // whenATerminal: only while both descriptors are terminals; otherwise every
  // input is GiveUp.
  TerminalDriver(int inFd, int outFd, bool whenATerminal) : in_(inFd), out_(outFd), whenATerminal_(whenATerminal) {}
  ~TerminalDriver() override;
  Input Next(Window* dialog) override;
  void Ends(Window* dialog) override;

 private:
  int in_, out_;
  bool whenATerminal_;
  bool drawn_ = false;  // the running dialog is on the terminal
};

// The SVG of the running dialog written to a file before every input, so
// that the file ends up showing the state in which the last input was given.
class PictureFile final : public Driver {
 public:
  // A relative path is taken from the current directory as of now: a dialog
  // may change it while it runs (the save options do).
  explicit PictureFile(const char* unixPath);
  void Waiting(Window* dialog) override;
  bool empty() const { return path_.empty(); }
  // "cannot write <path>: <reason>" of the first picture that failed, or "".
  const std::string& error() const { return error_; }

 private:
  std::string path_;
  std::string error_;
};

// The pictures of a dialog in its current state.
std::string SvgPicture(const Window* dialog);
// Character cells of 4 x 8 dialog units; ansi adds the attributes (bold,
// dim, underline, reverse) as escape sequences. Lines end with eol.
std::string TextPicture(const Window* dialog, bool ansi, const char* eol);
// The cell of a control's text start in TextPicture (0-based column and row).
POINT TextCell(const Window* control);

}  // namespace zdlg
