// The Linux dialog manager on its own: a dialog built from a descriptor made
// here, run by a procedure of the test and driven by the scripted and the
// interactive drivers. The plug-in's dialogs are tested in their own files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "zplat.h"
#include "zplat_module.h"

namespace {

constexpr uint32_t kChild = WS_CHILD | WS_VISIBLE;

// A dialog of every kind of control the manager knows.
const ZplatDialogItem kItems[] = {
    {"BUTTON", "OK", IDOK, kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 6, 78, 50, 14},
    {"BUTTON", "Cancel", IDCANCEL, kChild | BS_PUSHBUTTON | WS_TABSTOP, 60, 78, 50, 14},
    {"BUTTON", "Choice", 141, kChild | BS_GROUPBOX, 6, 6, 162, 30},
    {"BUTTON", "&Left", 31, kChild | BS_RADIOBUTTON | WS_GROUP | WS_TABSTOP, 16, 20, 54, 10},
    {"BUTTON", "&Right", 32, kChild | BS_RADIOBUTTON, 89, 20, 54, 10},
    {"BUTTON", "&Auto one", 41, kChild | BS_AUTORADIOBUTTON | WS_GROUP, 16, 40, 54, 10},
    {"BUTTON", "A&uto two", 42, kChild | BS_AUTORADIOBUTTON, 89, 40, 54, 10},
    {"BUTTON", "&Sleeping", 50, WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 118, 60, 50, 14},
    {"BUTTON", "Hidden", 51, WS_CHILD | BS_PUSHBUTTON, 118, 78, 50, 14},
    {"STATIC", "Black & White", 60, kChild | SS_LEFT | SS_NOPREFIX, 16, 60, 60, 10},
    {"EDIT", "", 61, kChild | ES_AUTOHSCROLL | ES_READONLY | WS_BORDER, 90, 58, 50, 12},
};
// A dialog of the styles and classes that the manager maps to the kinds
// above, with no tab stop, no OK and no Cancel.
const ZplatDialogItem kKindItems[] = {
    {"BUTTON", "First default", 10, kChild | BS_DEFPUSHBUTTON, 6, 6, 50, 14},
    {"BUTTON", "Last default", 11, kChild | BS_DEFPUSHBUTTON, 60, 6, 50, 14},
    {"BUTTON", "Three states", 12, kChild | 5 /* BS_3STATE */, 6, 24, 60, 10},
    {"BUTTON", "Auto three", 13, kChild | 6 /* BS_AUTO3STATE */, 70, 24, 60, 10},
    {"STATIC", "&Pick:", 16, kChild | SS_LEFT, 6, 36, 20, 10},
    {"BUTTON", "Check", 14, kChild | BS_AUTOCHECKBOX, 30, 36, 60, 10},
    {"button", "&&Fish &Chips", 15, kChild | 0x0B /* BS_OWNERDRAW */, 6, 50, 60, 14},
    {"EDIT", "text", 17, kChild | ES_LEFT, 70, 50, 40, 12},
    {"LISTBOX", "", 18, kChild, 6, 66, 40, 20},
    {"MyClass", "", 19, kChild, 50, 66, 40, 20},
};
const ZplatDialog kDialogs[] = {
    {500, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 83, 42, 174, 98, "Test Dialog", "Helv", 8, kItems,
     sizeof kItems / sizeof kItems[0]},
    {502, DS_MODALFRAME | WS_POPUP | WS_CAPTION, 10, 12, 120, 90, "Kinds", "Helv", 8, kKindItems,
     sizeof kKindItems / sizeof kKindItems[0]},
};
const ZplatModule kModule = {ZPLAT_MODULE_MAGIC, "dlgtest.fio", nullptr, 2, 0, nullptr, 0, nullptr, 0,
                             kDialogs, 2, nullptr};

HINSTANCE Instance() {
  static HINSTANCE h = zplat_register_module(&kModule, "dlgtest.fio");
  return h;
}

// What the procedure saw, and what it is told to do.
struct Log {
  std::vector<std::string> events;
  LPARAM initParam = 0;
  HWND initFocus = nullptr;
  bool endOnCancel = true;
  bool endOnOk = true;
  bool postOnOk = false;  // OK posts 1000 to the dialog, which then ends it
  bool disableCancel = false;  // at WM_INITDIALOG
  bool nestOn41 = false;       // 41 runs dialog 502 owned by this one
  INT_PTR nestedResult = -2;
};
Log* g_log = nullptr;

INT_PTR TestProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_log->initParam = lParam;
      g_log->initFocus = reinterpret_cast<HWND>(wParam);
      g_log->events.push_back("init");
      if (g_log->disableCancel) EnableWindow(GetDlgItem(dlg, IDCANCEL), FALSE);
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      g_log->events.push_back("cmd " + std::to_string(id) + (HIWORD(wParam) == BN_CLICKED ? "" : " code") +
                              (reinterpret_cast<HWND>(lParam) == GetDlgItem(dlg, id) ? "" : " other-lparam"));
      if (id == 31 || id == 32) CheckRadioButton(dlg, 31, 32, id);
      if (id == IDOK && g_log->postOnOk) PostMessageA(dlg, WM_COMMAND, 1000, 0);
      else if (id == IDOK && g_log->endOnOk) EndDialog(dlg, 7);
      if (id == 1000) EndDialog(dlg, 8);
      if (id == 41 && g_log->nestOn41) {
        g_log->nestOn41 = false;
        g_log->nestedResult = DialogBoxParamA(Instance(), MAKEINTRESOURCEA(502), dlg, TestProc, 0);
      }
      if (id == IDCANCEL && g_log->endOnCancel) EndDialog(dlg, 0);
      return FALSE;
    }
    case WM_CLOSE:
      g_log->events.push_back("close");
      return FALSE;
    default:
      return FALSE;
  }
}

