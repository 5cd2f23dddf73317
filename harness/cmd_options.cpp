// zfhost options FILE [--click CONTROLS] [--svg OUT.svg] [--settings FILE]
//
// Shows the save options for the file's block, as a host does before a save,
// then prints the plug-in's result, the block's choice (bWindowsHeader,
// bRle) and the settings file's keys. --list-controls prints the dialog's
// controls instead. This file also holds the dialog flags and the dialog
// calls that convert --options and info --dialog use.
#include <CLI/CLI.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "dialog_driver.h"
#include "dialog_flags.h"
#include "fields.h"
#include "host_image.h"
#include "save_settings.h"
#include "settings.h"

namespace {

bool IsToken(const std::string& p) {
  if (p == "esc" || p == "close" || p == "enter") return true;
  if (p.empty() || p.size() > 5) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return std::atoi(p.c_str()) <= 0xFFFF;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace((unsigned char)s[a])) ++a;
  while (b > a && std::isspace((unsigned char)s[b - 1])) --b;
  return s.substr(a, b - a);
}

// Splits "31,34 1" or "OS/2,Run length;OK" into its presses: commas and
// semicolons separate presses; blanks too, unless they lie inside a label.
std::vector<std::string> Presses(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  auto flush = [&] {
    piece = Trim(piece);
    if (piece.empty()) return;
    std::vector<std::string> words;
    std::string w;
    bool allTokens = true;
    for (size_t i = 0; i <= piece.size(); ++i) {
      if (i == piece.size() || std::isspace((unsigned char)piece[i])) {
        if (!w.empty()) words.push_back(w), allTokens = allTokens && IsToken(w);
        w.clear();
      } else {
        w += piece[i];
      }
    }
    if (allTokens)
      out.insert(out.end(), words.begin(), words.end());
    else
      out.push_back(piece);
    piece.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';')
      flush();
    else
      piece += c;
  }
  flush();
  return out;
}

// A dialog as the harness shows it: pressed by --click, drawn by --svg. The
// picture goes to a temporary file beside the one named (the dialog manager
// rewrites it before every input) and is put in place when the dialog has
// ended with a picture drawn. A picture that could not be made is said on
// standard error and counted like a report, so that the command ends with
// status 1. Without --click the dialog takes the platform's own input.
class DialogSession {
 public:
  DialogSession(Host& host, const DialogFlags& f) : host_(host) {
    ResetDialogInput();
    if (f.haveClick())
      driver_.emplace(f.presses, DialogProbe{}, DialogWatchdog{30, "zfhost: the dialog did not close"});
    if (f.svg.empty()) return;
    if (!DialogPicturesAvailable()) {
      std::fprintf(stderr, "zfhost: --svg pictures come from the Linux dialog manager; ignored\n");
      return;
    }
    std::string error;
    if (svg_.Create(f.svg, &error))
      DrawDialogPicturesTo(svg_.path());
    else
      Failed(error);
  }
  ~DialogSession() {
    if (const int skipped = driver_ ? driver_->skipped() : 0)
      std::fprintf(stderr, "zfhost: %d press%s could not be made (control disabled, hidden or absent)\n", skipped,
                   skipped == 1 ? "" : "es");
    const std::string why = DialogPictureError();
    driver_.reset();
    ResetDialogInput();
    if (svg_.path().empty()) return;
    std::string error;
    FILE* f = std::fopen(svg_.path().c_str(), "rb");
    const bool drawn = f != nullptr && std::fgetc(f) != EOF;
    if (f) std::fclose(f);
    if (!why.empty())
      Failed(svg_.name() + ": the picture could not be written (" + why + ")");
    else if (!drawn)
      Failed(svg_.name() + ": no picture (the dialog did not run)");
    else if (!svg_.Commit(&error))
      Failed(error);
  }
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

 private:
  void Failed(const std::string& text) {
    Fail(text);
    ++host_.reports;
  }
  Host& host_;
  std::optional<DialogDriver> driver_;
  OutputFile svg_;
};

