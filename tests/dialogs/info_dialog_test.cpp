// The Properties dialog through zfBmpShowDlgFileData and zfeShowProperty:
// every field from the block, the "intl" settings, the number formatter,
// the hidden Prev and Next buttons, the end codes and its failure site.
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "info_dialog.h"

namespace {

// The first group counts on from 121 to 131, in the order in which FieldsFromTheBlock reads the
// fields. A name put in the middle shifts the IDs after it.
enum : int {
  kType = 121, kWidth, kHeight, kRes, kImageSize, kName, kFormat, kCompression, kPreview, kFileSize, kReadable,
  kPrev = 201, kNext = 202,
};

// The members up to readable go into the block, the next two into the "intl" profile section, and
// the rest are the texts the dialog must show.
struct InfoCase {
  const char* name;
  uint32_t dataType, bitsPerPixel, width, height, xResolution, compression, fileSize, readable;
  const char* iMeasure;   // "intl" values; null: as the system has them
  const char* sThousand;
  const char* type;
  const char* widthText;
  const char* heightText;
  const char* res;
  const char* imageSize;
  const char* compressionText;
  const char* fileSizeText;
  const char* readableText;
};

// The rows sit on the edges of the rules. 101376 is 99 * 1024 and still shown in bytes, while
// 120,000 bytes of pixels become 117 KB. Resolutions are in units of 1/10000: 725000 is 72.5 and
// shows as 73, and 720000 in metric is 72 / 2.54, shown as 28. Ten black and white pixels take 2
// bytes a row, so 3 rows make 6. Rows with a null iMeasure stand before the first that writes it,
// because the written value stays for later rows.
const InfoCase kCases[] = {
    {"True Color 100 x 100", kTypeTrueColor, 24, 100, 100, 720000, 0, 30054, 1, nullptr, ",",
     "RGB True Color (24-bit)", "100 Pixels", "100 Pixels", "72 Pixels/Inch", "30,000 Bytes", "None",
     "30,054 Bytes", "Yes"},
    {"200 x 200 is shown in KB; exactly 101376 bytes still in bytes", kTypeTrueColor, 24, 200, 200, 720000, 0,
     101376, 1, nullptr, ",", "RGB True Color (24-bit)", "200 Pixels", "200 Pixels", "72 Pixels/Inch", "117 KB",
     "None", "101,376 Bytes", "Yes"},
    {"16 colours are held at 8 bits; 101377 bytes are 99 KB", kType16Color, 8, 100, 100, 725000, 2, 101377, 1,
     nullptr, ",", "Indexed 16-Color (4-bit)", "100 Pixels", "100 Pixels", "73 Pixels/Inch", "10,000 Bytes",
     "RLE Compression", "99 KB", "Yes"},
    {"metric measure", kType256Color, 8, 640, 480, 720000, 0, 308278, 0, "0", ",", "Indexed 256-Color (8-bit)",
     "640 Pixels", "480 Pixels", "28 Pixels/Cm", "300 KB", "None", "301 KB", "No"},
    {"black and white rows of whole bytes", kTypeBlackWhite, 1, 10, 3, 0, 0, 70, 1, "1", ",",
     "Black & White (1-bit)", "10 Pixels", "3 Pixels", "0 Pixels/Inch", "6 Bytes", "None", "70 Bytes", "Yes"},
    {"a '.' separator", kTypeGray, 8, 5000, 1000, 720000, 0, 1000, 1, "1", ".", "Grayscale (8-bit)", "5000 Pixels",
     "1000 Pixels", "72 Pixels/Inch", "4.883 KB", "None", "1.000 Bytes", "Yes"},
    // Beyond the 32-bit signed range: still the true sizes and resolution.
    {"3 GiB file, 12 GiB image", kTypeHiColor, 24, 65536, 65536, 4294967295u, 0, 3221225472u, 1, "1", ",",
     "RGB HiColor (16-bit)", "65536 Pixels", "65536 Pixels", "429497 Pixels/Inch", "12,582,912 KB", "None",
     "3,145,728 KB", "Yes"},
    {"an unknown data type has no text", 7, 8, 1, 1, 720000, 0, 0, 1, "1", ",", "", "1 Pixels", "1 Pixels",
     "72 Pixels/Inch", "1 Bytes", "None", "0 Bytes", "Yes"},
};

class PropertiesDialog : public DialogTest {
 protected:
  // Builds a block of full size with the case's values. At most one character less than szFileName
  // holds is copied, so its last byte stays as NewBlock left it.
  HGLOBAL Block(const InfoCase& c, const char* fileName) {
    HGLOBAL h = NewBlock(kFileDataSize, true, c.dataType);
    Edit(h, [&](FileData* fd) {
      fd->dwBitsPerPixel = c.bitsPerPixel;
      fd->dwWidth = c.width;
      fd->dwHeight = c.height;
      fd->dwXResolution = c.xResolution;
      fd->dwYResolution = 1;  // only the horizontal resolution is shown
      fd->dwCompression = c.compression;
      fd->dwFileSize = c.fileSize;
      fd->bReadable = c.readable;
      std::strncpy(fd->szFileName, fileName, sizeof fd->szFileName - 1);
    });
    return h;
  }
};

TEST_F(PropertiesDialog, FieldsFromTheBlock) {
  for (const InfoCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Left alone when null, whereas the separator is written for each case.
    if (c.iMeasure) WriteProfileStringA("intl", "iMeasure", c.iMeasure);
    WriteProfileStringA("intl", "sThousand", c.sThousand);
    HGLOBAL h = Block(c, "Z:\\pictures\\sample.bmp");
    std::vector<std::string> seen;
    // The runner must exist before the dialog call, which does not return until press "1" (IDOK)
    // has closed the dialog. The probe fills seen during that call.
    DialogRunner run(Presses({"1"}), [&](HWND dlg, int step) {
      if (step != 0) return;
      for (int id = kType; id <= kReadable; ++id) seen.push_back(DialogRunner::Text(dlg, id));
    });
    EXPECT_EQ(fn_.ShowDlgFileData(0, nullptr, h, 0, 0, 0), 1);
    // In the order of the control IDs. The format name and the "No" for the preview are the same
    // for all cases, so they are not in the table.
    const std::vector<std::string> want = {c.type,      c.widthText,       c.heightText,
                                           c.res,       c.imageSize,       "Z:\\pictures\\sample.bmp",
                                           "Windows Bitmap", c.compressionText, "No",
                                           c.fileSizeText,   c.readableText};
    EXPECT_EQ(seen, want);
  }
}

TEST_F(PropertiesDialog, LongFileNameIsCutAtTheBuffer) {
  const InfoCase& c = kCases[0];
  const std::string longName = "Z:\\" + std::string(540, 'n');  // no terminator within 260 bytes
  HGLOBAL h = Block(c, longName.c_str());
  std::string shown;
  DialogRunner run(Presses({"1"}), [&](HWND dlg, int step) {
    if (step == 0) shown = DialogRunner::Text(dlg, kName);
  });
  EXPECT_EQ(fn_.ShowDlgFileData(0, nullptr, h, 0, 0, 0), 1);
  // 259 characters remain, which is "Z:\" and 256 of the 540 letters; the last place of the 260 is
  // for the terminator.
  EXPECT_EQ(shown, longName.substr(0, MAX_PATH - 1));
}

TEST_F(PropertiesDialog, BlockTooShortShowsNoFields) {
  // 100 bytes is less than a file data block needs; the dialog must still open, with its fields
  // empty and its buttons arranged.
  HGLOBAL h = NewBlock(100, false, 0);
  // Starts as a text the dialog would not show, so the test fails if the probe never ran.
  std::string type = "untouched";
  bool prevHidden = false;
  DialogRunner run(Presses({"1"}), [&](HWND dlg, int step) {
    if (step != 0) return;
    type = DialogRunner::Text(dlg, kType) + DialogRunner::Text(dlg, kReadable);
    prevHidden = !DialogRunner::Visible(dlg, kPrev);
  });
  EXPECT_EQ(fn_.ShowDlgFileData(0, nullptr, h, 0, 0, 0), 1);
  EXPECT_EQ(type, "");
  EXPECT_TRUE(prevHidden);
}

TEST_F(PropertiesDialog, PrevAndNextHiddenAndOkInNextsPlace) {
  HGLOBAL h = Block(kCases[0], "a.bmp");
  struct Seen {
    // The starting values are the opposite of what is expected, so a probe that was not called
    // cannot pass.
    bool prev = true, next = true, ok = false;
    RECT okRect{}, nextPlace{}, prevRect{};
    DWORD initCalls = 0;
    HWND initDialog = nullptr, dialog = nullptr;
    int initValue = 0;
    std::optional<int> repaints;  // where the platform counts them
  } seen;
  // The first two presses hit hidden buttons and are skipped, and the third closes the dialog;
  // hence skipped() is 2 below.
  DialogRunner run(Presses({"201", "202", "1"}), [&](HWND dlg, int step) {
    if (step != 0) return;
    seen.dialog = dlg;
    seen.prev = DialogRunner::Visible(dlg, kPrev);
    seen.next = DialogRunner::Visible(dlg, kNext);
    seen.ok = DialogRunner::Visible(dlg, IDOK);
    seen.okRect = DialogRunner::ClientRect(dlg, IDOK);
    // OK is expected at x = 72 when Prev and Next are hidden. The place is given in dialog units
    // and converted for this dialog, as the pixels depend on its font.
    seen.nextPlace = DialogRunner::DialogUnits(dlg, 72, 162, 50, 14);
    seen.prevRect = DialogRunner::ClientRect(dlg, kPrev);
    seen.initCalls = ZmInitDialogCalls(&seen.initDialog, &seen.initValue);
    seen.repaints = WindowRepaints(GetDlgItem(dlg, IDOK));
  });
  EXPECT_EQ(fn_.ShowDlgFileData(0, nullptr, h, 0, 0, 0), 1);
  EXPECT_FALSE(seen.prev);
  EXPECT_FALSE(seen.next);
  EXPECT_TRUE(seen.ok);
  EXPECT_EQ(seen.okRect.left, seen.nextPlace.left);
  EXPECT_EQ(seen.okRect.top, seen.nextPlace.top);
  EXPECT_EQ(seen.okRect.right, seen.nextPlace.right);
  EXPECT_EQ(seen.okRect.bottom, seen.nextPlace.bottom);
  EXPECT_EQ(run.skipped(), 2) << "hidden buttons cannot be pressed";
  // ZmInitDialog must have been called exactly once by step 0, for this dialog and with the value
  // 1.
  EXPECT_EQ(seen.initCalls, 1u);
  EXPECT_EQ(seen.initDialog, seen.dialog);
  EXPECT_EQ(seen.initValue, 1);
  if (seen.repaints) {
    EXPECT_GE(*seen.repaints, 1) << "OK is repainted in its new place";
  }
}

TEST_F(PropertiesDialog, EveryWayOfClosingGivesOne) {
  HGLOBAL h = Block(kCases[0], "a.bmp");
  for (const char* press : {"1", "esc", "close"}) {
    SCOPED_TRACE(press);
    {
      // Each runner has a scope of its own, because the first must be gone before the second is
      // set up.
      DialogRunner run(Presses({press}));
      EXPECT_EQ(fn_.ShowDlgFileData(0, nullptr, h, 0, 0, 0), 1);
      EXPECT_EQ(run.dialogsSeen(), 1);
    }
    {
      DialogRunner run(Presses({press}));
      EXPECT_EQ(fn_.ShowProperty(nullptr, h, 0, 0, 0), 1);
      EXPECT_EQ(run.dialogsSeen(), 1);
    }
  }
  // Checked once at the end for all six dialogs: closing in any of these ways is not an error.
  EXPECT_TRUE(host_.reports().empty());
}

// With either flag set the buttons stay where they are, enabled by their
// flags, and end the dialog with 2 (Prev) and 3 (Next).
HGLOBAL g_flagBlock = nullptr;
// FlagProc reads its block and flags from these globals, so a test sets them before it opens the
// dialog.
BOOL g_flagPrev = FALSE, g_flagNext = FALSE;
INT_PTR CALLBACK FlagProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    // WM_INITDIALOG is answered here and not passed on, so the fields are filled with the flags
    // under test; other messages go to the real dialog procedure.
    BmpFillFileDataFields(dlg, g_flagBlock, g_flagPrev, g_flagNext);
    return TRUE;
  }
  return BmpFileDataDlgProc(dlg, msg, wParam, lParam);
}

