// Profile files: the format Windows writes, lookups without regard to case,
// defaults, and where bare-named files live.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <set>

#include "platform_util.h"

using zplat_test::Dos;
using zplat_test::ReadAll;
using zplat_test::ScratchDir;
using zplat_test::WriteAll;

namespace {

// Gives each test a Windows folder of its own inside a scratch folder, so that bare file names do
// not reach the user's real settings. SetUp only names the folder; Put or the first profile write
// creates it, which lets a test see that the layer makes a missing folder itself.
class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override { zplat_set_windows_dir(windir_.file("windows").c_str()); }
  // Runs before windir_ is destroyed, so the layer does not go on pointing at a removed folder.
  void TearDown() override { zplat_set_windows_dir(nullptr); }
  std::string InWindows(const char* name) { return windir_.file("windows") + "/" + name; }
  // Writes the bytes as they are, past the profile functions, so a test can start from line ends
  // and blanks that the layer would not write itself.
  void Put(const char* name, const std::string& text) {
    std::filesystem::create_directories(windir_.file("windows"));
    WriteAll(InWindows(name), text);
  }
  ScratchDir windir_;
};

TEST_F(ProfileFiles, WritingCreatesFolderFileAndSectionsWithCrlf) {
  EXPECT_TRUE(WritePrivateProfileStringA("ZF_BMP", "WindowsBmp", "1", "VANTOR32.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("ZF_BMP", "RLECompress", "0", "VANTOR32.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("Other", "Key", "a value", "VANTOR32.INI"));
  EXPECT_TRUE(WritePrivateProfileStringA("zf_bmp", "windowsbmp", "0", "VANTOR32.INI")) << "replaces, any case";
  // A replaced key keeps its place and the spelling it was first written with. An empty line
  // separates two sections, and none follows the last.
  EXPECT_EQ(ReadAll(InWindows("VANTOR32.INI")),
            "[ZF_BMP]\r\nWindowsBmp=0\r\nRLECompress=0\r\n\r\n[Other]\r\nKey=a value\r\n");
}

TEST_F(ProfileFiles, LookupIgnoresCaseAndBlanksAndFallsBackToTheDefault) {
  // Covers a comment, blanks inside the brackets and around the equals sign, a quoted value and
  // bare line feeds as line ends.
  Put("test.ini", "; comment\n[ Section ]\n  Name = some value  \nQuoted=\"q v\"\n[Next]\nName=2\n");
  char buf[64];
  EXPECT_EQ(GetPrivateProfileStringA("SECTION", "name", "d", buf, sizeof buf, "TEST.INI"), 10u);
  EXPECT_STREQ(buf, "some value");
  GetPrivateProfileStringA("section", "quoted", "d", buf, sizeof buf, "test.ini");
  EXPECT_STREQ(buf, "q v");
  // A default loses its trailing blanks just as a value does, so 4 characters come back, not 6.
  EXPECT_EQ(GetPrivateProfileStringA("section", "missing", "dflt  ", buf, sizeof buf, "test.ini"), 4u);
  EXPECT_STREQ(buf, "dflt");
  // A null default counts as an empty string.
  EXPECT_EQ(GetPrivateProfileStringA("nosection", "name", nullptr, buf, sizeof buf, "test.ini"), 0u);
  EXPECT_STREQ(buf, "");
  // Five bytes hold four characters and the terminating null.
  EXPECT_EQ(GetPrivateProfileStringA("section", "name", "", buf, 5, "test.ini"), 4u) << "cut to fit";
  EXPECT_STREQ(buf, "some");
  EXPECT_EQ(GetPrivateProfileStringA("x", "y", "z", buf, sizeof buf, "absent.ini"), 1u);
  EXPECT_STREQ(buf, "z");
}

// A Windows folder that cannot be listed to its end may hold the file under
// another case: readers give their defaults and say why, and a write fails
// instead of making a second file beside the one that is there.
TEST_F(ProfileFiles, FolderThatCannotBeListedIsAnErrorNotAMissingFile) {
  // The file's name is in lower case, so asking for LISTED.INI can find it only by listing the
  // folder.
  Put("listed.ini", "[s]\nk=on disk\n");
  char buf[32];
  zplat_fail_from(ZPLAT_FAULT_DIRECTORY_READ, 1);
  // Cleared first, so that the error read below must come from this call.
  SetLastError(0);
  EXPECT_EQ(GetPrivateProfileStringA("s", "k", "dflt", buf, sizeof buf, "LISTED.INI"), 4u);
  EXPECT_STREQ(buf, "dflt");
  EXPECT_EQ(GetLastError(), 30u);  // ERROR_READ_FAULT
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("s", "k", "new", "LISTED.INI"));
  EXPECT_EQ(GetLastError(), 30u);
  // The literal's own null follows the written one, which gives the double null that ends a list.
  EXPECT_FALSE(WritePrivateProfileSectionA("s", "k=new\0", "LISTED.INI"));
  GetPrivateProfileStringA("s", "k", "dflt", buf, sizeof buf, "listed.ini");
  EXPECT_STREQ(buf, "on disk") << "the exact name needs no listing";
  zplat_reset_faults();
  EXPECT_EQ(ReadAll(InWindows("listed.ini")), "[s]\nk=on disk\n");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(windir_.file("windows")))
    names.insert(e.path().filename().string());
  // A second file named LISTED.INI would show up here.
  EXPECT_EQ(names, std::set<std::string>{"listed.ini"});
}

