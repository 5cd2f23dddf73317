// zfhost options FILE [--click IDS] [--svg OUT.svg]
//
// Shows the save options for the file's block, as a host does before a save,
// then prints the plug-in's result, the block's choice (bWindowsHeader,
// bRle) and the settings file's keys. This file also holds the dialog flags
// and the dialog calls that convert --options and info --dialog use.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialog_flags.h"
#include "host_image.h"
#ifdef _WIN32
#include <atomic>
#include <chrono>
#include <thread>
#else
#include "zplat.h"
#endif

namespace {

// Splits "31,34 1" into its presses.
std::vector<std::string> Presses(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == ',' || c == ' ' || c == ';') {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

bool ValidPress(const std::string& p) {
  if (p == "esc" || p == "close" || p == "enter") return true;
  if (p.empty() || p.size() > 5) return false;
  for (char c : p)
    if (c < '0' || c > '9') return false;
  return std::atoi(p.c_str()) <= 0xFFFF;
}

#ifndef _WIN32

// A picture that could not be written is said on standard error and
// counted like a report, so that the command ends with status 1.
class DialogSession {
 public:
  DialogSession(Host& host, const DialogFlags& f) : host_(host) {
    zplat_dialog_reset();
    if (f.haveClick) zplat_dialog_script(f.click.c_str());
    if (!f.svg.empty()) zplat_dialog_svg_file(f.svg.c_str());
  }
  ~DialogSession() {
    if (const int skipped = zplat_dialog_skipped())
      std::fprintf(stderr, "zfhost: %d press%s could not be made (control disabled, hidden or absent)\n", skipped,
                   skipped == 1 ? "" : "es");
    char why[MAX_PATH + 128];
    if (zplat_dialog_svg_error(why, sizeof why) > 0) {
      Fail(why);
      ++host_.reports;
    }
    zplat_dialog_reset();
  }
  DialogSession(const DialogSession&) = delete;
  DialogSession& operator=(const DialogSession&) = delete;

 private:
  Host& host_;
};

#else

// The real dialog under a WH_CALLWNDPROCRET hook: when WM_INITDIALOG has
// returned, a timer inside the dialog's own loop makes one press per tick
// (EndDialog hides the dialog, which ends the presses). A watchdog ends the
// program if the dialog is still up 30 seconds later.
struct Driven {
  std::vector<std::string> presses;
  size_t next = 0;
  HWND dialog = nullptr;
  int skipped = 0;
  int giveUps = 0;
};
Driven* g_driven = nullptr;
// Static, so that the watchdog thread never reaches into a finished session.
std::atomic<bool> g_dialogDone{true};

void CALLBACK Tick(HWND dlg, UINT, UINT_PTR id, DWORD) {
  Driven* d = g_driven;
  if (!d || dlg != d->dialog || !IsWindowVisible(dlg)) return;
  KillTimer(dlg, id);
  const std::string p = d->next < d->presses.size() ? d->presses[d->next++] : (++d->giveUps > 1 ? "" : "esc");
  if (p.empty()) {
    EndDialog(dlg, 0);
  } else if (p == "esc") {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDCANCEL));
  } else if (p == "close") {
    SendMessageA(dlg, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (p == "enter") {
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dlg, IDOK));
  } else {
    HWND c = GetDlgItem(dlg, std::atoi(p.c_str()));
    if (c && IsWindowEnabled(c) && (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE))
      SendMessageA(c, BM_CLICK, 0, 0);
    else
      ++d->skipped;
  }
  SetTimer(dlg, 1, 1, Tick);
}

LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
  const CWPRETSTRUCT* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
  if (code == HC_ACTION && g_driven && !g_driven->dialog && m->message == WM_INITDIALOG) {
    g_driven->dialog = m->hwnd;
    SetTimer(m->hwnd, 1, 1, Tick);
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

class DialogSession {
 public:
  DialogSession(Host&, const DialogFlags& f) {
    if (!f.svg.empty()) std::fprintf(stderr, "zfhost: --svg pictures come from the Linux dialog manager; ignored\n");
    if (!f.haveClick) return;
    driven_.presses = Presses(f.click);
    g_driven = &driven_;
    hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, Hook, nullptr, GetCurrentThreadId());
    g_dialogDone = false;
    std::thread([] {
      for (int i = 0; i < 120 && !g_dialogDone; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(250));
      if (!g_dialogDone) {
        std::fprintf(stderr, "zfhost: the dialog did not close\n");
        ExitProcess(3);
      }
    }).detach();
  }
  ~DialogSession() {
    g_dialogDone = true;
    if (hook_) UnhookWindowsHookEx(hook_);
    g_driven = nullptr;
    if (driven_.skipped)
      std::fprintf(stderr, "zfhost: %d press%s could not be made (control disabled, hidden or absent)\n",
                   driven_.skipped, driven_.skipped == 1 ? "" : "es");
  }

 private:
  Driven driven_;
  HHOOK hook_ = nullptr;
};

