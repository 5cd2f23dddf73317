// The dialog manager: modal dialogs built from a module's templates, their
// controls, and the user32 calls that dialog procedures make on them.
//
// A dialog runs on the caller's thread. DialogBoxParamA creates the windows,
// sends WM_INITDIALOG, then alternates between the posted-message queue and
// the installed driver (dialog_driver.cpp) until the procedure calls
// EndDialog. Window handles are small integers, never addresses.
#include <algorithm>
#include <cstring>
#include <deque>
#include <strings.h>

#include "dialog_internal.h"
#include "internal.h"

namespace zdlg {
namespace {

// Refers to its window by handle, not by pointer, so that a message can be checked with Find when
// its turn comes.
struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// Shared by all dialogs, nested ones included: they use one handle table and one message queue.
struct State {
  // Holds plain pointers and owns nothing. The windows belong to the dialog, and the dialog to
  // DialogBoxParamA.
  ZplatHandleTable<Window*> windows{ZH_WINDOW};
  std::vector<Window*> running;  // innermost last
  std::deque<Posted> posted;
};

State& S() {
  static State* s = new State;  // never destroyed: dialogs may end during exit
  return *s;
}

// The table keeps the address, so a Window must stay where it is from here until Unregister. That
// is why windows are held by unique_ptr and not by value.
HWND NewHandle(Window* w) { return reinterpret_cast<HWND>(S().windows.add(w)); }

void Unregister(Window* w) { S().windows.remove(reinterpret_cast<uintptr_t>(w->hwnd)); }

// The class name is compared without regard to case. For buttons only the low four style bits
// choose the kind: 0x50010001 gives 1, a default push button.
Kind KindOf(const char* windowClass, uint32_t style) {
  if (windowClass && strcasecmp(windowClass, "BUTTON") == 0) {
    switch (style & 0x0F) {
      case BS_PUSHBUTTON: return Kind::PushButton;
      case BS_DEFPUSHBUTTON: return Kind::DefPushButton;
      case BS_CHECKBOX: return Kind::CheckBox;
      case BS_AUTOCHECKBOX: return Kind::AutoCheckBox;
      case BS_RADIOBUTTON: return Kind::RadioButton;
      // Three-state boxes are handled as their two-state counterparts.
      case 5: return Kind::CheckBox;      // BS_3STATE
      case 6: return Kind::AutoCheckBox;  // BS_AUTO3STATE
      case BS_GROUPBOX: return Kind::GroupBox;
      case BS_AUTORADIOBUTTON: return Kind::AutoRadioButton;
      default: return Kind::PushButton;
    }
  }
  if (windowClass && strcasecmp(windowClass, "STATIC") == 0) return Kind::Static;
  if (windowClass && strcasecmp(windowClass, "EDIT") == 0) return Kind::Edit;
  return Kind::Other;
}

RECT DuToPixels(int x, int y, int cx, int cy) {
  return RECT{x * kPixelsPerDuX, y * kPixelsPerDuY, (x + cx) * kPixelsPerDuX, (y + cy) * kPixelsPerDuY};
}

// Screen position of a window's client area.
POINT ClientOrigin(const Window* w) {
  // A dialog's rect is its outer frame in screen coordinates, so the client area begins past the
  // frame and the caption.
  if (w->kind == Kind::Dialog) return POINT{w->rect.left + kFrame, w->rect.top + kFrame + kCaption};
  // A control's rect is relative to the dialog's client area. The recursion goes one level deep,
  // because w->dialog is the dialog itself.
  const POINT d = ClientOrigin(w->dialog);
  return POINT{d.x + w->rect.left, d.y + w->rect.top};
}

const ZplatDialog* FindTemplate(HINSTANCE instance, LPCSTR name) {
  const ZplatModule* module = zplat_module_of(instance);
  // Null has to be caught here, since IS_INTRESOURCE below would take it for number 0.
  if (!module || !name) return nullptr;
  uint32_t id = 0;
  if (IS_INTRESOURCE(name)) {
    id = LOWORD(reinterpret_cast<uintptr_t>(name));
  } else if (name[0] == '#') {
    for (const char* p = name + 1; *p; ++p) {
      // The bound is tested before each multiplication, so id cannot pass 655359 and a long row of
      // digits cannot wrap round to a valid number. "#101" gives 101.
      if (*p < '0' || *p > '9' || id > 0xFFFF) return nullptr;
      id = id * 10 + static_cast<uint32_t>(*p - '0');
    }
  } else {
    return nullptr;  // templates are numbered
  }
  for (uint32_t i = 0; i < module->dialogCount; ++i) {
    if (module->dialogs[i].id == id) return &module->dialogs[i];
  }
  return nullptr;
}

// Makes the dialog and its controls in template order and gives each a handle. The order matters
// later: tab stops, radio groups and GetWindow all follow it.
std::unique_ptr<Window> BuildDialog(const ZplatDialog& t, HWND owner, DLGPROC proc) {
  auto dlg = std::make_unique<Window>();
  // A dialog refers to itself here, so code can go through w->dialog without asking whether w is a
  // dialog or a control.
  dlg->dialog = dlg.get();
  dlg->kind = Kind::Dialog;
  dlg->windowClass = "#32770";
  dlg->text = t.caption ? t.caption : "";
  // Visibility and the disabled state live in fields of their own. Leaving their bits in style
  // would give two answers once ShowWindow or EnableWindow changes one; GetWindowLongA adds them
  // back.
  dlg->style = t.style & ~static_cast<uint32_t>(WS_VISIBLE | WS_DISABLED);
  dlg->visible = false;  // shown once WM_INITDIALOG has returned
  dlg->templateRect = RECT{t.x, t.y, t.x + t.cx, t.y + t.cy};
  // Placed relative to the owner's client area when the owner is one of ours,
  // else to the screen origin.
  POINT base{0, 0};
  // The owner may be a control, in which case its dialog provides the origin.
  if (const Window* o = Find(owner)) base = ClientOrigin(o->dialog == o ? o : o->dialog);
  const RECT client = DuToPixels(t.x, t.y, t.cx, t.cy);
  // The template gives the size of the client area. Frame and caption are added around it, so the
  // outer rectangle is larger by two frames and, in height, the caption.
  dlg->rect = RECT{base.x + client.left, base.y + client.top, base.x + client.right + 2 * kFrame,
                   base.y + client.bottom + 2 * kFrame + kCaption};
  dlg->owner = owner;
  dlg->proc = proc;
  dlg->fontName = t.fontName ? t.fontName : "";
  dlg->fontSize = t.fontSize;
  dlg->hwnd = NewHandle(dlg.get());
  for (uint32_t i = 0; i < t.itemCount; ++i) {
    const ZplatDialogItem& it = t.items[i];
    auto c = std::make_unique<Window>();
    c->dialog = dlg.get();
    c->windowClass = it.windowClass ? it.windowClass : "";
    c->kind = KindOf(it.windowClass, it.style);
    c->text = it.text ? it.text : "";
    // WM_COMMAND carries the id in a 16-bit word, so only that much is kept: -1 in a script
    // becomes 65535. Control cuts the id it looks for in the same way.
    c->id = it.id & 0xFFFF;
    c->visible = (it.style & WS_VISIBLE) != 0;
    c->enabled = (it.style & WS_DISABLED) == 0;
    c->style = it.style & ~static_cast<uint32_t>(WS_VISIBLE | WS_DISABLED);
    c->templateRect = RECT{it.x, it.y, it.x + it.cx, it.y + it.cy};
    c->rect = DuToPixels(it.x, it.y, it.cx, it.cy);
    // The handle stays valid when c moves into the vector below, as only the owning pointer moves.
    c->hwnd = NewHandle(c.get());
    // As on Windows: of several default push buttons the last one made is
    // the default, the ones before it become plain push buttons.
    if (c->kind == Kind::DefPushButton) {
      // The new button is not in the list yet, so the loop meets only those made before it.
      for (auto& earlier : dlg->controls) {
        if (earlier->kind != Kind::DefPushButton) continue;
        earlier->kind = Kind::PushButton;
        // Kind and the low style bits say the same thing and have to change together, or
        // GetWindowLongA would still report a default button.
        earlier->style = (earlier->style & ~0x0Fu) | BS_PUSHBUTTON;
      }
    }
    dlg->controls.push_back(std::move(c));
  }
  return dlg;
}

// The queue is cleaned before the handles go, because matching a message to this dialog needs
// Find. The memory itself is released afterwards by the owner of the pointer.
void DestroyDialog(Window* dlg) {
  State& s = S();
  // Messages still queued for the dialog die with it.
  std::erase_if(s.posted, [dlg](const Posted& p) {
    const Window* w = Find(p.hwnd);
    // Matches messages for the dialog and for its controls, since both have it as w->dialog. Those
    // of an outer dialog stay queued.
    return w && w->dialog == dlg;
  });
  for (auto& c : dlg->controls) Unregister(c.get());
  Unregister(dlg);
}

// The first control in template order that has WS_TABSTOP and is both visible and enabled, or null
// if there is none.
Window* FirstTabStop(Window* dlg) {
  for (auto& c : dlg->controls) {
    if ((c->style & WS_TABSTOP) && c->visible && c->enabled) return c.get();
  }
  return nullptr;
}

// The group of an automatic radio button: from the nearest control at or
// before it that starts a group, up to the next one that starts a group.
void CheckInGroup(Window* button) {
  auto& cs = button->dialog->controls;
  size_t at = 0;
  while (at < cs.size() && cs[at].get() != button) ++at;
  // With radio buttons at 2, 3 and 4, WS_GROUP on 2 and on the OK button at 5, a click on 4 walks
  // back to 2, clears 2 and 3, checks 4 and stops at 5. With no WS_GROUP before the button, the
  // group starts at 0.
  size_t first = at;
  while (first > 0 && !(cs[first]->style & WS_GROUP)) --first;
  for (size_t i = first; i < cs.size(); ++i) {
    // The control at first usually carries WS_GROUP itself, so only a later one ends the group.
    if (i > first && (cs[i]->style & WS_GROUP)) break;
    if (cs[i]->IsRadio()) cs[i]->check = cs[i].get() == button ? BST_CHECKED : BST_UNCHECKED;
  }
}

// Only queues the message; RunModal delivers it. Growing the queue can throw, which PostMessageA
// turns into FALSE.
LRESULT Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  S().posted.push_back(Posted{hwnd, msg, wParam, lParam});
  return TRUE;
}

// Declared ahead because Dispatch calls it, while its own body calls DialogMessage.
LRESULT ControlMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam);

