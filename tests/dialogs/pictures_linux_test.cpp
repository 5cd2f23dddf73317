// The SVG pictures of the plug-in's two dialogs carry the controls, texts
// and positions of their templates (and the changes the procedures make).
#include <gtest/gtest.h>

#include "dialog_fixture.h"
#include "zplat.h"

namespace {

// Opens each dialog through the plug-in's entry points, takes its SVG at step 0, before any button
// is pressed, and compares the controls found in it with a list written out here. Controls walks
// the picture's groups and uses Attribute to turn each into a Drawn value. The lists are compared
// as whole vectors, so a missing, additional or reordered control fails as well as a changed one.
// Texts are compared as they stand in the SVG, with an ampersand written as &amp;.
struct Drawn {
  std::string kind;
  int id;
  std::string text;
  std::string du;
  bool enabled;
  bool operator==(const Drawn& o) const {
    return kind == o.kind && id == o.id && text == o.text && du == o.du && enabled == o.enabled;
  }
};
// Lets a failed comparison print the controls readably instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Drawn& d) {
  return os << d.kind << " " << d.id << " \"" << d.text << "\" " << d.du << (d.enabled ? "" : " disabled");
}

// The value of attribute `name` in the element that starts at `from`.
std::string Attribute(const std::string& svg, size_t from, const std::string& name) {
  // The end of the tag bounds the search, so an attribute that this element lacks is not taken
  // from a later one. This relies on no attribute value holding a bare '>'.
  const size_t end = svg.find('>', from);
  // The leading space makes the whole name match: asking for "id" does not find "data-id".
  const size_t at = svg.find(" " + name + "=\"", from);
  if (at == std::string::npos || at > end) return "";
  // The 3 covers the space, the equals sign and the opening quote. For "data-id", 7 characters
  // long, the value starts 10 after the match.
  const size_t start = at + name.size() + 3;
  return svg.substr(start, svg.find('"', start) - start);
}

// Every control the picture draws: <g class="control KIND" data-id=...>.
std::vector<Drawn> Controls(const std::string& svg) {
  const std::string lead = "<g class=\"control ";
  std::vector<Drawn> out;
  // Searching again from at + 1 moves past the current match, so the loop ends after the last
  // group.
  for (size_t at = svg.find(lead); at != std::string::npos; at = svg.find(lead, at + 1)) {
    const size_t kind = at + lead.size();
    // The kind is the rest of the class attribute up to its closing quote. Each group must carry a
    // numeric data-id, since std::stoi throws on the empty string that Attribute gives for a
    // missing one.
    out.push_back(Drawn{svg.substr(kind, svg.find('"', kind) - kind), std::stoi(Attribute(svg, at, "data-id")),
                        Attribute(svg, at, "data-text"), Attribute(svg, at, "data-du"),
                        Attribute(svg, at, "data-enabled") == "1"});
  }
  return out;
}

// The length is asked for first and does not count the terminating zero, which gets a byte of its
// own and is dropped at the end.
std::string Svg(HWND dlg) {
  std::string v(static_cast<size_t>(zplat_dialog_svg(dlg, nullptr, 0)) + 1, '\0');
  zplat_dialog_svg(dlg, v.data(), static_cast<int>(v.size()));
  v.pop_back();
  return v;
}

class DialogPictures : public DialogTest {};

TEST_F(DialogPictures, SaveOptionsTemplate) {
  HGLOBAL h = NewBlock(kFileDataCommonSize, false, kTypeTrueColor);
  std::string svg;
  // The runner has to exist before the dialog is opened, as the call below returns only when the
  // dialog has ended. Pressing 2 is Cancel, hence the result 0.
  DialogRunner run(Presses({"2"}), [&](HWND dlg, int step) {
    if (step == 0) svg = Svg(dlg);
  });
  EXPECT_EQ(fn_.ShowDlgSaveOption(0, nullptr, h, 0, 0), 0);
  EXPECT_NE(svg.find("<title>BMP Save Options</title>"), std::string::npos);
  EXPECT_NE(svg.find("data-du=\"83,42,174,98\" data-font=\"Helv,8\""), std::string::npos);
  // True Color: the compression group starts dimmed.
  const std::vector<Drawn> want = {
      {"defpushbutton", 1, "OK", "6,78,50,14", true},
      {"pushbutton", 2, "Cancel", "60,78,50,14", true},
      {"pushbutton", 203, "&amp;Help", "118,78,50,14", true},
      {"groupbox", 141, "Bitmap type", "6,6,162,30", true},
      {"radiobutton", 31, "&amp;Windows", "16,20,54,10", true},
      {"radiobutton", 32, "&amp;OS/2", "89,20,54,10", true},
      {"groupbox", 142, "Compression", "6,42,162,30", false},
      {"radiobutton", 33, "&amp;None", "16,56,54,10", false},
      {"radiobutton", 34, "&amp;Run length", "89,56,54,10", false},
  };
  EXPECT_EQ(Controls(svg), want);
  EXPECT_NE(svg.find("data-id=\"31\" data-class=\"BUTTON\" data-text=\"&amp;Windows\" data-rect=\"32,40,108,20\" "
                     "data-du=\"16,20,54,10\" data-enabled=\"1\" data-checked=\"1\""),
            std::string::npos);
}

