// The dialog manager's model: modal dialogs built from a module's templates,
// their controls, the messages between them and the dialog procedure, the
// keyboard interface, and the modal loop. The item and window calls that
// dialog procedures make are in dialog_calls.cpp.
//
// A dialog runs on the caller's thread. DialogBoxParamA creates the windows,
// sends WM_INITDIALOG, then alternates between the posted-message queue and
// the drivers (dialog_driver.h) until the procedure calls EndDialog. Window
// handles are small integers, never addresses.
#include "dialog_model.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <strings.h>

#include "dialog_driver.h"
#include "internal.h"

namespace zdlg {
namespace {

struct Posted {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

struct State {
  ZplatHandleTable<Window*> windows{ZH_WINDOW};
  std::vector<Window*> running;  // innermost last
  std::deque<Posted> posted;
};

State& S() {
  static State* s = new State;  // never destroyed: dialogs may end during exit
  return *s;
}

HWND NewHandle(Window* w) { return reinterpret_cast<HWND>(S().windows.add(w)); }

void Unregister(Window* w) { S().windows.remove(reinterpret_cast<uintptr_t>(w->hwnd)); }

// ---- building from the template ---------------------------------------------------

Kind KindOf(const char* windowClass, uint32_t style) {
  if (windowClass && strcasecmp(windowClass, "BUTTON") == 0) {
    switch (style & 0x0F) {
      case BS_PUSHBUTTON: return Kind::PushButton;
      case BS_DEFPUSHBUTTON: return Kind::DefPushButton;
      case BS_CHECKBOX: return Kind::CheckBox;
      case BS_AUTOCHECKBOX: return Kind::AutoCheckBox;
      case BS_RADIOBUTTON: return Kind::RadioButton;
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

const ZplatDialog* FindTemplate(HINSTANCE instance, LPCSTR name) {
  const ZplatModule* module = zplat_module_of(instance);
  if (!module || !name) return nullptr;
  uint32_t id = 0;
  if (IS_INTRESOURCE(name)) {
    id = LOWORD(reinterpret_cast<uintptr_t>(name));
  } else if (name[0] == '#') {
    for (const char* p = name + 1; *p; ++p) {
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

std::unique_ptr<Window> BuildDialog(const ZplatDialog& t, HWND owner, DLGPROC proc) {
  auto dlg = std::make_unique<Window>();
  dlg->dialog = dlg.get();
  dlg->kind = Kind::Dialog;
  dlg->windowClass = "#32770";
  dlg->text = t.caption ? t.caption : "";
  dlg->style = t.style & ~static_cast<uint32_t>(WS_VISIBLE | WS_DISABLED);
  dlg->visible = false;  // shown once WM_INITDIALOG has returned
  dlg->templateRect = RECT{t.x, t.y, t.x + t.cx, t.y + t.cy};
  // Placed relative to the owner's client area when the owner is one of ours,
  // else to the screen origin.
  POINT base{0, 0};
  if (const Window* o = Find(owner)) base = ClientOrigin(o->dialog == o ? o : o->dialog);
  const RECT client = DuToPixels(t.x, t.y, t.cx, t.cy);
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
    c->id = it.id & 0xFFFF;
    c->visible = (it.style & WS_VISIBLE) != 0;
    c->enabled = (it.style & WS_DISABLED) == 0;
    c->style = it.style & ~static_cast<uint32_t>(WS_VISIBLE | WS_DISABLED);
    c->templateRect = RECT{it.x, it.y, it.x + it.cx, it.y + it.cy};
    c->rect = DuToPixels(it.x, it.y, it.cx, it.cy);
    c->hwnd = NewHandle(c.get());
    // As on Windows: of several default push buttons the last one made is
    // the default, the ones before it become plain push buttons.
    if (c->kind == Kind::DefPushButton) {
      for (auto& earlier : dlg->controls) {
        if (earlier->kind != Kind::DefPushButton) continue;
        earlier->kind = Kind::PushButton;
        earlier->style = (earlier->style & ~0x0Fu) | BS_PUSHBUTTON;
      }
    }
    dlg->controls.push_back(std::move(c));
  }
  return dlg;
}

void DestroyDialog(Window* dlg) {
  State& s = S();
  // Messages still queued for the dialog die with it.
  std::erase_if(s.posted, [dlg](const Posted& p) {
    const Window* w = Find(p.hwnd);
    return w && w->dialog == dlg;
  });
  for (auto& c : dlg->controls) Unregister(c.get());
  Unregister(dlg);
}

// ---- focus, groups and the default button -------------------------------------------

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
  size_t first = at;
  while (first > 0 && !(cs[first]->style & WS_GROUP)) --first;
  for (size_t i = first; i < cs.size(); ++i) {
    if (i > first && (cs[i]->style & WS_GROUP)) break;
    if (cs[i]->IsRadio()) cs[i]->check = cs[i].get() == button ? BST_CHECKED : BST_UNCHECKED;
  }
}

Window* DefaultButton(Window* dlg) {
  for (auto& c : dlg->controls) {
    if (c->kind == Kind::DefPushButton && c->CanPress()) return c.get();
  }
  return nullptr;
}

// Focus moves among the controls a person can press, in template order,
// round at either end.
void MoveFocus(Window* dlg, int delta) {
  std::vector<Window*> f;
  for (auto& c : dlg->controls) {
    if (c->CanPress()) f.push_back(c.get());
  }
  if (f.empty()) return;
  int at = -1;
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i]->hwnd == dlg->focus) at = static_cast<int>(i);
  }
  const int n = static_cast<int>(f.size());
  const int next = at < 0 ? (delta > 0 ? 0 : n - 1) : ((at + delta) % n + n) % n;
  dlg->focus = f[static_cast<size_t>(next)]->hwnd;
}

// What an access key does: presses its button, or moves the focus from its
// label to the control after it.
std::optional<Input> AccessKeyInput(Window* dlg, char ch) {
  for (size_t i = 0; i < dlg->controls.size(); ++i) {
    Window* c = dlg->controls[i].get();
    if (!c->visible || AccessKey(c->text) != ch) continue;
    if (c->kind == Kind::Static && (c->style & SS_NOPREFIX)) continue;
    if (c->IsButton() && c->kind != Kind::GroupBox) {
      if (!c->CanPress()) break;  // a dimmed control does not answer
      dlg->focus = c->hwnd;
      return Input{Input::Click, c->id};
    }
    for (size_t j = i + 1; j < dlg->controls.size(); ++j) {
      if (dlg->controls[j]->CanPress()) {
        dlg->focus = dlg->controls[j]->hwnd;
        break;
      }
    }
    break;
  }
  return std::nullopt;
}

// ---- messages -----------------------------------------------------------------------

LRESULT Command(Window* dlg, int id, const Window* from) {
  return Dispatch(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(from ? from->hwnd : nullptr));
}

LRESULT DialogMessage(Window* dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT r = 0;
  if (dlg->proc) r = dlg->proc(dlg->hwnd, msg, wParam, lParam);
  if (r) return r;
  // What the default dialog procedure does with the messages the procedure
  // leaves alone: the close box becomes WM_CLOSE, and WM_CLOSE the Cancel
  // command (unless a Cancel button is there and disabled).
  if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
    return DialogMessage(dlg, WM_CLOSE, 0, 0);
  }
  if (msg == WM_CLOSE) {
    Window* cancel = Control(dlg, IDCANCEL);
    if (!cancel || cancel->enabled) {
      Post(dlg->hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel ? cancel->hwnd : nullptr));
    }
  }
  return 0;
}

// ---- the modal loop ------------------------------------------------------------------

// Runs the posted messages while the dialog runs.
void RunPosted(Window* dlg) {
  State& s = S();
  while (!dlg->ended && !s.posted.empty()) {
    const Posted p = s.posted.front();
    s.posted.pop_front();
    if (Window* w = Find(p.hwnd)) Dispatch(w, p.msg, p.wParam, p.lParam);
  }
}

// Hands one input to the dialog, as a person's click or key would.
void Give(Window* dlg, const Input& in, int* giveUps) {
  if (in.type != Input::GiveUp) *giveUps = 0;
  switch (in.type) {
    case Input::Click: {
      Window* c = Control(dlg, in.id);
      if (c && c->CanPress()) {
        ControlMessage(c, BM_CLICK, 0, 0);
      } else {
        Drivers().Skipped(in);
      }
      break;
    }
    case Input::Enter: {
      const Window* def = DefaultButton(dlg);
      Command(dlg, def ? def->id : IDOK, def);
      break;
    }
    case Input::Escape: Command(dlg, IDCANCEL, Control(dlg, IDCANCEL)); break;
    case Input::Close: DialogMessage(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); break;
    case Input::GiveUp:
      // The driver has nothing more to give: Escape, as a person would
      // press. A procedure that ignores Cancel as well is ended with 0
      // rather than left waiting for input that never comes.
      if (++*giveUps > 1) {
        dlg->ended = true;
        dlg->result = 0;
        break;
      }
      Command(dlg, IDCANCEL, Control(dlg, IDCANCEL));
      break;
  }
}

// Runs the dialog until its procedure ends it.
void RunModal(Window* dlg, LPARAM init) {
  Window* first = FirstTabStop(dlg);
  const INT_PTR setFocus =
      dlg->proc ? dlg->proc(dlg->hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(first ? first->hwnd : nullptr), init) : TRUE;
  if (setFocus && first && !dlg->focus) dlg->focus = first->hwnd;
  dlg->visible = true;
  Driver& drivers = Drivers();
  if (!dlg->ended) drivers.Step(dlg, 0);
  int step = 0;
  int giveUps = 0;
  for (;;) {
    RunPosted(dlg);
    if (dlg->ended) break;
    drivers.Waiting(dlg);
    Give(dlg, drivers.Next(dlg), &giveUps);
    // Posted messages that the input caused run before the next look.
    RunPosted(dlg);
    if (dlg->ended) break;
    drivers.Step(dlg, ++step);
  }
}

}  // namespace

// ---- the model's calls -----------------------------------------------------------------

Window* Find(HWND hwnd) {
  Window** w = S().windows.find(reinterpret_cast<uintptr_t>(hwnd));
  return w ? *w : nullptr;
}

Window* FindDialog(HWND hwnd) {
  Window* w = Find(hwnd);
  return w && w->kind == Kind::Dialog ? w : nullptr;
}

Window* Control(Window* dialog, int id) {
  if (!dialog) return nullptr;
  const int want = id & 0xFFFF;
  for (auto& c : dialog->controls) {
    if (c->id == want) return c.get();
  }
  return nullptr;
}

Window* CurrentDialog() {
  auto& r = S().running;
  return r.empty() ? nullptr : r.back();
}

POINT ClientOrigin(const Window* w) {
  if (w->kind == Kind::Dialog) return POINT{w->rect.left + kFrame, w->rect.top + kFrame + kCaption};
  const POINT d = ClientOrigin(w->dialog);
  return POINT{d.x + w->rect.left, d.y + w->rect.top};
}

void BadHandle() { SetLastError(1400); }  // ERROR_INVALID_WINDOW_HANDLE

void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) { S().posted.push_back(Posted{hwnd, msg, wParam, lParam}); }

