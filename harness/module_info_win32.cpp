// The module's dialog templates and load failures as Windows gives them: the
// PE resources, and the system's message for the last error.
#include <cstdio>

#include "module_info.h"

namespace {

// A sz_Or_Ord field of a dialog template: 0 (none), 0xFFFF and a number, or
// a zero-terminated UTF-16 string. Returns the text (ASCII) and moves on.
std::string TakeText(const WORD*& p, int* ordinal) {
  if (*p == 0xFFFF) {
    if (ordinal) *ordinal = p[1];
    p += 2;
    return "";
  }
  std::string s;
  while (*p) s += (char)(*p < 0x80 ? *p : '?'), ++p;
  ++p;
  return s;
}

}  // namespace

std::vector<DialogControl> ReadDialogControls(HMODULE module, int id) {
  std::vector<DialogControl> out;
  HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5) /* RT_DIALOG */);
  HGLOBAL g = r ? LoadResource(module, r) : nullptr;
  const BYTE* base = g ? static_cast<const BYTE*>(LockResource(g)) : nullptr;
  if (!base) return out;
  const DLGTEMPLATE* t = reinterpret_cast<const DLGTEMPLATE*>(base);
  const WORD* p = reinterpret_cast<const WORD*>(t + 1);
  TakeText(p, nullptr);  // menu
  TakeText(p, nullptr);  // class
  TakeText(p, nullptr);  // caption
  if (t->style & DS_SETFONT) {
    ++p;                   // point size
    TakeText(p, nullptr);  // face name
  }
  for (int i = 0; i < t->cdit; ++i) {
    p = reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(p) + 3) & ~(uintptr_t)3);
    const DLGITEMTEMPLATE* item = reinterpret_cast<const DLGITEMTEMPLATE*>(p);
    p = reinterpret_cast<const WORD*>(item + 1);
    DialogControl c;
    c.id = (short)item->id == -1 ? -1 : item->id;
    int atom = 0;
    c.kind = TakeText(p, &atom);
    if (c.kind.empty()) c.kind = atom == 0x80 ? "BUTTON" : atom == 0x81 ? "EDIT" : atom == 0x82 ? "STATIC" : "?";
    c.label = TakeText(p, nullptr);
    p += 1 + (*p + 1) / 2;  // creation data: a byte count, then the bytes
    out.push_back(c);
  }
  return out;
}

std::string WhyNotLoaded(const std::string& path) {
  const DWORD code = GetLastError();
  char text[512] = "";
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                           sizeof text, nullptr);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.'))
    text[--n] = 0;
  if (n == 0) std::snprintf(text, sizeof text, "error %lu", (unsigned long)code);
  // Some texts name the file as "%1".
  std::string why = text;
  for (size_t at = why.find("%1"); at != std::string::npos; at = why.find("%1", at + path.size()))
    why.replace(at, 2, path);
  return why;
}

std::string DisplayPath(const std::string& path) { return path; }