TEST_F(ProfileFiles, IntegersFollowTheLeadingNumber) {
  // Text without a number reads as 0, but an empty value counts as no value and gives the default
  // of 99. A negative number comes back wrapped to unsigned.
  Put("ints.ini", "[s]\nplain=2\ntrailing=42abc\nletters=abc\nnegative=-5\nhex=0x1F\nspace= 7\nempty=\n");
  struct Case {
    const char* key;
    UINT expected;
  } cases[] = {{"plain", 2},     {"trailing", 42}, {"letters", 0}, {"negative", (UINT)-5},
               {"hex", 31},      {"space", 7},     {"empty", 99},  {"missing", 99}};
  for (const Case& c : cases) EXPECT_EQ(GetPrivateProfileIntA("S", c.key, 99, "ints.ini"), c.expected) << c.key;
}

TEST_F(ProfileFiles, NullValueDeletesTheKeyAndNullKeyTheSection) {
  WritePrivateProfileStringA("a", "k1", "1", "del.ini");
  WritePrivateProfileStringA("a", "k2", "2", "del.ini");
  WritePrivateProfileStringA("b", "k3", "3", "del.ini");
  EXPECT_TRUE(WritePrivateProfileStringA("A", "K1", nullptr, "del.ini"));
  // No stored value here is -1, so getting it back means that the key is gone.
  EXPECT_EQ(GetPrivateProfileIntA("a", "k1", -1, "del.ini"), (UINT)-1);
  EXPECT_EQ(GetPrivateProfileIntA("a", "k2", -1, "del.ini"), 2u);
  // A null key removes the section with whatever is left in it, here k2.
  EXPECT_TRUE(WritePrivateProfileStringA("a", nullptr, nullptr, "del.ini"));
  EXPECT_EQ(ReadAll(InWindows("del.ini")), "[b]\r\nk3=3\r\n");
}

TEST_F(ProfileFiles, PathsWithAFolderAreUsedAsGivenAndWinIniIsInTheWindowsFolder) {
  ScratchDir other;
  const std::string path = other.file("own.ini");
  // The path goes in as DOS text, and the file must appear at the matching Unix path, outside the
  // Windows folder.
  EXPECT_TRUE(WritePrivateProfileStringA("s", "k", "v", Dos(path).c_str()));
  EXPECT_EQ(ReadAll(path), "[s]\r\nk=v\r\n");
  EXPECT_TRUE(WriteProfileStringA("intl", "sThousand", "."));
  // iMeasure was never written, so the 1 is the default.
  EXPECT_EQ(GetProfileIntA("intl", "iMeasure", 1), 1u);
  char buf[8];
  GetProfileStringA("INTL", "SThousand", ",", buf, sizeof buf);
  EXPECT_STREQ(buf, ".");
  EXPECT_EQ(ReadAll(InWindows("WIN.INI")), "[intl]\r\nsThousand=.\r\n");
  char win[MAX_PATH];
  // When the buffer is large enough, the result is the length without the terminating null.
  EXPECT_EQ(GetWindowsDirectoryA(win, sizeof win), Dos(windir_.file("windows")).size());
  EXPECT_EQ(std::string(win), Dos(windir_.file("windows")));
}

