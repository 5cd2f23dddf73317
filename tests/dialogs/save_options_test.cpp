// zfBmpShowDlgSaveOption as the host calls it: the starting choice from the
// block or the settings file, OK and Cancel, the help calls, the current
// directory, and its failure sites.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>

#include "bmp_builder.h"
#include "dialog_fixture.h"
#include "write_host.h"
#include "platform_facts.h"
#include "zfhost_process.h"

namespace {

constexpr int kWindows = 31, kOs2 = 32, kNone = 33, kRunLength = 34, kCompressionGroup = 142;

struct SaveCase {
  const char* name;
  bool tagged;  // a block as the probe leaves it (801 bytes, tagged), else a host-made one of 736
  uint32_t dataType;
  uint32_t blockWindows, blockRle;           // tagged blocks only
  const char* iniWindows;                    // settings file keys before; null: absent
  const char* iniRle;
  std::vector<std::string> presses;
  int startType, startCompression;           // radio buttons checked at the start
  bool compressionEnabled;                   // group 142 and buttons 33, 34
  LONG result;
  uint32_t endWindows, endRle;               // the block's choice after OK
  const char* endIniWindows;                 // settings after (null: absent)
  const char* endIniRle;
};

const SaveCase kCases[] = {
    {"untagged block, no settings: Windows and None", false, kType256Color, 0, 0, nullptr, nullptr,
     Presses({"1"}), kWindows, kNone, true, 1, 1, 0, "1", "0"},
    {"True Color: compression dimmed, Run length cannot be pressed", false, kTypeTrueColor, 0, 0, nullptr, nullptr,
     Presses({"34", "1"}), kWindows, kNone, false, 1, 1, 0, "1", "0"},
    {"HiColor: compression dimmed", false, kTypeHiColor, 0, 0, nullptr, nullptr, Presses({"1"}), kWindows, kNone,
     false, 1, 1, 0, "1", "0"},
    {"OS/2 after Run length: both keys 0", true, kType256Color, 1, 0, nullptr, nullptr, Presses({"34", "32", "1"}),
     kWindows, kNone, true, 1, 0, 0, "0", "0"},
    {"Windows again after OS/2 brings compression back", true, kType256Color, 0, 0, nullptr, nullptr,
     Presses({"31", "34", "1"}), kOs2, kNone, false, 1, 1, 1, "1", "1"},
    {"Cancel on a host block: nothing changes", false, kType256Color, 0, 0, "0", "1", Presses({"31", "33", "2"}),
     kOs2, kRunLength, false, 0, 0, 0, "0", "1"},
    {"Cancel on a tagged block: nothing changes", true, kTypeGray, 1, 1, nullptr, nullptr, Presses({"33", "2"}),
     kWindows, kRunLength, true, 0, 1, 1, nullptr, nullptr},
    {"Escape cancels", true, kType256Color, 1, 0, nullptr, nullptr, Presses({"34", "esc"}), kWindows, kNone, true, 0,
     1, 0, nullptr, nullptr},
    {"the close box cancels", true, kType256Color, 1, 0, nullptr, nullptr, Presses({"34", "close"}), kWindows, kNone,
     true, 0, 1, 0, nullptr, nullptr},
    {"WindowsBmp 2 starts on OS/2", false, kType256Color, 0, 0, "2", nullptr, Presses({"1"}), kOs2, kNone, false, 1,
     0, 0, "0", "0"},
    {"256 colours with Windows and Run length", false, kType256Color, 0, 0, nullptr, nullptr, Presses({"34", "1"}),
     kWindows, kNone, true, 1, 1, 1, "1", "1"},
    {"16 colours from RLECompress 1", false, kType16Color, 0, 0, "1", "1", Presses({"1"}), kWindows, kRunLength,
     true, 1, 1, 1, "1", "1"},
    {"greyscale block with bRle 1 starts on Run length", true, kTypeGray, 1, 1, nullptr, nullptr, Presses({"1"}),
     kWindows, kRunLength, true, 1, 1, 1, "1", "1"},
    {"black and white always starts on None", true, kTypeBlackWhite, 1, 1, nullptr, nullptr, Presses({"1"}),
     kWindows, kNone, false, 1, 1, 0, "1", "0"},
    {"True Color ignores RLECompress 1", false, kTypeTrueColor, 0, 0, nullptr, "1", Presses({"1"}), kWindows, kNone,
     false, 1, 1, 0, "1", "0"},
    {"Enter presses OK", true, kType256Color, 1, 0, nullptr, nullptr, Presses({"34", "enter"}), kWindows, kNone,
     true, 1, 1, 1, "1", "1"},
};

class SaveOptions : public DialogTest {};

TEST_F(SaveOptions, StartingChoiceOkAndCancel) {
  for (const SaveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    RemoveSettings();
    if (c.iniWindows) WriteSetting("WindowsBmp", c.iniWindows);
    if (c.iniRle) WriteSetting("RLECompress", c.iniRle);
    HGLOBAL h = NewBlock(c.tagged ? kFileDataSize : kFileDataCommonSize, c.tagged, c.dataType);
    if (c.tagged) {
      Edit(h, [&](FileData* fd) {
        fd->priv.bWindowsHeader = c.blockWindows;
        fd->priv.bRle = c.blockRle;
        fd->priv.bV5Header = 1;
      });
    }
    const std::vector<uint8_t> before = Bytes(h);
    // Somewhere other than the plug-in's folder, so that the switch shows.
    DirectoryScope elsewhere(WindowsDirectory());
    const std::string dirBefore = CurrentDirectory();
    ASSERT_NE(dirBefore, PluginDirectory());
    ZmClearInitDialogCalls();

    struct Start {
      HWND dialog = nullptr;
      bool windows = false, os2 = false, none = false, rle = false;
      bool group = false, b33 = false, b34 = false;
      std::string directory;
      DWORD initCalls = 0;
      HWND initDialog = nullptr;
      int initValue = 0;
    } start;
    DialogRunner run(c.presses, [&](HWND dlg, int step) {
      if (step != 0) return;
      start.dialog = dlg;
      start.windows = DialogRunner::Checked(dlg, kWindows);
      start.os2 = DialogRunner::Checked(dlg, kOs2);
      start.none = DialogRunner::Checked(dlg, kNone);
      start.rle = DialogRunner::Checked(dlg, kRunLength);
      start.group = DialogRunner::Enabled(dlg, kCompressionGroup);
      start.b33 = DialogRunner::Enabled(dlg, kNone);
      start.b34 = DialogRunner::Enabled(dlg, kRunLength);
      start.directory = CurrentDirectory();
      start.initCalls = ZmInitDialogCalls(&start.initDialog, &start.initValue);
    });
    const LONG result = fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0);

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(run.dialogsSeen(), 1);
    EXPECT_EQ(start.windows, c.startType == kWindows);
    EXPECT_EQ(start.os2, c.startType == kOs2);
    EXPECT_EQ(start.none, c.startCompression == kNone);
    EXPECT_EQ(start.rle, c.startCompression == kRunLength);
    EXPECT_EQ(start.group, c.compressionEnabled);
    EXPECT_EQ(start.b33, c.compressionEnabled);
    EXPECT_EQ(start.b34, c.compressionEnabled);
    // Ordinal 20 once, at the start, with the dialog and 1.
    EXPECT_EQ(start.initCalls, 1u);
    EXPECT_EQ(start.initDialog, start.dialog);
    EXPECT_EQ(start.initValue, 1);
    // The plug-in's folder while the dialog runs, the old one afterwards.
    EXPECT_EQ(start.directory, PluginDirectory());
    EXPECT_EQ(CurrentDirectory(), dirBefore);

    EXPECT_EQ(Setting("WindowsBmp"), c.endIniWindows ? c.endIniWindows : "absent");
    EXPECT_EQ(Setting("RLECompress"), c.endIniRle ? c.endIniRle : "absent");
    const FileData fd = Fields(h);
    if (c.result == 0) {
      EXPECT_EQ(Bytes(h), before) << "Cancel leaves the block as it was";
    } else {
      EXPECT_EQ(GlobalSize(h), kFileDataSize);
      EXPECT_TRUE(Tagged(fd));
      EXPECT_EQ(fd.dwField684, 65u);
      EXPECT_EQ(fd.wField734, 400u);
      EXPECT_EQ(fd.priv.bWindowsHeader, c.endWindows);
      EXPECT_EQ(fd.priv.bRle, c.endRle);
      // A block completed by the dialog says nothing of a version 5 header;
      // a block that was already tagged keeps what the probe found.
      EXPECT_EQ(fd.priv.bV5Header, c.tagged ? 1u : 0u);
    }
    EXPECT_TRUE(host_.reports().empty()) << ::testing::PrintToString(host_.reports());
  }
}

