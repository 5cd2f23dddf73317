// The dialog driver on Windows: the real dialog under a WH_CALLWNDPROCRET
// hook. When WM_INITDIALOG has returned, a timer inside the dialog's own
// modal loop makes one press per tick (EndDialog hides the dialog, which
// ends the presses). One watchdog thread for the process ends it when a
// dialog is still up at the deadline of the driver that armed it.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "dialog_driver.h"

struct DialogDriver::State {
  std::vector<std::string> presses;
  DialogProbe probe;
  HHOOK hook = nullptr;
  HWND dialog = nullptr;
  size_t next = 0;
  int step = 0;
  int giveUps = 0;
  int skipped = 0;
  int dialogs = 0;
};

namespace {

DialogDriver::State* g_active = nullptr;

long long NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Static, so that the watchdog thread never reaches into a finished driver.
std::atomic<long long> g_deadline{0};
std::atomic<const char*> g_watchdogMessage{""};

void StartWatchdog() {
  static bool started = false;
  if (started) return;
  started = true;
  std::thread([] {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const long long d = g_deadline.load();
      if (d != 0 && NowMs() > d) {
        std::fprintf(stderr, "%s\n", g_watchdogMessage.load());
        std::fflush(stderr);
        ExitProcess(3);
      }
    }
  }).detach();
}

void Press(DialogDriver::State* state, HWND dlg, const std::string& p) {
  if (p == "esc") {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
  } else if (p == "close") {
    SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (p == "enter") {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDOK)));
  } else {
    HWND c = GetDlgItem(dlg, std::atoi(p.c_str()));
    if (c && IsWindowEnabled(c) && (static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE)) & WS_VISIBLE))
      SendMessageA(c, BM_CLICK, 0, 0);
    else
      ++state->skipped;
  }
}

// One press per tick; a hidden dialog has ended and gets nothing more.
void CALLBACK Tick(HWND dlg, UINT, UINT_PTR id, DWORD) {
  DialogDriver::State* state = g_active;
  if (!state || dlg != state->dialog || !IsWindowVisible(dlg)) return;
  KillTimer(dlg, id);
  if (state->step > 0 && state->probe) state->probe(dlg, state->step);
  if (state->next < state->presses.size())
    Press(state, dlg, state->presses[state->next++]);
  else if (++state->giveUps == 1)
    Press(state, dlg, "esc");
  else
    EndDialog(dlg, 0);
  ++state->step;
  SetTimer(dlg, 1, 1, Tick);
}

LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
  DialogDriver::State* state = g_active;
  if (code == HC_ACTION && state) {
    const CWPRETSTRUCT* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (m->message == WM_INITDIALOG && state->dialog == nullptr) {
      state->dialog = m->hwnd;
      ++state->dialogs;
      if (state->probe) state->probe(m->hwnd, 0);
      state->step = 0;
      SetTimer(m->hwnd, 1, 1, Tick);
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

DialogDriver::DialogDriver(std::vector<std::string> presses, DialogProbe probe, DialogWatchdog watchdog)
    : state_(new State) {
  state_->presses = std::move(presses);
  state_->probe = std::move(probe);
  g_active = state_;
  StartWatchdog();
  g_watchdogMessage = watchdog.message;
  g_deadline = NowMs() + 1000LL * watchdog.seconds;
  state_->hook = SetWindowsHookExA(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
}

DialogDriver::~DialogDriver() {
  if (state_->hook) UnhookWindowsHookEx(state_->hook);
  g_deadline = 0;
  g_active = nullptr;
  delete state_;
}

int DialogDriver::skipped() const { return state_->skipped; }
int DialogDriver::dialogsSeen() const { return state_->dialogs; }

bool DialogPicturesAvailable() { return false; }
void DrawDialogPicturesTo(const std::string&) {}
std::string DialogPictureError() { return ""; }
void ResetDialogInput() {}
