/*
 * Reads the state and position of dialog controls by their id, for tests to compare.
 */
#include "dialog_runner.h"

// Tests the control's own style bit, so a control still counts as visible while its parent is
// hidden.
bool DialogRunner::Visible(HWND dialog, int id) {
  return (static_cast<DWORD>(GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE)) & WS_VISIBLE) != 0;
}
bool DialogRunner::Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool DialogRunner::Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
std::string DialogRunner::Text(HWND dialog, int id) {
  char buf[1024];
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}
RECT DialogRunner::ClientRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // Two points, the rectangle's corners, go from screen to client coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
RECT DialogRunner::DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
  RECT r{x, y, x + cx, y + cy};
  MapDialogRect(dialog, &r);
  return r;
}
