#include "pe_image.h"

#include <cctype>
#include <fstream>
#include <iterator>

namespace pe {
namespace {

// Byte-wise reads with the bounds check in one place: every field of the
// image is reached through a Reader, never through a cast pointer.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  bool U16(uint64_t off, uint16_t* v) const {
    if (off + 2 > bytes_.size()) return false;
    *v = (uint16_t)(bytes_[off] | bytes_[off + 1] << 8);
    return true;
  }
  bool U32(uint64_t off, uint32_t* v) const {
    if (off + 4 > bytes_.size()) return false;
    *v = (uint32_t)bytes_[off] | (uint32_t)bytes_[off + 1] << 8 | (uint32_t)bytes_[off + 2] << 16 |
         (uint32_t)bytes_[off + 3] << 24;
    return true;
  }
  bool CString(uint64_t off, std::string* s) const {
    s->clear();
    for (uint64_t i = off; i < bytes_.size(); ++i) {
      if (bytes_[i] == 0) return true;
      s->push_back((char)bytes_[i]);
    }
    return false;
  }

 private:
  const std::vector<uint8_t>& bytes_;
};

struct Section {
  uint32_t virtualAddress, virtualSize, rawSize, rawOffset;
};

class Mapper {
 public:
  explicit Mapper(std::vector<Section> sections) : sections_(std::move(sections)) {}
  // File offset of an RVA inside a section's raw data.
  bool Offset(uint32_t rva, uint64_t* off) const {
    for (const Section& s : sections_) {
      uint64_t extent = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
      if (rva >= s.virtualAddress && rva < (uint64_t)s.virtualAddress + extent) {
        uint64_t delta = rva - s.virtualAddress;
        if (delta >= s.rawSize) return false;  // uninitialised tail: no bytes in the file
        *off = (uint64_t)s.rawOffset + delta;
        return true;
      }
    }
    return false;
  }

 private:
  std::vector<Section> sections_;
};

bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

bool ParseExports(const Reader& r, const Mapper& m, uint32_t dirRva, Image* image, std::string* error) {
  uint64_t dir;
  if (!m.Offset(dirRva, &dir)) return Fail(error, "export directory outside the sections");
  uint32_t nameRva, base, functionCount, nameCount, functionsRva, namesRva, ordinalsRva;
  if (!r.U32(dir + 12, &nameRva) || !r.U32(dir + 16, &base) || !r.U32(dir + 20, &functionCount) ||
      !r.U32(dir + 24, &nameCount) || !r.U32(dir + 28, &functionsRva) || !r.U32(dir + 32, &namesRva) ||
      !r.U32(dir + 36, &ordinalsRva))
    return Fail(error, "export directory cut short");
  if (functionCount > 65536 || nameCount > functionCount) return Fail(error, "export counts out of range");
  uint64_t off;
  if (!m.Offset(nameRva, &off) || !r.CString(off, &image->exportName))
    return Fail(error, "export module name unreadable");
  image->ordinalBase = base;
  image->namedExports = nameCount;
  image->slots.assign(functionCount, Export{});
  uint64_t functions;
  if (functionCount && !m.Offset(functionsRva, &functions)) return Fail(error, "export address table unreadable");
  for (uint32_t i = 0; i < functionCount; ++i) {
    image->slots[i].ordinal = base + i;
    if (!r.U32(functions + 4ull * i, &image->slots[i].rva)) return Fail(error, "export address table cut short");
  }
  uint64_t names = 0, ordinals = 0;
  if (nameCount && (!m.Offset(namesRva, &names) || !m.Offset(ordinalsRva, &ordinals)))
    return Fail(error, "export name tables unreadable");
  for (uint32_t i = 0; i < nameCount; ++i) {
    uint32_t entryRva;
    uint16_t index;
    std::string name;
    if (!r.U32(names + 4ull * i, &entryRva) || !r.U16(ordinals + 2ull * i, &index) || !m.Offset(entryRva, &off) ||
        !r.CString(off, &name))
      return Fail(error, "export name unreadable");
    if (index >= functionCount) return Fail(error, "export name points past the address table");
    if (!image->slots[index].name.empty()) return Fail(error, "two names for one slot: " + name);
    image->slots[index].name = name;
  }
  return true;
}

bool ParseImports(const Reader& r, const Mapper& m, uint32_t dirRva, Image* image, std::string* error) {
  uint64_t dir;
  if (!m.Offset(dirRva, &dir)) return Fail(error, "import directory outside the sections");
  for (uint64_t desc = dir;; desc += 20) {
    uint32_t lookupRva, nameRva, thunkRva;
    if (!r.U32(desc, &lookupRva) || !r.U32(desc + 12, &nameRva) || !r.U32(desc + 16, &thunkRva))
      return Fail(error, "import directory cut short");
    if (nameRva == 0 && thunkRva == 0) return true;  // the null descriptor ends the list
    ImportedLibrary lib;
    uint64_t off;
    if (!m.Offset(nameRva, &off) || !r.CString(off, &lib.name)) return Fail(error, "import library name unreadable");
    // The lookup table keeps the names even where the loader would bind the thunks.
    uint64_t thunks;
    if (!m.Offset(lookupRva ? lookupRva : thunkRva, &thunks)) return Fail(error, "import lookup table unreadable");
    for (uint64_t t = thunks;; t += 4) {
      uint32_t entry;
      if (!r.U32(t, &entry)) return Fail(error, "import lookup table cut short");
      if (entry == 0) break;
      Import fn;
      if (entry & 0x80000000u) {
        fn.byOrdinal = true;
        fn.ordinal = entry & 0xFFFFu;
      } else if (!m.Offset(entry, &off) || !r.CString(off + 2, &fn.name)) {  // 2-byte hint, then the name
        return Fail(error, "import name unreadable in " + lib.name);
      }
      lib.functions.push_back(fn);
    }
    image->imports.push_back(std::move(lib));
  }
}

