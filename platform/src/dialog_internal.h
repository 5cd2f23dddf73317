// The dialog manager's windows, shared by the window calls, the drivers and
// the pictures. One dialog window per running modal dialog, with its controls
// as children; everything runs on the caller's thread.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "zplat.h"
#include "zplat_module.h"

namespace zdlg {

// Pixels per dialog unit. Real base units depend on the font; a fixed two
// pixels each way keeps every dialog-unit rectangle exact in pixels, so the
// pictures can show the template geometry unchanged.
constexpr int kPixelsPerDuX = 2;
constexpr int kPixelsPerDuY = 2;
// Non-client area of a modal-frame dialog with a caption, in pixels.
constexpr int kFrame = 4;
constexpr int kCaption = 20;

enum class Kind { Dialog, PushButton, DefPushButton, RadioButton, AutoRadioButton, CheckBox, AutoCheckBox, GroupBox, Static, Edit, Other };

struct Window {
  HWND hwnd = nullptr;
  Window* dialog = nullptr;  // the dialog a control belongs to; itself for a dialog
  Kind kind = Kind::Other;
  std::string windowClass;
  std::string text;
  int id = 0;               // 16-bit control ID as the template gives it
  uint32_t style = 0;       // without WS_VISIBLE / WS_DISABLED: those are the two flags
  bool visible = true;
  bool enabled = true;
  int check = BST_UNCHECKED;
  RECT rect{};              // control: parent client coordinates; dialog: screen
  RECT templateRect{};      // as the template gives it, in dialog units
  int repaints = 0;

  // Dialog only.
  HWND owner = nullptr;
  DLGPROC proc = nullptr;
  std::vector<std::unique_ptr<Window>> controls;
  HWND focus = nullptr;
  bool ended = false;
  INT_PTR result = 0;
  std::string fontName;
  int fontSize = 0;
  bool helpShown = false;    // interactive help pane open
  std::string helpText;

  bool IsButton() const {
    return kind == Kind::PushButton || kind == Kind::DefPushButton || kind == Kind::RadioButton ||
           kind == Kind::AutoRadioButton || kind == Kind::CheckBox || kind == Kind::AutoCheckBox;
  }
  bool IsPushButton() const { return kind == Kind::PushButton || kind == Kind::DefPushButton; }
  bool IsRadio() const { return kind == Kind::RadioButton || kind == Kind::AutoRadioButton; }
  bool IsCheckBox() const { return kind == Kind::CheckBox || kind == Kind::AutoCheckBox; }
  // Visible and enabled, itself and its dialog: a person can press it.
  bool CanPress() const { return IsButton() && visible && enabled && dialog && dialog->enabled; }
  LONG ClientWidth() const { return rect.right - rect.left - (kind == Kind::Dialog ? 2 * kFrame : 0); }
  LONG ClientHeight() const {
    return rect.bottom - rect.top - (kind == Kind::Dialog ? 2 * kFrame + kCaption : 0);
  }
};

Window* Find(HWND hwnd);
Window* FindDialog(HWND hwnd);     // a dialog window, or null
Window* Control(Window* dialog, int id);
Window* CurrentDialog();           // innermost running dialog

// One input a driver hands to the modal loop.
struct Input {
  enum Type { Click, Enter, Escape, Close, GiveUp } type = GiveUp;
  int id = 0;  // Click
};

// Driver side: the next input for the dialog (blocks for the interactive one).
Input NextInput(Window* dialog);
void NoteSkipped();
void DriverDialogEnds(Window* dialog);
// Called when a dialog starts, after its initialisation, and after each input.
void Observe(Window* dialog, int step);
void WriteSvgFileIfWanted(Window* dialog);

// The interactive terminal driver.
Input TerminalNextInput(Window* dialog, int inFd, int outFd);
void TerminalDialogEnds(Window* dialog, int outFd);
std::string TextPicture(const Window* dialog, bool ansi);
std::string SvgPicture(const Window* dialog);

// Help text of ours for a help file's context (interactive driver).
std::string HelpTextFor(const char* helpFile, ULONG_PTR context);

// The access key of a control text ("&Help" -> 'h'), or 0.
char AccessKey(const std::string& text);
// The text as shown: '&' prefixes removed (unless the control takes none).
std::string DisplayText(const Window* w, int* underlineAt);

}  // namespace zdlg
