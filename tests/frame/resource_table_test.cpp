// The module's resources as a host reads them back from the built
// Z32BMP.fio: strings by ID through LoadStringA, each dialog as the dialog
// manager builds it from its template (the controls in order, with their
// class, ID, text, kind and place), and the version block through the
// version calls. The same calls on Linux and under Wine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using ResourceTable = PluginTest;

// HMODULE and HINSTANCE name the same loaded module; the cast only changes the type, for the calls
// that want an HINSTANCE.
HINSTANCE Instance(HMODULE module) { return reinterpret_cast<HINSTANCE>(module); }

// Loads each string of the list by ID and compares text and returned length, then checks that
// chosen IDs between them load nothing. A text changed in the module's string table has to be
// changed here too.
TEST_F(ResourceTable, EveryStringLoadsWithItsExactText) {
  const struct {
    UINT id;
    const char* text;
  } strings[] = {
      {101, "BMP"},
      {103, "Windows Bitmap"},
      {105, "Yes"},
      {106, "No"},
      {110, "Black & White (1-bit)"},
      {112, "Indexed 16-Color (4-bit)"},
      {113, "Indexed 256-Color (8-bit)"},
      {114, "Grayscale (8-bit)"},
      {115, "RGB HiColor (16-bit)"},
      {116, "RGB True Color (24-bit)"},
      {118, "%d Pixels/Inch"},
      {119, "%d Pixels/Cm"},
      {120, "%s KB"},
      {121, "%d Pixels"},
      {122, "None"},
      {124, "RLE Compression"},
      {125, "%s Bytes"},
      {126, "Profile"},
      {127, "Bitmap version 5 header"},
      {130, "VANTOR32.INI"},
      {140, "FIO.HLP>d"},
      {7115, "Insufficient global memory."},
      {7116, "Insufficient local memory."},
      {7117, "Unable to load string."},
      {7118, "Unable to create the dialog box."},
      {7119, "Invalid parameter."},
      {7120, "Unknown file format."},
      {7121, "File reading error."},
      {7122, "File writing error."},
      {7123, "Unknown file format or file contains unsupported characteristics."},
      {7125, "Unable to create the color palette."},
  };
  for (const auto& s : strings) {
    // Cleared for each string, so that a failed load compares as empty and not as the text of the
    // string before it.
    char buffer[260] = "";
    int n = LoadStringA(Instance(module_), s.id, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), s.text) << "string " << s.id;
    // LoadStringA returns the characters copied without the terminator, 3 for "BMP", so a cut or
    // missing text also shows in the count.
    EXPECT_EQ(n, lstrlenA(s.text)) << "string " << s.id;
  }
  // The gaps of the table stay empty: the report routine relies on 7124 finding nothing.
  for (UINT id : {102u, 104u, 107u, 7124u}) {
    // Strings are stored in blocks of 16 IDs, so each of these gaps lies in a block that does
    // exist: 7124 shares the block 7120 to 7135 with 7120 and 7125. Its entry there is empty, and
    // LoadStringA answers 0.
    char buffer[16] = "";
    EXPECT_EQ(LoadStringA(Instance(module_), id, buffer, sizeof buffer), 0) << "string " << id;
  }
}

// ---- dialogs as built ---------------------------------------------------------

// The dialog units that the dialog manager turned into these pixels (it maps
// each coordinate and each size on its own, as MapDialogRect does), or -1.
LONG ToUnits(HWND dialog, LONG pixels, bool vertical) {
  // Four horizontal and eight vertical units are one base unit of the dialog's font, so mapping
  // this rectangle yields the pixel size of that base unit.
  RECT base{0, 0, 4, 8};
  MapDialogRect(dialog, &base);
  const LONG perUnits = vertical ? base.bottom : base.right;
  // The division truncates and the mapping rounds, so this is only near the answer. With 13 pixels
  // to 8 vertical units, 10 units become 16 pixels, and 16 * 8 / 13 gives 9. The inner test keeps
  // a zero base from dividing.
  const LONG guess = pixels * (vertical ? 8 : 4) / (perUnits > 0 ? perUnits : 1);
  // Mapping each candidate forward finds the exact one: for a guess of 9 it tries 7 to 11, and 10
  // is the one that maps back to 16 pixels.
  for (LONG units = guess - 2; units <= guess + 2; ++units) {
    RECT r{units, units, units, units};
    MapDialogRect(dialog, &r);
    if ((vertical ? r.top : r.left) == pixels) return units;
  }
  // No unit near the guess gives these pixels; the -1 then stands in the description line, which
  // no longer matches the expected one.
  return -1;
}

