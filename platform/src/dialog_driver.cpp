// Where a modal dialog's input comes from: the scripted driver of tests and
// of the harness's --click, the interactive terminal driver, or the auto
// choice between the terminal and an immediate Escape.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <strings.h>
#include <unistd.h>

#include "dialog_internal.h"

namespace zdlg {
namespace {

struct DriverState {
  int kind = ZPLAT_DIALOG_AUTO;
  std::deque<Input> script;
  int skipped = 0;
  int inFd = 0;
  int outFd = 1;
  ZplatDialogObserver observer = nullptr;
  void* observerContext = nullptr;
  std::string svgFile;
  std::string svgError;  // the first picture that could not be written, and why
  bool terminalUsed = false;  // the running dialog is drawn on the terminal
};

DriverState& D() {
  static DriverState* d = new DriverState;
  return *d;
}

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

Input NextInput(Window* dialog) {
  DriverState& d = D();
  WriteSvgFileIfWanted(dialog);
  switch (d.kind) {
    case ZPLAT_DIALOG_SCRIPT: {
      if (d.script.empty()) return Input{};
      const Input in = d.script.front();
      d.script.pop_front();
      return in;
    }
    case ZPLAT_DIALOG_INTERACTIVE:
      d.terminalUsed = true;
      return TerminalNextInput(dialog, d.inFd, d.outFd);
    default:
      if (isatty(0) && isatty(1)) {
        d.terminalUsed = true;
        return TerminalNextInput(dialog, 0, 1);
      }
      return Input{};
  }
}

void NoteSkipped() { ++D().skipped; }

void DriverDialogEnds(Window* dialog) {
  DriverState& d = D();
  if (d.terminalUsed) {
    TerminalDialogEnds(dialog, d.kind == ZPLAT_DIALOG_INTERACTIVE ? d.outFd : 1);
    // An outer dialog still running goes on drawing on the terminal.
    d.terminalUsed = CurrentDialog() != nullptr && CurrentDialog() != dialog;
  }
}

void Observe(Window* dialog, int step) {
  DriverState& d = D();
  if (d.observer) d.observer(dialog->hwnd, step, d.observerContext);
}

void WriteSvgFileIfWanted(Window* dialog) {
  DriverState& d = D();
  if (d.svgFile.empty()) return;
  const std::string svg = SvgPicture(dialog);
  FILE* f = std::fopen(d.svgFile.c_str(), "wb");
  bool ok = f != nullptr && std::fwrite(svg.data(), 1, svg.size(), f) == svg.size();
  int error = errno;
  if (f != nullptr && std::fclose(f) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok && d.svgError.empty()) d.svgError = "cannot write " + d.svgFile + ": " + std::strerror(error);
}

}  // namespace zdlg

using namespace zdlg;

ZPLAT_API int zplat_dialog_script(const char* tokens) {
  try {
    std::deque<Input> parsed;
    const char* p = tokens ? tokens : "";
    while (*p) {
      while (*p && IsSeparator(*p)) ++p;
      const char* start = p;
      while (*p && !IsSeparator(*p)) ++p;
      if (p == start) break;
      Input in;
      if (!ParseToken(std::string(start, p), &in)) return 0;
      parsed.push_back(in);
    }
    DriverState& d = D();
    d.kind = ZPLAT_DIALOG_SCRIPT;
    d.script = std::move(parsed);
    return 1;
  } catch (...) {
    return 0;
  }
}

ZPLAT_API void zplat_dialog_interactive(int inFd, int outFd) {
  DriverState& d = D();
  d.kind = ZPLAT_DIALOG_INTERACTIVE;
  d.script.clear();
  d.inFd = inFd;
  d.outFd = outFd;
}

ZPLAT_API void zplat_dialog_reset(void) {
  DriverState& d = D();
  d.kind = ZPLAT_DIALOG_AUTO;
  d.script.clear();
  d.skipped = 0;
  d.inFd = 0;
  d.outFd = 1;
  d.observer = nullptr;
  d.observerContext = nullptr;
  d.svgFile.clear();
  d.svgError.clear();
}

ZPLAT_API int zplat_dialog_driver(void) { return D().kind; }
ZPLAT_API int zplat_dialog_tokens_left(void) { return static_cast<int>(D().script.size()); }
ZPLAT_API int zplat_dialog_skipped(void) { return D().skipped; }

ZPLAT_API void zplat_dialog_observe(ZplatDialogObserver observer, void* context) {
  DriverState& d = D();
  d.observer = observer;
  d.observerContext = context;
}

ZPLAT_API void zplat_dialog_svg_file(const char* unixPath) {
  try {
    std::string path = unixPath ? unixPath : "";
    // Taken as of now: a dialog may change the current directory while it
    // runs (the save options do).
    if (!path.empty() && path[0] != '/') {
      char cwd[4096];
      if (getcwd(cwd, sizeof cwd)) path = std::string(cwd) + "/" + path;
    }
    D().svgFile = path;
  } catch (...) {
    D().svgFile.clear();
  }
  D().svgError.clear();
}

ZPLAT_API int zplat_dialog_svg_error(char* out, int size) {
  const std::string& e = D().svgError;
  if (out != nullptr && size > 0) {
    const size_t n = e.size() < static_cast<size_t>(size - 1) ? e.size() : static_cast<size_t>(size - 1);
    std::memcpy(out, e.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(e.size());
}

static int CopyOut(const std::string& s, char* out, int size) {
  if (out && size > 0) {
    const size_t n = s.size() < static_cast<size_t>(size) ? s.size() : static_cast<size_t>(size) - 1;
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(s.size());
}

ZPLAT_API int zplat_dialog_svg(HWND dialog, char* out, int size) {
  Window* d = FindDialog(dialog);
  if (!d) return 0;
  try {
    return CopyOut(SvgPicture(d), out, size);
  } catch (...) {
    return 0;
  }
}

ZPLAT_API int zplat_dialog_text(HWND dialog, char* out, int size) {
  Window* d = FindDialog(dialog);
  if (!d) return 0;
  try {
    return CopyOut(TextPicture(d, false), out, size);
  } catch (...) {
    return 0;
  }
}