// The dialog procedure sees the message first, and any nonzero result ends the handling. Only a 0
// lets the default steps below run.
LRESULT DialogMessage(Window* dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (dlg->proc) r = dlg->proc(dlg->hwnd, msg, wParam, lParam);
  if (r) return r;
  // What the default dialog procedure does with the messages the procedure
  // leaves alone: the close box becomes WM_CLOSE, and WM_CLOSE the Cancel
  // command (unless a Cancel button is there and disabled).
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    // Goes through this function again, so the procedure gets WM_CLOSE as a message of its own and
    // can stop it.
    return DialogMessage(dlg, WM_CLOSE, 0, 0);
  }
  if (msg == WM_CLOSE) {
    Window* cancel = Control(dlg, IDCANCEL);
    if (!cancel || cancel->enabled) {
      // Posted rather than sent, so the command arrives after the current handling has returned.
      // Without a Cancel button lParam is null, but the command still comes.
      Post(dlg->hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->hwnd : nullptr));
    }
  }
  return 0;
}

LRESULT Dispatch(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  return w->kind == Kind::Dialog ? DialogMessage(w, msg, wParam, lParam) : ControlMessage(w, msg, wParam, lParam);
}

LRESULT ControlMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BM_CLICK:
      // Sent by a program, the click arrives even at a disabled or hidden
      // button, as on Windows; the drivers press only what a person could.
      if (!w->IsButton()) return 0;
      // The check marks change before WM_COMMAND goes out, so a procedure that asks
      // IsDlgButtonChecked in its handler reads the new state.
      if (w->kind == Kind::AutoRadioButton) CheckInGroup(w);
      if (w->kind == Kind::AutoCheckBox) w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      if (w->IsPushButton() || w->IsRadio() || w->IsCheckBox()) w->dialog->focus = w->hwnd;
      // Runs the dialog procedure before BM_CLICK returns. Its result is dropped, and the sender
      // gets 0.
      DialogMessage(w->dialog, WM_COMMAND, MAKEWPARAM(w->id, BN_CLICKED), reinterpret_cast<LPARAM>(w->hwnd));
      return 0;
    case BM_SETCHECK:
      if (w->IsRadio() || w->IsCheckBox()) w->check = static_cast<int>(wParam);
      return 0;
    case BM_GETCHECK:
      return (w->IsRadio() || w->IsCheckBox()) ? w->check : 0;
    case WM_SETTEXT:
      // The text is copied, so the caller may reuse its buffer at once. Null clears it.
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT: {
      char* out = reinterpret_cast<char*>(lParam);
      if (!out || wParam == 0) return 0;
      // wParam counts the terminator: "Hello" with room for 4 gives "Hel" and the result 3.
      const size_t n = std::min(w->text.size(), static_cast<size_t>(wParam) - 1);
      std::memcpy(out, w->text.data(), n);
      out[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    default:
      return 0;
  }
}