struct {
  std::string input;
  std::string settings;
  bool listControls = false;
  bool json = false;
  DialogFlags dialog;
} g;

int ListControls(Host& host) {
  const std::vector<DialogControl> controls = ReadDialogControls(host.module, kSaveOptionsDialog);
  if (controls.empty()) return Fail(DisplayPath(host.pluginPath) + ": no save options dialog (template 107)");
  Fields f;
  f.AddJson("/controls", Json::array());
  size_t n = 0;
  for (const DialogControl& c : controls) {
    if (c.id < 0 || c.label.empty()) continue;
    const std::string at = "/controls/" + std::to_string(n++);
    f.Add("control." + std::to_string(c.id), PlainLabel(c.label), Json{{"id", c.id}, {"label", PlainLabel(c.label)}},
          at);
  }
  f.Print(g.json);
  return kExitOk;
}

void Setup(CLI::App& c) {
  c.add_option("FILE", g.input, "the BMP whose block the dialog shows (- for standard input)");
  c.add_flag("--list-controls", g.listControls, "print the dialog's controls (ID and label) and exit");
  c.add_option("--settings", g.settings, "the settings file to use instead of VANTOR32.INI (see docs/zfhost.md)")
      ->type_name("FILE");
  c.add_flag("--json", g.json, "print the fields as one JSON object (the controls as an array)");
  AddDialogFlags(c, &g.dialog, nullptr, nullptr);
}

int Run(Host& host) {
  if (g.listControls) return ListControls(host);
  if (g.input.empty()) return UsageError("options", "options needs a FILE (or --list-controls)");
  int status = kExitOk;
  if (!ResolveClicks(host, "options", kSaveOptionsDialog, &g.dialog, &status)) return status;
  std::string error;
  if (!g.settings.empty() && !UseSettingsFile(host, g.settings, &error)) return Fail(error);
  InputFile input;
  if (!input.Open(g.input, &error)) return Fail(error);
  ProbedBmp bmp;
  if (int s = bmp.Open(host, input)) return s;
  const LONG result = ShowSaveOptions(host, bmp.block(), g.dialog);
  Fields f;
  f.Add("result", (int64_t)result);
  if (const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()))) {
    f.AddFlag("bWindowsHeader", fd->priv.bWindowsHeader);
    f.AddFlag("bRle", fd->priv.bRle);
    GlobalUnlock(bmp.block());
  }
  // The keys as the file holds them: in JSON a number where the text is
  // one, null where the file has no such key.
  for (const char* key : {BMP_KEY_WINDOWS, BMP_KEY_RLE}) {
    const std::string value = ReadSettingsKey(host, key);
    char* end = nullptr;
    const long long number = value.empty() ? 0 : std::strtoll(value.c_str(), &end, 10);
    const Json json = value.empty() ? Json(nullptr) : end != nullptr && *end == '\0' ? Json(number) : Json(value);
    f.Add(key, value.empty() ? "(absent)" : value, json);
  }
  if (g.json) f.Add("settingsFile", SettingsFileLocation(host));
  f.Print(g.json);
  return result == -1 ? kExitFailure : kExitOk;
}

}  // namespace

std::string PlainLabel(const std::string& label) {
  std::string s;
  for (size_t i = 0; i < label.size(); ++i) {
    if (label[i] == '&' && i + 1 < label.size() && label[i + 1] != '&') continue;
    if (label[i] == '&') ++i;
    s += label[i];
  }
  return s;
}

