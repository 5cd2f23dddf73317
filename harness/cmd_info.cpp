// zfhost info FILE: probe the file and print the FileData fields by name, one
// name=value a line. A refusal exits with status 1 after the plug-in's report.
// With --dialog [--click IDS] [--svg OUT.svg] the Properties dialog shows
// the block instead (dialog_flags.h).
#include <cstdio>

#include "dialog_flags.h"
#include "host_image.h"

namespace {

void U(const char* name, uint32_t v) { std::printf("%s=%lu\n", name, (unsigned long)v); }
void S(const char* name, int32_t v) { std::printf("%s=%ld\n", name, (long)v); }

int Info(Host& host, int argc, char** argv) {
  DialogFlags dialog;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const int taken = TakeDialogFlag("info", argc, argv, i, &dialog);
    if (taken < 0) return kExitUsage;
    if (taken > 0) {
      i += taken - 1;
    } else if (file) {
      return UsageError("info", "info takes one file");
    } else {
      file = argv[i];
    }
  }
  if (!file) return UsageError("info", "info takes one file");
  ProbedBmp bmp;
  if (int status = bmp.Open(host, file)) return status;
  if (dialog.show) return RunPropertiesDialog(host, bmp, file, dialog);
  const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
  if (fd == nullptr) return Fail("cannot lock the FileData block");
  const BmpPrivate& p = fd->priv;
  std::printf("chFormatTag=%.4s\n", fd->chFormatTag);
  U("wField560", fd->wField560);
  U("wField562", fd->wField562);
  U("bReadable", fd->bReadable);
  U("dwCompression", fd->dwCompression);
  U("dwField584", fd->dwField584);
  U("dwBitsPerPixel", fd->dwBitsPerPixel);
  U("dwWidth", fd->dwWidth);
  U("dwHeight", fd->dwHeight);
  U("dwXResolution", fd->dwXResolution);
  U("dwYResolution", fd->dwYResolution);
  U("dwDataType", fd->dwDataType);
  std::printf("hPalette=%s\n", fd->hPalette ? "set" : "0");
  U("bDirectInfo", fd->bDirectInfo);
  U("dwDirectBitsPerPixel", fd->dwDirectBitsPerPixel);
  S("dwDirectWidth", fd->dwDirectWidth);
  S("dwDirectHeight", fd->dwDirectHeight);
  U("dwDirectXResolution", fd->dwDirectXResolution);
  U("dwDirectYResolution", fd->dwDirectYResolution);
  U("dwDirectDataType", fd->dwDirectDataType);
  std::printf("hPalette2=%s\n", fd->hPalette2 ? "set" : "0");
  U("dwField648", fd->dwField648);
  U("dwField652", fd->dwField652);
  U("dwField656", fd->dwField656);
  U("dwField660", fd->dwField660);
  U("wField682", fd->wField682);
  U("dwField684", fd->dwField684);
  S("dwField692", fd->dwField692);
  U("dwField696", fd->dwField696);
  U("dwField704", fd->dwField704);
  U("dwField708", fd->dwField708);
  U("dwField712", fd->dwField712);
  U("wField734", fd->wField734);
  U("dwPaletteOffset", p.dwPaletteOffset);
  U("dwBitsOffset", p.dwBitsOffset);
  U("dwColorCount", p.dwColorCount);
  U("dw16BitFormat", p.dw16BitFormat);
  U("b32Bit", p.b32Bit);
  U("bWindowsHeader", p.bWindowsHeader);
  U("bRle", p.bRle);
  U("bInvertedMono", p.bInvertedMono);
  U("bGrayRamp", p.bGrayRamp);
  U("bColorMono", p.bColorMono);
  U("bV5Header", p.bV5Header);
  U("dwCSType", p.dwCSType);
  U("dwProfileOffset", p.dwProfileOffset);
  U("dwProfileSize", p.dwProfileSize);
  // Whether zfeGetProperty offers this file's profile (zfhost props lists it).
  U("carriesProfile", p.bWindowsHeader && p.bV5Header && p.dwProfileOffset && p.dwProfileSize);
  U("bTopDown", p.bReserved[0]);
  GlobalUnlock(bmp.block());
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(info, "info", "FILE [--dialog [--click IDS] [--svg OUT.svg]]", "probe a BMP file and print its FileData fields", &Info);