// Gives "left,top widthxheight" in dialog units. The size is converted from the pixel difference
// and not from the far edge, because rounding does not add up: at 13 pixels to 8 units, 1 unit is
// 2 pixels, but 2 units are 3 and not 4.
std::string Box(HWND dialog, const RECT& r) {
  return std::to_string(ToUnits(dialog, r.left, false)) + "," + std::to_string(ToUnits(dialog, r.top, true)) + " " +
         std::to_string(ToUnits(dialog, r.right - r.left, false)) + "x" +
         std::to_string(ToUnits(dialog, r.bottom - r.top, true));
}

// The name has the spelling the class was registered with, and Kind compares it with case:
// "Button", "Static", "Edit".
std::string ClassName(HWND w) {
  char name[64] = "";
  GetClassNameA(w, name, sizeof name);
  return name;
}

// Serves for the dialog's caption as well as for a control's text; a window without text gives an
// empty string.
std::string Text(HWND w) {
  char text[256] = "";
  GetWindowTextA(w, text, sizeof text);
  return text;
}

// What the control is, in words, from its class and style.
std::string Kind(const std::string& cls, DWORD style) {
  std::string s;
  if (cls == "Button") {
    // The low four bits hold one number, not separate flags, so they are compared as a whole:
    // BS_GROUPBOX is 7 and would also pass a bit test for BS_DEFPUSHBUTTON, which is 1.
    switch (style & 0xF) {
      case BS_PUSHBUTTON: s = "push button"; break;
      case BS_DEFPUSHBUTTON: s = "default push button"; break;
      case BS_RADIOBUTTON: s = "radio button"; break;
      case BS_AUTORADIOBUTTON: s = "automatic radio button"; break;
      case BS_CHECKBOX: s = "check box"; break;
      case BS_AUTOCHECKBOX: s = "automatic check box"; break;
      case BS_GROUPBOX: s = "group box"; break;
      default: s = "button of kind " + std::to_string(style & 0xF);
    }
  } else if (cls == "Static") {
    // A static control's type is likewise a number, in the low five bits; SS_LEFT is 0 and could
    // not be found by a bit test.
    switch (style & 0x1F) {
      case SS_LEFT: s = "left text"; break;
      case SS_CENTER: s = "centred text"; break;
      case SS_RIGHT: s = "right text"; break;
      default: s = "static of kind " + std::to_string(style & 0x1F);
    }
    // This flag lies outside the type bits. Without it the control takes "&" as an underline mark,
    // and a text such as "Black & White (1-bit)" would lose it.
    if (style & SS_NOPREFIX) s += ", no prefix";
  } else if (cls == "Edit") {
    s = "edit";
    if (style & ES_READONLY) s += ", read-only";
    if (style & ES_AUTOHSCROLL) s += ", scrolls";
  } else {
    s = cls;
  }
  if (style & WS_GROUP) s += ", group";
  if (style & WS_TABSTOP) s += ", tab stop";
  // Visible and enabled are the usual case and go unmentioned. The control's own style bit is read
  // because IsWindowVisible also depends on the parent, which is not yet shown during
  // WM_INITDIALOG.
  if (!(style & WS_VISIBLE)) s += ", hidden";
  if (style & WS_DISABLED) s += ", disabled";
  return s;
}

