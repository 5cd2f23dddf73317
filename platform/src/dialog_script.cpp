// The scripted driver: the inputs of tests and of the harness's --click,
// given in order, one each time a dialog waits, across dialogs.
#include <strings.h>

#include "dialog_drivers.h"

namespace zdlg {
namespace {

bool ParseToken(const std::string& t, Input* out) {
  if (strcasecmp(t.c_str(), "enter") == 0) {
    out->type = Input::Enter;
    return true;
  }
  if (strcasecmp(t.c_str(), "esc") == 0 || strcasecmp(t.c_str(), "escape") == 0) {
    out->type = Input::Escape;
    return true;
  }
  if (strcasecmp(t.c_str(), "close") == 0) {
    out->type = Input::Close;
    return true;
  }
  // Five digits at most keep the sum at or below 99999, so it cannot overflow an int. The 16-bit
  // check below then rejects 65536 to 99999.
  if (t.empty() || t.size() > 5) return false;
  int id = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  if (id > 0xFFFF) return false;
  out->type = Input::Click;
  out->id = id;
  return true;
}

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == '\n' || c == ';'; }

}  // namespace

bool ScriptDriver::Parse(const char* tokens, std::deque<Input>* out) {
  const char* p = tokens ? tokens : "";
  while (*p) {
    while (*p && IsSeparator(*p)) ++p;
    const char* start = p;
    while (*p && !IsSeparator(*p)) ++p;
    // Trailing separators leave nothing to read, so "1, " yields one input and no error.
    if (p == start) break;
    Input in;
    if (!ParseToken(std::string(start, p), &in)) return false;
    // Inputs parsed before a bad token stay in out even though the call then returns false.
    out->push_back(in);
  }
  return true;
}

Input ScriptDriver::Next(Window*) {
  // A default Input is GiveUp, which the modal loop answers first with Cancel and, if repeated, by
  // ending the dialog.
  if (inputs_.empty()) return Input{};
  const Input in = inputs_.front();
  inputs_.pop_front();
  return in;
}

}  // namespace zdlg