class DialogManager : public ::testing::Test {
 protected:
  void SetUp() override {
    zplat_dialog_reset();
    zplat_clear_help_calls();
    g_log = &log_;
    ASSERT_NE(Instance(), nullptr);
  }
  void TearDown() override {
    zplat_dialog_reset();
    g_log = nullptr;
    EXPECT_EQ(zplat_live(ZPLAT_LIVE_DIALOGS), 0);
  }
  INT_PTR Run(const char* script, LPARAM init = 0) {
    EXPECT_EQ(zplat_dialog_script(script), 1) << script;
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(500), nullptr, TestProc, init);
  }
  // Runs a dialog on the interactive driver with the keys on a pipe that then
  // ends (a pipe stands in for the terminal; the tmux test drives a real one),
  // and gives back what it drew.
  INT_PTR RunKeys(int dialog, const std::string& keys, std::string* drawn) {
    int in[2], screen[2];
    if (pipe(in) != 0) return -2;
    if (pipe(screen) != 0) return -2;
    EXPECT_EQ(write(in[1], keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    close(in[1]);
    zplat_dialog_interactive(in[0], screen[1]);
    const INT_PTR result = DialogBoxParamA(Instance(), MAKEINTRESOURCEA(dialog), nullptr, TestProc, 0);
    close(in[0]);
    close(screen[1]);
    char buf[4096];
    ssize_t n;
    drawn->clear();
    while ((n = read(screen[0], buf, sizeof buf)) > 0) drawn->append(buf, static_cast<size_t>(n));
    close(screen[0]);
    return result;
  }
  Log log_;
};

// Observers that record the state of the running dialog.
struct Snapshot {
  std::vector<HWND> dialogs;
  std::vector<int> steps;
  long live = 0;
  std::string text;
  std::string svg;
};
void TakeSnapshot(HWND dlg, int step, void* ctx) {
  auto* s = static_cast<Snapshot*>(ctx);
  s->dialogs.push_back(dlg);
  s->steps.push_back(step);
  s->live = zplat_live(ZPLAT_LIVE_DIALOGS);
  std::string t(static_cast<size_t>(zplat_dialog_text(dlg, nullptr, 0)) + 1, '\0');
  zplat_dialog_text(dlg, t.data(), static_cast<int>(t.size()));
  t.pop_back();
  s->text = t;
  std::string v(static_cast<size_t>(zplat_dialog_svg(dlg, nullptr, 0)) + 1, '\0');
  zplat_dialog_svg(dlg, v.data(), static_cast<int>(v.size()));
  v.pop_back();
  s->svg = v;
}

TEST_F(DialogManager, BuildsTheControlsOfTheTemplate) {
  struct Seen {
    RECT client[8];
    RECT du[8];
    LONG okStyle, sleepingStyle, hiddenStyle;
    BOOL sleepingEnabled;
    char okText[16], staticText[32];
    HWND parentOfOk;
    RECT clientRect, wholeDu;
    UINT checked31;
    HWND missing;
  } seen{};
  zplat_dialog_observe(
      [](HWND dlg, int step, void* ctx) {
        if (step != 0) return;
        auto* s = static_cast<Seen*>(ctx);
        const int ids[8] = {IDOK, IDCANCEL, 141, 31, 32, 50, 60, 61};
        for (int i = 0; i < 8; ++i) {
          RECT r;
          GetWindowRect(GetDlgItem(dlg, ids[i]), &r);
          MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
          s->client[i] = r;
        }
        const RECT du[8] = {{6, 78, 56, 92},  {60, 78, 110, 92}, {6, 6, 168, 36},   {16, 20, 70, 30},
                            {89, 20, 143, 30}, {118, 60, 168, 74}, {16, 60, 76, 70}, {90, 58, 140, 70}};
        for (int i = 0; i < 8; ++i) {
          s->du[i] = du[i];
          MapDialogRect(dlg, &s->du[i]);
        }
        s->okStyle = GetWindowLongA(GetDlgItem(dlg, IDOK), GWL_STYLE);
        s->sleepingStyle = GetWindowLongA(GetDlgItem(dlg, 50), GWL_STYLE);
        s->hiddenStyle = GetWindowLongA(GetDlgItem(dlg, 51), GWL_STYLE);
        s->sleepingEnabled = IsWindowEnabled(GetDlgItem(dlg, 50));
        GetDlgItemTextA(dlg, IDOK, s->okText, sizeof s->okText);
        GetWindowTextA(GetDlgItem(dlg, 60), s->staticText, sizeof s->staticText);
        s->parentOfOk = GetParent(GetDlgItem(dlg, IDOK));
        GetClientRect(dlg, &s->clientRect);
        s->wholeDu = RECT{0, 0, 174, 98};
        MapDialogRect(dlg, &s->wholeDu);
        s->checked31 = IsDlgButtonChecked(dlg, 31);
        s->missing = GetDlgItem(dlg, 999);
      },
      &seen);
  EXPECT_EQ(Run("2", 0x1234), 0);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(seen.client[i].left, seen.du[i].left) << i;
    EXPECT_EQ(seen.client[i].top, seen.du[i].top) << i;
    EXPECT_EQ(seen.client[i].right, seen.du[i].right) << i;
    EXPECT_EQ(seen.client[i].bottom, seen.du[i].bottom) << i;
  }
  EXPECT_EQ(seen.clientRect.right, seen.wholeDu.right);
  EXPECT_EQ(seen.clientRect.bottom, seen.wholeDu.bottom);
  EXPECT_EQ(static_cast<DWORD>(seen.okStyle) & 0x0F, static_cast<DWORD>(BS_DEFPUSHBUTTON));
  EXPECT_TRUE(static_cast<DWORD>(seen.okStyle) & WS_VISIBLE);
  EXPECT_TRUE(static_cast<DWORD>(seen.okStyle) & WS_TABSTOP);
  EXPECT_TRUE(static_cast<DWORD>(seen.sleepingStyle) & WS_DISABLED);
  EXPECT_FALSE(seen.sleepingEnabled);
  EXPECT_FALSE(static_cast<DWORD>(seen.hiddenStyle) & WS_VISIBLE);
  EXPECT_STREQ(seen.okText, "OK");
  EXPECT_STREQ(seen.staticText, "Black & White");
  EXPECT_NE(seen.parentOfOk, nullptr);
  EXPECT_EQ(seen.checked31, BST_UNCHECKED);
  EXPECT_EQ(seen.missing, nullptr);
  // WM_INITDIALOG carries the initialisation value and the first tab stop.
  EXPECT_EQ(log_.initParam, 0x1234);
  EXPECT_NE(log_.initFocus, nullptr);
}