void AddDialogFlags(CLI::App& c, DialogFlags* flags, const char* showFlag, const char* showHelp) {
  // Either name is taken by every command that shows a dialog, as always;
  // the help shows the command's own (options shows its dialog anyway).
  if (showFlag) {
    const std::string other = std::string(showFlag) == "--options" ? "--dialog" : "--options";
    c.add_flag(std::string(showFlag), flags->show, showHelp);
    c.add_flag(other, flags->show, showHelp)->group("");
  } else {
    c.add_flag("--dialog,--options", flags->show, "(the dialog is shown anyway)")->group("");
  }
  c.add_option("--click", flags->click,
               "press these controls in order, by ID or label, separated by commas "
               "(e.g. 32,1 or \"OS/2,OK\"); also esc, close, enter")
      ->type_name("CONTROLS")
      ->check(CLI::Validator(
          [](std::string& s) { return Presses(s).empty() ? "--click needs controls, e.g. 34,1 or OK" : ""; },
          "CONTROLS"));
  c.add_option("--svg", flags->svg, "write a picture of the dialog as it was at the last press (Linux)")
      ->type_name("OUT.svg");
}

bool ResolveClicks(Host& host, const char* command, int templateId, DialogFlags* flags, int* status) {
  flags->presses.clear();
  if (!flags->haveClick()) return true;
  std::vector<DialogControl> controls;
  for (const std::string& p : Presses(flags->click)) {
    if (IsToken(p)) {
      flags->presses.push_back(p);
      continue;
    }
    if (controls.empty()) controls = ReadDialogControls(host.module, templateId);
    const DialogControl* hit = nullptr;
    for (const DialogControl& c : controls) {
      std::string a = PlainLabel(c.label), b = p;
      while (!a.empty() && a.back() == ':') a.pop_back();
      if (a.size() != b.size() || a.empty() || c.id < 0) continue;
      bool same = true;
      for (size_t i = 0; i < a.size() && same; ++i)
        same = std::tolower((unsigned char)a[i]) == std::tolower((unsigned char)b[i]);
      if (same) {
        hit = &c;
        break;
      }
    }
    if (hit == nullptr) {
      *status = UsageError(command, "--click: the dialog has no control \"" + p +
                                        "\" (zfhost options --list-controls lists the save options' controls)");
      return false;
    }
    flags->presses.push_back(std::to_string(hit->id));
  }
  return true;
}

LONG ShowSaveOptions(Host& host, HGLOBAL block, const DialogFlags& flags) {
  const int reportsBefore = host.reports;
  LONG result;
  bool reported;
  {
    DialogSession session(host, flags);
    result = host.fn.ShowDlgSaveOption(0, nullptr, block, 0, 0);
    reported = host.reports > reportsBefore;
  }
  // OK with a report: the choice holds for this image, but the settings
  // file could not take it (the plug-in's report says where it failed).
  if (result == 1 && reported)
    Fail("the choice was not saved: the settings file " + SettingsFileLocation(host) + " could not be written");
  return result;
}

LONG ShowProperties(Host& host, HGLOBAL block, const DialogFlags& flags) {
  DialogSession session(host, flags);
  return host.fn.ShowDlgFileData(0, nullptr, block, 0, 0, 0);
}

int RunPropertiesDialog(Host& host, const ProbedBmp& bmp, const std::string& path, const DialogFlags& flags,
                        bool json) {
  const LONG size = _llseek(bmp.file(), 0, FILE_END);
  if (FileData* fd = static_cast<FileData*>(GlobalLock(bmp.block()))) {
    std::snprintf(fd->szFileName, MAX_PATH, "%s", path.c_str());
    fd->dwFileSize = size < 0 ? 0 : static_cast<uint32_t>(size);
    GlobalUnlock(bmp.block());
  }
  const LONG result = ShowProperties(host, bmp.block(), flags);
  Fields f;
  f.Add("result", (int64_t)result);
  f.Print(json);
  return result == 0 ? kExitFailure : kExitOk;
}

ZFHOST_COMMAND(options, "options",
               "FILE [--click CONTROLS] [--svg OUT.svg] [--settings FILE] [--json] | --list-controls [--json]",
               "show the save options for a BMP's block; print the choice and the settings file's keys", &Setup, &Run);
