// The module's resources as the host and the dialogs see them: every string of
// the table, and the two dialog templates.
#include <string>
#include <vector>

#include "plugin_fixture.h"
#ifndef _WIN32
#include "zplat_module.h"
#endif

namespace {

using ResourceTable = PluginTest;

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
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(module_);
  for (const auto& s : strings) {
    char buffer[260] = "";
    int n = LoadStringA(instance, s.id, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), s.text) << "string " << s.id;
    EXPECT_EQ(n, lstrlenA(s.text)) << "string " << s.id;
  }
  // The gaps of the table stay empty: ReportError relies on 7124 finding nothing.
  for (UINT id : {102u, 104u, 107u, 7124u}) {
    char buffer[16] = "";
    EXPECT_EQ(LoadStringA(instance, id, buffer, sizeof buffer), 0) << "string " << id;
  }
}

#ifndef _WIN32
// The templates as the Linux layer reads them from the same script windres
// compiles. Positions in dialog units.
struct Item {
  int id;
  const char* cls;
  const char* text;
  uint32_t kind;  // the low style bits: BS_* / SS_* / ES_*
  int x, y, cx, cy;
  uint32_t flags;  // WS_GROUP / WS_TABSTOP that must be set
};

void ExpectTemplate(const ZplatModule* m, uint32_t id, const char* caption, int x, int y, int cx, int cy,
                    const std::vector<Item>& items) {
  const ZplatDialog* d = nullptr;
  for (uint32_t i = 0; i < m->dialogCount; ++i)
    if (m->dialogs[i].id == id) d = &m->dialogs[i];
  ASSERT_NE(d, nullptr) << "dialog " << id;
  EXPECT_STREQ(d->caption, caption);
  EXPECT_EQ(d->style & (DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU),
            uint32_t(DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU));
  EXPECT_STREQ(d->fontName, "Helv");
  EXPECT_EQ(d->fontSize, 8);
  EXPECT_EQ((std::vector<int>{d->x, d->y, d->cx, d->cy}), (std::vector<int>{x, y, cx, cy}));
  ASSERT_EQ(d->itemCount, items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const ZplatDialogItem& got = d->items[i];
    const Item& want = items[i];
    SCOPED_TRACE(std::string(caption) + " item " + std::to_string(i) + " \"" + want.text + "\"");
    EXPECT_EQ(got.id, want.id);
    EXPECT_STREQ(got.windowClass, want.cls);
    EXPECT_STREQ(got.text, want.text);
    EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}), (std::vector<int>{want.x, want.y, want.cx, want.cy}));
    EXPECT_EQ(got.style & want.flags, want.flags);
    if (std::string(want.cls) == "BUTTON") {
      EXPECT_EQ(got.style & 0xF, want.kind);
    } else {
      EXPECT_EQ(got.style & want.kind, want.kind);
    }
  }
}

TEST_F(ResourceTable, DialogTemplatesHaveTheirControlsInPlace) {
  const ZplatModule* m = zplat_module_of(reinterpret_cast<HINSTANCE>(module_));
  ASSERT_NE(m, nullptr);
  const uint32_t push = BS_PUSHBUTTON, def = BS_DEFPUSHBUTTON, group = BS_GROUPBOX, radio = BS_RADIOBUTTON;
  const uint32_t gt = WS_GROUP | WS_TABSTOP;
  ExpectTemplate(m, 107, "BMP Save Options", 83, 42, 174, 98,
                 {{1, "BUTTON", "OK", def, 6, 78, 50, 14, gt},
                  {2, "BUTTON", "Cancel", push, 60, 78, 50, 14, gt},
                  {203, "BUTTON", "&Help", push, 118, 78, 50, 14, gt},
                  {141, "BUTTON", "Bitmap type", group, 6, 6, 162, 30, 0},
                  {31, "BUTTON", "&Windows", radio, 16, 20, 54, 10, gt},
                  {32, "BUTTON", "&OS/2", radio, 89, 20, 54, 10, 0},
                  {142, "BUTTON", "Compression", group, 6, 42, 162, 30, 0},
                  {33, "BUTTON", "&None", radio, 16, 56, 54, 10, gt},
                  {34, "BUTTON", "&Run length", radio, 89, 56, 54, 10, 0}});
  const uint32_t text = SS_LEFT, value = SS_NOPREFIX, edit = ES_AUTOHSCROLL | ES_READONLY;
  ExpectTemplate(m, 104, "Properties", 25, 23, 186, 182,
                 {{-1, "BUTTON", "Attributes", group, 6, 6, 174, 54, 0},
                  {-1, "STATIC", "Data type:", text, 16, 20, 48, 10, 0},
                  {121, "STATIC", "", value, 61, 20, 96, 10, 0},
                  {-1, "STATIC", "Width:", text, 16, 32, 28, 10, 0},
                  {122, "STATIC", "", text, 44, 32, 50, 10, 0},
                  {-1, "STATIC", "Height:", text, 16, 44, 28, 10, 0},
                  {123, "STATIC", "", text, 44, 44, 50, 10, 0},
                  {-1, "STATIC", "Res:", text, 94, 32, 20, 10, 0},
                  {124, "STATIC", "", text, 114, 32, 60, 10, 0},
                  {-1, "STATIC", "Size:", text, 94, 44, 20, 10, 0},
                  {125, "STATIC", "", text, 114, 44, 60, 10, 0},
                  {-1, "BUTTON", "File", group, 6, 66, 174, 90, 0},
                  {-1, "STATIC", "Name:", text, 16, 80, 28, 10, 0},
                  {126, "EDIT", "", edit, 62, 79, 114, 12, 0},
                  {-1, "STATIC", "Format:", text, 16, 92, 28, 10, 0},
                  {127, "STATIC", "", text, 64, 92, 108, 10, 0},
                  {-1, "STATIC", "Compression:", text, 16, 104, 46, 10, 0},
                  {128, "STATIC", "", text, 64, 104, 108, 10, 0},
                  {-1, "STATIC", "Preview:", text, 16, 116, 34, 10, 0},
                  {129, "STATIC", "", text, 64, 116, 108, 10, 0},
                  {-1, "STATIC", "Size:", text, 16, 128, 28, 10, 0},
                  {130, "STATIC", "", text, 64, 128, 108, 10, 0},
                  {-1, "STATIC", "Readable:", text, 16, 140, 40, 10, 0},
                  {131, "STATIC", "", text, 64, 140, 108, 10, 0},
                  {201, "BUTTON", "&Prev", def, 18, 162, 50, 14, WS_TABSTOP},
                  {202, "BUTTON", "&Next", def, 72, 162, 50, 14, WS_TABSTOP},
                  {1, "BUTTON", "OK", def, 130, 162, 50, 14, WS_TABSTOP}});
}
#endif

}  // namespace
