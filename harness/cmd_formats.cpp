// zfhost formats: the format count and every field of the FormatInfo block,
// one name=value a line (--json: one JSON object).
#include <CLI/CLI.hpp>

#include "fields.h"
#include "zfhost.h"

namespace {

bool g_json = false;

// A text field that need not be terminated inside its width.
std::string Text(const char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  return std::string(field, n);
}

void Setup(CLI::App& c) { c.add_flag("--json", g_json, "print the fields as one JSON object"); }

int Formats(Host& host) {
  Fields f;
  f.Add("formats", (int64_t)host.fn.GetFileFmtNum());
  HGLOBAL h = host.fn.GetFormatInfo();
  if (h == nullptr) {
    f.Print(g_json);
    return kExitFailure;  // the plug-in has reported why
  }
  const FormatInfo* info = static_cast<const FormatInfo*>(GlobalLock(h));
  if (info == nullptr) {
    GlobalFree(h);
    return Fail("cannot lock the FormatInfo block");
  }
  f.Add("wField0", info->wField0);
  f.Add("wCapabilities", info->wCapabilities);
  f.Add("dwField4", info->dwField4);
  f.Add("dwField8", info->dwField8);
  f.Add("dwField12", info->dwField12);
  f.Add("dwField16", info->dwField16);
  f.Add("dwField20", info->dwField20);
  f.Add("dwField24", info->dwField24);
  f.Add("szShortName", Text(info->szShortName, sizeof info->szShortName));
  f.Add("szDescription", Text(info->szDescription, sizeof info->szDescription));
  f.Add("dwField80", info->dwField80);
  f.Add("dwField84", info->dwField84);
  f.Add("dwField88", info->dwField88);
  f.Add("wField92", info->wField92);
  GlobalUnlock(h);
  GlobalFree(h);  // the host's block, done with
  f.Print(g_json);
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(formats, "formats", "[--json]", "print the format count and the FormatInfo fields", &Setup, &Formats);
