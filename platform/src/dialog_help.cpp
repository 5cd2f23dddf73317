// WinHelpA: there is no help viewer here. Every call is recorded for tests,
// and the dialog that asked carries a short text of ours for the topic until
// the help is closed: the terminal driver shows it under the dialog.
#include <cstring>
#include <strings.h>

#include "dialog_model.h"

namespace zdlg {
namespace {

struct Topic {
  const char* file;  // base name of the help file, without a window suffix
  ULONG_PTR context;
  const char* text;
};

const Topic kTopics[] = {
    {"FIO.HLP", 1201,
     "BMP Save Options\n"
     "Bitmap type: Windows writes the Windows info header that every program reads; OS/2 writes the "
     "small OS/2 core header, which cannot say that the data is compressed.\n"
     "Compression: Run length packs 16-colour, 256-colour and greyscale images (RLE4 or RLE8) and "
     "needs the Windows header. Other images are always stored uncompressed.\n"
     "OK keeps the choice for this image and as the default for the next save."},
};

std::vector<ZplatHelpCall>& Calls() {
  static auto* calls = new std::vector<ZplatHelpCall>;
  return *calls;
}

// Help text of ours for a help file's context.
std::string HelpTextFor(const char* helpFile, ULONG_PTR context) {
  std::string name = helpFile ? helpFile : "";
  // "dir\FIO.HLP>d": the part after '>' names a secondary window.
  if (const size_t gt = name.find('>'); gt != std::string::npos) name.resize(gt);
  if (const size_t sep = name.find_last_of("\\/"); sep != std::string::npos) name.erase(0, sep + 1);
  for (const Topic& t : kTopics) {
    if (strcasecmp(t.file, name.c_str()) == 0 && t.context == context) return t.text;
  }
  return "No help text for topic " + std::to_string(context) + " of " + (name.empty() ? "?" : name) + ".";
}

}  // namespace

}  // namespace zdlg

using namespace zdlg;

ZPLAT_API BOOL WinHelpA(HWND wnd, LPCSTR helpFile, UINT command, ULONG_PTR data) {
  try {
    ZplatHelpCall call{};
    call.wnd = wnd;
    if (helpFile) {
      std::strncpy(call.file, helpFile, sizeof call.file - 1);
      call.file[sizeof call.file - 1] = '\0';
    }
    call.command = command;
    call.data = data;
    Calls().push_back(call);
    Window* w = Find(wnd);
    Window* dlg = w ? w->dialog : nullptr;
    if (command == HELP_QUIT) {
      // Closing the help viewer closes it for every window that opened it.
      if (Window* cur = CurrentDialog()) cur->helpShown = false;
      if (dlg) dlg->helpShown = false;
    } else if (dlg && command == HELP_CONTEXT) {
      dlg->helpShown = true;
      dlg->helpText = HelpTextFor(helpFile, data);
    }
    return TRUE;
  } catch (...) {
    return FALSE;
  }
}

ZPLAT_API int zplat_help_calls(struct ZplatHelpCall* out, int max) {
  const auto& calls = Calls();
  for (int i = 0; out && i < max && static_cast<size_t>(i) < calls.size(); ++i) out[i] = calls[static_cast<size_t>(i)];
  return static_cast<int>(calls.size());
}

ZPLAT_API void zplat_clear_help_calls(void) { Calls().clear(); }
