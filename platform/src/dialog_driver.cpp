// The drivers installed now, and the zplat_dialog_ knobs of tests and the
// harness that choose them: one input driver (the auto choice, the scripted
// clicks or the terminal), the picture file, and the observer of a test.
#include <memory>

#include "dialog_drivers.h"

namespace zdlg {
namespace {

// The installed drivers, as the one driver that the modal loop sees.
class Session final : public Driver {
 public:
  Session() { Reset(); }

  void Reset() {
    Use(ZPLAT_DIALOG_AUTO, Auto());
    skipped_ = 0;
    observer_ = nullptr;
    observerContext_ = nullptr;
    picture_ = PictureFile(nullptr);
  }
  // Installs the input driver of that kind.
  void Use(int kind, std::unique_ptr<Driver> input, ScriptDriver* script = nullptr) {
    kind_ = kind;
    input_ = std::move(input);
    script_ = script;
  }
  // The auto choice: the terminal on standard input and output when both
  // are terminals, otherwise Escape at once.
  static std::unique_ptr<Driver> Auto() { return std::make_unique<TerminalDriver>(0, 1, true); }

  void Step(Window* dialog, int step) override {
    if (observer_) observer_(dialog->hwnd, step, observerContext_);
  }
  void Waiting(Window* dialog) override { picture_.Waiting(dialog); }
  Input Next(Window* dialog) override { return input_->Next(dialog); }
  void Skipped(const Input&) override { ++skipped_; }
  void Ends(Window* dialog) override { input_->Ends(dialog); }

  int kind() const { return kind_; }
  int left() const { return script_ ? script_->left() : 0; }
  int skipped() const { return skipped_; }
  void Observe(ZplatDialogObserver observer, void* context) {
    observer_ = observer;
    observerContext_ = context;
  }
  PictureFile& picture() { return picture_; }

 private:
  int kind_ = ZPLAT_DIALOG_AUTO;
  std::unique_ptr<Driver> input_;
  ScriptDriver* script_ = nullptr;  // input_, when it is the scripted one
  int skipped_ = 0;
  ZplatDialogObserver observer_ = nullptr;
  void* observerContext_ = nullptr;
  PictureFile picture_{nullptr};
};

Session& TheSession() {
  static Session* s = new Session;  // never destroyed: dialogs may end during exit
  return *s;
}

// A picture in the knobs' convention: the full length, at most size - 1
// characters and a terminator copied; 0 for a window that is not a dialog.
template <typename Draw>
int CopyPicture(HWND dialog, char* out, int size, Draw draw) {
  const Window* d = FindDialog(dialog);
  if (!d) return 0;
  try {
    const std::string picture = draw(d);
    CopyText(picture, out, size);
    return static_cast<int>(picture.size());
  } catch (...) {
    return 0;
  }
}

}  // namespace

Driver& Drivers() { return TheSession(); }

}  // namespace zdlg

using namespace zdlg;

ZPLAT_API int zplat_dialog_script(const char* tokens) {
  try {
    std::deque<Input> parsed;
    if (!ScriptDriver::Parse(tokens, &parsed)) return 0;
    auto script = std::make_unique<ScriptDriver>(std::move(parsed));
    ScriptDriver* view = script.get();
    TheSession().Use(ZPLAT_DIALOG_SCRIPT, std::move(script), view);
    return 1;
  } catch (...) {
    return 0;
  }
}

ZPLAT_API void zplat_dialog_interactive(int inFd, int outFd) {
  try {
    TheSession().Use(ZPLAT_DIALOG_INTERACTIVE, std::make_unique<TerminalDriver>(inFd, outFd, false));
  } catch (...) {
    // Out of memory: the driver stays as it was.
  }
}

ZPLAT_API void zplat_dialog_reset(void) {
  try {
    TheSession().Reset();
  } catch (...) {
  }
}

ZPLAT_API int zplat_dialog_driver(void) { return TheSession().kind(); }
ZPLAT_API int zplat_dialog_tokens_left(void) { return TheSession().left(); }
ZPLAT_API int zplat_dialog_skipped(void) { return TheSession().skipped(); }

ZPLAT_API void zplat_dialog_observe(ZplatDialogObserver observer, void* context) {
  TheSession().Observe(observer, context);
}

ZPLAT_API void zplat_dialog_svg_file(const char* unixPath) {
  try {
    TheSession().picture() = PictureFile(unixPath);
  } catch (...) {
    TheSession().picture() = PictureFile(nullptr);
  }
}

ZPLAT_API int zplat_dialog_svg_error(char* out, int size) {
  const std::string& e = TheSession().picture().error();
  CopyText(e, out, size);
  return static_cast<int>(e.size());
}

ZPLAT_API int zplat_dialog_svg(HWND dialog, char* out, int size) { return CopyPicture(dialog, out, size, SvgPicture); }

ZPLAT_API int zplat_dialog_text(HWND dialog, char* out, int size) {
  return CopyPicture(dialog, out, size, [](const Window* d) { return TextPicture(d, false, "\n"); });
}