TEST_F(DialogManager, ScriptedClicksReachTheProcedureInOrder) {
  Snapshot snap;
  zplat_dialog_observe(TakeSnapshot, &snap);
  EXPECT_EQ(Run("32, 31 32 1"), 7);
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 32", "cmd 31", "cmd 32", "cmd 1"}), log_.events);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), snap.steps);  // no observation after the end
  EXPECT_EQ(snap.live, 1);
  EXPECT_EQ(zplat_dialog_tokens_left(), 0);
  // The windows are gone with the dialog.
  EXPECT_FALSE(IsWindowEnabled(snap.dialogs[0]));
  EXPECT_EQ(GetDlgItem(snap.dialogs[0], IDOK), nullptr);
  EXPECT_EQ(zplat_dialog_current(), nullptr);
}

TEST_F(DialogManager, WaysOfEnding) {
  struct Case {
    const char* script;
    bool endOnCancel;
    bool postOnOk;
    INT_PTR result;
    std::vector<std::string> events;
    bool disableCancel = false;
  };
  const Case cases[] = {
      {"esc", true, false, 0, {"init", "cmd 2"}},
      {"close", true, false, 0, {"init", "close", "cmd 2"}},
      {"enter", true, false, 7, {"init", "cmd 1"}},
      // The script runs out: Escape, as a person giving up would press.
      {"31", true, false, 0, {"init", "cmd 31", "cmd 2"}},
      // A procedure that ignores Cancel too is ended with 0, not left waiting.
      {"", false, false, 0, {"init", "cmd 2"}},
      // A posted message runs before the next input.
      {"1 2", true, true, 8, {"init", "cmd 1", "cmd 1000"}},
      // The close box of a dialog whose Cancel is disabled does nothing.
      {"close enter", true, false, 7, {"init", "close", "cmd 1"}, true},
  };
  for (const Case& c : cases) {
    log_ = Log{};
    log_.endOnCancel = c.endOnCancel;
    log_.postOnOk = c.postOnOk;
    log_.disableCancel = c.disableCancel;
    EXPECT_EQ(Run(c.script), c.result) << c.script;
    EXPECT_EQ(c.events, log_.events) << c.script;
  }
}