void BadHandle() { SetLastError(1400); }  // ERROR_INVALID_WINDOW_HANDLE

// Cuts the text to size - 1 characters and ends it with a zero. The result is the number copied,
// not the full length, and a missing or empty buffer gives 0.
int CopyText(const std::string& text, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

// Runs the dialog until its procedure ends it.
void RunModal(Window* dlg, LPARAM init) {
  State& s = S();
  // Chosen before WM_INITDIALOG, which receives its handle in wParam, so a change the procedure
  // makes to the controls does not alter the choice.
  Window* first = FirstTabStop(dlg);
  const INT_PTR setFocus =
      dlg->proc ? dlg->proc(dlg->hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first ? first->hwnd : nullptr), init) : TRUE;
  // The default focus applies only if the procedure asked for it with a nonzero result and
  // nothing, such as a BM_CLICK sent during initialisation, has set one already.
  if (setFocus && first && !dlg->focus) dlg->focus = first->hwnd;
  dlg->visible = true;
  // A procedure may call EndDialog during WM_INITDIALOG. Such a dialog is not observed, and the
  // loop below does not start.
  if (!dlg->ended) Observe(dlg, 0);
  int step = 0;
  int giveUps = 0;
  while (!dlg->ended) {
    if (!s.posted.empty()) {
      // Copied and removed before delivery, because the handler may post more messages or run a
      // nested dialog that works on the same queue.
      const Posted p = s.posted.front();
      s.posted.pop_front();
      if (Window* w = Find(p.hwnd)) Dispatch(w, p.msg, p.wParam, p.lParam);
      // Posted messages go first: the driver is asked for input only once the queue is empty.
      continue;
    }
    const Input in = NextInput(dlg);
    switch (in.type) {
      case Input::Click: {
        Window* c = Control(dlg, in.id);
        // Looked up by id for each input. A missing control, or one that cannot be pressed now, is
        // noted as skipped instead of getting the click.
        if (c && c->CanPress()) {
          ControlMessage(c, BM_CLICK, 0, 0);
        } else {
          NoteSkipped();
        }
        // Any real input resets the count, so only give-ups in a row end the dialog, and a skipped
        // click counts as input.
        giveUps = 0;
        break;
      }
      case Input::Enter: {
        Window* def = nullptr;
        for (auto& c : dlg->controls) {
          if (c->kind == Kind::DefPushButton && c->CanPress()) {
            def = c.get();
            break;
          }
        }
        // Without a default button that can be pressed, Enter sends IDOK with a null handle,
        // whether or not the dialog has such a button.
        const int id = def ? def->id : IDOK;
        DialogMessage(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(def ? def->hwnd : nullptr));
        giveUps = 0;
        break;
      }
      case Input::Escape: {
        Window* cancel = Control(dlg, IDCANCEL);
        DialogMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->hwnd : nullptr));
        giveUps = 0;
        break;
      }
      case Input::Close:
        // Takes the longer way round: the procedure can stop WM_SYSCOMMAND or WM_CLOSE, and
        // otherwise the posted Cancel command runs in the loop at the end of this step.
        DialogMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
        giveUps = 0;
        break;
      case Input::GiveUp: {
        // The driver has nothing more to give: Escape, as a person would
        // press. A procedure that ignores Cancel as well is ended with 0
        // rather than left waiting for input that never comes.
        if (++giveUps > 1) {
          // Reached on the second give-up in a row. The first one below tries Cancel and leaves
          // the procedure a chance to end the dialog itself.
          dlg->ended = true;
          dlg->result = 0;
          break;
        }
        Window* cancel = Control(dlg, IDCANCEL);
        DialogMessage(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->hwnd : nullptr));
        break;
      }
    }
    // Let posted messages that the input caused run before the next look.
    while (!dlg->ended && !s.posted.empty()) {
      const Posted p = s.posted.front();
      s.posted.pop_front();
      if (Window* w = Find(p.hwnd)) Dispatch(w, p.msg, p.wParam, p.lParam);
    }
    // Observed once per input, after its posted messages have run, so the step number counts
    // inputs and not messages.
    if (!dlg->ended) Observe(dlg, ++step);
  }
}

}  // namespace

