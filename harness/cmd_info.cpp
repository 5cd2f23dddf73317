// zfhost info FILE...: probe each file and print the FileData fields by
// name, one name=value a line, then what they mean (the file's own header
// kind, bit count and compression beside what the host receives, the
// resolution in dots per inch, the data type as the information dialog names
// it). --raw prints the fields alone; --json the same as one JSON object.
// --brief prints one line a file instead (name, header kind, size, bits,
// compression, data type, file size), which is also what several files get
// without --json: name=value blocks of several files could not be told
// apart. --json of several files is an array. A file that fails says why on
// standard error and the others go on; the status is 1 when any failed.
// With --dialog [--click CONTROLS] [--svg OUT.svg] the Properties dialog
// shows the block of one file instead (dialog_flags.h).
#include <CLI/CLI.hpp>

#include <cstdio>
#include <vector>

#include "bmp_facts.h"
#include "data_types.h"
#include "dialog_flags.h"
#include "fields.h"
#include "host_image.h"
#include "resource.h"

namespace {

struct {
  std::vector<std::string> inputs;
  bool raw = false, json = false, brief = false;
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
  f.AddFlag("bReadable", fd->bReadable);
  f.Add("dwCompression", fd->dwCompression);
  f.Add("dwField584", fd->dwField584);
  f.Add("dwBitsPerPixel", fd->dwBitsPerPixel);
  f.Add("dwWidth", fd->dwWidth);
  f.Add("dwHeight", fd->dwHeight);
  f.Add("dwXResolution", fd->dwXResolution);
  f.Add("dwYResolution", fd->dwYResolution);
  f.Add("dwDataType", fd->dwDataType);
  f.Add("hPalette", fd->hPalette ? "set" : "0", Json(fd->hPalette != 0));
  f.AddFlag("bDirectInfo", fd->bDirectInfo);
  f.Add("dwDirectBitsPerPixel", fd->dwDirectBitsPerPixel);
  f.Add("dwDirectWidth", (int32_t)fd->dwDirectWidth);
  f.Add("dwDirectHeight", (int32_t)fd->dwDirectHeight);
  f.Add("dwDirectXResolution", fd->dwDirectXResolution);
  f.Add("dwDirectYResolution", fd->dwDirectYResolution);
  f.Add("dwDirectDataType", fd->dwDirectDataType);
  f.Add("hPalette2", fd->hPalette2 ? "set" : "0", Json(fd->hPalette2 != 0));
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
  f.AddFlag("b32Bit", p.b32Bit);
  f.AddFlag("bWindowsHeader", p.bWindowsHeader);
  f.AddFlag("bRle", p.bRle);
  f.AddFlag("bInvertedMono", p.bInvertedMono);
  f.AddFlag("bGrayRamp", p.bGrayRamp);
  f.AddFlag("bColorMono", p.bColorMono);
  f.AddFlag("bV5Header", p.bV5Header);
  f.Add("dwCSType", p.dwCSType);
  f.Add("dwProfileOffset", p.dwProfileOffset);
  f.Add("dwProfileSize", p.dwProfileSize);
  // Whether zfeGetProperty offers this file's profile (zfhost props lists it).
  f.AddFlag("carriesProfile", (uint32_t)BmpBlockCarriesProfile(*fd));
  f.AddFlag("bTopDown", (uint32_t)p.bReserved[0]);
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

// A size as the lines give it ("96 x 64") and as JSON has it.
void AddSize(Fields& f, const std::string& name, uint32_t width, uint32_t height) {
  f.Add(name, std::to_string(width) + " x " + std::to_string(height), Json{{"width", width}, {"height", height}});
}

// What the fields mean: the file's own header, bit count and compression
// (read from its bytes), then what the host receives. In JSON the groups
// are the objects "file" and "host", each value a number where it is one
// and null where the file has none.
void DecodedFields(Host& host, const FileData* fd, const InputFile& input, Fields& f) {
  const BmpPrivate& p = fd->priv;
  const BmpFacts file = ReadBmpFacts(input.path(), input.size());
  f.Add("file.size", file.fileSize);
  f.Add("file.header", HeaderKindText(file));
  f.Add("file.bitsPerPixel", file.bitCount);
  f.Add("file.compression", CompressionText(file));
  f.Add("file.rows", file.topDown ? "top-down" : "bottom-up");
  if (p.dwColorCount)
    f.Add("file.colourTable",
          std::to_string(p.dwColorCount) + " entries from byte " + std::to_string(p.dwPaletteOffset),
          Json{{"entries", p.dwColorCount}, {"offset", p.dwPaletteOffset}});
  else
    f.Add("file.colourTable", "none", nullptr);
  f.Add("file.pixelData", "from byte " + std::to_string(p.dwBitsOffset), Json{{"offset", p.dwBitsOffset}});
  if (p.bV5Header) {
    const uint64_t at = kFileHeaderSize + (uint64_t)p.dwProfileOffset;
    if (p.dwProfileSize)
      f.Add("file.profile", std::to_string(p.dwProfileSize) + " bytes from byte " + std::to_string(at),
            Json{{"size", p.dwProfileSize}, {"offset", at}});
    else
      f.Add("file.profile", "none", nullptr);
  }
  f.Add("host.dataType", DataTypeText(host, fd->dwDataType));
  f.Add("host.bitsPerPixel", fd->dwBitsPerPixel);
  AddSize(f, "host.size", fd->dwWidth, fd->dwHeight);
  f.Add("host.resolution", Dpi(fd->dwXResolution) + " x " + Dpi(fd->dwYResolution),
        Json{{"x", fd->dwXResolution / 10000.0}, {"y", fd->dwYResolution / 10000.0}});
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
  f.Add("host.changes", changed.empty() ? "none" : changed, changed.empty() ? Json(nullptr) : Json(changed));
}

// One line a file: name, header kind, size, bits, compression, data type,
// file size; in JSON the same facts as the full fields name them.
void BriefFields(Host& host, const FileData* fd, const InputFile& input, std::string* line, Json* json) {
  const BmpFacts file = ReadBmpFacts(input.path(), input.size());
  std::string compression = CompressionText(file);
  if (compression.compare(0, 4, "none") == 0) compression = "uncompressed" + compression.substr(4);
  const std::string type = DataTypeText(host, fd->dwDataType);
  *line = input.name() + ": " + HeaderKindText(file) + ", " + std::to_string(fd->dwWidth) + " x " +
          std::to_string(fd->dwHeight) + ", " + std::to_string(file.bitCount) + (file.bitCount == 1 ? " bit, " : " bits, ") + compression + ", " + type +
          ", " + std::to_string(file.fileSize) + " bytes";
  *json = Json{{"file",
                {{"name", input.name()},
                 {"header", HeaderKindText(file)},
                 {"bitsPerPixel", file.bitCount},
                 {"compression", CompressionText(file)},
                 {"size", file.fileSize}}},
               {"host", {{"dataType", type}, {"size", {{"width", fd->dwWidth}, {"height", fd->dwHeight}}}}}};
}

void Setup(CLI::App& c) {
  c.add_option("FILE", g.inputs, "the BMP files to probe (- for standard input)")->required();
  CLI::Option* raw = c.add_flag("--raw", g.raw, "print the FileData fields alone, without what they mean");
  c.add_flag("--brief", g.brief,
             "one line a file: name, header, width x height, bits, compression, data type, size (the default for "
             "several files without --json)")
      ->excludes(raw);
  c.add_flag("--json", g.json, "print the fields as one JSON object (an array of them for several files)");
  AddDialogFlags(c, &g.dialog, "--dialog", "show the Properties dialog instead of printing the fields");
}

// The report of the plug-in that ended a probe, as a line says it.
std::string ReportText(const Host& host) {
  char text[260] = "";
  LoadStringA(host.module, host.last.messageId, text, sizeof text);
  return std::to_string(host.last.module) + "/" + std::to_string(host.last.routine) + "/" +
         std::to_string(host.last.location) + " " + text;
}

// One file: its fields, its brief line, or what went wrong. False when it
// failed (said on standard error; in *json with its reason).
bool InfoOf(Host& host, const std::string& argument, bool brief, std::string* out, Json* json) {
  InputFile input;
  std::string error;
  const int reportsBefore = host.reports;
  if (!input.Open(argument, &error)) {
    Fail(error);
    *json = Json{{"file", {{"name", argument == "-" ? "standard input" : argument}}}, {"error", error}};
    return false;
  }
  ProbedBmp bmp;
  if (bmp.Open(host, input) != kExitOk) {
    const bool reported = host.reports > reportsBefore;
    const std::string why = reported ? ReportExplanation(host, input) : std::string();
    *json = Json{{"file", {{"name", input.name()}}},
                 {"error", reported ? ReportText(host) : input.name() + ": cannot open"},
                 {"why", why.empty() ? Json(nullptr) : Json(why)}};
    return false;
  }
  const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
  if (fd == nullptr) {
    *json = Json{{"file", {{"name", input.name()}}}, {"error", "cannot lock the FileData block"}};
    return Fail(input.name() + ": cannot lock the FileData block"), false;
  }
  if (brief) {
    BriefFields(host, fd, input, out, json);
    *out += "\n";
  } else {
    Fields f;
    RawFields(fd, f);
    if (!g.raw) {
      DecodedFields(host, fd, input, f);
      f.AddJson("/file/name", input.name());
    }
    *out = f.lines();
    *json = f.json();
  }
  GlobalUnlock(bmp.block());
  return true;
}

int Run(Host& host) {
  int status = kExitOk;
  const bool several = g.inputs.size() > 1;
  if (several && g.dialog.show) return UsageError("info", "--dialog shows the Properties dialog of one FILE");
  if (several && g.raw && !g.json)
    return UsageError("info", "--raw prints the fields of one FILE (--raw --json gives those of several)");
  if (!ResolveClicks(host, "info", kPropertiesDialog, &g.dialog, &status)) return status;
  if (g.dialog.show) {
    InputFile input;
    std::string error;
    if (!input.Open(g.inputs[0], &error)) return Fail(error);
    ProbedBmp bmp;
    if (int s = bmp.Open(host, input)) return s;
    return RunPropertiesDialog(host, bmp, input.path(), g.dialog, g.json);
  }
  const bool brief = g.brief || (several && !g.json);
  Json all = Json::array();
  for (const std::string& argument : g.inputs) {
    std::string text;
    Json json;
    if (!InfoOf(host, argument, brief, &text, &json)) status = kExitFailure;
    if (several && g.json) {
      all.push_back(std::move(json));
    } else if (g.json) {
      if (status == kExitOk) std::fputs((json.dump(2) + "\n").c_str(), stdout);
    } else {
      std::fputs(text.c_str(), stdout);
      std::fflush(stdout);  // in step with what standard error says of the next files
    }
  }
  if (several && g.json) std::fputs((all.dump(2) + "\n").c_str(), stdout);
  return status;
}

}  // namespace

ZFHOST_COMMAND(info, "info",
               "FILE... [--brief] [--raw] [--json] [--dialog [--click CONTROLS] [--svg OUT.svg]]",
               "probe BMP files and print their FileData fields and what they mean, or one line a file", &Setup,
               &Run);