TEST_F(DialogManager, DisabledAndHiddenControlsCannotBePressed) {
  EXPECT_EQ(Run("50 51 999 31 2"), 0);
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 31", "cmd 2"}), log_.events);
  EXPECT_EQ(zplat_dialog_skipped(), 3);
  // A program's BM_CLICK still reaches them, as on Windows.
  log_ = Log{};
  zplat_dialog_observe(
      [](HWND dlg, int step, void*) {
        if (step == 0) SendDlgItemMessageA(dlg, 50, BM_CLICK, 0, 0);
      },
      nullptr);
  EXPECT_EQ(Run("2"), 0);
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 50", "cmd 2"}), log_.events);
}

TEST_F(DialogManager, ButtonStateCalls) {
  struct Seen {
    BOOL wasDisabled1, wasDisabled2, wasVisible1, wasVisible2;
    UINT c31, c32, c41, c42;
    LRESULT getCheck;
    int repaints;
    RECT moved;
  } seen{};
  zplat_dialog_observe(
      [](HWND dlg, int step, void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        if (step == 0) {
          s->wasDisabled1 = EnableWindow(GetDlgItem(dlg, 31), FALSE);
          s->wasDisabled2 = EnableWindow(GetDlgItem(dlg, 31), TRUE);
          s->wasVisible1 = ShowWindow(GetDlgItem(dlg, 51), SW_SHOW);
          s->wasVisible2 = ShowWindow(GetDlgItem(dlg, 51), SW_HIDE);
          CheckRadioButton(dlg, 31, 32, 32);
          MoveWindow(GetDlgItem(dlg, IDOK), 10, 20, 30, 40, TRUE);
          s->repaints = zplat_window_repaints(GetDlgItem(dlg, IDOK));
          RECT r;
          GetWindowRect(GetDlgItem(dlg, IDOK), &r);
          MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
          s->moved = r;
        }
        if (step == 2) {  // after two clicks on the automatic radio buttons
          s->c31 = IsDlgButtonChecked(dlg, 31);
          s->c32 = IsDlgButtonChecked(dlg, 32);
          s->c41 = IsDlgButtonChecked(dlg, 41);
          s->c42 = IsDlgButtonChecked(dlg, 42);
          s->getCheck = SendDlgItemMessageA(dlg, 42, BM_GETCHECK, 0, 0);
        }
      },
      &seen);
  EXPECT_EQ(Run("41 42 2"), 0);
  EXPECT_FALSE(seen.wasDisabled1);
  EXPECT_TRUE(seen.wasDisabled2);
  EXPECT_FALSE(seen.wasVisible1);
  EXPECT_TRUE(seen.wasVisible2);
  EXPECT_EQ(seen.c31, BST_UNCHECKED);
  EXPECT_EQ(seen.c32, BST_CHECKED);
  EXPECT_EQ(seen.c41, BST_UNCHECKED);  // the automatic group checks itself
  EXPECT_EQ(seen.c42, BST_CHECKED);
  EXPECT_EQ(seen.getCheck, BST_CHECKED);
  EXPECT_EQ(seen.repaints, 1);
  EXPECT_EQ(seen.moved.left, 10);
  EXPECT_EQ(seen.moved.top, 20);
  EXPECT_EQ(seen.moved.right, 40);
  EXPECT_EQ(seen.moved.bottom, 60);
}