#endif

void PrintKey(const char* key) {
  char value[64];
  GetPrivateProfileStringA("ZF_BMP", key, "", value, sizeof value, "VANTOR32.INI");
  std::printf("%s=%s\n", key, value[0] ? value : "(absent)");
}

int Options(Host& host, int argc, char** argv) {
  DialogFlags flags;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const int taken = TakeDialogFlag("options", argc, argv, i, &flags);
    if (taken < 0) return kExitUsage;
    if (taken > 0) {
      i += taken - 1;
      continue;
    }
    if (argv[i][0] == '-' && argv[i][1] != '\0') return UsageError("options", std::string("unknown option ") + argv[i]);
    if (file) return UsageError("options", "options takes one file");
    file = argv[i];
  }
  if (!file) return UsageError("options", "options needs a file");
  ProbedBmp bmp;
  if (int status = bmp.Open(host, file)) return status;
  const LONG result = ShowSaveOptions(host, bmp.block(), flags);
  std::printf("result=%ld\n", (long)result);
  if (const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()))) {
    std::printf("bWindowsHeader=%lu\nbRle=%lu\n", (unsigned long)fd->priv.bWindowsHeader,
                (unsigned long)fd->priv.bRle);
    GlobalUnlock(bmp.block());
  }
  PrintKey("WindowsBmp");
  PrintKey("RLECompress");
  return result == -1 ? kExitFailure : kExitOk;
}

}  // namespace

int TakeDialogFlag(const char* command, int argc, char** argv, int i, DialogFlags* flags) {
  const char* a = argv[i];
  if (!std::strcmp(a, "--options") || !std::strcmp(a, "--dialog")) {
    flags->show = true;
    return 1;
  }
  if (!std::strcmp(a, "--click")) {
    if (i + 1 == argc) {
      UsageError(command, "--click needs control IDs, e.g. 34,1");
      return -1;
    }
    for (const std::string& p : Presses(argv[i + 1])) {
      if (!ValidPress(p)) {
        UsageError(command, "--click takes control IDs, esc, close or enter, not " + p);
        return -1;
      }
    }
    flags->haveClick = true;
    flags->click = argv[i + 1];
    return 2;
  }
  if (!std::strcmp(a, "--svg")) {
    if (i + 1 == argc) {
      UsageError(command, "--svg needs a file");
      return -1;
    }
    flags->svg = argv[i + 1];
    return 2;
  }
  return 0;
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
    Fail("the choice was not saved: the settings file VANTOR32.INI could not be written");
  return result;
}

LONG ShowProperties(Host& host, HGLOBAL block, const DialogFlags& flags) {
  DialogSession session(host, flags);
  return host.fn.ShowDlgFileData(0, nullptr, block, 0, 0, 0);
}

int RunPropertiesDialog(Host& host, const ProbedBmp& bmp, const char* path, const DialogFlags& flags) {
  const LONG size = _llseek(bmp.file(), 0, FILE_END);
  if (FileData* fd = static_cast<FileData*>(GlobalLock(bmp.block()))) {
    std::snprintf(fd->szFileName, MAX_PATH, "%s", path);
    fd->dwFileSize = size < 0 ? 0 : static_cast<uint32_t>(size);
    GlobalUnlock(bmp.block());
  }
  const LONG result = ShowProperties(host, bmp.block(), flags);
  std::printf("result=%ld\n", (long)result);
  return result == 0 ? kExitFailure : kExitOk;
}

ZFHOST_COMMAND(options, "options", "FILE [--click IDS] [--svg OUT.svg]",
               "show the save options for a BMP's block; print the choice and the settings file's keys", &Options);
