// The item and window calls of user32 that dialog procedures make on the
// windows of the dialog model (dialog_model.h).
#include <strings.h>

#include "dialog_model.h"
#include "internal.h"

using namespace zdlg;

// ---- dialog items -------------------------------------------------------------

ZPLAT_API HWND GetDlgItem(HWND dlg, int id) {
  // FindDialog gives null when the handle is not a dialog, and that null goes straight into
  // Control, so a bad dialog and a missing ID both end in the same error below.
  Window* c = Control(FindDialog(dlg), id);
  if (!c) {
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
  }
  return c->hwnd;
}

ZPLAT_API int GetDlgCtrlID(HWND wnd) {
  Window* w = Find(wnd);
  // A dialog has no control ID, so it fails here just as an unknown handle does.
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
    // Both ends of the range count, and the kind of control is not checked. With first 101, last
    // 103 and check 102, controls 101 and 103 are cleared and 102 is set; a check outside the
    // range clears the whole group.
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
  // A missing control gives 0, the same value as BST_UNCHECKED, so the caller cannot tell the two
  // apart.
  return c ? static_cast<UINT>(ControlMessage(c, BM_GETCHECK, 0, 0)) : 0;
}

// ---- windows ------------------------------------------------------------------

ZPLAT_API BOOL EnableWindow(HWND wnd, BOOL enable) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return FALSE;
  }
  // Taken before the flag changes, because the result is the former state: an enabled window gives
  // FALSE even though the call succeeded.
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
  // A dialog's dialog pointer is itself, so for a dialog both tests read the same flag.
  return w && w->visible && w->dialog->visible;
}

ZPLAT_API BOOL ShowWindow(HWND wnd, int show) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return FALSE;
  }
  // This is the window's own flag, not the answer of IsWindowVisible: a control on a hidden dialog
  // can still return TRUE here.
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
    // The stored style lacks the visible and disabled bits. They are added from the flags on each
    // call, so the result follows ShowWindow and EnableWindow.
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
  // A std::string must not be assigned a null pointer, so null text becomes empty text.
  c->text = text ? text : "";
  return TRUE;
}

ZPLAT_API UINT GetDlgItemTextA(HWND dlg, int id, LPSTR buffer, int size) {
  Window* c = Control(FindDialog(dlg), id);
  if (!c) {
    // Ending the buffer here keeps a caller that ignores the result from reading whatever was in
    // it before.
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
    // A control's rect is relative to its parent, so only its size is used and the position comes
    // from ClientOrigin. With rect {10, 20, 110, 44} and origin (304, 224) the result is {304,
    // 224, 404, 248}.
    const POINT o = ClientOrigin(w);
    *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  }
  return TRUE;
}

// The client area starts at 0,0 in its own coordinates. A dialog loses the frame on both sides and
// the caption: 300 x 200 outside gives 292 x 172 inside. A control keeps its full size.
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
  // A null window stands for the screen.
  const Window* fromWindow = from ? Find(from) : nullptr;
  const Window* toWindow = to ? Find(to) : nullptr;
  // Only a handle that was given but not found is an error; null was already accepted as the
  // screen.
  if ((from && !fromWindow) || (to && !toWindow)) {
    BadHandle();
    return 0;
  }
  const POINT a = fromWindow ? ClientOrigin(fromWindow) : POINT{0, 0};
  const POINT b = toWindow ? ClientOrigin(toWindow) : POINT{0, 0};
  // Both origins are screen positions, so their difference turns one window's coordinates into the
  // other's. From origin (104, 124) to (304, 224) the shift is (-200, -100), and point (5, 5)
  // becomes (-195, -95).
  const LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; points && i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  // A shift of zero is also a valid result, so the last error is cleared to let the caller tell it
  // from a failure.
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
  // The numbers are stored as given: screen coordinates for a dialog, the parent's client
  // coordinates for a control. Width and height are the outer size.
  w->rect = RECT{x, y, x + width, y + height};
  // Nothing is drawn here; a repaint is only counted, for zplat_window_repaints to report.
  if (repaint) ++w->repaints;
  return TRUE;
}

ZPLAT_API BOOL InvalidateRect(HWND wnd, LPCRECT, BOOL) {
  Window* w = Find(wnd);
  if (!w) {
    // A null window means the whole screen on Windows: nothing of ours to do.
    return wnd == nullptr;
  }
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
  // A dialog answers with its owner, which may be null; a control answers with its dialog.
  return w->kind == Kind::Dialog ? w->owner : w->dialog->hwnd;
}

ZPLAT_API HWND GetWindow(HWND wnd, UINT relation) {
  Window* w = Find(wnd);
  if (!w) {
    BadHandle();
    return nullptr;
  }
  // For a control these are its siblings including itself, for a dialog its own children, so one
  // list serves both relations.
  const auto& cs = w->dialog->controls;
  if (relation == GW_CHILD) {
    return w->kind == Kind::Dialog && !cs.empty() ? cs.front()->hwnd : nullptr;
  }
  if (relation == GW_HWNDNEXT && w->kind != Kind::Dialog) {
    // Writing the bound as i + 1 avoids the unsigned wrap of size() - 1 on an empty list, and
    // leaves the last control without a successor.
    for (size_t i = 0; i + 1 < cs.size(); ++i) {
      if (cs[i].get() == w) return cs[i + 1]->hwnd;
    }
    return nullptr;
  }
  // GW_HWNDNEXT on a dialog also ends here, since dialogs are not kept in a sibling list.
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
    // Case is ignored when matching, but the table's spelling is returned: "BUTTON" comes back as
    // "Button". Other classes keep the spelling they were stored with.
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
  return Dispatch(w, msg, wParam, lParam);
}

ZPLAT_API BOOL PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A null handle is let through and queued as it is; only an unknown non-null one is refused.
  if (wnd && !Find(wnd)) {
    BadHandle();
    return FALSE;
  }
  // A failure while queueing must not leave this call as an exception, so it turns into FALSE.
  try {
    Post(wnd, msg, wParam, lParam);
    return TRUE;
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
  // The factors are the same for every dialog, whatever its font; the handle is only checked. {7,
  // 14, 57, 28} in dialog units becomes {14, 28, 114, 56} in pixels.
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