LRESULT Dispatch(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  return w->kind == Kind::Dialog ? DialogMessage(w, msg, wParam, lParam) : ControlMessage(w, msg, wParam, lParam);
}

LRESULT ControlMessage(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case BM_CLICK:
      // Sent by a program, the click arrives even at a disabled or hidden
      // button, as on Windows; the drivers press only what a person could.
      if (!w->IsButton()) return 0;
      if (w->kind == Kind::AutoRadioButton) CheckInGroup(w);
      if (w->kind == Kind::AutoCheckBox) w->check = w->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      if (w->IsPushButton() || w->IsRadio() || w->IsCheckBox()) w->dialog->focus = w->hwnd;
      Command(w->dialog, w->id, w);
      return 0;
    case BM_SETCHECK:
      if (w->IsRadio() || w->IsCheckBox()) w->check = static_cast<int>(wParam);
      return 0;
    case BM_GETCHECK:
      return (w->IsRadio() || w->IsCheckBox()) ? w->check : 0;
    case WM_SETTEXT:
      w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      return TRUE;
    case WM_GETTEXT:
      if (!lParam || wParam == 0) return 0;
      return CopyText(w->text, reinterpret_cast<char*>(lParam), static_cast<int>(std::min<WPARAM>(wParam, 0x7FFFFFFF)));
    default:
      return 0;
  }
}