TEST_F(SaveOptions, BlockThatIsNoFileDataIsRefused) {
  HGLOBAL small = NewBlock(100, false, 0);
  DialogRunner run(Presses({"1"}));
  EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, small, 0, 0), 0);
  EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, nullptr, 0, 0), 0);
  EXPECT_EQ(run.dialogsSeen(), 0);
  const ReportTuple refused{813, 1, 917, 7119, "Invalid parameter."};
  EXPECT_EQ(host_.reports(), (std::vector<ReportTuple>{refused, refused}));
  EXPECT_EQ(GlobalSize(small), 100u);
  EXPECT_EQ(Setting("WindowsBmp"), "absent");
}

TEST_F(SaveOptions, DialogThatCannotBeCreated) {
  Z32_REQUIRE_FAULTS();
  for (bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "tagged" : "host block");
    host_.Clear();
    HGLOBAL h = NewBlock(tagged ? kFileDataSize : kFileDataCommonSize, tagged, kType256Color);
    const std::vector<uint8_t> before = Bytes(h);
    DirectoryScope elsewhere(WindowsDirectory());
    const std::string dir = CurrentDirectory();
    FailNth(Fault::Dialog, 1);
    EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), -1);
    EXPECT_EQ(host_.reports(), (std::vector<ReportTuple>{{813, 1, 919, 7118, "Unable to create the dialog box."}}));
    EXPECT_EQ(Bytes(h), before);
    EXPECT_EQ(Setting("WindowsBmp"), "absent");
    EXPECT_EQ(CurrentDirectory(), dir) << "the directory is put back on this way out too";
  }
}

