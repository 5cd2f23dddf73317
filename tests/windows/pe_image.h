// A small reader of 32-bit PE images, enough to check what the linker made of
// the module definition and the resource script: the export table slot by
// slot, the import table by library, and the resource directory's ids. It
// reads the file's bytes with little-endian helpers and checks every offset
// against the file size, so a damaged image gives an error, not a crash.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pe {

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

struct ResourceType {
  uint32_t id = 0;               // numeric type (RT_*); 0 for a named type
  std::vector<uint32_t> names;   // numeric ids of its entries (named ones left out)
};

struct Image {
  uint16_t machine = 0;
  uint16_t characteristics = 0;
  uint16_t optionalMagic = 0;
  std::string exportName;          // the export directory's module name
  uint32_t ordinalBase = 0;
  std::vector<Export> slots;       // one per export address table entry, in ordinal order
  uint32_t namedExports = 0;       // entries of the name pointer table
  std::vector<ImportedLibrary> imports;
  std::vector<ResourceType> resources;

  const ImportedLibrary* FindImport(const std::string& library) const;  // case-insensitive
  const ResourceType* FindResourceType(uint32_t id) const;
};

// Parses the image; on failure returns false and says why in *error.
bool Parse(const std::vector<uint8_t>& bytes, Image* image, std::string* error);
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace pe
