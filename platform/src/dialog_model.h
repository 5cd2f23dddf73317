// The dialog manager's model: the windows of the running modal dialogs, built
// from a module's templates, and what the dialog procedure's messages, the
// keyboard and the item calls do to them. Everything runs on the caller's
// thread. The drivers (dialog_driver.h) give the running dialog its inputs
// and draw it; the model knows them only through that interface.
#pragma once
#include <memory>
#include <optional>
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
  bool helpShown = false;    // a help text of ours shown under the dialog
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

// ---- windows ---------------------------------------------------------------------
Window* Find(HWND hwnd);
Window* FindDialog(HWND hwnd);     // a dialog window, or null
Window* Control(Window* dialog, int id);
Window* CurrentDialog();           // innermost running dialog
// Screen position of a window's client area.
POINT ClientOrigin(const Window* w);
// Sets ERROR_INVALID_WINDOW_HANDLE.
void BadHandle();

// ---- messages --------------------------------------------------------------------
// A message to a dialog (its procedure, then what the default dialog
// procedure does) or to a control (what the control class does).
LRESULT Dispatch(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ControlMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues a message for the modal loop (may throw std::bad_alloc).
void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// ---- texts -----------------------------------------------------------------------
// The access key of a control text ("&Help" -> 'h'), or 0.
char AccessKey(const std::string& text);
// The text as shown: '&' prefixes removed (unless the control takes none).
std::string DisplayText(const Window* w, int* underlineAt);
// Copies at most size - 1 characters and a terminator; returns the count copied.
int CopyText(const std::string& text, char* buffer, int size);

// ---- inputs ----------------------------------------------------------------------
// One input that a driver hands to the modal loop.
struct Input {
  enum Type { Click, Enter, Escape, Close, GiveUp } type = GiveUp;
  int id = 0;  // Click
};

// The keys of a dialog's keyboard interface, as a driver reads them.
enum class Key { None, Tab, BackTab, Up, Down, Left, Right, Enter, Space, Escape, Char };
// Puts the focus on a control that can be pressed, if it is on none.
void EnsureFocus(Window* dialog);
// What a key does, as in a Windows dialog: it moves the focus (no input for
// the loop then) or it makes an input. ch: the letter of Key::Char.
std::optional<Input> KeyInput(Window* dialog, Key key, char ch);

}  // namespace zdlg
