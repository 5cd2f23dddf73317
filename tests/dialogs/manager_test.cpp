// The Linux dialog manager on its own: a dialog built from a descriptor made
// here, run by a procedure of the test and driven by the scripted and the
// interactive drivers. The plug-in's dialogs are tested in their own files.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "zplat.h"
#include "zplat_module.h"

namespace {

// Runs one small dialog, template 500, through the dialog manager and checks what reaches its
// procedure, what its controls report and how it is drawn. A test registers an observer if it
// needs one, then Run sets a script and calls DialogBoxParamA, which returns when the dialog has
// ended. Meanwhile TestProc appends the messages it handles to the Log behind g_log, and the
// observer looks at the live windows between inputs. Observers copy what they see into a struct,
// because the windows are gone when the expectations are checked.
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
// Positions and sizes are in dialog units. The item count is computed from kItems, so a control
// added there needs no change here, while the 174 by 98 size is repeated in
// BuildsTheControlsOfTheTemplate.
const ZplatDialog kDialogs[] = {
    {500, DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 83, 42, 174, 98, "Test Dialog", "Helv", 8, kItems,
     sizeof kItems / sizeof kItems[0]},
};
// The 1 after kDialogs is written by hand and has to follow that array if it grows.
const ZplatModule kModule = {ZPLAT_MODULE_MAGIC, "dlgtest.fio", nullptr, 2, 0, nullptr, 0, nullptr, 0,
                             kDialogs, 1, nullptr};

// The module is registered on the first call only; later tests in the same process get the same
// handle back.
HINSTANCE Instance() {
  static HINSTANCE h = zplat_register_module(&kModule, "dlgtest.fio");
  return h;
}

// What the procedure saw, and what it is told to do.
struct Log {
  // One entry per message handled: "init", "close" or "cmd" with the ID. A command gains " code"
  // if its notification is not BN_CLICKED and " other-lparam" if lParam is not the control's
  // handle, so a plain "cmd 32" also proves that both were right.
  std::vector<std::string> events;
  LPARAM initParam = 0;
  HWND initFocus = nullptr;
  // When false, the procedure logs Cancel but leaves the dialog open, so that the manager has to
  // end it.
  bool endOnCancel = true;
  bool endOnOk = true;
  bool postOnOk = false;  // OK posts 1000 to the dialog, which then ends it
};
// A dialog procedure has no context argument, so TestProc finds the log here. It is null outside a
// running test, and TestProc does not check for that.
Log* g_log = nullptr;

// Each way out has its own result, so that the value DialogBoxParamA returns tells which one was
// taken: 7 for OK, 8 for the posted command 1000 and 0 for Cancel.
INT_PTR TestProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_log->initParam = lParam;
      g_log->initFocus = reinterpret_cast<HWND>(wParam);
      g_log->events.push_back("init");
      // TRUE leaves the initial focus to the dialog manager.
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // The posted command 1000 has lParam 0 and no control of that ID exists, so both sides of
      // the handle comparison are null and it is logged as plain "cmd 1000".
      g_log->events.push_back("cmd " + std::to_string(id) + (HIWORD(wParam) == BN_CLICKED ? "" : " code") +
                              (reinterpret_cast<HWND>(lParam) == GetDlgItem(dlg, id) ? "" : " other-lparam"));
      // These two are BS_RADIOBUTTON, not the automatic kind, so a click changes nothing until the
      // procedure moves the check mark itself.
      if (id == 31 || id == 32) CheckRadioButton(dlg, 31, 32, id);
      // Posting takes precedence over ending: the dialog stays open after OK until command 1000
      // comes back through this procedure.
      if (id == IDOK && g_log->postOnOk) PostMessageA(dlg, WM_COMMAND, 1000, 0);
      else if (id == IDOK && g_log->endOnOk) EndDialog(dlg, 7);
      if (id == 1000) EndDialog(dlg, 8);
      if (id == IDCANCEL && g_log->endOnCancel) EndDialog(dlg, 0);
      return FALSE;
    }
    // Closing is logged but not handled. FALSE hands the message to the default processing, which
    // turns it into Cancel, hence "close" followed by "cmd 2".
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
  // The live count is read after the reset, so a dialog that is still counted here was leaked by
  // the test.
  void TearDown() override {
    zplat_dialog_reset();
    g_log = nullptr;
    EXPECT_EQ(zplat_live(ZPLAT_LIVE_DIALOGS), 0);
  }
  // The script has to be accepted before the dialog starts. The result is the value given to
  // EndDialog, or -1 when the dialog could not be created.
  INT_PTR Run(const char* script, LPARAM init = 0) {
    EXPECT_EQ(zplat_dialog_script(script), 1) << script;
    return DialogBoxParamA(Instance(), MAKEINTRESOURCEA(500), nullptr, TestProc, init);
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
// The handles and steps pile up, while the count and both pictures are overwritten each time.
// After the run they show the dialog as it was before the input that ended it.
void TakeSnapshot(HWND dlg, int step, void* ctx) {
  auto* s = static_cast<Snapshot*>(ctx);
  s->dialogs.push_back(dlg);
  s->steps.push_back(step);
  s->live = zplat_live(ZPLAT_LIVE_DIALOGS);
  // The first call, without a buffer, gives the length without the terminating zero. One more byte
  // is reserved for the zero, and pop_back removes it again after the second call.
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
  // The observer is a plain function pointer, so the lambda cannot capture and reaches the results
  // through ctx.
  zplat_dialog_observe(
      [](HWND dlg, int step, void* ctx) {
        // Step 0 is the moment after WM_INITDIALOG and before the first scripted input.
        if (step != 0) return;
        auto* s = static_cast<Seen*>(ctx);
        const int ids[8] = {IDOK, IDCANCEL, 141, 31, 32, 50, 60, 61};
        for (int i = 0; i < 8; ++i) {
          RECT r;
          GetWindowRect(GetDlgItem(dlg, ids[i]), &r);
          // GetWindowRect gives screen coordinates. A null source window means the screen, and the
          // count of 2 converts the rectangle as its two corner points.
          MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
          s->client[i] = r;
        }
        // The template's rectangles with position and size turned into corners: OK at 6,78 and 50
        // by 14 becomes 6,78,56,92. The order must match ids above.
        const RECT du[8] = {{6, 78, 56, 92},  {60, 78, 110, 92}, {6, 6, 168, 36},   {16, 20, 70, 30},
                            {89, 20, 143, 30}, {118, 60, 168, 74}, {16, 60, 76, 70}, {90, 58, 140, 70}};
        for (int i = 0; i < 8; ++i) {
          s->du[i] = du[i];
          // The manager's own conversion from dialog units gives the expected pixels, so the test
          // does not depend on the size of the font.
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
  // The low four bits of a button's style hold its kind; the other bits are flags and are tested
  // one by one.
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

// Commas and spaces both separate the tokens. Steps count the inputs already handled: 0 before the
// first 32, then 1, 2 and 3 after 32, 31 and 32. The last token, 1, is OK and ends the dialog with
// 7.
TEST_F(DialogManager, ScriptedClicksReachTheProcedureInOrder) {
  Snapshot snap;
  zplat_dialog_observe(TakeSnapshot, &snap);
  EXPECT_EQ(Run("32, 31 32 1"), 7);
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 32", "cmd 31", "cmd 32", "cmd 1"}), log_.events);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), snap.steps);  // no observation after the end
  // Taken while the dialog was running, so it counts the dialog itself.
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
  };
  for (const Case& c : cases) {
    // Assigning into log_ keeps its address, so g_log stays valid while the events of the previous
    // case are dropped.
    log_ = Log{};
    log_.endOnCancel = c.endOnCancel;
    log_.postOnOk = c.postOnOk;
    EXPECT_EQ(Run(c.script), c.result) << c.script;
    EXPECT_EQ(c.events, log_.events) << c.script;
  }
}

// Control 50 is disabled, 51 is hidden and 999 does not exist. Each of these tokens is passed over
// without a command, which makes the three skipped ones, and the script goes on with 31.
TEST_F(DialogManager, DisabledAndHiddenControlsCannotBePressed) {
  EXPECT_EQ(Run("50 51 999 31 2"), 0);
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 31", "cmd 2"}), log_.events);
  EXPECT_EQ(zplat_dialog_skipped(), 3);
  // A program's BM_CLICK still reaches them, as on Windows.
  log_ = Log{};
  zplat_dialog_observe(
      [](HWND dlg, int step, void*) {
        // Sent at step 0, so "cmd 50" is logged ahead of the script's Cancel.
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
          // EnableWindow returns whether the window was disabled before the call: false the first
          // time, true the second, after which the button is enabled again.
          s->wasDisabled1 = EnableWindow(GetDlgItem(dlg, 31), FALSE);
          s->wasDisabled2 = EnableWindow(GetDlgItem(dlg, 31), TRUE);
          // ShowWindow returns whether the window was visible before. Control 51 starts hidden, so
          // showing it gives false and hiding it again gives true.
          s->wasVisible1 = ShowWindow(GetDlgItem(dlg, 51), SW_SHOW);
          s->wasVisible2 = ShowWindow(GetDlgItem(dlg, 51), SW_HIDE);
          // The script does not click this group, so the choice made here must still stand at step
          // 2.
          CheckRadioButton(dlg, 31, 32, 32);
          // The arguments are position and size, so 10, 20, 30, 40 gives a right edge of 40 and a
          // bottom edge of 60. The final TRUE asks for the one repaint that is counted next.
          MoveWindow(GetDlgItem(dlg, IDOK), 10, 20, 30, 40, TRUE);
          s->repaints = zplat_window_repaints(GetDlgItem(dlg, IDOK));
          RECT r;
          GetWindowRect(GetDlgItem(dlg, IDOK), &r);
          MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&r), 2);
          s->moved = r;
        }
        // TestProc does nothing for 41 and 42, so the check mark has moved from one to the other
        // without its help.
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

// Creation fails before WM_INITDIALOG, so besides the result of -1 the log must stay empty.
TEST_F(DialogManager, CreationFailures) {
  zplat_fail(ZPLAT_FAULT_DIALOG, 1);
  EXPECT_EQ(Run("1"), -1);
  EXPECT_TRUE(log_.events.empty());
  // Without this the injected fault could be mistaken for the lookup failures tested next.
  zplat_reset_faults();
  // Unknown templates, by number and by name.
  EXPECT_EQ(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(501), nullptr, TestProc, 0), -1);
  EXPECT_EQ(DialogBoxParamA(Instance(), "NAMED", nullptr, TestProc, 0), -1);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(500), nullptr, TestProc, 0), -1);
  EXPECT_TRUE(log_.events.empty());
  // "#500" names the same template as the number.
  zplat_dialog_script("1");
  // The 7 shows that the dialog really ran and that OK ended it.
  EXPECT_EQ(DialogBoxParamA(Instance(), "#500", nullptr, TestProc, 0), 7);
  // One malformed token makes the whole script be refused, although "1" alone is valid.
  EXPECT_EQ(zplat_dialog_script("1 x2"), 0);
}

// The last snapshot is taken at step 1, after the click on 32 and before Cancel, so Right is the
// checked button in both pictures.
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
  // Pixels are twice the dialog units in this picture: 89,20,54,10 becomes 178,40,108,20. The text
  // keeps its prefix, with the ampersand escaped for XML.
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
  // mkstemp writes the chosen name over the X characters, so this must be a writable array.
  char path[] = "/tmp/zdlg-svg-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Only the name is needed from here on, as the manager is given the path and not the descriptor.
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
  // The search starts at control 32, so a check mark on a control drawn before it does not count.
  const size_t at = svg.find("data-id=\"32\"");
  EXPECT_NE(svg.find("data-checked=\"1\"", at), std::string::npos);
}

