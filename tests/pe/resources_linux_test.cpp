// The Windows modules' resources read back from their PE files, against the
// tables that the Linux build made of the same scripts: the strings by id,
// the dialog templates with their controls, the version block. The two
// builds compile one script with two resource compilers (windres there,
// rcconv here), and tests/frame/resource_table_test.cpp holds the Linux
// module's tables to their texts; so a difference found here is one of the
// compilers, which only Wine would otherwise show.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pe_files.h"
#include "pe_image.h"
#include "plugin_loader.h"
#include "zplat_module.h"

namespace {

std::string Hex(uint32_t v) {
  char s[16];
  std::snprintf(s, sizeof s, "0x%08x", v);
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = (char)toupper((unsigned char)c);
  return s;
}

// One line for a dialog, then one a control, in the terms both tables have.
std::vector<std::string> Lines(const pe::DialogTemplate& d) {
  std::vector<std::string> out{"style " + Hex(d.style) + " " + std::to_string(d.x) + "," +
                               std::to_string(d.y) + " " + std::to_string(d.cx) + "x" + std::to_string(d.cy) + " \"" +
                               d.caption + "\" font " + std::to_string(d.fontSize) + " \"" + d.fontName + "\""};
  for (const pe::DialogItem& i : d.items)
    out.push_back(Upper(i.windowClass) + " " + std::to_string(i.id) + " \"" + i.text + "\" " + std::to_string(i.x) +
                  "," + std::to_string(i.y) + " " + std::to_string(i.cx) + "x" + std::to_string(i.cy) + " style " +
                  Hex(i.style) + (i.exStyle ? " exstyle " + Hex(i.exStyle) : ""));
  return out;
}

std::vector<std::string> Lines(const ZplatDialog& d) {
  std::vector<std::string> out{"style " + Hex(d.style) + " " + std::to_string(d.x) + "," + std::to_string(d.y) + " " +
                               std::to_string(d.cx) + "x" + std::to_string(d.cy) + " \"" +
                               (d.caption ? d.caption : "") + "\" font " + std::to_string(d.fontSize) + " \"" +
                               (d.fontName ? d.fontName : "") + "\""};
  for (uint32_t k = 0; k < d.itemCount; ++k) {
    const ZplatDialogItem& i = d.items[k];
    out.push_back(Upper(i.windowClass) + " " + std::to_string(i.id) + " \"" + (i.text ? i.text : "") + "\" " +
                  std::to_string(i.x) + "," + std::to_string(i.y) + " " + std::to_string(i.cx) + "x" +
                  std::to_string(i.cy) + " style " + Hex(i.style));
  }
  return out;
}

class PeResources : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const std::string path = PeFilePath(GetParam());
    ASSERT_FALSE(path.empty()) << "no Windows build to read: " << PeFilesHint();
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(pe::ReadFile(path, &bytes)) << "cannot read " << path;
    std::string error;
    ASSERT_TRUE(pe::Parse(bytes, &image_, &error)) << path << ": " << error;
    // The Linux build of the same module, beside this program.
    module_ = LoadLibraryA((ProgramFolder() + GetParam()).c_str());
    ASSERT_NE(module_, nullptr) << "the Linux build's " << GetParam() << " does not load";
    tables_ = zplat_module_of(reinterpret_cast<HINSTANCE>(module_));
    ASSERT_NE(tables_, nullptr);
  }
  void TearDown() override {
    if (module_) FreeLibrary(module_);
  }
  pe::Image image_;
  HMODULE module_ = nullptr;
  const ZplatModule* tables_ = nullptr;
};

TEST_P(PeResources, StringsAreTheScriptsById) {
  std::vector<std::pair<uint32_t, std::string>> pe;
  std::string error;
  ASSERT_TRUE(pe::DecodeStrings(image_, &pe, &error)) << error;
  const std::map<uint32_t, std::string> fromPe(pe.begin(), pe.end());
  EXPECT_EQ(fromPe.size(), pe.size()) << "a string id twice";
  std::map<uint32_t, std::string> fromScript;
  for (uint32_t i = 0; i < tables_->stringCount; ++i) fromScript[tables_->strings[i].id] = tables_->strings[i].text;
  EXPECT_EQ(fromPe, fromScript);
}

