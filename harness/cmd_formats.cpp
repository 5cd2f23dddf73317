// zfhost formats: the format count and every field of the FormatInfo block,
// one name=value a line.
#include <cstdio>

#include "zfhost.h"

namespace {

// A text field that need not be terminated inside its width.
void PrintText(const char* name, const char* field, size_t width) {
  size_t n = 0;
  while (n < width && field[n] != '\0') ++n;
  std::printf("%s=%.*s\n", name, (int)n, field);
}

int Formats(Host& host, int argc, char** /*argv*/) {
  if (argc != 1) return UsageError("formats", "formats takes no arguments");
  LONG count = host.fn.GetFileFmtNum();
  std::printf("formats=%ld\n", (long)count);
  HGLOBAL h = host.fn.GetFormatInfo();
  if (h == nullptr) return kExitFailure;  // the plug-in has reported why
  const FormatInfo* info = static_cast<const FormatInfo*>(GlobalLock(h));
  if (info == nullptr) {
    GlobalFree(h);
    return Fail("cannot lock the FormatInfo block");
  }
  std::printf("wField0=%u\n", (unsigned)info->wField0);
  std::printf("wCapabilities=%u\n", (unsigned)info->wCapabilities);
  std::printf("dwField4=%lu\n", (unsigned long)info->dwField4);
  std::printf("dwField8=%lu\n", (unsigned long)info->dwField8);
  std::printf("dwField12=%lu\n", (unsigned long)info->dwField12);
  std::printf("dwField16=%lu\n", (unsigned long)info->dwField16);
  std::printf("dwField20=%lu\n", (unsigned long)info->dwField20);
  std::printf("dwField24=%lu\n", (unsigned long)info->dwField24);
  PrintText("szShortName", info->szShortName, sizeof info->szShortName);
  PrintText("szDescription", info->szDescription, sizeof info->szDescription);
  std::printf("dwField80=%lu\n", (unsigned long)info->dwField80);
  std::printf("dwField84=%lu\n", (unsigned long)info->dwField84);
  std::printf("dwField88=%lu\n", (unsigned long)info->dwField88);
  std::printf("wField92=%u\n", (unsigned)info->wField92);
  GlobalUnlock(h);
  GlobalFree(h);  // the host's block, done with
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(formats, "formats", "", "print the format count and the FormatInfo fields", &Formats);
