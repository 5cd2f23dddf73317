// Checks of the cross-built Z32BMP.fio read from the file itself: what the
// linker made of the module definition (export slots, names, ordinals), how
// the host's library is imported, and which resources the image carries; and
// the export tables of the host's library stand-ins beside it.
// Under Wine the file is the one beside this program; in the Linux build it is
// the Windows build's output (Z32_WIN32_DLL), when that build exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "module_table.h"
#include "pe_files.h"
#include "pe_image.h"
#include "zwin.h"

namespace {

std::string PeModulePath() { return PeFilePath("Z32BMP.fio"); }

class PeModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<uint8_t> bytes;
    if (!pe::ReadFile(PeModulePath(), &bytes)) {
      if (WindowsBuildMayBeAbsent())
        GTEST_SKIP() << "no Windows build of the plug-in at " << PeModulePath()
                     << " (configure build/win32 with cmake/toolchain-mingw32.cmake)";
      FAIL() << "cannot read " << PeModulePath();
    }
    std::string error;
    ASSERT_TRUE(pe::Parse(bytes, &image_, &error)) << PeModulePath() << ": " << error;
  }
  pe::Image image_;
};

TEST_F(PeModule, IsA32BitDll) {
  EXPECT_EQ(image_.machine, 0x14C);               // i386
  EXPECT_EQ(image_.optionalMagic, 0x10B);         // PE32
  EXPECT_NE(image_.characteristics & 0x2000, 0);  // a DLL
  EXPECT_EQ(image_.exportName, "Z32BMP.fio");
}

TEST_F(PeModule, ExportSlotsMatchTheOrdinalTable) {
  EXPECT_EQ(image_.ordinalBase, modtable::kOrdinalBase);
  ASSERT_EQ(image_.slots.size(), modtable::kSlotCount);
  EXPECT_EQ(image_.namedExports, std::size(modtable::kNamed));
  for (const pe::Export& slot : image_.slots) {
    SCOPED_TRACE("ordinal " + std::to_string(slot.ordinal));
    const char* expected = modtable::NameOf(slot.ordinal);
    if (expected) {
      EXPECT_EQ(slot.name, expected);
      EXPECT_NE(slot.rva, 0u);
    } else {
      EXPECT_EQ(slot.name, "");
      EXPECT_EQ(slot.rva, 0u) << "an empty ordinal must have no function";
    }
  }
}

TEST_F(PeModule, ExportNamesAreUndecorated) {
  for (const pe::Export& slot : image_.slots) {
    if (slot.name.empty()) continue;
    EXPECT_EQ(slot.name.find('@'), std::string::npos) << slot.name;
    EXPECT_NE(slot.name.front(), '_') << slot.name;
  }
}

TEST_F(PeModule, OffsetTableAndSetPropertyAreOneFunction) {
  ASSERT_EQ(image_.slots.size(), modtable::kSlotCount);
  const pe::Export& a = image_.slots[modtable::kTwinA - modtable::kOrdinalBase];
  const pe::Export& b = image_.slots[modtable::kTwinB - modtable::kOrdinalBase];
  EXPECT_NE(a.rva, 0u);
  EXPECT_EQ(a.rva, b.rva);
  // No other two slots share a function.
  std::set<uint32_t> seen;
  for (const pe::Export& slot : image_.slots) {
    if (slot.rva == 0 || slot.ordinal == modtable::kTwinB) continue;
    EXPECT_TRUE(seen.insert(slot.rva).second) << slot.name;
  }
}

TEST_F(PeModule, HostLibraryIsImportedByOrdinal) {
  // Every one of the eight by ordinal, with no name, and the one by name.
  const pe::ImportedLibrary* misc = image_.FindImport("Z32MISC.dll");
  ASSERT_NE(misc, nullptr) << "the plug-in imports nothing from the host's library";
  std::set<uint32_t> ordinals;
  std::set<std::string> names;
  for (const pe::Import& fn : misc->functions) {
    if (fn.byOrdinal)
      EXPECT_TRUE(ordinals.insert(fn.ordinal).second) << "ordinal " << fn.ordinal << " imported twice";
    else
      names.insert(fn.name);
  }
  EXPECT_EQ(ordinals, std::set<uint32_t>(std::begin(modtable::kMiscOrdinals), std::end(modtable::kMiscOrdinals)));
  EXPECT_EQ(names, std::set<std::string>{modtable::kMiscByName});
}