// One line for the dialog (caption, frame, client size), then one a
// control in the order the dialog manager made them.
std::vector<std::string> Described(HWND dialog) {
  std::vector<std::string> out;
  const DWORD style = static_cast<DWORD>(GetWindowLongA(dialog, GWL_STYLE));
  std::string frame;
  if (style & DS_MODALFRAME) frame += " modal frame";
  if (style & WS_POPUP) frame += " popup";
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME; a border alone must not count as a caption,
  // so both are required.
  if ((style & WS_CAPTION) == WS_CAPTION) frame += " caption";
  if (style & WS_SYSMENU) frame += " system menu";
  RECT client{};
  // A client rectangle starts at 0,0, so its right and bottom are the width and height.
  GetClientRect(dialog, &client);
  const std::string size =
      std::to_string(ToUnits(dialog, client.right, false)) + "x" + std::to_string(ToUnits(dialog, client.bottom, true));
  out.push_back("\"" + Text(dialog) + "\"" + frame + ", client " + size);
  // Walks the siblings from the top of the z-order down, which is also the tab order; a control
  // moved in the template therefore moves its line.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    RECT r{};
    GetWindowRect(c, &r);
    // GetWindowRect answers in screen pixels. Both corners are moved to the dialog's client area,
    // where the template's coordinates count from.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    const std::string cls = ClassName(c);
    const int id = static_cast<short>(GetDlgCtrlID(c));  // 16-bit IDs: 65535 is -1
    out.push_back(cls + " " + std::to_string(id) + " \"" + Text(c) + "\" " + Box(dialog, r) + " " +
                  Kind(cls, static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE))));
  }
  return out;
}

// Looks at the dialog when it is initialised and ends it there.
INT_PTR CALLBACK Describe(HWND dialog, UINT msg, WPARAM, LPARAM lParam) {
  // Other messages, such as WM_SETFONT, can come before this one, and their lParam is not the
  // vector; only WM_INITDIALOG carries the value given to DialogBoxParamA.
  if (msg != WM_INITDIALOG) return FALSE;
  *reinterpret_cast<std::vector<std::string>*>(lParam) = Described(dialog);
  // Ending the dialog here closes it before it waits for input, so the test needs no user; the 1
  // becomes the result that BuiltDialog checks.
  EndDialog(dialog, 1);
  return FALSE;
}

// The call is modal and returns only after the dialog has ended, so Describe can safely fill this
// local vector through its address. If creation fails the vector stays empty, and the caller's
// comparison fails as well.
std::vector<std::string> BuiltDialog(HMODULE module, int id) {
  std::vector<std::string> lines;
  const INT_PTR result = DialogBoxParamA(Instance(module), MAKEINTRESOURCEA(id), nullptr, Describe,
                                         reinterpret_cast<LPARAM>(&lines));
  EXPECT_EQ(result, 1) << "dialog " << id << " was not created: " << GetLastError();
  return lines;
}

// The group marks split the radio buttons into two sets: one starts at 31 and takes in 32, the
// next starts at 33 and takes in 34. Losing the mark on 33 would join all four for the arrow keys.
TEST_F(ResourceTable, SaveOptionsDialogHasItsControlsInPlace) {
  // The radio buttons are plain ones: the dialog procedure sets the checks.
  const std::vector<std::string> expected = {
      "\"BMP Save Options\" modal frame popup caption system menu, client 174x98",
      "Button 1 \"OK\" 6,78 50x14 default push button, group, tab stop",
      "Button 2 \"Cancel\" 60,78 50x14 push button, group, tab stop",
      "Button 203 \"&Help\" 118,78 50x14 push button, group, tab stop",
      "Button 141 \"Bitmap type\" 6,6 162x30 group box",
      "Button 31 \"&Windows\" 16,20 54x10 radio button, group, tab stop",
      "Button 32 \"&OS/2\" 89,20 54x10 radio button",
      "Button 142 \"Compression\" 6,42 162x30 group box",
      "Button 33 \"&None\" 16,56 54x10 radio button, group, tab stop",
      "Button 34 \"&Run length\" 89,56 54x10 radio button",
  };
  // The whole list is compared, so an added, missing or reordered control fails the test, not only
  // a changed one.
  EXPECT_EQ(BuiltDialog(module_, 107), expected);
}