TEST_F(PropertiesDialog, PrevAndNextWhenTheyAreWanted) {
  g_flagBlock = Block(kCases[0], "a.bmp");
  struct Case {
    BOOL prev, next;
    const char* press;
    INT_PTR result;
  } cases[] = {{TRUE, FALSE, "201", 2}, {FALSE, TRUE, "202", 3}, {TRUE, TRUE, "1", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press);
    g_flagPrev = c.prev;
    g_flagNext = c.next;
    struct Seen {
      bool prevVisible = false, nextVisible = false, prevEnabled = false, nextEnabled = false;
      RECT ok{}, okPlace{};
    } seen;
    // A disabled button is skipped, so the first enabled one decides. With Prev on, 201 ends the
    // dialog with 2; with Next alone, 201 is skipped and 202 gives 3. When both are on, 201 again
    // ends it with 2 and the row's own press and result are not reached.
    DialogRunner run(Presses({"201", "202", c.press}), [&](HWND dlg, int step) {
      if (step != 0) return;
      seen.prevVisible = DialogRunner::Visible(dlg, kPrev);
      seen.nextVisible = DialogRunner::Visible(dlg, kNext);
      seen.prevEnabled = DialogRunner::Enabled(dlg, kPrev);
      seen.nextEnabled = DialogRunner::Enabled(dlg, kNext);
      seen.ok = DialogRunner::ClientRect(dlg, IDOK);
      // With a flag set OK stays at x = 130, not at the 72 it moves to when both buttons are
      // hidden.
      seen.okPlace = DialogRunner::DialogUnits(dlg, 130, 162, 50, 14);
    });
    // The first press of an enabled button ends the dialog.
    EXPECT_EQ(DialogBoxParamA(module_, MAKEINTRESOURCEA(104), nullptr, FlagProc, 0), c.prev ? 2 : c.result);
    EXPECT_TRUE(seen.prevVisible);
    EXPECT_TRUE(seen.nextVisible);
    EXPECT_EQ(seen.prevEnabled, c.prev != FALSE);
    EXPECT_EQ(seen.nextEnabled, c.next != FALSE);
    EXPECT_EQ(seen.ok.left, seen.okPlace.left);
    EXPECT_EQ(seen.ok.top, seen.okPlace.top);
  }
  // The global must not keep the handle after the test that made the block.
  g_flagBlock = nullptr;
}