TEST_F(DialogManager, WinHelpIsRecorded) {
  HWND dlgSeen = nullptr;
  zplat_dialog_observe(
      [](HWND dlg, int step, void* ctx) {
        if (step != 0) return;
        *static_cast<HWND*>(ctx) = dlg;
        // The call is recorded with its arguments, and the record can still be read after the
        // dialog has ended.
        WinHelpA(dlg, "Z:\\dir\\FIO.HLP>d", HELP_CONTEXT, 1201);
      },
      &dlgSeen);
  Snapshot snap;
  EXPECT_EQ(Run("2"), 0);
  ZplatHelpCall calls[4];
  // SetUp cleared the record, so exactly one call is expected although there is room for four.
  ASSERT_EQ(zplat_help_calls(calls, 4), 1);
  EXPECT_EQ(calls[0].wnd, dlgSeen);
  EXPECT_STREQ(calls[0].file, "Z:\\dir\\FIO.HLP>d");
  EXPECT_EQ(calls[0].command, static_cast<UINT>(HELP_CONTEXT));
  EXPECT_EQ(calls[0].data, 1201u);
}

// The interactive driver reads keys from any descriptor; a pipe stands in
// for the terminal here (the tmux test drives a real one).
TEST_F(DialogManager, KeysDriveTheInteractiveDriver) {
  int keys[2], screen[2];
  ASSERT_EQ(pipe(keys), 0);
  ASSERT_EQ(pipe(screen), 0);
  // ESC [ Z is Shift-Tab and ESC [ A is the Up arrow, while the lone ESC at the end is the Escape
  // key. The driver has to tell the three apart by what follows.
  const char input[] = "r\t\t \x1b[Z\x1b[A s\x1b";
  ASSERT_EQ(write(keys[1], input, sizeof input - 1), static_cast<ssize_t>(sizeof input - 1));
  // With the writing end closed, the driver meets the end of input after the last ESC and cannot
  // wait for more keys.
  close(keys[1]);
  zplat_dialog_interactive(keys[0], screen[1]);
  std::string drawn;
  Snapshot snap;
  zplat_dialog_observe(TakeSnapshot, &snap);
  // Called directly, because Run would set a script and the keys are to drive this dialog.
  EXPECT_EQ(DialogBoxParamA(Instance(), MAKEINTRESOURCEA(500), nullptr, TestProc, 0), 0);
  close(keys[0]);
  // The loop below ends only when read returns 0, which needs every writing end closed. Nothing
  // empties the pipe while the dialog runs, so all that is drawn has to fit into its buffer.
  close(screen[1]);
  char buf[4096];
  ssize_t n;
  while ((n = read(screen[0], buf, sizeof buf)) > 0) drawn.append(buf, static_cast<size_t>(n));
  close(screen[0]);
  // "r" pressed Right; two Tabs moved to "Auto two" and Space pressed it;
  // Shift-Tab and Up went back to Right and Space pressed it again; "s"
  // (the dimmed "Sleeping") did nothing; Escape cancelled.
  EXPECT_EQ((std::vector<std::string>{"init", "cmd 32", "cmd 42", "cmd 32", "cmd 2"}), log_.events)
      << ::testing::PrintToString(log_.events);
  EXPECT_NE(drawn.find("Test Dialog"), std::string::npos);
  EXPECT_NE(drawn.find("\x1b[0;2m"), std::string::npos);  // the dimmed control
}

}  // namespace
#endif