char AccessKey(const std::string& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
  }
  return 0;
}

std::string DisplayText(const Window* w, int* underlineAt) {
  if (underlineAt) *underlineAt = -1;
  const bool noPrefix = w->kind == Kind::Edit || (w->kind == Kind::Static && (w->style & SS_NOPREFIX));
  if (noPrefix) return w->text;
  std::string out;
  for (size_t i = 0; i < w->text.size(); ++i) {
    const char c = w->text[i];
    if (c == '&' && i + 1 < w->text.size()) {
      ++i;
      if (w->text[i] != '&' && underlineAt && *underlineAt < 0) *underlineAt = static_cast<int>(out.size());
      out += w->text[i];
      continue;
    }
    if (c != '&') out += c;
  }
  return out;
}

int CopyText(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

void EnsureFocus(Window* dlg) {
  const Window* f = Find(dlg->focus);
  if (f && f->dialog == dlg && f->CanPress()) return;
  dlg->focus = nullptr;
  MoveFocus(dlg, 1);
}

std::optional<Input> KeyInput(Window* dlg, Key key, char ch) {
  const Window* focus = Find(dlg->focus);
  switch (key) {
    case Key::Tab:
    case Key::Down:
    case Key::Right: MoveFocus(dlg, 1); break;
    case Key::BackTab:
    case Key::Up:
    case Key::Left: MoveFocus(dlg, -1); break;
    case Key::Escape: return Input{Input::Escape, 0};
    case Key::Space:
      if (focus && focus->CanPress()) return Input{Input::Click, focus->id};
      break;
    case Key::Enter:
      // Enter presses a focused push button, and the default button from
      // anywhere else.
      if (focus && focus->IsPushButton() && focus->CanPress()) return Input{Input::Click, focus->id};
      return Input{Input::Enter, 0};
    case Key::Char: return AccessKeyInput(dlg, ch);
    case Key::None: break;
  }
  return std::nullopt;
}

}  // namespace zdlg

using namespace zdlg;

ZPLAT_API INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM init) {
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
  s.running.push_back(dlg.get());
  zplat_live_add(ZPLAT_LIVE_DIALOGS, 1);
  INT_PTR result = -1;
  try {
    RunModal(dlg.get(), init);
    result = dlg->result;
    if (dlg->proc) dlg->proc(dlg->hwnd, WM_DESTROY, 0, 0);
  } catch (...) {
    // Nothing may cross back into the caller's C code; the dialog is gone.
    result = -1;
  }
  Drivers().Ends(dlg.get());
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
  d->ended = true;
  d->result = result;
  return TRUE;
}
