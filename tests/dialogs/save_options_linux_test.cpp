// The save options through what only the Linux layer offers: its record of
// the help calls, and current directories longer than Windows allows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "dialog_fixture.h"
#include "zplat.h"

namespace {

class SaveOptionsOnLinux : public DialogTest {};

// The help calls, as the layer records them (Wine's WinHelpA would start its
// help viewer instead).
TEST_F(SaveOptionsOnLinux, HelpIsClosedWithTheDialog) {
  const std::string helpPath = PluginDirectory() + "\\FIO.HLP>d";
  struct Case {
    std::vector<std::string> presses;
    LONG result;
    std::vector<UINT> commands;
  } cases[] = {
      {Presses({"203", "1"}), 1, {HELP_CONTEXT, HELP_QUIT}},
      {Presses({"203", "203", "2"}), 0, {HELP_CONTEXT, HELP_CONTEXT, HELP_QUIT}},
      {Presses({"1"}), 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.presses));
    zplat_clear_help_calls();
    HGLOBAL h = NewBlock(kFileDataSize, true, kType256Color);
    HWND dialog = nullptr;
    DialogRunner run(c.presses, [&](HWND dlg, int) { dialog = dlg; });
    EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), c.result);
    ZplatHelpCall calls[8];
    const int n = zplat_help_calls(calls, 8);
    ASSERT_EQ(n, static_cast<int>(c.commands.size()));
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(calls[i].wnd, dialog);
      EXPECT_EQ(calls[i].file, helpPath);
      EXPECT_EQ(calls[i].command, c.commands[static_cast<size_t>(i)]);
      EXPECT_EQ(calls[i].data, c.commands[static_cast<size_t>(i)] == HELP_CONTEXT ? 1201u : 0u);
    }
  }
  zplat_clear_help_calls();
}

// A current directory that cannot be saved whole (MAX_PATH characters or
// more) could not be put back: the dialog leaves it alone.
TEST_F(SaveOptionsOnLinux, LongCurrentDirectoryIsLeftAlone) {
  std::string deep = "/tmp/zdlg-deep-" + std::to_string(getpid());
  const std::string top = deep;
  while (deep.size() < MAX_PATH + 20) deep += "/" + std::string(40, 'd');
  ASSERT_EQ(std::system(("mkdir -p '" + deep + "'").c_str()), 0);
  const std::string before = CurrentDirectory();
  ASSERT_TRUE(SetCurrentDirectoryA(DosPath(deep).c_str()));
  char cwdDuring[1024] = "";
  char cwdAfter[1024] = "";
  HGLOBAL h = NewBlock(kFileDataSize, true, kType256Color);
  DialogRunner run(Presses({"1"}), [&](HWND, int step) {
    if (step == 0) getcwd(cwdDuring, sizeof cwdDuring);
  });
  EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 1);
  getcwd(cwdAfter, sizeof cwdAfter);
  SetCurrentDirectoryA(before.c_str());
  std::system(("rm -rf '" + top + "'").c_str());
  EXPECT_EQ(std::string(cwdDuring), deep);
  EXPECT_EQ(std::string(cwdAfter), deep);
}

}  // namespace