TEST_F(PropertiesDialog, DialogThatCannotBeCreated) {
  Z32_REQUIRE_FAULTS();
  HGLOBAL h = Block(kCases[0], "a.bmp");
  const ReportTuple noDialog{811, 2, 417, 7118, "Unable to create the dialog box."};
  // Makes the first dialog creation fail. It is armed again before the second call, and the
  // reports are cleared between, so each entry point is seen to report once.
  FailNth(Fault::Dialog, 1);
  EXPECT_EQ(fn_.ShowDlgFileData(0, nullptr, h, 0, 0, 0), 0);
  EXPECT_EQ(host_.reports(), std::vector<ReportTuple>{noDialog});
  host_.Clear();
  FailNth(Fault::Dialog, 1);
  EXPECT_EQ(fn_.ShowProperty(nullptr, h, 0, 0, 0), 1) << "zfeShowProperty answers 1 whatever happens";
  EXPECT_EQ(host_.reports(), std::vector<ReportTuple>{noDialog});
}

// The formatter of the linked code, with the "intl" separator.
TEST_F(PropertiesDialog, NumberFormatter) {
  // 1005 and 1000001 need their inner groups padded with zeros, or they would come out as "1,5"
  // and "1,0,1". The largest 64-bit value gives the longest text, 26 characters, which fits the
  // 32-byte buffer.
  struct Case {
    const char* separator;
    uint64_t value;
    const char* text;
  } cases[] = {
      {",", 0, "0"},          {",", 7, "7"},
      {",", 999, "999"},      {",", 1000, "1,000"},
      {",", 1005, "1,005"},   {",", 1234567, "1,234,567"},
      {",", 1000000, "1,000,000"}, {",", 1000001, "1,000,001"},
      {",", 4294967295u, "4,294,967,295"}, {",", 18446744073709551615ull, "18,446,744,073,709,551,615"},
      {".", 1000000, "1.000.000"}, {"'x", 1000, "1'000"},  // only the first character counts
  };
  for (const Case& c : cases) {
    WriteProfileStringA("intl", "sThousand", c.separator);
    char out[32];
    const int n = BmpFormatNumber(c.value, out, sizeof out);
    EXPECT_STREQ(out, c.text);
    // The result is the length of the text without its terminator.
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  }
  // The loop ends with another separator in the profile, so the comma is put back for the cut text
  // below.
  WriteProfileStringA("intl", "sThousand", ",");
  // Room for three characters and the terminator.
  char small[4];
  BmpFormatNumber(1234567, small, sizeof small);
  EXPECT_STREQ(small, "1,2") << "cut to the buffer, never past it";
}

}  // namespace
