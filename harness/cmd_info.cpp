// zfhost info FILE: probe the file and print the FileData fields by name, one
// name=value a line, then what they mean (the file's own header kind, bit
// count and compression beside what the host receives, the resolution in
// dots per inch, the data type as the information dialog names it). --raw
// prints the fields alone; --json the same as one JSON object. A refusal
// exits with status 1 after the plug-in's report.
// With --dialog [--click CONTROLS] [--svg OUT.svg] the Properties dialog
// shows the block instead (dialog_flags.h).
#include <CLI/CLI.hpp>

#include <cstdio>

#include "bmp_facts.h"
#include "data_types.h"
#include "dialog_flags.h"
#include "fields.h"
#include "host_image.h"
#include "resource.h"

namespace {

struct {
  std::string input;
  bool raw = false, json = false;
  DialogFlags dialog;
} g;

std::string Text4(const char* p) {
  std::string s;
  for (int i = 0; i < 4 && p[i]; ++i) s += p[i];
  return s;
}

void RawFields(const FileData* fd, Fields& f) {
  const BmpPrivate& p = fd->priv;
  f.Add("chFormatTag", Text4(fd->chFormatTag));
  f.Add("wField560", fd->wField560);
  f.Add("wField562", fd->wField562);
  f.Add("bReadable", fd->bReadable);
  f.Add("dwCompression", fd->dwCompression);
  f.Add("dwField584", fd->dwField584);
  f.Add("dwBitsPerPixel", fd->dwBitsPerPixel);
  f.Add("dwWidth", fd->dwWidth);
  f.Add("dwHeight", fd->dwHeight);
  f.Add("dwXResolution", fd->dwXResolution);
  f.Add("dwYResolution", fd->dwYResolution);
  f.Add("dwDataType", fd->dwDataType);
  f.Add("hPalette", fd->hPalette ? "set" : "0");
  f.Add("bDirectInfo", fd->bDirectInfo);
  f.Add("dwDirectBitsPerPixel", fd->dwDirectBitsPerPixel);
  f.Add("dwDirectWidth", (int32_t)fd->dwDirectWidth);
  f.Add("dwDirectHeight", (int32_t)fd->dwDirectHeight);
  f.Add("dwDirectXResolution", fd->dwDirectXResolution);
  f.Add("dwDirectYResolution", fd->dwDirectYResolution);
  f.Add("dwDirectDataType", fd->dwDirectDataType);
  f.Add("hPalette2", fd->hPalette2 ? "set" : "0");
  f.Add("dwField648", fd->dwField648);
  f.Add("dwField652", fd->dwField652);
  f.Add("dwField656", fd->dwField656);
  f.Add("dwField660", fd->dwField660);
  f.Add("wField682", fd->wField682);
  f.Add("dwField684", fd->dwField684);
  f.Add("dwField692", (int32_t)fd->dwField692);
  f.Add("dwField696", fd->dwField696);
  f.Add("dwField704", fd->dwField704);
  f.Add("dwField708", fd->dwField708);
  f.Add("dwField712", fd->dwField712);
  f.Add("wField734", fd->wField734);
  f.Add("dwPaletteOffset", p.dwPaletteOffset);
  f.Add("dwBitsOffset", p.dwBitsOffset);
  f.Add("dwColorCount", p.dwColorCount);
  f.Add("dw16BitFormat", p.dw16BitFormat);
  f.Add("b32Bit", p.b32Bit);
  f.Add("bWindowsHeader", p.bWindowsHeader);
  f.Add("bRle", p.bRle);
  f.Add("bInvertedMono", p.bInvertedMono);
  f.Add("bGrayRamp", p.bGrayRamp);
  f.Add("bColorMono", p.bColorMono);
  f.Add("bV5Header", p.bV5Header);
  f.Add("dwCSType", p.dwCSType);
  f.Add("dwProfileOffset", p.dwProfileOffset);
  f.Add("dwProfileSize", p.dwProfileSize);
  // Whether zfeGetProperty offers this file's profile (zfhost props lists it).
  f.Add("carriesProfile", (uint32_t)(p.bWindowsHeader && p.bV5Header && p.dwProfileOffset && p.dwProfileSize));
  f.Add("bTopDown", (uint32_t)p.bReserved[0]);
}

std::string Dpi(uint32_t unit) {
  // The host's unit: dots per inch times 10000.
  char text[32];
  if (unit % 10000 == 0)
    std::snprintf(text, sizeof text, "%lu dpi", (unsigned long)(unit / 10000));
  else
    std::snprintf(text, sizeof text, "%.2f dpi", unit / 10000.0);
  return text;
}

std::string DataTypeText(Host& host, uint32_t type) {
  const DataTypeFacts* facts = FactsOf(type);
  if (facts == nullptr) return "unknown (" + std::to_string(type) + ")";
  char text[128] = "";
  LoadStringA(host.module, facts->nameId, text, sizeof text);
  return text;
}

// What the fields mean: the file's own header, bit count and compression
// (read from its bytes), then what the host receives.
void DecodedFields(Host& host, const FileData* fd, const InputFile& input, Fields& f) {
  const BmpPrivate& p = fd->priv;
  const BmpFacts file = ReadBmpFacts(input.path(), input.size());
  f.Add("file.size", file.fileSize);
  f.Add("file.header", HeaderKindText(file));
  f.Add("file.bitsPerPixel", file.bitCount);
  f.Add("file.compression", CompressionText(file));
  f.Add("file.rows", file.topDown ? "top-down" : "bottom-up");
  f.Add("file.colourTable",
        p.dwColorCount ? std::to_string(p.dwColorCount) + " entries from byte " + std::to_string(p.dwPaletteOffset)
                       : std::string("none"));
  f.Add("file.pixelData", "from byte " + std::to_string(p.dwBitsOffset));
  if (p.bV5Header)
    f.Add("file.profile", p.dwProfileSize ? std::to_string(p.dwProfileSize) + " bytes from byte " +
                                                std::to_string(14 + (uint64_t)p.dwProfileOffset)
                                          : std::string("none"));
  f.Add("host.dataType", DataTypeText(host, fd->dwDataType));
  f.Add("host.bitsPerPixel", fd->dwBitsPerPixel);
  f.Add("host.size", std::to_string(fd->dwWidth) + " x " + std::to_string(fd->dwHeight));
  f.Add("host.resolution", Dpi(fd->dwXResolution) + " x " + Dpi(fd->dwYResolution));
  // What the host gets that differs from the file's pixels.
  std::string changed;
  const uint32_t bits = file.bitCount;
  if (bits == 16 && fd->dwDataType == kTypeHiColor && p.dw16BitFormat == 16)
    changed = "5-6-5 pixels handed over as 5-5-5";
  if (bits == 16 && fd->dwDataType == kTypeTrueColor) changed = "16-bit pixels handed over as True Color";
  if (bits == 32) changed = "32-bit pixels handed over as 24-bit True Color (the fourth byte dropped)";
  if (bits == 64) changed = "64-bit pixels handed over as 24-bit True Color";
  if (bits == 2) changed = "four colours handed over as 16-colour indices";
  if (bits == 4) changed = "4-bit pixels handed over one index a byte";
  if (p.bInvertedMono) changed = "the two colours swapped to black, white (the pixels inverted)";
  if (p.bColorMono) changed = "two colours handed over as 256-colour indices 0 and 1";
  if (p.bGrayRamp) changed = "a grey ramp handed over as greyscale";
  f.Add("host.changes", changed.empty() ? "none" : changed);
}

void Setup(CLI::App& c) {
  c.add_option("FILE", g.input, "the BMP file to probe (- for standard input)")->required();
  c.add_flag("--raw", g.raw, "print the FileData fields alone, without what they mean");
  c.add_flag("--json", g.json, "print the fields as one JSON object");
  AddDialogFlags(c, &g.dialog, "--dialog", "show the Properties dialog instead of printing the fields");
}

int Run(Host& host) {
  int status = kExitOk;
  if (!ResolveClicks(host, "info", kPropertiesDialog, &g.dialog, &status)) return status;
  InputFile input;
  std::string error;
  if (!input.Open(g.input, &error)) return Fail(error);
  ProbedBmp bmp;
  if (int s = bmp.Open(host, input)) return s;
  if (g.dialog.show) return RunPropertiesDialog(host, bmp, input.path(), g.dialog, g.json);
  const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
  if (fd == nullptr) return Fail(input.name() + ": cannot lock the FileData block");
  Fields f;
  RawFields(fd, f);
  if (!g.raw) DecodedFields(host, fd, input, f);
  GlobalUnlock(bmp.block());
  f.Print(g.json);
  return kExitOk;
}

}  // namespace

ZFHOST_COMMAND(info, "info", "FILE [--raw] [--json] [--dialog [--click CONTROLS] [--svg OUT.svg]]",
               "probe a BMP file and print its FileData fields and what they mean", &Setup, &Run);