// Handles from callers are resolved here. An unknown one gives null, which the calls below turn
// into their failure result.
Window* Find(HWND hwnd) {
  Window** w = S().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return w ? *w : nullptr;
}

Window* FindDialog(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->kind == Kind::Dialog ? w : nullptr;
}

// Accepts a null dialog, so callers can pass the result of FindDialog on unchecked. Of several
// controls with the same id the first in template order is found.
Window* Control(Window* dialog, int id) {
  if (!dialog) return nullptr;
  const int want = id & 0xFFFF;
  for (auto& c : dialog->controls) {
    if (c->id == want) return c.get();
  }
  return nullptr;
}

// The innermost running dialog, since a nested one is added at the back.
Window* CurrentDialog() {
  auto& r = S().running;
  return r.empty() ? nullptr : r.back();
}

}  // namespace zdlg

using namespace zdlg;

// ---- dialogs ----------------------------------------------------------------

ZPLAT_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM init) {
  // Checked before anything is built, so an injected failure has nothing to undo.
  if (zplat_should_fail(ZPLAT_FAULT_DIALOG)) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  // As on Windows: an owner that is not a window fails with 0, not -1.
  if (owner && !Find(owner)) {
    BadHandle();
    return 0;
  }
  const ZplatDialog* t = FindTemplate(instance, templateName);
  if (!t) {
    SetLastError(ZERR_RESOURCE_NAME_NOT_FOUND);
    return -1;
  }
  std::unique_ptr<Window> dlg;
  try {
    dlg = BuildDialog(*t, owner, proc);
  } catch (...) {
    SetLastError(ZERR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  State& s = S();
  // Entered before RunModal, so CurrentDialog and the live counter already cover the dialog while
  // WM_INITDIALOG runs.
  s.running.push_back(dlg.get());
  zplat_live_add(ZPLAT_LIVE_DIALOGS, 1);
  INT_PTR result = -1;
  try {
    RunModal(dlg.get(), init);
    // Read before WM_DESTROY is sent, so an EndDialog call made while handling that message no
    // longer changes the result.
    result = dlg->result;
    // The handles are still registered at this point, so the procedure can read its controls one
    // last time.
    if (dlg->proc) dlg->proc(dlg->hwnd, WM_DESTROY, 0, 0);
  } catch (...) {
    // Nothing may cross back into the caller's C code; the dialog is gone.
    result = -1;
  }
  // The driver hears of the end while the window and its handles still exist; they go only in
  // DestroyDialog below. The running list can drop its last entry, because nested dialogs have
  // already removed theirs.
  DriverDialogEnds(dlg.get());
  s.running.pop_back();
  DestroyDialog(dlg.get());
  zplat_live_add(ZPLAT_LIVE_DIALOGS, -1);
  return result;
}

ZPLAT_API BOOL EndDialog(HWND dlg, INT_PTR result) {
  Window* d = FindDialog(dlg);
  if (!d) {
    BadHandle();
    return FALSE;
  }
  // Only marks the dialog. The procedure runs on to its return, and RunModal then leaves its loop.
  // A second call before that replaces the result.
  d->ended = true;
  d->result = result;
  return TRUE;
}

ZPLAT_API HWND GetDlgItem(HWND dlg, int id) {
  Window* c = Control(FindDialog(dlg), id);
  if (!c) {
    // A bad dialog handle ends up here as well, since Control returns null for a null dialog.
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
  }
  return c->hwnd;
}

ZPLAT_API int GetDlgCtrlID(HWND wnd) {
  Window* w = Find(wnd);
  if (!w || w->kind == Kind::Dialog) {
    BadHandle();
    return 0;
  }
  return w->id;
}

ZPLAT_API BOOL CheckRadioButton(HWND dlg, int first, int last, int check) {
  Window* d = FindDialog(dlg);
  if (!d) {
    BadHandle();
    return FALSE;
  }
  for (auto& c : d->controls) {
    // Other controls whose ids fall in the range are unharmed, as BM_SETCHECK acts only on radio
    // buttons and check boxes. A check id outside the range clears them all.
    if (c->id >= first && c->id <= last) ControlMessage(c.get(), BM_SETCHECK, c->id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

ZPLAT_API BOOL CheckDlgButton(HWND dlg, int id, UINT check) {
  Window* c = Control(FindDialog(dlg), id);
  if (!c) return FALSE;
  ControlMessage(c, BM_SETCHECK, check, 0);
  return TRUE;
}

ZPLAT_API UINT IsDlgButtonChecked(HWND dlg, int id) {
  Window* c = Control(FindDialog(dlg), id);
  return c ? static_cast<UINT>(ControlMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// ---- windows ------------------------------------------------------------------

ZPLAT_API BOOL EnableWindow(HWND wnd, BOOL enable) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return FALSE;
  }
  // The result tells the state before the call: TRUE if the window was disabled, not whether the
  // call worked.
  const BOOL wasDisabled = !w->enabled;
  w->enabled = enable != FALSE;
  return wasDisabled;
}

ZPLAT_API BOOL IsWindowEnabled(HWND wnd) {
  Window* w = Find(wnd);
  return w && w->enabled;
}

// As on Windows: a control counts as visible only while its dialog is, and a
// dialog is shown once its initialisation has returned.
ZPLAT_API BOOL IsWindowVisible(HWND wnd) {
  Window* w = Find(wnd);
  return w && w->visible && w->dialog->visible;
}

ZPLAT_API BOOL ShowWindow(HWND wnd, int show) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return FALSE;
  }
  const BOOL was = w->visible;
  w->visible = show != SW_HIDE;
  return was;
}

ZPLAT_API LONG GetWindowLongA(HWND wnd, int index) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return 0;
  }
  if (index == GWL_STYLE) {
    // Puts the two bits that BuildDialog took out back in, from the current state.
    uint32_t style = w->style;
    if (w->visible) style |= WS_VISIBLE;
    if (!w->enabled) style |= WS_DISABLED;
    return static_cast<LONG>(style);
  }
  if (index == GWL_ID) return w->kind == Kind::Dialog ? 0 : w->id;
  SetLastError(1413);  // ERROR_INVALID_INDEX
  return 0;
}

ZPLAT_API BOOL SetDlgItemTextA(HWND dlg, int id, LPCSTR text) {
  Window* c = Control(FindDialog(dlg), id);
  if (!c) return FALSE;
  c->text = text ? text : "";
  return TRUE;
}

ZPLAT_API UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size) {
  Window* c = Control(FindDialog(dlg), id);
  if (!c) {
    // Leaves an empty string, so a caller that ignores the result does not read an uninitialised
    // buffer.
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return static_cast<UINT>(CopyText(c->text, buffer, size));
}

ZPLAT_API BOOL SetWindowTextA(HWND wnd, LPCSTR text) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return FALSE;
  }
  w->text = text ? text : "";
  return TRUE;
}

