// The resource-script parser: the resources of small scripts, and the
// errors that name the file and line.
#include <gtest/gtest.h>

#include <cstdio>

#include "rcconv_inputs.h"

namespace {

std::string Hex(uint32_t v) {
  // The text needs 11 bytes: "0x", eight digits and the terminating zero.
  char b[16];
  snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// One line per resource and per control.
std::vector<std::string> Described(const rcconv::Resources& r) {
  // The order of the lines is fixed: strings, then each dialog followed by its controls, then the
  // version. Strings come out by ascending identifier and not in script order, so a table that
  // gives 16 before 1 is still described with 1 first.
  std::vector<std::string> out;
  for (const auto& [id, text] : r.strings) out.push_back("string " + std::to_string(id) + " \"" + text + "\"");
  // Shared by dialogs and controls; a position of 25, 23 and a size of 186, 182 give "25,23
  // 186x182".
  auto box = [](int64_t x, int64_t y, int64_t cx, int64_t cy) {
    return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(cx) + "x" + std::to_string(cy);
  };
  for (const rcconv::Dialog& d : r.dialogs) {
    // A caption or font the script does not give still takes its place in the line, as an empty
    // text and size 0. That is why the plain dialog's expected line ends in a pair of quotes, two
    // spaces and 0.
    out.push_back("dialog " + std::to_string(d.id) + " " + Hex(d.style) + " " + box(d.x, d.y, d.cx, d.cy) + " \"" +
                  d.caption + "\" " + d.font + " " + std::to_string(d.fontSize));
    // The two leading spaces mark a line as belonging to the dialog above it. Extended styles and
    // help identifiers are not printed, so the table shows only that they parse.
    for (const rcconv::DialogItem& i : d.items)
      out.push_back("  " + i.cls + " " + std::to_string(i.id) + " " + Hex(i.style) + " " + box(i.x, i.y, i.cx, i.cy) +
                    " \"" + i.text + "\"");
  }
  const rcconv::Version& v = r.version;
  // Without this test a script that has no version block would gain a line of zeros.
  if (v.present) {
    std::string s = "version";
    // Numbers the script leaves out are printed as 0: PRODUCTVERSION 5, 6 gives "5 6 0 0" after
    // the slash.
    for (uint16_t n : v.file) s += " " + std::to_string(n);
    s += " /";
    for (uint16_t n : v.product) s += " " + std::to_string(n);
    out.push_back(s + " " + v.block);
    for (const auto& [key, value] : v.strings) out.push_back("  " + key + "=" + value);
  }
  return out;
}

const rcconv_test::LinesCase kCases[] = {
    {"a string table, with or without commas and memory options",
     "LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US\n"
     "STRINGTABLE DISCARDABLE\nLANGUAGE 9, 1\nBEGIN\n  0x10 \"sixteen\"\n  1, \"one\"\nEND\n"
     "STRINGTABLE { 2 \"two\" }\n",
     {"string 1 \"one\"", "string 2 \"two\"", "string 16 \"sixteen\""}},
    {"a dialog without a style is a popup with a border and a system menu",
     "5 DIALOG 0, 0, 10, 10\nBEGIN\nEND\n",
     {"dialog 5 0x80880000 0,0 10x10 \"\"  0"}},
    {"a caption and a font add their styles",
     "#define IDD 104\nIDD DIALOG DISCARDABLE 25, 23, 186, 182\n"
     "STYLE DS_MODALFRAME | WS_POPUP\nCAPTION \"Properties\"\nFONT 8, \"Helv\"\nBEGIN\nEND\n",
     {"dialog 104 0x80C000C0 25,23 186x182 \"Properties\" Helv 8"}},
    {"each kind of control has its class and default style; a style given is added to its base, NOT takes away",
     "7 DIALOGEX 1, 2, 30, 40, 99\nSTYLE WS_POPUP\nEXSTYLE WS_EX_TOPMOST\nFONT 9, \"Tahoma\", 400, 0, 1\nBEGIN\n"
     "  LTEXT \"a\", -1, 1, 2, 3, 4\n"
     "  RTEXT \"r\", -1, 1, 2, 3, 4, SS_NOPREFIX\n"
     "  CTEXT 42, 3, 1, 2, 3, 4\n"
     "  DEFPUSHBUTTON \"OK\", IDOK, 1, 2, 3, 4\n"
     "  PUSHBUTTON \"b\", 5, 1, 2, 3, 4, NOT WS_TABSTOP | WS_DISABLED\n"
     "  RADIOBUTTON \"c\", 6, 1, 2, 3, 4, WS_GROUP, WS_EX_STATICEDGE, 77\n"
     "  AUTOCHECKBOX \"d\", 7, 1, 2, 3, 4\n"
     "  GROUPBOX \"g\", 8, 1, 2, 3, 4\n"
     "  EDITTEXT 9, 1, 2, 3, 4, ES_READONLY | NOT WS_BORDER\n"
     "  CONTROL \"e\", 10, \"button\", BS_AUTORADIOBUTTON, 1, 2, 3, 4\n"
     "  CONTROL \"\", 11, MyClass, NOT WS_VISIBLE, 1, 2, 3, 4, WS_EX_CLIENTEDGE\n"
     "END\n",
     {"dialog 7 0x80000040 1,2 30x40 \"\" Tahoma 9",
      "  STATIC -1 0x50020000 1,2 3x4 \"a\"",
      "  STATIC -1 0x50000082 1,2 3x4 \"r\"",
      "  STATIC 3 0x50020001 1,2 3x4 \"42\"",
      "  BUTTON 1 0x50010001 1,2 3x4 \"OK\"",
      "  BUTTON 5 0x58000000 1,2 3x4 \"b\"",
      "  BUTTON 6 0x50020004 1,2 3x4 \"c\"",
      "  BUTTON 7 0x50010003 1,2 3x4 \"d\"",
      "  BUTTON 8 0x50000007 1,2 3x4 \"g\"",
      "  EDIT 9 0x50010800 1,2 3x4 \"\"",
      "  BUTTON 10 0x50000009 1,2 3x4 \"e\"",
      "  MyClass 11 0x40000000 1,2 3x4 \"\""}},
    {"a version block: the numbers, and the strings of the first block",
     "1 VERSIONINFO\nFILEVERSION 3, 0, 1, 2\nPRODUCTVERSION 5, 6\nFILEOS VOS_NT_WINDOWS32\nFILETYPE VFT_DLL\n"
     "BEGIN\n"
     "  BLOCK \"StringFileInfo\"\n  BEGIN\n"
     "    BLOCK \"040904b0\"\n    BEGIN\n      VALUE \"A\", \"x\"\n      VALUE \"B\", \"y\", \"z\"\n    END\n"
     "    BLOCK \"040704b0\"\n    BEGIN\n      VALUE \"A\", \"not this one\"\n    END\n"
     "  END\n"
     "  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", 0x409, 1200\n  END\n"
     "END\n",
     {"version 3 0 1 2 / 5 6 0 0 040904b0", "  A=x", "  B=yz"}},

    {"a string defined twice", "STRINGTABLE\nBEGIN\n  1 \"a\"\n  1 \"b\"\nEND\n",
     {"main.rc:4: error: string 1 defined twice"}},
    {"a string identifier out of range", "STRINGTABLE\nBEGIN\n  70000 \"a\"\nEND\n",
     {"main.rc:3: error: string identifier out of range"}},
    {"a string table left open", "STRINGTABLE\nBEGIN\n  1 \"a\"\n", {"main.rc:3: error: STRINGTABLE without END"}},
    {"a resource type the converter does not know", "1 ICON \"app.ico\"\n",
     {"main.rc:1: error: unsupported resource type ICON"}},
    {"a dialog named by an undefined name", "IDD_NONE DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
     {"main.rc:1: error: resource name IDD_NONE is not a defined number"}},
    {"a resource name in quotes", "\"NAME\" DIALOG 0, 0, 1, 1\n",
     {"main.rc:1: error: a resource name in quotes is not supported"}},
    {"a dialog defined twice", "1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n",
     {"main.rc:4: error: dialog 1 defined twice"}},
    {"a control the converter does not know", "1 DIALOG 0, 0, 1, 1\nBEGIN\n  LISTBOX 5, 1, 2, 3, 4\nEND\n",
     {"main.rc:3: error: unsupported control LISTBOX"}},
    {"a control without its position", "1 DIALOG 0, 0, 1, 1\nBEGIN\n  LTEXT \"a\", 1, 2\nEND\n",
     {"main.rc:4: error: expected ',', found \"END\""}},
    {"an unknown dialog statement", "1 DIALOG 0, 0, 1, 1\nCOLOR 5\nBEGIN\nEND\n",
     {"main.rc:2: error: unknown dialog statement \"COLOR\""}},
    {"a second version block", "1 VERSIONINFO\nBEGIN\nEND\n2 VERSIONINFO\nBEGIN\nEND\n",
     {"main.rc:4: error: a second VERSIONINFO"}},
    {"a version number out of range", "1 VERSIONINFO\nFILEVERSION 65536\nBEGIN\nEND\n",
     {"main.rc:2: error: version number out of range"}},
    {"an unknown version block", "1 VERSIONINFO\nBEGIN\n  BLOCK \"Other\"\n  BEGIN\n  END\nEND\n",
     {"main.rc:5: error: unknown version block \"Other\""}},
};

// LinesOrError turns a SourceError into a single line, so good and bad scripts share one
// comparison. Whole vectors are compared: a missing, extra or reordered line fails the row. Parse
// runs the preprocessor first, which is why a row may use #define and why its errors name main.rc.
TEST(RcScript, GivesTheResourcesOfTheScriptOrNamesTheError) {
  for (const rcconv_test::LinesCase& c : kCases) {
    SCOPED_TRACE(c.what);
    // An EXPECT lets the remaining rows run after a failure; the trace above tells which row it
    // was.
    EXPECT_EQ(rcconv_test::LinesOrError([&] { return Described(rcconv_test::Parse(c.input)); }), c.lines);
  }
}

}  // namespace
