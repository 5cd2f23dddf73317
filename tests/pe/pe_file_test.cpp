// Checks of the cross-built modules read from their PE files, without
// running them: what the linker made of the module definition (export slots,
// names, ordinals), how the host's libraries are imported, and whether the
// sections and base relocations let the loader place a module at any
// address (the host may well have something at its preferred one); and the
// export tables of the host's library stand-ins. Under Wine the files are
// the ones beside this program; on Linux those of the Windows build that
// Z32_WIN32_BIN names, so that a machine without Wine checks them too.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "module_table.h"
#include "pe_files.h"
#include "pe_image.h"

namespace {

// The image of the Windows build's file `name`, or a failure that says why.
::testing::AssertionResult Load(const std::string& name, pe::Image* image) {
  const std::string path = PeFilePath(name);
  if (path.empty()) return ::testing::AssertionFailure() << "no Windows build to read: " << PeFilesHint();
  std::vector<uint8_t> bytes;
  if (!pe::ReadFile(path, &bytes)) return ::testing::AssertionFailure() << "cannot read " << path;
  std::string error;
  if (!pe::Parse(bytes, image, &error)) return ::testing::AssertionFailure() << path << ": " << error;
  return ::testing::AssertionSuccess();
}

class PeModule : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Load("Z32BMP.fio", &image_)); }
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
    if (lower == "z32misc.dll") continue;
    // The system's libraries by name: their ordinals are no interface.
    for (const pe::Import& fn : lib.functions) EXPECT_FALSE(fn.byOrdinal) << lib.name << " ordinal " << fn.ordinal;
  }
  // The property list's one call of the host's other library.
  const pe::ImportedLibrary* comm = image_.FindImport("z32Comm.dll");
  ASSERT_NE(comm, nullptr) << "nothing imported from z32Comm.dll";
  ASSERT_EQ(comm->functions.size(), 1u);
  EXPECT_EQ(comm->functions[0].name, "c32SetDLLErrInfo");
}

// The stand-ins export what the plug-in imports: the eight ordinals with no
// name (a host's import by name would find nothing), the one function by name.
TEST(PeStandIns, HostLibrariesExportByOrdinalAndByName) {
  pe::Image misc;
  ASSERT_TRUE(Load("Z32MISC.dll", &misc));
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

  pe::Image comm;
  ASSERT_TRUE(Load("z32Comm.dll", &comm));
  EXPECT_EQ(std::count_if(comm.slots.begin(), comm.slots.end(),
                          [](const pe::Export& e) { return e.name == "c32SetDLLErrInfo" && e.rva; }),
            1);
}

// Each module's sections lie in order inside the image and the file, none
// both writable and executable, and the tables the loader reads lie in
// them; its base relocations are complete enough to move it: every entry
// a 32-bit address (or padding) at a place inside a section, pointing into
// the image. A module without them could only load at its preferred base.
TEST(PeModules, SectionsAndRelocationsLetTheLoaderPlaceThemAnywhere) {
  for (const char* name : {"Z32BMP.fio", "Z32MISC.dll", "z32Comm.dll"}) {
    SCOPED_TRACE(name);
    pe::Image image;
    ASSERT_TRUE(Load(name, &image));
    ASSERT_FALSE(image.sections.empty());
    ASSERT_NE(image.sectionAlignment, 0u);
    ASSERT_NE(image.fileAlignment, 0u);
    uint64_t imageEnd = 0;
    for (const pe::Section& s : image.sections) {
      SCOPED_TRACE(s.name);
      EXPECT_EQ(s.virtualAddress % image.sectionAlignment, 0u);
      EXPECT_GE(s.virtualAddress, imageEnd) << "overlaps the section before it";
      imageEnd = (uint64_t)s.virtualAddress + std::max(s.virtualSize, s.rawSize);
      EXPECT_LE(imageEnd, image.sizeOfImage);
      if (s.rawSize) {
        EXPECT_EQ(s.rawOffset % image.fileAlignment, 0u);
        EXPECT_LE((uint64_t)s.rawOffset + s.rawSize, image.fileSize);
      }
      EXPECT_FALSE((s.characteristics & pe::kSectionWrite) && (s.characteristics & pe::kSectionExecute))
          << "writable and executable";
      if (s.characteristics & pe::kSectionCode) {
        EXPECT_TRUE((s.characteristics & pe::kSectionExecute) && (s.characteristics & pe::kSectionRead));
      }
    }
    for (size_t d : {0u, 1u, 2u, 5u}) {  // exports, imports, resources, base relocations
      const auto [rva, size] = image.directories[d];
      if (!rva) continue;
      const pe::Section* s = image.SectionAt(rva);
      ASSERT_NE(s, nullptr) << "data directory " << d;
      EXPECT_LE((uint64_t)rva + size, (uint64_t)s->virtualAddress + s->virtualSize) << "data directory " << d;
    }

    EXPECT_EQ(image.characteristics & 0x1, 0) << "relocations stripped";
    size_t addresses = 0;
    for (const pe::Relocation& rel : image.relocations) {
      if (rel.type == 0) continue;  // padding to the block's end
      ASSERT_EQ(rel.type, 3) << "relocation of type " << rel.type << " at " << std::hex << rel.rva;
      ++addresses;
      const pe::Section* s = image.SectionAt(rel.rva);
      ASSERT_NE(s, nullptr) << std::hex << rel.rva;
      EXPECT_LE((uint64_t)rel.rva + 4, (uint64_t)s->virtualAddress + s->virtualSize) << std::hex << rel.rva;
      EXPECT_TRUE(rel.value >= image.imageBase && rel.value - image.imageBase < image.sizeOfImage)
          << std::hex << "the address at " << rel.rva << " is " << rel.value << ", outside the image";
    }
    EXPECT_GT(addresses, 0u) << "no base relocations";
  }
}

}  // namespace