TEST_F(DialogManager, CreationFailures) {
  zplat_fail(ZPLAT_FAULT_DIALOG, 1);
  EXPECT_EQ(Run("1"), -1);
  EXPECT_TRUE(log_.events.empty());
  zplat_reset_faults();
  // Unknown templates, by number and by name.
  EXPECT_EQ(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(501), nullptr, TestProc, 0), -1);
  EXPECT_EQ(DialogBoxParamA(Instance(), "NAMED", nullptr, TestProc, 0), -1);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(500), nullptr, TestProc, 0), -1);
  EXPECT_TRUE(log_.events.empty());
  // "#500" names the same template as the number.
  zplat_dialog_script("1");
  EXPECT_EQ(DialogBoxParamA(Instance(), "#500", nullptr, TestProc, 0), 7);
  EXPECT_EQ(zplat_dialog_script("1 x2"), 0);
}

TEST_F(DialogManager, PicturesShowTheCurrentState) {
  Snapshot snap;
  zplat_dialog_observe(TakeSnapshot, &snap);
  EXPECT_EQ(Run("32 2"), 0);
  // The text picture after the click on "Right".
  EXPECT_NE(snap.text.find("Test Dialog"), std::string::npos) << snap.text;
  EXPECT_NE(snap.text.find("( ) Left"), std::string::npos) << snap.text;
  EXPECT_NE(snap.text.find("(*) Right"), std::string::npos) << snap.text;
  EXPECT_NE(snap.text.find("[ Cancel ]"), std::string::npos) << snap.text;
  EXPECT_NE(snap.text.find("Black & White"), std::string::npos) << snap.text;
  EXPECT_EQ(snap.text.find("Hidden"), std::string::npos) << snap.text;
  // The SVG: every visible control with its ID and template rectangle.
  EXPECT_NE(snap.svg.find("<title>Test Dialog</title>"), std::string::npos);
  EXPECT_NE(snap.svg.find("data-id=\"32\" data-class=\"BUTTON\" data-text=\"&amp;Right\" data-rect=\"178,40,108,20\" "
                          "data-du=\"89,20,54,10\" data-enabled=\"1\" data-checked=\"1\""),
            std::string::npos)
      << snap.svg;
  EXPECT_NE(snap.svg.find("data-id=\"50\""), std::string::npos);
  EXPECT_NE(snap.svg.find("data-id=\"50\" data-class=\"BUTTON\" data-text=\"&amp;Sleeping\" data-rect=\"236,120,100,28\" "
                          "data-du=\"118,60,50,14\" data-enabled=\"0\""),
            std::string::npos);
  EXPECT_EQ(snap.svg.find("data-id=\"51\""), std::string::npos);  // hidden
  // "&Right": the text without its prefix, the access key underlined.
  EXPECT_NE(snap.svg.find(">Right</text>\n<line class=\"accesskey\""), std::string::npos) << snap.svg;
}

TEST_F(DialogManager, SvgFileHoldsTheStateOfTheLastInput) {
  char path[] = "/tmp/zdlg-svg-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  zplat_dialog_svg_file(path);
  EXPECT_EQ(Run("32 1"), 7);
  FILE* f = fopen(path, "rb");
  ASSERT_NE(f, nullptr);
  std::string svg;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) svg.append(buf, n);
  fclose(f);
  unlink(path);
  EXPECT_NE(svg.find("data-id=\"32\""), std::string::npos);
  const size_t at = svg.find("data-id=\"32\"");
  EXPECT_NE(svg.find("data-checked=\"1\"", at), std::string::npos);
}

TEST_F(DialogManager, WinHelpIsRecorded) {
  HWND dlgSeen = nullptr;
  zplat_dialog_observe(
      [](HWND dlg, int step, void* ctx) {
        if (step != 0) return;
        *static_cast<HWND*>(ctx) = dlg;
        WinHelpA(dlg, "Z:\\dir\\FIO.HLP>d", HELP_CONTEXT, 1201);
      },
      &dlgSeen);
  Snapshot snap;
  EXPECT_EQ(Run("2"), 0);
  ZplatHelpCall calls[4];
  ASSERT_EQ(zplat_help_calls(calls, 4), 1);
  EXPECT_EQ(calls[0].wnd, dlgSeen);
  EXPECT_STREQ(calls[0].file, "Z:\\dir\\FIO.HLP>d");
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 1201u);
}