ZPLAT_API int GetWindowTextA(HWND wnd, LPSTR buffer, int size) {
  Window* w = Find(wnd);
  if (!w) {
    if (buffer && size > 0) buffer[0] = '\0';
    return 0;
  }
  return CopyText(w->text, buffer, size);
}

ZPLAT_API BOOL GetWindowRect(HWND wnd, LPRECT rect) {
  Window* w = Find(wnd);
  if (!w || !rect) {
    BadHandle();
    return FALSE;
  }
  if (w->kind == Kind::Dialog) {
    *rect = w->rect;
  } else {
    // For a control this is already its own top left corner on the screen, so only width and
    // height are added.
    const POINT o = ClientOrigin(w);
    *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  }
  return TRUE;
}

ZPLAT_API BOOL GetClientRect(HWND wnd, LPRECT rect) {
  Window* w = Find(wnd);
  if (!w || !rect) {
    BadHandle();
    return FALSE;
  }
  *rect = RECT{0, 0, w->ClientWidth(), w->ClientHeight()};
  return TRUE;
}

ZPLAT_API int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  // A null window stands for the screen, whose origin is (0, 0).
  POINT a{0, 0}, b{0, 0};
  if (from) {
    Window* w = Find(from);
    if (!w) {
      BadHandle();
      return 0;
    }
    a = ClientOrigin(w);
  }
  if (to) {
    Window* w = Find(to);
    if (!w) {
      BadHandle();
      return 0;
    }
    b = ClientOrigin(w);
  }
  // From a window at (100, 50) to one at (30, 20) each point moves by (70, 30), and the result
  // packs both as 0x001E0046.
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // Two windows with the same origin give the result 0 as well. The cleared error code lets the
  // caller tell that from a bad handle.
  SetLastError(0);
  return MAKELONG(dx, dy);
}