TEST_F(SaveOptions, BlockThatCannotBeEnlargedAfterOk) {
  Z32_REQUIRE_FAULTS();
  HGLOBAL h = NewBlock(kFileDataCommonSize, false, kType256Color);
  const std::vector<uint8_t> before = Bytes(h);
  DialogRunner run(Presses({"34", "1"}));
  FailNth(Fault::GlobalRealloc, 1);
  EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 0);
  EXPECT_EQ(host_.reports(), (std::vector<ReportTuple>{{813, 2, 929, 7115, "Insufficient global memory."}}));
  EXPECT_EQ(Bytes(h), before) << "still the host's 736 bytes, untagged";
  EXPECT_EQ(Setting("WindowsBmp"), "absent");
  EXPECT_EQ(Setting("RLECompress"), "absent");
}

// A folder in the settings file's place: nothing can write the file. The
// choice still holds for the image and the result is OK, as before, but the
// host hears that it was not saved.
TEST_F(SaveOptions, ChoiceThatCannotBeSavedIsReported) {
  const std::string folder = NativePath(SettingsPath());
  ASSERT_TRUE(PutFolderInPlaceOfSettings());
  for (bool tagged : {false, true}) {
    SCOPED_TRACE(tagged ? "tagged" : "host block");
    host_.Clear();
    HGLOBAL h = NewBlock(tagged ? kFileDataSize : kFileDataCommonSize, tagged, kType256Color);
    const LiveSnapshot before = TakeLiveSnapshot();
    {
      DialogRunner run(Presses({"31", "34", "1"}));
      EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 1);
    }
    EXPECT_EQ(host_.reports(), (std::vector<ReportTuple>{{813, 1, 930, 7122, "File writing error."}}));
    const FileData fd = Fields(h);
    EXPECT_TRUE(Tagged(fd));
    EXPECT_EQ(fd.priv.bWindowsHeader, 1u);
    EXPECT_EQ(fd.priv.bRle, 1u);
    ExpectLiveUnchanged(before);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder)) << "the folder is left as it was";
  std::filesystem::remove(folder);
}