TEST_P(PeResources, DialogTemplatesHaveTheScriptsControls) {
  std::map<uint32_t, std::vector<std::string>> fromPe, fromScript;
  for (const pe::Resource* res : image_.ResourcesOf(pe::kRtDialog)) {
    pe::DialogTemplate d;
    std::string error;
    ASSERT_TRUE(pe::DecodeDialog(res->data, &d, &error)) << "dialog " << res->id << ": " << error;
    EXPECT_TRUE(d.menu.empty() && d.windowClass.empty()) << "dialog " << res->id << ": a menu or a class of its own";
    EXPECT_EQ(d.exStyle, 0u) << "dialog " << res->id;
    EXPECT_TRUE(fromPe.emplace(res->id, Lines(d)).second) << "dialog " << res->id << " twice";
  }
  for (uint32_t k = 0; k < tables_->dialogCount; ++k) fromScript[tables_->dialogs[k].id] = Lines(tables_->dialogs[k]);
  EXPECT_EQ(fromPe, fromScript);
}

TEST_P(PeResources, VersionBlockIsTheScripts) {
  const std::vector<const pe::Resource*> blocks = image_.ResourcesOf(pe::kRtVersion);
  const ZplatVersion* script = tables_->version;
  if (!script) {
    EXPECT_TRUE(blocks.empty()) << "a version block that the script does not have";
    return;
  }
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0]->id, 1u);
  pe::VersionBlock v;
  std::string error;
  ASSERT_TRUE(pe::DecodeVersion(blocks[0]->data, &v, &error)) << error;
  EXPECT_EQ(v.signature, 0xFEEF04BDu);
  EXPECT_EQ(std::vector<uint16_t>(v.fileVersion, v.fileVersion + 4),
            std::vector<uint16_t>(script->fileVersion, script->fileVersion + 4));
  EXPECT_EQ(std::vector<uint16_t>(v.productVersion, v.productVersion + 4),
            std::vector<uint16_t>(script->productVersion, script->productVersion + 4));
  EXPECT_EQ(v.fileType, 2u) << "VFT_DLL";
  ASSERT_NE(script->block, nullptr);
  EXPECT_EQ(v.block, script->block);
  std::vector<std::pair<std::string, std::string>> strings;
  for (uint32_t i = 0; i < script->stringCount; ++i) strings.emplace_back(script->strings[i].key, script->strings[i].value);
  EXPECT_EQ(v.strings, strings);
  // The translation is the language and code page that the block's name spells.
  const unsigned long both = std::stoul(v.block, nullptr, 16);
  EXPECT_EQ(v.translation, (std::vector<uint16_t>{(uint16_t)(both >> 16), (uint16_t)both}));
}

// One language for every resource: the version block's.
TEST_P(PeResources, EveryResourceIsInTheVersionBlocksLanguage) {
  ASSERT_FALSE(image_.resources.empty());
  const std::vector<const pe::Resource*> blocks = image_.ResourcesOf(pe::kRtVersion);
  ASSERT_FALSE(blocks.empty());
  pe::VersionBlock v;
  std::string error;
  ASSERT_TRUE(pe::DecodeVersion(blocks[0]->data, &v, &error)) << error;
  ASSERT_FALSE(v.translation.empty());
  for (const pe::Resource& res : image_.resources)
    EXPECT_EQ(res.language, v.translation[0]) << "type " << res.type << ", id " << res.id;
}

INSTANTIATE_TEST_SUITE_P(Modules, PeResources, ::testing::Values("Z32BMP.fio", "Z32MISC.dll", "z32Comm.dll"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

}  // namespace