ZPLAT_API BOOL ScreenToClient(HWND wnd, LPPOINT point) {
  Window* w = Find(wnd);
  if (!w || !point) return FALSE;
  const POINT o = ClientOrigin(w);
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

ZPLAT_API BOOL ClientToScreen(HWND wnd, LPPOINT point) {
  Window* w = Find(wnd);
  if (!w || !point) return FALSE;
  const POINT o = ClientOrigin(w);
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

ZPLAT_API BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return FALSE;
  }
  // Stored as given: screen coordinates of the outer frame for a dialog, coordinates in the
  // dialog's client area for a control.
  w->rect = RECT{x, y, x + width, y + height};
  if (repaint) ++w->repaints;
  return TRUE;
}

ZPLAT_API BOOL InvalidateRect(HWND wnd, LPCRECT, BOOL) {
  Window* w = Find(wnd);
  if (!w) {
    // A null window means the whole screen on Windows: nothing of ours to do.
    return wnd == nullptr;
  }
  // Nothing is drawn; the request is only counted, for zplat_window_repaints.
  ++w->repaints;
  return TRUE;
}

ZPLAT_API BOOL UpdateWindow(HWND wnd) { return Find(wnd) != nullptr; }

ZPLAT_API HWND GetParent(HWND wnd) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return nullptr;
  }
  // A dialog answers with the owner it was given, which may be null, and a control with its
  // dialog.
  return w->kind == Kind::Dialog ? w->owner : w->dialog->hwnd;
}

