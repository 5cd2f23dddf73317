/*
 * Plays a list of presses into a modal dialog and calls a probe between them. Off Windows the
 * constructor joins the presses into one script for the zplat dialog functions, which call
 * Observer back with the Impl. On Windows it publishes the Impl in g_active and hooks the calling
 * thread; Hook takes the first dialog it sees, and Tick then makes one press per timer shot. That
 * state lies outside the object, so one runner may live at a time, created before the dialog opens
 * and, on Windows, on the thread that opens it.
 */
#include "dialog_runner.h"

#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <atomic>
#include <chrono>
#include <thread>
#else
#include "zplat.h"
#endif

struct DialogRunner::Impl {
  std::vector<std::string> presses;
  DialogProbe probe;
  int skipped = 0;
  int dialogs = 0;
#ifdef _WIN32
  HHOOK hook = nullptr;
  // Set once and not cleared, so a runner drives one dialog; later ones are neither counted nor
  // pressed.
  HWND dialog = nullptr;
  size_t next = 0;
  int step = 0;
  int giveUps = 0;
#endif
};

bool DialogRunner::Visible(HWND dialog, int id) {
  // IsWindowVisible would also ask about the parent, which is normally not shown yet during
  // WM_INITDIALOG, so the control's own style bit is read.
  return (static_cast<DWORD>(GetWindowLongA(GetDlgItem(dialog, id), GWL_STYLE)) & WS_VISIBLE) != 0;
}
bool DialogRunner::Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool DialogRunner::Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
std::string DialogRunner::Text(HWND dialog, int id) {
  char buf[1024];
  GetDlgItemTextA(dialog, id, buf, sizeof buf);
  return buf;
}
RECT DialogRunner::ClientRect(HWND dialog, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dialog, id), &r);
  // A RECT is passed as its two corner points, from screen to dialog coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  return r;
}
RECT DialogRunner::DialogUnits(HWND dialog, int x, int y, int cx, int cy) {
  RECT r{x, y, x + cx, y + cy};
  MapDialogRect(dialog, &r);
  return r;
}

int DialogRunner::skipped() const {
#ifdef _WIN32
  return impl_->skipped;
#else
  return zplat_dialog_skipped();
#endif
}
int DialogRunner::dialogsSeen() const { return impl_->dialogs; }

#ifndef _WIN32

namespace {
void Observer(HWND dialog, int step, void* context) {
  auto* impl = static_cast<DialogRunner::Impl*>(context);
  if (step == 0) ++impl->dialogs;
  if (impl->probe) impl->probe(dialog, step);
}
}  // namespace

DialogRunner::DialogRunner(std::vector<std::string> presses, DialogProbe probe) : impl_(new Impl) {
  impl_->presses = std::move(presses);
  impl_->probe = std::move(probe);
  std::string script;
  for (const std::string& p : impl_->presses) script += p + " ";
  zplat_dialog_reset();
  // A constructor cannot return failure, and a test must not go on with a script that was refused.
  if (!zplat_dialog_script(script.c_str())) {
    std::fprintf(stderr, "bad dialog script: %s\n", script.c_str());
    std::abort();
  }
  zplat_dialog_observe(Observer, impl_);
}

DialogRunner::~DialogRunner() {
  // Must come before the delete, as the observer was registered with this pointer.
  zplat_dialog_reset();
  delete impl_;
}

#else

namespace {

// Hook and timer callbacks get no context argument, so they find the runner here.
DialogRunner::Impl* g_active = nullptr;

// One watchdog for the process: a dialog that has not closed 20 seconds
// after it was armed ends the test program rather than hang CI.
std::atomic<long long> g_deadline{0};
void StartWatchdog() {
  static bool started = false;
  if (started) return;
  started = true;
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const long long d = g_deadline.load();
      const long long now =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
              .count();
      // Zero means disarmed, which is what the destructor stores.
      if (d != 0 && now > d) {
        std::fprintf(stderr, "dialog watchdog: a dialog did not close within 20 s\n");
        std::fflush(stderr);
        ExitProcess(3);
      }
    }
  }).detach();
}

void Press(DialogRunner::Impl* impl, HWND dlg, const std::string& p) {
  if (p == "esc") {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
  } else if (p == "close") {
    SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (p == "enter") {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
  } else {
    const int id = std::atoi(p.c_str());
    HWND c = GetDlgItem(dlg, id);
    if (c && IsWindowEnabled(c) && (static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE)) & WS_VISIBLE)) {
      SendMessageA(c, BM_CLICK, 0, 0);
    } else {
      ++impl->skipped;
    }
  }
}

// One press per tick, inside the dialog's own modal loop; EndDialog hides
// the dialog, so a hidden dialog has ended and gets nothing more.
void CALLBACK Tick(HWND dlg, UINT, UINT_PTR id, DWORD) {
  DialogRunner::Impl* impl = g_active;
  if (!impl || dlg != impl->dialog || !IsWindowVisible(dlg)) return;
  // The timer is off while the probe and the press run, so a message loop inside either cannot
  // enter Tick again.
  KillTimer(dlg, id);
  // Step 0 was probed by Hook. With {"201", "1"} the first tick presses 201, and the second probes
  // step 1 before it presses 1.
  if (impl->step > 0 && impl->probe) impl->probe(dlg, impl->step);
  if (impl->next < impl->presses.size()) {
    Press(impl, dlg, impl->presses[impl->next++]);
  } else if (++impl->giveUps == 1) {
    // When the presses run out the dialog gets Escape once; if it is still there at the next tick,
    // it is ended directly with 0.
    Press(impl, dlg, "esc");
  } else {
    EndDialog(dlg, 0);
  }
  ++impl->step;
  SetTimer(dlg, 1, 1, Tick);
}

LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
  DialogRunner::Impl* impl = g_active;
  if (code == HC_ACTION && impl) {
    const CWPRETSTRUCT* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (m->message == WM_INITDIALOG && impl->dialog == nullptr) {
      impl->dialog = m->hwnd;
      ++impl->dialogs;
      if (impl->probe) impl->probe(m->hwnd, 0);
      impl->step = 0;
      SetTimer(m->hwnd, 1, 1, Tick);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogRunner::DialogRunner(std::vector<std::string> presses, DialogProbe probe) : impl_(new Impl) {
  impl_->presses = std::move(presses);
  impl_->probe = std::move(probe);
  // Set before the hook is installed, so that the first message already finds the runner.
  g_active = impl_;
  StartWatchdog();
  g_deadline = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count() +
               20000;
  impl_->hook = SetWindowsHookExA(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
}

DialogRunner::~DialogRunner() {
  // Unhooked first, so that no message reaches Hook while the Impl is being deleted.
  if (impl_->hook) UnhookWindowsHookEx(impl_->hook);
  g_deadline = 0;
  g_active = nullptr;
  delete impl_;
}

#endif