bool ParseResources(const Reader& r, const Mapper& m, uint32_t dirRva, Image* image, std::string* error) {
  uint64_t root;
  if (!m.Offset(dirRva, &root)) return Fail(error, "resource directory outside the sections");
  // Directory: 12 bytes, then the named and numbered entry counts, then 8-byte entries.
  auto entries = [&](uint64_t dir, std::vector<std::pair<uint32_t, uint32_t>>* out) {
    uint16_t named, numbered;
    if (!r.U16(dir + 12, &named) || !r.U16(dir + 14, &numbered)) return false;
    for (uint32_t i = 0; i < (uint32_t)named + numbered; ++i) {
      uint32_t id, target;
      if (!r.U32(dir + 16 + 8ull * i, &id) || !r.U32(dir + 20 + 8ull * i, &target)) return false;
      out->emplace_back(id, target);
    }
    return true;
  };
  std::vector<std::pair<uint32_t, uint32_t>> types;
  if (!entries(root, &types)) return Fail(error, "resource directory cut short");
  for (auto [typeId, typeTarget] : types) {
    ResourceType type;
    type.id = (typeId & 0x80000000u) ? 0 : typeId;
    if (typeTarget & 0x80000000u) {
      std::vector<std::pair<uint32_t, uint32_t>> names;
      if (!entries(root + (typeTarget & 0x7FFFFFFFu), &names)) return Fail(error, "resource type directory cut short");
      for (auto [nameId, unused] : names) {
        (void)unused;
        if (!(nameId & 0x80000000u)) type.names.push_back(nameId);
      }
    }
    image->resources.push_back(std::move(type));
  }
  return true;
}

std::string Lower(std::string s) {
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

}  // namespace

const ImportedLibrary* Image::FindImport(const std::string& library) const {
  for (const ImportedLibrary& lib : imports)
    if (Lower(lib.name) == Lower(library)) return &lib;
  return nullptr;
}

const ResourceType* Image::FindResourceType(uint32_t id) const {
  for (const ResourceType& t : resources)
    if (t.id == id) return &t;
  return nullptr;
}

bool Parse(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  Reader r(bytes);
  *image = Image{};
  uint16_t mz;
  uint32_t peOffset, signature;
  if (!r.U16(0, &mz) || mz != 0x5A4D) return Fail(error, "no MZ header");
  if (!r.U32(0x3C, &peOffset) || !r.U32(peOffset, &signature) || signature != 0x00004550)
    return Fail(error, "no PE signature");
  uint64_t coff = (uint64_t)peOffset + 4;
  uint16_t sectionCount, optionalSize;
  if (!r.U16(coff, &image->machine) || !r.U16(coff + 2, &sectionCount) || !r.U16(coff + 16, &optionalSize) ||
      !r.U16(coff + 18, &image->characteristics))
    return Fail(error, "COFF header cut short");
  uint64_t opt = coff + 20;
  if (!r.U16(opt, &image->optionalMagic)) return Fail(error, "optional header cut short");
  if (image->optionalMagic != 0x10B) return Fail(error, "not a PE32 image");
  uint32_t directoryCount;
  if (!r.U32(opt + 92, &directoryCount)) return Fail(error, "optional header cut short");
  auto directory = [&](uint32_t index, uint32_t* rva) {
    *rva = 0;
    return index >= directoryCount || r.U32(opt + 96 + 8ull * index, rva);
  };
  std::vector<Section> sections;
  uint64_t sec = opt + optionalSize;
  for (uint32_t i = 0; i < sectionCount; ++i, sec += 40) {
    Section s;
    if (!r.U32(sec + 8, &s.virtualSize) || !r.U32(sec + 12, &s.virtualAddress) || !r.U32(sec + 16, &s.rawSize) ||
        !r.U32(sec + 20, &s.rawOffset))
      return Fail(error, "section table cut short");
    sections.push_back(s);
  }
  Mapper m(std::move(sections));
  uint32_t exportRva, importRva, resourceRva;
  if (!directory(0, &exportRva) || !directory(1, &importRva) || !directory(2, &resourceRva))
    return Fail(error, "data directories cut short");
  if (exportRva && !ParseExports(r, m, exportRva, image, error)) return false;
  if (importRva && !ParseImports(r, m, importRva, image, error)) return false;
  if (resourceRva && !ParseResources(r, m, resourceRva, image, error)) return false;
  return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace pe