ZPLAT_API HWND GetWindow(HWND wnd, UINT relation) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return nullptr;
  }
  const auto& cs = w->dialog->controls;
  if (relation == GW_CHILD) {
    return w->kind == Kind::Dialog && !cs.empty() ? cs.front()->hwnd : nullptr;
  }
  if (relation == GW_HWNDNEXT && w->kind != Kind::Dialog) {
    // Stops one short of the end, so the last control has no successor and gives null.
    for (size_t i = 0; i + 1 < cs.size(); ++i) {
      if (cs[i].get() == w) return cs[i + 1]->hwnd;
    }
    return nullptr;
  }
  SetLastError(ZERR_INVALID_PARAMETER);
  return nullptr;
}

// The system classes by the names Windows registers them under; the
// templates give them in capitals.
ZPLAT_API int GetClassNameA(HWND wnd, LPSTR buffer, int size) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return 0;
  }
  static const char* const kSystem[] = {"Button", "Static", "Edit", "ListBox", "ComboBox", "ScrollBar"};
  for (const char* name : kSystem) {
    // "BUTTON" from a template comes back as "Button". A name not in the list, such as a dialog's
    // "#32770", is returned as it is.
    if (strcasecmp(w->windowClass.c_str(), name) == 0) return CopyText(name, buffer, size);
  }
  return CopyText(w->windowClass, buffer, size);
}

