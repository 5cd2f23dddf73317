// A small reader of 32-bit PE images, enough to check what the linker and
// the resource compiler made of the module definition and the resource
// script: the sections, the base relocations, the export table slot by slot,
// the import table by library, and the resources with their data, which the
// decoders below read as string bundles, dialog templates and the version
// block. It reads the file's bytes with little-endian helpers and checks
// every offset against the file size, so a damaged image gives an error, not
// a crash.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pe {

struct Section {
  std::string name;  // up to 8 characters; a longer one is "/offset" into the string table
  uint32_t virtualAddress = 0, virtualSize = 0;
  uint32_t rawOffset = 0, rawSize = 0;
  uint32_t characteristics = 0;  // IMAGE_SCN_*
};

// Section flags that the checks read.
inline constexpr uint32_t kSectionCode = 0x20, kSectionExecute = 0x20000000, kSectionRead = 0x40000000,
                          kSectionWrite = 0x80000000u;

// One entry of the base relocation table.
struct Relocation {
  uint32_t rva = 0;     // the place that the loader adjusts
  uint16_t type = 0;    // IMAGE_REL_BASED_*: 0 padding, 3 a 32-bit address
  uint32_t value = 0;   // for type 3: the address stored there, at the preferred base
};

struct Export {
  uint32_t ordinal = 0;
  uint32_t rva = 0;       // 0: an empty slot
  std::string name;       // empty when the slot has no name
};

struct Import {
  bool byOrdinal = false;
  uint32_t ordinal = 0;  // when byOrdinal
  std::string name;      // otherwise
};

struct ImportedLibrary {
  std::string name;
  std::vector<Import> functions;
};

// A resource with numeric type, id and language (named ones are left out).
struct Resource {
  uint32_t type = 0;  // RT_*
  uint32_t id = 0;
  uint32_t language = 0;
  std::vector<uint8_t> data;
};

inline constexpr uint32_t kRtDialog = 5, kRtString = 6, kRtVersion = 16;

struct Image {
  uint16_t machine = 0;
  uint16_t characteristics = 0;   // IMAGE_FILE_*
  uint16_t optionalMagic = 0;
  uint32_t imageBase = 0, sizeOfImage = 0, sectionAlignment = 0, fileAlignment = 0;
  uint16_t dllCharacteristics = 0;  // IMAGE_DLLCHARACTERISTICS_*
  uint64_t fileSize = 0;
  std::vector<Section> sections;
  // The data directories by index (0 exports, 1 imports, 2 resources, 5
  // base relocations): RVA and size, zero when absent.
  std::vector<std::pair<uint32_t, uint32_t>> directories;
  std::vector<Relocation> relocations;
  std::string exportName;          // the export directory's module name
  uint32_t ordinalBase = 0;
  std::vector<Export> slots;       // one per export address table entry, in ordinal order
  uint32_t namedExports = 0;       // entries of the name pointer table
  std::vector<ImportedLibrary> imports;
  std::vector<Resource> resources;

  const ImportedLibrary* FindImport(const std::string& library) const;  // case-insensitive
  std::vector<const Resource*> ResourcesOf(uint32_t type) const;
  // The section whose virtual range holds the RVA, or null.
  const Section* SectionAt(uint32_t rva) const;
};

// Parses the image; on failure returns false and says why in *error.
bool Parse(const std::vector<uint8_t>& bytes, Image* image, std::string* error);
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);

// ---- resources by kind -----------------------------------------------------------
// Texts are UTF-16 in the file; they come back as ASCII, with any other
// character as "\uXXXX", so that a difference reads plainly.

// Every string of the image's string bundles that is not empty, by id.
bool DecodeStrings(const Image& image, std::vector<std::pair<uint32_t, std::string>>* strings, std::string* error);

struct DialogItem {
  std::string windowClass;  // "BUTTON", "EDIT", "STATIC", ... for the predefined atoms
  std::string text;
  int id = 0;
  uint32_t style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
};

struct DialogTemplate {
  uint32_t style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  std::string menu, windowClass, caption;
  int fontSize = 0;  // with DS_SETFONT
  std::string fontName;
  std::vector<DialogItem> items;
};

// A DLGTEMPLATE (the DIALOG statement's form) with its items.
bool DecodeDialog(const std::vector<uint8_t>& data, DialogTemplate* dialog, std::string* error);

struct VersionBlock {
  uint32_t signature = 0;  // 0xFEEF04BD
  uint16_t fileVersion[4] = {0, 0, 0, 0};
  uint16_t productVersion[4] = {0, 0, 0, 0};
  uint32_t fileOs = 0, fileType = 0;
  std::string block;  // the StringFileInfo block's name ("040904b0")
  std::vector<std::pair<std::string, std::string>> strings;
  std::vector<uint16_t> translation;  // VarFileInfo\Translation: language, code page, ...
};

// A VS_VERSIONINFO tree: the fixed part, the first string block, the translation.
bool DecodeVersion(const std::vector<uint8_t>& data, VersionBlock* version, std::string* error);

}  // namespace pe