// The two keys change together and nothing else does: the section's other
// keys, a key's own spelling and the other sections stay.
TEST_F(SaveOptions, SavingKeepsTheRestOfTheSettingsFile) {
  const std::string longValue(5000, 'v');
  struct Case {
    const char* name;
    std::string extra;  // another key's value in the section
  } cases[] = {{"a small section", "keep"}, {"a section too large to rewrite whole", longValue}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveSettings();
    WriteSetting("windowsbmp", "0");
    WriteSetting("Extra", c.extra.c_str());
    WritePrivateProfileStringA("Host", "Own", "kept", "VANTOR32.INI");
    HGLOBAL h = NewBlock(kFileDataCommonSize, false, kType256Color);
    {
      DialogRunner run(Presses({"31", "34", "1"}));
      EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 1);
    }
    EXPECT_EQ(Setting("WindowsBmp"), "1");
    EXPECT_EQ(Setting("RLECompress"), "1");
    std::string extra(6000, '\0');
    extra.resize(GetPrivateProfileStringA("ZF_BMP", "Extra", "", &extra[0], 6000, "VANTOR32.INI"));
    EXPECT_EQ(extra, c.extra);
    char own[16];
    GetPrivateProfileStringA("Host", "Own", "", own, sizeof own, "VANTOR32.INI");
    EXPECT_STREQ(own, "kept");
    EXPECT_TRUE(host_.reports().empty()) << ::testing::PrintToString(host_.reports());
  }
  {
    // A line that starts with a zero byte ends no list of the section's
    // keys: the lines after it stay.
    SCOPED_TRACE("a line starting with a zero byte");
    RemoveSettings();
    WriteSetting("WindowsBmp", "0");
    const std::string text = std::string("[ZF_BMP]\r\nWindowsBmp=0\r\n") + '\0' + "odd=1\r\nAfter=kept\r\n";
    ASSERT_TRUE(WriteBytesToFile(NativePath(SettingsPath()), std::vector<uint8_t>(text.begin(), text.end())));
    HGLOBAL h = NewBlock(kFileDataCommonSize, false, kType256Color);
    {
      DialogRunner run(Presses({"31", "34", "1"}));
      EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 1);
    }
    EXPECT_EQ(Setting("WindowsBmp"), "1");
    EXPECT_EQ(Setting("RLECompress"), "1");
    EXPECT_EQ(Setting("After"), "kept");
  }
  char section[64];
  RemoveSettings();
  WriteSetting("windowsbmp", "0");
  HGLOBAL h = NewBlock(kFileDataCommonSize, false, kType256Color);
  DialogRunner run(Presses({"31", "1"}));
  EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 1);
  const DWORD n = GetPrivateProfileSectionA("ZF_BMP", section, sizeof section, "VANTOR32.INI");
  EXPECT_EQ(std::string(section, n), std::string("windowsbmp=1\0RLECompress=0\0", 27));
}