// Several processes writing one file at once: every key of every writer is
// there afterwards, no write failed, and a reader meanwhile never finds the
// key that was there before them missing (no half-written file).
TEST_F(ProfileFiles, ConcurrentWritersKeepEveryKey) {
  constexpr int kWriters = 4, kKeys = 200;
  // This key is there before the first fork, so a read that misses it can only have met a file in
  // the middle of a rewrite.
  Put("shared.ini", "[Host]\r\nOwn=kept\r\n");
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int failed = 0;
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
        // Writers 0 and 2 share one section, 1 and 3 the other, so they compete both within a
        // section and across the file.
        if (!WritePrivateProfileStringA(w % 2 ? "Odd" : "Even", key.c_str(), std::to_string(k).c_str(), "shared.ini"))
          ++failed;
      }
      // _exit skips the destructors, which would remove the scratch folder under the other
      // processes. The count is capped because an exit status keeps 8 bits: 256 failures would
      // read as 0.
      _exit(failed > 255 ? 255 : failed);
    }
    children.push_back(pid);
  }
  int reads = 0, misses = 0;
  // Reads go on until every writer has ended; done is counted afresh in each pass.
  for (size_t done = 0; done < children.size();) {
    char own[16];
    GetPrivateProfileStringA("Host", "Own", "", own, sizeof own, "shared.ini");
    ++reads;
    if (std::string(own) != "kept") ++misses;
    done = 0;
    for (pid_t pid : children) {
      // With WNOHANG the call also succeeds when the child is still running and then leaves si_pid
      // at 0, hence the zeroed info and the second comparison. WNOWAIT leaves an ended child to be
      // collected by waitpid below.
      siginfo_t info{};
      done += waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
  }
  EXPECT_EQ(misses, 0) << "of " << reads << " reads";
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writes that failed: " << WEXITSTATUS(status);
  }
  int missing = 0;
  for (int w = 0; w < kWriters; ++w)
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "w" + std::to_string(w) + "k" + std::to_string(k);
      // The default turns into the largest UINT, which no key holds, so a missing key cannot pass
      // for a value from 0 to 199.
      if (GetPrivateProfileIntA(w % 2 ? "Odd" : "Even", key.c_str(), -1, "shared.ini") != (UINT)k) ++missing;
    }
  EXPECT_EQ(missing, 0) << "of " << kWriters * kKeys << " keys";
  char own[16];
  GetPrivateProfileStringA("Host", "Own", "", own, sizeof own, "shared.ini");
  EXPECT_STREQ(own, "kept");
  // No temporary file is left beside it.
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(windir_.file("windows")))
    names.insert(e.path().filename().string());
  EXPECT_EQ(names, std::set<std::string>{"shared.ini"});
}

TEST_F(ProfileFiles, SectionIsReadAndReplacedWhole) {
  Put("sec.ini", "[ZF_BMP]\r\n; note\r\nWindowsBmp=1\r\nOther = x \r\n\r\n[Host]\r\nOwn=kept\r\n");
  char buf[64];
  // Each entry counts with its null: 12 + 1 for WindowsBmp=1 and 7 + 1 for Other=x make 21. The
  // comment and the blanks around the equals sign are dropped, and the closing null is not
  // counted.
  EXPECT_EQ(GetPrivateProfileSectionA("zf_bmp", buf, sizeof buf, "sec.ini"), 21u);
  EXPECT_EQ(std::string(buf, 22), std::string("WindowsBmp=1\0Other=x\0", 22));
  // A cut result is the size less 2, which leaves room for the two nulls at the end.
  EXPECT_EQ(GetPrivateProfileSectionA("ZF_BMP", buf, 10, "sec.ini"), 8u) << "cut to fit";
  EXPECT_EQ(GetPrivateProfileSectionA("absent", buf, sizeof buf, "sec.ini"), 0u);
  // The entry without an equals sign is not written, and the old comment goes with the old
  // contents. The section keeps its place before Host.
  EXPECT_TRUE(WritePrivateProfileSectionA("ZF_BMP", "WindowsBmp=0\0RLECompress=1\0no value\0", "sec.ini"));
  EXPECT_EQ(ReadAll(InWindows("sec.ini")), "[ZF_BMP]\r\nWindowsBmp=0\r\nRLECompress=1\r\n\r\n[Host]\r\nOwn=kept\r\n");
  EXPECT_TRUE(WritePrivateProfileSectionA("New", "a=1\0", "sec.ini"));
  EXPECT_TRUE(WritePrivateProfileSectionA("ZF_BMP", nullptr, "sec.ini")) << "a null list deletes the section";
  // The empty line after the deleted section goes too, so the file does not begin with one.
  EXPECT_EQ(ReadAll(InWindows("sec.ini")), "[Host]\r\nOwn=kept\r\n\r\n[New]\r\na=1\r\n");
}