// The labels share the ID -1, so only their place in the list, text and box tell them apart.
TEST_F(ResourceTable, PropertiesDialogHasItsControlsInPlace) {
  // Labels, then the value fields that the dialog fills (empty here). Of
  // the three default push buttons the last one made, OK, is the default.
  const std::vector<std::string> expected = {
      "\"Properties\" modal frame popup caption system menu, client 186x182",
      "Button -1 \"Attributes\" 6,6 174x54 group box",
      "Static -1 \"Data type:\" 16,20 48x10 left text, group",
      "Static 121 \"\" 61,20 96x10 left text, no prefix",
      "Static -1 \"Width:\" 16,32 28x10 left text, group",
      "Static 122 \"\" 44,32 50x10 left text, group",
      "Static -1 \"Height:\" 16,44 28x10 left text, group",
      "Static 123 \"\" 44,44 50x10 left text, group",
      "Static -1 \"Res:\" 94,32 20x10 left text, group",
      "Static 124 \"\" 114,32 60x10 left text, group",
      "Static -1 \"Size:\" 94,44 20x10 left text, group",
      "Static 125 \"\" 114,44 60x10 left text, group",
      "Button -1 \"File\" 6,66 174x90 group box",
      "Static -1 \"Name:\" 16,80 28x10 left text, group",
      "Edit 126 \"\" 62,79 114x12 edit, read-only, scrolls, tab stop",
      "Static -1 \"Format:\" 16,92 28x10 left text, group",
      "Static 127 \"\" 64,92 108x10 left text, group",
      "Static -1 \"Compression:\" 16,104 46x10 left text, group",
      "Static 128 \"\" 64,104 108x10 left text, group",
      "Static -1 \"Preview:\" 16,116 34x10 left text, group",
      "Static 129 \"\" 64,116 108x10 left text, group",
      "Static -1 \"Size:\" 16,128 28x10 left text, group",
      "Static 130 \"\" 64,128 108x10 left text, group",
      "Static -1 \"Readable:\" 16,140 40x10 left text, group",
      "Static 131 \"\" 64,140 108x10 left text, group",
      "Button 201 \"&Prev\" 18,162 50x14 push button, tab stop",
      "Button 202 \"&Next\" 72,162 50x14 push button, tab stop",
      "Button 1 \"OK\" 130,162 50x14 default push button, tab stop",
  };
  EXPECT_EQ(BuiltDialog(module_, 104), expected);
}

// ---- the version block --------------------------------------------------------

TEST_F(ResourceTable, VersionBlockReadsBackThroughTheVersionCalls) {
  // The version calls read a file and not a loaded module, so the path is asked of the module
  // under test.
  char path[MAX_PATH] = "";
  ASSERT_GT(GetModuleFileNameA(module_, path, sizeof path), 0u);
  DWORD handle = 1;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  ASSERT_GT(size, 0u) << "no version block in " << path;
  // VerQueryValueA hands out pointers into this buffer; it must outlive fixed, translation and
  // each value, and none of them is freed.
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, handle, size, data.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length));
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // The high word is the major number and the low word the minor one: 0x0003 and 0x0000.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00030000u);  // 3.0
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);           // .0.0
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00030000u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
                             &length));
  // One language and code page pair is two WORDs, 4 bytes; both are read below.
  ASSERT_GE(length, 4u);
  EXPECT_EQ(translation[0], 0x0409);  // U.S. English
  EXPECT_EQ(translation[1], 1200);    // Unicode

  const struct {
    const char* key;
    const char* value;
  } strings[] = {{"FileVersion", "3, 0, 0, 0"},
                 {"FileDescription", "BMP File I/O"},
                 {"InternalName", "Z32BMP"},
                 {"OriginalFilename", "Z32BMP.FIO"}};
  for (const auto& s : strings) {
    // The key joins the translation pair in hexadecimal: language 0409 and code page 1200, which
    // is 04b0.
    const std::string query = std::string("\\StringFileInfo\\040904b0\\") + s.key;
    char* value = nullptr;
    ASSERT_TRUE(VerQueryValueA(data.data(), query.c_str(), reinterpret_cast<LPVOID*>(&value), &length)) << query;
    // The length may count the terminator, so the text is cut at the first null, and never read
    // beyond the length.
    EXPECT_EQ(std::string(value, strnlen(value, length)), s.value) << query;
  }
  // Nothing else: no other key, no other language, no block in a file that is not there.
  for (const char* query : {"\\StringFileInfo\\040904b0\\Comments", "\\StringFileInfo\\040704b0\\FileVersion"}) {
    char* value = nullptr;
    // The first query has a present table but an absent key, the second an absent language, 0407.
    EXPECT_FALSE(VerQueryValueA(data.data(), query, reinterpret_cast<LPVOID*>(&value), &length)) << query;
  }
  EXPECT_EQ(GetFileVersionInfoSizeA("no-such-module.dll", &handle), 0u);
}

}  // namespace
