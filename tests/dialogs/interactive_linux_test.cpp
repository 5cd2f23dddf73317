// The interactive driver as a person uses it: zfhost options runs in a tmux
// pane, keys go in with send-keys, and the screen is read with capture-pane.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "bmp_builder.h"
#include "dialog_fixture.h"
#include "platform_facts.h"
#include "plugin_loader.h"

namespace {

std::string Shell(const std::string& command) {
  const std::vector<uint8_t> out = ShellOutput(command).value_or(std::vector<uint8_t>{});
  return std::string(out.begin(), out.end());
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class TmuxPane {
 public:
  explicit TmuxPane(const std::string& command) : name_("zdlg" + std::to_string(getpid())) {
    Shell("tmux kill-session -t " + name_ + " 2>/dev/null");
    Shell("tmux new-session -d -s " + name_ + " -x 100 -y 45 " + Quote(command));
  }
  ~TmuxPane() { Shell("tmux kill-session -t " + name_ + " 2>/dev/null"); }
  void Keys(const std::string& keys) { Shell("tmux send-keys -t " + name_ + " " + keys); }
  std::string Screen(bool attributes = false) {
    return Shell("tmux capture-pane -p " + std::string(attributes ? "-e " : "") + "-t " + name_);
  }
  // The screen once it shows `text` (or after 5 s, whatever it shows then).
  std::string WaitFor(const std::string& text) {
    std::string s;
    for (int i = 0; i < 100; ++i) {
      s = Screen();
      if (s.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return s;
  }

 private:
  std::string name_;
};

bool Has(const std::string& screen, const std::string& text) { return screen.find(text) != std::string::npos; }

// zfhost in a pane, with a Windows directory of its own.
class InteractiveDriver : public testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    made_ = mkdtemp(windir_) != nullptr;
    ASSERT_TRUE(made_);
  }
  void TearDown() override {
    if (!bmp_.empty()) unlink(bmp_.c_str());
    if (made_) Shell("rm -rf " + Quote(windir_));
  }
  // The file to show, and the command line that runs zfhost on it, then
  // says its exit status and waits.
  std::string Command(const std::vector<uint8_t>& file, const std::string& command, const std::string& flags) {
    bmp_ = TempPath(".bmp");
    EXPECT_TRUE(WriteBytesToFile(bmp_, file));
    return "env ZPLAT_WINDIR=" + std::string(windir_) + " " + ProgramCommand(NativePath(ProgramFolder()) + "zfhost") +
           " " + command +
           " " + bmp_ + flags + "; echo EXIT=$?; sleep 30";
  }

 private:
  char windir_[22] = "/tmp/zdlg-tmux-XXXXXX";
  bool made_ = false;
  std::string bmp_;
};

TEST_F(InteractiveDriver, SaveOptionsInATerminal) {
  TmuxPane pane(Command(GreyscaleBmp(), "options", ""));
  std::string s = pane.WaitFor("BMP Save Options");
  ASSERT_TRUE(Has(s, "BMP Save Options")) << s;
  EXPECT_TRUE(Has(s, "(*) Windows")) << s;
  EXPECT_TRUE(Has(s, "( ) OS/2")) << s;
  EXPECT_TRUE(Has(s, "(*) None")) << s;
  EXPECT_TRUE(Has(s, "( ) Run length")) << s;
  EXPECT_TRUE(Has(s, "[ OK ]") && Has(s, "[ Cancel ]") && Has(s, "[ Help ]")) << s;

  // The access key of "&Run length".
  pane.Keys("r");
  s = pane.WaitFor("(*) Run length");
  EXPECT_TRUE(Has(s, "( ) None")) << s;

  // OS/2 dims the compression group, which keeps its choice.
  pane.Keys("o");
  pane.WaitFor("(*) OS/2");
  s = pane.Screen(true);
  EXPECT_TRUE(Has(s, "\x1b[2m")) << "dimmed controls" << s;
  // A dimmed control does not answer its key: "&None" stays unchecked (the
  // final bRle=1 shows it).
  pane.Keys("n");

  // Help shows our text for the topic under the dialog.
  pane.Keys("h");
  s = pane.WaitFor("Bitmap type: Windows");
  EXPECT_TRUE(Has(s, "Help")) << s;

  // Back to Windows with Tab and Space (Help -> Windows), then Enter on a
  // radio button presses the default button, OK.
  pane.Keys("Tab Space");
  s = pane.WaitFor("(*) Windows");
  EXPECT_TRUE(Has(s, "(*) Run length")) << s;
  pane.Keys("Enter");
  s = pane.WaitFor("EXIT=");
  EXPECT_TRUE(Has(s, "result=1")) << s;
  EXPECT_TRUE(Has(s, "bWindowsHeader=1")) << s;
  EXPECT_TRUE(Has(s, "bRle=1")) << s;
  EXPECT_TRUE(Has(s, "WindowsBmp=1")) << s;
  EXPECT_TRUE(Has(s, "RLECompress=1")) << s;
  EXPECT_TRUE(Has(s, "EXIT=0")) << s;
  EXPECT_FALSE(Has(s, "Bitmap type: Windows")) << "the help closes with the dialog\n" << s;
}

TEST_F(InteractiveDriver, EscapeCancels) {
  BmpLayout layout;
  layout.pixels = PackRows(24, {{0x102030}});
  TmuxPane pane(Command(BuildBmp(layout), "info", " --dialog"));
  std::string s = pane.WaitFor("Properties");
  EXPECT_TRUE(Has(s, "RGB True Color (24-bit)")) << s;
  EXPECT_TRUE(Has(s, "[ OK ]")) << s;
  EXPECT_FALSE(Has(s, "[ Prev ]") || Has(s, "[ Next ]")) << s;
  pane.Keys("Escape");
  s = pane.WaitFor("EXIT=");
  EXPECT_TRUE(Has(s, "result=1")) << s;
  EXPECT_TRUE(Has(s, "EXIT=0")) << s;
}

}  // namespace