TEST_F(PeModule, NeedsOnlyTheSystemAndTheHostLibraries) {
  // The runtime is linked statically: no libstdc++, libgcc or winpthread DLL.
  const std::set<std::string> allowed = {"kernel32.dll", "user32.dll", "gdi32.dll",
                                         "msvcrt.dll",   "z32misc.dll", "z32comm.dll"};
  for (const pe::ImportedLibrary& lib : image_.imports) {
    std::string lower = lib.name;
    for (char& c : lower) c = (char)tolower((unsigned char)c);
    EXPECT_TRUE(allowed.count(lower)) << "imports from " << lib.name;
  }
  const pe::ImportedLibrary* comm = image_.FindImport("z32Comm.dll");
  if (comm) {
    for (const pe::Import& fn : comm->functions) EXPECT_EQ(fn.name, "c32SetDLLErrInfo");
  }
}

TEST_F(PeModule, CarriesStringsDialogsAndVersion) {
  const pe::ResourceType* strings = image_.FindResourceType(6);  // RT_STRING
  const pe::ResourceType* dialogs = image_.FindResourceType(5);  // RT_DIALOG
  const pe::ResourceType* version = image_.FindResourceType(16);  // RT_VERSION
  ASSERT_NE(strings, nullptr);
  ASSERT_NE(dialogs, nullptr);
  ASSERT_NE(version, nullptr);
  // String 7115 lives in bundle 7115 / 16 + 1; the format's name 101 in bundle 7.
  EXPECT_NE(std::count(strings->names.begin(), strings->names.end(), 7115u / 16 + 1), 0);
  EXPECT_NE(std::count(strings->names.begin(), strings->names.end(), 101u / 16 + 1), 0);
  EXPECT_NE(std::count(dialogs->names.begin(), dialogs->names.end(), 104u), 0) << "\"Properties\" dialog";
  EXPECT_NE(std::count(dialogs->names.begin(), dialogs->names.end(), 107u), 0) << "\"BMP Save Options\" dialog";
  EXPECT_EQ(version->names, std::vector<uint32_t>{1u});
}

// The stand-ins export what the plug-in imports: the eight ordinals with no
// name (a host's import by name would find nothing), the one function by name.
TEST(PeStandIns, HostLibrariesExportByOrdinalAndByName) {
  std::vector<uint8_t> bytes;
  if (!pe::ReadFile(PeFilePath("Z32MISC.dll"), &bytes)) {
    if (WindowsBuildMayBeAbsent()) GTEST_SKIP() << "no Windows build at " << PeFilePath("");
    FAIL() << "cannot read " << PeFilePath("Z32MISC.dll");
  }
  pe::Image misc;
  std::string error;
  ASSERT_TRUE(pe::Parse(bytes, &misc, &error)) << error;
  EXPECT_EQ(misc.exportName, "Z32MISC.dll");
  auto slot = [&](uint32_t ordinal) -> const pe::Export* {
    if (ordinal < misc.ordinalBase || ordinal - misc.ordinalBase >= misc.slots.size()) return nullptr;
    return &misc.slots[ordinal - misc.ordinalBase];
  };
  for (uint32_t ordinal : modtable::kMiscOrdinals) {
    const pe::Export* e = slot(ordinal);
    ASSERT_NE(e, nullptr) << "ordinal " << ordinal;
    EXPECT_NE(e->rva, 0u) << "ordinal " << ordinal;
    EXPECT_EQ(e->name, "") << "ordinal " << ordinal;
  }
  EXPECT_EQ(std::count_if(misc.slots.begin(), misc.slots.end(),
                          [](const pe::Export& e) { return e.name == modtable::kMiscByName && e.rva; }),
            1);

  ASSERT_TRUE(pe::ReadFile(PeFilePath("z32Comm.dll"), &bytes));
  pe::Image comm;
  ASSERT_TRUE(pe::Parse(bytes, &comm, &error)) << error;
  EXPECT_EQ(std::count_if(comm.slots.begin(), comm.slots.end(),
                          [](const pe::Export& e) { return e.name == "c32SetDLLErrInfo" && e.rva; }),
            1);
}

}  // namespace