TEST_F(DialogPictures, PropertiesTemplateWithOkInNextsPlace) {
  HGLOBAL h = NewBlock(kFileDataSize, true, kTypeGray);
  // These values come back as texts in the list below: 10 by 10 pixels at 8 bits make "100 Bytes",
  // 720000 is shown as "72 Pixels/Inch" and 1178 as "1,178 Bytes". The ampersand in the file name
  // tests that it is not taken for an access key prefix.
  Edit(h, [](FileData* fd) {
    fd->dwBitsPerPixel = 8;
    fd->dwWidth = 10;
    fd->dwHeight = 10;
    fd->dwXResolution = 720000;
    fd->dwFileSize = 1178;
    fd->bReadable = 1;
    std::strcpy(fd->szFileName, "C:\\pictures\\grey & white.bmp");
  });
  // Fixes the thousands separator, so that "1,178 Bytes" does not depend on the settings of the
  // machine.
  WriteProfileStringA("intl", "sThousand", ",");
  std::string svg;
  DialogRunner run(Presses({"1"}), [&](HWND dlg, int step) {
    if (step == 0) svg = Svg(dlg);
  });
  EXPECT_EQ(fn_.ShowDlgFileData(0, nullptr, h, 0, 0, 0), 1);
  EXPECT_NE(svg.find("<title>Properties</title>"), std::string::npos);
  EXPECT_NE(svg.find("data-du=\"25,23,186,182\" data-font=\"Helv,8\""), std::string::npos);
  // All labels share this ID, so they are told apart by text and position only.
  const int L = 65535;  // the labels' ID
  const std::vector<Drawn> want = {
      {"groupbox", L, "Attributes", "6,6,174,54", true},
      {"static", L, "Data type:", "16,20,48,10", true},
      {"static", 121, "Grayscale (8-bit)", "61,20,96,10", true},
      {"static", L, "Width:", "16,32,28,10", true},
      {"static", 122, "10 Pixels", "44,32,50,10", true},
      {"static", L, "Height:", "16,44,28,10", true},
      {"static", 123, "10 Pixels", "44,44,50,10", true},
      {"static", L, "Res:", "94,32,20,10", true},
      {"static", 124, "72 Pixels/Inch", "114,32,60,10", true},
      {"static", L, "Size:", "94,44,20,10", true},
      {"static", 125, "100 Bytes", "114,44,60,10", true},
      {"groupbox", L, "File", "6,66,174,90", true},
      {"static", L, "Name:", "16,80,28,10", true},
      {"edit", 126, "C:\\pictures\\grey &amp; white.bmp", "62,79,114,12", true},
      {"static", L, "Format:", "16,92,28,10", true},
      {"static", 127, "Windows Bitmap", "64,92,108,10", true},
      {"static", L, "Compression:", "16,104,46,10", true},
      {"static", 128, "None", "64,104,108,10", true},
      {"static", L, "Preview:", "16,116,34,10", true},
      {"static", 129, "No", "64,116,108,10", true},
      {"static", L, "Size:", "16,128,28,10", true},
      {"static", 130, "1,178 Bytes", "64,128,108,10", true},
      {"static", L, "Readable:", "16,140,40,10", true},
      {"static", 131, "Yes", "64,140,108,10", true},
      // Prev and Next are hidden, and OK sits where Next was.
      {"defpushbutton", 1, "OK", "72,162,50,14", true},
  };
  EXPECT_EQ(Controls(svg), want);
  // "Black & White" and file names are shown with their '&'.
  EXPECT_NE(svg.find(">C:\\pictures\\grey &amp; white.bmp</text>"), std::string::npos);
}

}  // namespace