// A rewrite keeps what the file is: its mode, its owner, a symbolic link
// (the target gets the text) and other hard links (written in place).
TEST_F(ProfileFiles, RewriteKeepsModeOwnerAndLinks) {
  Put("real.ini", "[s]\r\nold=1\r\n");
  const std::string real = InWindows("real.ini");
  ASSERT_EQ(chmod(real.c_str(), 0640), 0);
  // Only root may give a file away; for anyone else the owner is simply the one running the test.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
  }
  struct stat before;
  ASSERT_EQ(stat(real.c_str(), &before), 0);
  // The target is relative and so is looked up in the link's own folder.
  ASSERT_EQ(symlink("real.ini", InWindows("link.ini").c_str()), 0);
  // The second name has to exist before the writes below, since it is what calls for writing in
  // place.
  ASSERT_EQ(link(real.c_str(), InWindows("hard.ini").c_str()), 0);

  EXPECT_TRUE(WritePrivateProfileStringA("s", "viaLink", "2", "link.ini"));
  struct stat l;
  // lstat looks at the link itself; stat would follow it and tell nothing about the link.
  ASSERT_EQ(lstat(InWindows("link.ini").c_str(), &l), 0);
  EXPECT_TRUE(S_ISLNK(l.st_mode)) << "the link is still a link";
  EXPECT_TRUE(WritePrivateProfileStringA("s", "viaHard", "3", "hard.ini"));
  struct stat after;
  ASSERT_EQ(stat(real.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a file with two names is written in place";
  EXPECT_EQ(ReadAll(real), "[s]\r\nold=1\r\nviaLink=2\r\nviaHard=3\r\n");
  EXPECT_EQ(ReadAll(InWindows("hard.ini")), ReadAll(real));

  // With one name it is replaced whole, still with its mode and owner.
  ASSERT_EQ(unlink(InWindows("hard.ini").c_str()), 0);
  // The inode is not compared this time, because replacing the file whole may give it a new one.
  EXPECT_TRUE(WritePrivateProfileStringA("s", "again", "4", "real.ini"));
  ASSERT_EQ(stat(real.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(GetPrivateProfileIntA("s", "again", 0, "real.ini"), 4u);
}

// Runs check in a child process without the rights of root (as "nobody"
// when the tests run as root, where permissions would not bite); its
// result is the child's exit status.
int Unprivileged(const std::function<int()>& check) {
  // The rights are given up in a child because the test process could not get them back.
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: once the user is no longer root, changing the group is not allowed.
    // Status 99 stands apart from the bit sums up to 15 that the checks return.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(check());
  }
  int status = 0;
  // -1 means that the check gave no result: no child, a failed wait, or an end by a signal.
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Files that cannot be written: the write fails, the reads give the
// defaults, and whatever was there stays as it was.
TEST_F(ProfileFiles, WriteThatCannotBeDoneFailsAndChangesNothing) {
  const std::string text = "[ZF_BMP]\r\nWindowsBmp=0\r\n[Host]\r\nOwn=kept\r\n";
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;  // makes VANTOR32.INI at path
    bool readable;  // the reads see the file's keys
  } cases[] = {
      {"unreadable file", [&](const std::string& p) { WriteAll(p, text), chmod(p.c_str(), 0); }, false},
      {"read-only file", [&](const std::string& p) { WriteAll(p, text), chmod(p.c_str(), 0444); }, true},
      {"a folder of that name", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
      {"no file, folder not writable", [](const std::string& p) { chmod(p.substr(0, p.rfind('/')).c_str(), 0555); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string windows = dir.file("windows");
    std::filesystem::create_directories(windows);
    // mkdtemp makes the folder for its owner alone, so the child could not pass through it. Both
    // folders are opened up so that only what the case sets up stands in the way.
    chmod(dir.path().c_str(), 0755);
    chmod(windows.c_str(), 0777);
    const std::string path = windows + "/VANTOR32.INI";
    c.make(path);
    const std::string before = ReadAll(path);
    // Set before the fork, so the child inherits it.
    zplat_set_windows_dir(windows.c_str());
    const int result = Unprivileged([&] {
      // Each check has its own bit, so one exit status shows every failure: 5, for example, means
      // that the first write succeeded and the first read was wrong.
      int wrong = 0;
      if (WritePrivateProfileStringA("ZF_BMP", "RLECompress", "1", "VANTOR32.INI")) wrong |= 1;
      if (WritePrivateProfileSectionA("ZF_BMP", "WindowsBmp=1\0RLECompress=1\0", "VANTOR32.INI")) wrong |= 2;
      if (GetPrivateProfileIntA("ZF_BMP", "WindowsBmp", 7, "VANTOR32.INI") != (c.readable ? 0u : 7u)) wrong |= 4;
      // The file never had this key, so the default is right in every case; a 1 would mean that a
      // write got through.
      if (GetPrivateProfileIntA("ZF_BMP", "RLECompress", 7, "VANTOR32.INI") != 7u) wrong |= 8;
      return wrong;
    });
    EXPECT_EQ(result, 0) << "1, 2: a write succeeded; 4, 8: a read gave something else";
    EXPECT_EQ(ReadAll(path), before);
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(windows)) names.insert(e.path().filename().string());
    EXPECT_EQ(names.size(), std::filesystem::exists(path) ? 1u : 0u) << "nothing left beside it";
    // The rights come back so that the scratch folder can be removed without root.
    chmod(windows.c_str(), 0777);
    chmod(path.c_str(), 0644);
  }
}

// A folder that takes no new files may still hold a settings file that can
// be written: it is written in place, as Windows would.
TEST_F(ProfileFiles, WritableFileInAFolderThatTakesNoNewFiles) {
  ScratchDir dir;
  const std::string windows = dir.file("windows");
  std::filesystem::create_directories(windows);
  chmod(dir.path().c_str(), 0755);
  const std::string path = windows + "/VANTOR32.INI";
  WriteAll(path, "[ZF_BMP]\r\nWindowsBmp=0\r\n");
  chmod(path.c_str(), 0666);
  // Taken away only now, because without root the file could not be created in a folder like this.
  chmod(windows.c_str(), 0555);
  zplat_set_windows_dir(windows.c_str());
  EXPECT_EQ(Unprivileged([] { return WritePrivateProfileStringA("ZF_BMP", "RLECompress", "1", "VANTOR32.INI") ? 0 : 1; }),
            0);
  EXPECT_EQ(ReadAll(path), "[ZF_BMP]\r\nWindowsBmp=0\r\nRLECompress=1\r\n");
  chmod(windows.c_str(), 0755);
}

TEST(WindowsDirectory, ComesFromTheEnvironmentUnlessSet) {
  const char* saved = getenv("ZPLAT_WINDIR");
  // Copied, because setenv below may invalidate the pointer that getenv gave.
  std::string keep = saved ? saved : "";
  // A folder set earlier would win over the environment, so it is cleared first.
  zplat_set_windows_dir(nullptr);
  setenv("ZPLAT_WINDIR", "/tmp/zplat-env-windir", 1);
  char win[MAX_PATH];
  GetWindowsDirectoryA(win, sizeof win);
  EXPECT_STREQ(win, "Z:\\tmp\\zplat-env-windir");
  zplat_set_windows_dir("/tmp/zplat-set-windir");
  GetWindowsDirectoryA(win, sizeof win);
  EXPECT_STREQ(win, "Z:\\tmp\\zplat-set-windir");
  // When the buffer is too small, the result counts the terminating null, as sizeof does here; a
  // successful call leaves it out.
  EXPECT_EQ(GetWindowsDirectoryA(win, 4), sizeof("Z:\\tmp\\zplat-set-windir")) << "size needed";
  // This test has no fixture to clean up after it, so it drops the folder and restores the
  // variable itself.
  zplat_set_windows_dir(nullptr);
  if (saved) setenv("ZPLAT_WINDIR", keep.c_str(), 1);
  else unsetenv("ZPLAT_WINDIR");
}

}  // namespace