// Three hosts saving their choices in loops (zfhost options, one process
// per save) beside a fourth writing keys of its own into the section and
// into another one: after every round both keys are there and they are the
// pair one of the savers chose, never one key of each, and in the end every
// key of the writer is there too. Wine's profile functions take no lock
// between processes and rewrite the file from what each process last read,
// so that a writer beside the savers there loses keys whoever writes (the
// savers' own among them): under Wine the savers run alone.
TEST_F(SaveOptions, ConcurrentSavesKeepEveryOtherKey) {
  if (ZfhostProgram().empty()) GTEST_SKIP() << "zfhost is not built beside the tests";
  const std::string bmp = TempPath(".bmp");
  ASSERT_TRUE(WriteBytesToFile(bmp, GreyscaleBmp()));
  const int kRounds = ProgramsStartSlowly() ? 4 : 30;
  constexpr int kSavers = 3, kKeys = 180;
  const std::pair<const char*, const char*> kChoices[2] = {{"31,34,1", "1/1"}, {"32,1", "0/0"}};
  const bool withWriter = ProfileWritesLockAcrossProcesses();
  std::atomic<bool> saving{true};
  std::thread writer([&] {
    // The keys go out spread over the saves, and on until they end.
    for (int k = 0; withWriter && (k < kKeys || saving); ++k) {
      if (k < kKeys) {
        const std::string key = "k" + std::to_string(k), value = std::to_string(k);
        WritePrivateProfileStringA("ZF_BMP", key.c_str(), value.c_str(), "VANTOR32.INI");
        WritePrivateProfileStringA("Host", key.c_str(), value.c_str(), "VANTOR32.INI");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(k < kKeys ? 2 : 10));
      if (k >= kKeys && !saving) break;
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<ZfhostRun> runs(kSavers);
    std::vector<std::thread> savers;
    for (int i = 0; i < kSavers; ++i)
      savers.emplace_back(
          [&, i] { runs[i] = RunZfhost({"options", bmp, "--click", kChoices[(i + round) % 2].first}); });
    for (std::thread& t : savers) t.join();
    for (const ZfhostRun& r : runs) EXPECT_EQ(r.status, 0) << r.err;
    const std::string pair = Setting("WindowsBmp") + "/" + Setting("RLECompress");
    EXPECT_TRUE(pair == kChoices[0].second || pair == kChoices[1].second) << pair;
  }
  saving = false;
  writer.join();
  int kept[2] = {0, 0};
  const char* sections[2] = {"ZF_BMP", "Host"};
  for (int s = 0; s < 2; ++s)
    for (int k = 0; k < kKeys; ++k)
      kept[s] += GetPrivateProfileIntA(sections[s], ("k" + std::to_string(k)).c_str(), (UINT)-1, "VANTOR32.INI") ==
                 (UINT)k;
  if (withWriter) {
    std::printf("writer's keys kept: %d of %d in [ZF_BMP], %d of %d in [Host]\n", kept[0], kKeys, kept[1], kKeys);
    EXPECT_EQ(kept[0], kKeys) << "in [ZF_BMP]";
    EXPECT_EQ(kept[1], kKeys) << "in [Host]";
  }
  std::filesystem::remove(bmp);
}

// The choice reaches the writer: a host-made 256-colour block, Windows and
// Run length confirmed, then zfBmpFileWrite writes BI_RLE8 data.
TEST_F(SaveOptions, RunLengthChoiceReachesTheNextWrite) {
  WriteHost image(kType256Color, 8, 4);
  image.Fill([](uint32_t x, uint32_t) { return x < 4 ? 1u : 2u; });
  std::vector<BYTE> mem(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 256;
  for (int i = 0; i < 256; ++i) lp->palPalEntry[i] = {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 0, 0};
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  HGLOBAL h = NewBlock(kFileDataCommonSize, false, kType256Color);
  Edit(h, [&](FileData* fd) {
    fd->dwBitsPerPixel = 8;
    fd->dwWidth = 8;
    fd->dwHeight = 4;
    fd->dwXResolution = fd->dwYResolution = 720000;
    fd->hPalette = HandleToRec(palette);
  });
  {
    DialogRunner run(Presses({"34", "1"}));
    ASSERT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 1);
  }
  const std::string path = TempPath(".bmp");
  const HFILE file = _lcreat(path.c_str(), 0);
  ASSERT_NE(file, HFILE_ERROR);
  EXPECT_EQ(fn_.FileWrite(file, h, image.request(), &WriteHost::Proc), 1);
  _lclose(file);
  const std::vector<BYTE> bytes = ReadWholeFile(path);
  DeleteFileA(path.c_str());
  DeleteObject(palette);
  ASSERT_GE(bytes.size(), 54u);
  EXPECT_EQ(bytes[14], 40) << "Windows info header";
  EXPECT_EQ(bytes[30], 1) << "BI_RLE8";
  EXPECT_EQ(Fields(h).dwCompression, 2u);
  EXPECT_TRUE(host_.reports().empty()) << ::testing::PrintToString(host_.reports());
}

// A block that carries the tag but is still short has no private area to
// start from: the dialog starts from the settings file and completes it.
TEST_F(SaveOptions, ShortTaggedBlockStartsFromTheSettings) {
  WriteSetting("WindowsBmp", "0");
  HGLOBAL h = NewBlock(kFileDataCommonSize, true, kType256Color);
  bool os2 = false;
  DialogRunner run(Presses({"1"}), [&](HWND dlg, int step) {
    if (step == 0) os2 = DialogRunner::Checked(dlg, kOs2);
  });
  EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 1);
  EXPECT_TRUE(os2);
  EXPECT_EQ(GlobalSize(h), kFileDataSize);
  EXPECT_EQ(Fields(h).priv.bWindowsHeader, 0u);
}

}  // namespace