TEST_F(DialogManager, KeysDriveTheInteractiveDriver) {
  Snapshot snap;
  zplat_dialog_observe(TakeSnapshot, &snap);
  std::string drawn;
  EXPECT_EQ(RunKeys(500, "r\t\t \x1b[Z\x1b[A s\x1b", &drawn), 0);
  // "r" pressed Right; two Tabs moved to "Auto two" and Space pressed it;
  // Shift-Tab and Up went back to Right and Space pressed it again; "s"
  // (the dimmed "Sleeping") did nothing; Escape cancelled.
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 32", "cmd 42", "cmd 32", "cmd 2"}), log_.events)
      << ::testing::PrintToString(log_.events);
  EXPECT_NE(drawn.find("Test Dialog"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[0;2m"), std::string::npos);  // the dimmed control
}

// The script's tokens as the harness's --click passes them: a refused
// script installs nothing.
TEST_F(DialogManager, ScriptTokens) {
  struct Case {
    const char* tokens;
    int accepted;
    int left;
  };
  const Case cases[] = {
      {"1,2;3\t4\n5", 1, 5},           // every separator
      {"ENTER Esc escape CLOSE", 1, 4},  // words in any case
      {" ,, ", 1, 0},
      {"", 1, 0},
      {"65535", 1, 1},
      {"65536", 0, 0},   // no such control ID
      {"000001", 0, 0},  // too long for one
      {"1 x2", 0, 0},
      {"-1", 0, 0},
      {"1 cancel", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tokens);
    zplat_dialog_reset();
    EXPECT_EQ(zplat_dialog_script(c.tokens), c.accepted);
    EXPECT_EQ(zplat_dialog_driver(), c.accepted ? ZPLAT_DIALOG_SCRIPT : ZPLAT_DIALOG_AUTO);
    EXPECT_EQ(zplat_dialog_tokens_left(), c.left);
  }
  // The tokens run on across dialogs.
  ASSERT_EQ(zplat_dialog_script("1 enter"), 1);
  EXPECT_EQ(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(500), nullptr, TestProc, 0), 7);
  EXPECT_EQ(zplat_dialog_tokens_left(), 1);
  EXPECT_EQ(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(500), nullptr, TestProc, 0), 7);
  EXPECT_EQ(zplat_dialog_tokens_left(), 0);
}

// The keyboard of a dialog: what each key does with the focus, the default
// button and the access keys. The keys end with the pipe, which gives up
// (Escape) if the dialog still runs.
TEST_F(DialogManager, KeysMoveTheFocusAndPress) {
  struct Case {
    int dialog;
    const char* keys;
    INT_PTR result;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      // Dialog 500: the tab stops are OK, Cancel, Left, Right, Auto one and
      // Auto two; the focus starts on OK, the first tab stop.
      {500, "\r", 7, {"init", "cmd 1"}},                      // Enter on the focused OK
      {500, "\t\r", 0, {"init", "cmd 2"}},                    // Enter on a focused push button presses it
      {500, "\t\t\r", 7, {"init", "cmd 1"}},                  // Enter on a radio button: the default
      {500, "\x1b[Z\x1b[Z ", 0, {"init", "cmd 41", "cmd 2"}},  // Shift-Tab wraps to the last, then back
      {500, "\x1b[D\x1b[B ", 7, {"init", "cmd 1"}},           // Left and Down: back and on again
      {500, "\x03", 0, {"init", "cmd 2"}},                     // Ctrl-C: Escape
      {500, "\x04", 0, {"init", "cmd 2"}},                     // Ctrl-D: Escape
      {500, "\x1br", 0, {"init", "cmd 32", "cmd 2"}},          // Alt and the access key
      {500, "R", 0, {"init", "cmd 32", "cmd 2"}},               // access keys in either case
      {500, "\x1b[5~x?", 0, {"init", "cmd 2"}},                // an unknown sequence and keys do nothing
      {500, "", 0, {"init", "cmd 2"}},                          // the keys end at once
      // Dialog 502: no tab stop, so the focus starts on the first control
      // that can be pressed.
      {502, " ", 0, {"init", "cmd 10", "cmd 2"}},
      // Enter away from a push button presses the default: the last of two.
      {502, "\t\t\r", 0, {"init", "cmd 11", "cmd 2"}},
      // A label's access key moves to the control after it.
      {502, "p ", 0, {"init", "cmd 14", "cmd 2"}},
      // In "&&Fish &Chips", "&&" is an ampersand, not an access key.
      {502, "f", 0, {"init", "cmd 2"}},
      {502, "c", 0, {"init", "cmd 15", "cmd 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.keys)));
    log_ = Log{};
    std::string drawn;
    EXPECT_EQ(RunKeys(c.dialog, c.keys, &drawn), c.result);
    EXPECT_EQ(c.events, log_.events);
  }
}

// The kind of each control follows its class and style as on Windows, and
// shows in its style, its class name, a click and the picture.
TEST_F(DialogManager, ControlKindsFollowTheTemplate) {
  struct Case {
    int id;
    DWORD styleType;      // the low four bits of the style
    const char* cls;      // GetClassNameA
    const char* drawnAs;  // the SVG group's class
    UINT checkAfterClick;
  };
  const Case cases[] = {
      {10, BS_PUSHBUTTON, "Button", "pushbutton", BST_UNCHECKED},  // an earlier default is a plain button
      {11, BS_DEFPUSHBUTTON, "Button", "defpushbutton", BST_UNCHECKED},
      {12, 5, "Button", "checkbox", BST_UNCHECKED},  // a three-state box checks itself only if automatic
      {13, 6, "Button", "checkbox", BST_CHECKED},
      {14, BS_AUTOCHECKBOX, "Button", "checkbox", BST_CHECKED},
      {15, 0x0B, "Button", "pushbutton", BST_UNCHECKED},  // any other button style
      {16, SS_LEFT, "Static", "static", BST_UNCHECKED},
      {17, ES_LEFT, "Edit", "edit", BST_UNCHECKED},
      {18, 0, "ListBox", "other", BST_UNCHECKED},
      {19, 0, "MyClass", "other", BST_UNCHECKED},
  };
  struct Seen {
    std::map<int, DWORD> style;
    std::map<int, std::string> cls;
    std::map<int, UINT> check;
    std::string svg;
  } seen;
  zplat_dialog_observe(
      [](HWND dlg, int step, void* ctx) {
        if (step != 0) return;
        auto* s = static_cast<Seen*>(ctx);
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
          const int id = GetDlgCtrlID(c);
          s->style[id] = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE)) & 0x0F;
          char name[32];
          GetClassNameA(c, name, sizeof name);
          s->cls[id] = name;
        }
        std::string v(static_cast<size_t>(zplat_dialog_svg(dlg, nullptr, 0)) + 1, '\0');
        zplat_dialog_svg(dlg, v.data(), static_cast<int>(v.size()));
        s->svg = v;
        for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
          SendMessageA(c, BM_CLICK, 0, 0);
          s->check[GetDlgCtrlID(c)] = static_cast<UINT>(SendMessageA(c, BM_GETCHECK, 0, 0));
        }
      },
      &seen);
  ASSERT_EQ(zplat_dialog_script("esc"), 1);
  EXPECT_EQ(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(502), nullptr, TestProc, 0), 0);
  ASSERT_EQ(seen.style.size(), std::size(cases));  // every control, in template order
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(seen.style[c.id], c.styleType);
    EXPECT_EQ(seen.cls[c.id], c.cls);
    EXPECT_NE(seen.svg.find("<g class=\"control " + std::string(c.drawnAs) + "\" data-id=\"" + std::to_string(c.id) +
                            "\""),
              std::string::npos);
    EXPECT_EQ(seen.check[c.id], c.checkAfterClick);
  }
}