ZPLAT_API LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return 0;
  }
  // Runs the handler before returning, past any messages still in the queue.
  return Dispatch(w, msg, wParam, lParam);
}

ZPLAT_API BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null window passes this test and is queued. RunModal looks the handle up again on delivery
  // and drops messages for windows that are gone.
  if (wnd && !Find(wnd)) {
    BadHandle();
    return FALSE;
  }
  try {
    return static_cast<BOOL>(Post(wnd, msg, wParam, lParam));
  } catch (...) {
    return FALSE;
  }
}

ZPLAT_API LRESULT SendDlgItemMessageA(HWND dlg, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  Window* c = Control(FindDialog(dlg), id);
  return c ? ControlMessage(c, msg, wParam, lParam) : 0;
}

ZPLAT_API BOOL MapDialogRect(HWND dlg, LPRECT rect) {
  if (!FindDialog(dlg) || !rect) return FALSE;
  // Scales dialog units to pixels in place by the factors DuToPixels uses, so a mapped rectangle
  // lines up with the controls.
  rect->left *= kPixelsPerDuX;
  rect->right *= kPixelsPerDuX;
  rect->top *= kPixelsPerDuY;
  rect->bottom *= kPixelsPerDuY;
  return TRUE;
}

ZPLAT_API HWND zplat_dialog_current(void) {
  Window* d = CurrentDialog();
  return d ? d->hwnd : nullptr;
}

ZPLAT_API int zplat_window_repaints(HWND wnd) {
  Window* w = Find(wnd);
  return w ? w->repaints : 0;
}