// The calls on a window that is not one (never was, or has gone with its
// dialog) fail as on Windows, with ERROR_INVALID_WINDOW_HANDLE.
TEST_F(DialogManager, CallsOnAHandleThatIsNoWindow) {
  HWND gone = nullptr;
  zplat_dialog_observe([](HWND dlg, int, void* ctx) { *static_cast<HWND*>(ctx) = GetDlgItem(dlg, IDOK); }, &gone);
  EXPECT_EQ(Run("esc"), 0);
  ASSERT_NE(gone, nullptr);
  const HWND never = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7FFF0));
  char text[8];
  RECT r;
  struct Case {
    const char* call;
    std::function<LONG_PTR(HWND)> make;
  };
  const Case cases[] = {
      {"EndDialog", [](HWND w) { return static_cast<LONG_PTR>(EndDialog(w, 1)); }},
      {"GetDlgCtrlID", [](HWND w) { return static_cast<LONG_PTR>(GetDlgCtrlID(w)); }},
      {"CheckRadioButton", [](HWND w) { return static_cast<LONG_PTR>(CheckRadioButton(w, 31, 32, 31)); }},
      {"EnableWindow", [](HWND w) { return static_cast<LONG_PTR>(EnableWindow(w, TRUE)); }},
      {"ShowWindow", [](HWND w) { return static_cast<LONG_PTR>(ShowWindow(w, SW_SHOW)); }},
      {"GetWindowLongA", [](HWND w) { return static_cast<LONG_PTR>(GetWindowLongA(w, GWL_STYLE)); }},
      {"SetWindowTextA", [](HWND w) { return static_cast<LONG_PTR>(SetWindowTextA(w, "x")); }},
      {"GetWindowRect", [&](HWND w) { return static_cast<LONG_PTR>(GetWindowRect(w, &r)); }},
      {"GetClientRect", [&](HWND w) { return static_cast<LONG_PTR>(GetClientRect(w, &r)); }},
      {"MoveWindow", [](HWND w) { return static_cast<LONG_PTR>(MoveWindow(w, 0, 0, 1, 1, TRUE)); }},
      {"GetParent", [](HWND w) { return reinterpret_cast<LONG_PTR>(GetParent(w)); }},
      {"GetWindow", [](HWND w) { return reinterpret_cast<LONG_PTR>(GetWindow(w, GW_HWNDNEXT)); }},
      {"GetClassNameA", [&](HWND w) { return static_cast<LONG_PTR>(GetClassNameA(w, text, sizeof text)); }},
      {"SendMessageA", [](HWND w) { return static_cast<LONG_PTR>(SendMessageA(w, BM_GETCHECK, 0, 0)); }},
      {"PostMessageA", [](HWND w) { return static_cast<LONG_PTR>(PostMessageA(w, WM_COMMAND, 1, 0)); }},
      {"MapWindowPoints", [](HWND w) { return static_cast<LONG_PTR>(MapWindowPoints(w, nullptr, nullptr, 0)); }},
  };
  for (HWND w : {gone, never}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.call);
      SetLastError(0);
      EXPECT_EQ(c.make(w), 0);
      EXPECT_EQ(GetLastError(), 1400u);
    }
  }
  // A text asked of no window comes back empty.
  std::strcpy(text, "old");
  EXPECT_EQ(GetWindowTextA(gone, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  std::strcpy(text, "old");
  EXPECT_EQ(GetDlgItemTextA(gone, IDOK, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

// A dialog owned by a running one is placed in its owner's client area,
// runs as the current dialog on the same script, and hands the rest of the
// script back to its owner.
TEST_F(DialogManager, DialogInsideADialog) {
  struct Seen {
    HWND outer = nullptr, inner = nullptr, innerParent = nullptr, current = nullptr;
    long live = 0;
    POINT innerCorner{}, ownerClient{};
  } seen;
  zplat_dialog_observe(
      [](HWND dlg, int step, void* ctx) {
        auto* s = static_cast<Seen*>(ctx);
        if (step != 0) return;
        if (!s->outer) {
          s->outer = dlg;
          return;
        }
        s->inner = dlg;
        s->innerParent = GetParent(dlg);
        s->current = zplat_dialog_current();
        s->live = zplat_live(ZPLAT_LIVE_DIALOGS);
        RECT r;
        GetWindowRect(dlg, &r);
        s->innerCorner = POINT{r.left, r.top};
        s->ownerClient = POINT{0, 0};
        ClientToScreen(s->outer, &s->ownerClient);
      },
      &seen);
  log_.nestOn41 = true;
  EXPECT_EQ(Run("41 14 esc 1"), 7);
  EXPECT_EQ(log_.nestedResult, 0);
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 41", "init", "cmd 14", "cmd 2", "cmd 1"}), log_.events)
      << ::testing::PrintToString(log_.events);
  EXPECT_EQ(seen.innerParent, seen.outer);
  EXPECT_EQ(seen.current, seen.inner);
  EXPECT_EQ(seen.live, 2);
  // Dialog 502 stands at (10, 12) dialog units in its owner's client area.
  ASSERT_NE(seen.outer, nullptr);
  EXPECT_EQ(seen.innerCorner.x, seen.ownerClient.x + 20);
  EXPECT_EQ(seen.innerCorner.y, seen.ownerClient.y + 24);
}

}  // namespace
