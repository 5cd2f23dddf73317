/*
 * Turns the bytes of a 32-bit PE file into an Image, and resource data taken from it into strings,
 * a dialog template or a version block. Parse reads the headers and the section table first,
 * because the Mapper built from the sections is what lets the export, import, resource and
 * relocation parsers turn RVAs into file offsets. A read past the end of the data returns false,
 * which the parsers turn into a message in error and a false result. The Decode functions work on
 * resource data already copied out, with offsets counted from its start.
 */
#include "pe_image.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace pe {
namespace {

// Byte-wise reads with the bounds check in one place: every field of the
// image is reached through a Reader, never through a cast pointer.
class Reader {
 public:
  explicit Reader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  uint64_t size() const { return bytes_.size(); }
  // Little-endian, as PE fields are. On failure *v keeps what it held, so the result must be
  // tested first. In a 10-byte buffer offset 8 can be read and offset 9 cannot.
  bool U16(uint64_t off, uint16_t* v) const {
    if (off + 2 > bytes_.size()) return false;
    *v = (uint16_t)(bytes_[off] | bytes_[off + 1] << 8);
    return true;
  }
  bool I16(uint64_t off, int* v) const {
    uint16_t u;
    if (!U16(off, &u)) return false;
    *v = (int16_t)u;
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
    // The data ended before a terminator; s holds the bytes up to there and is not a complete
    // text.
    return false;
  }
  // count UTF-16 units as text (see pe_image.h).
  bool Utf16(uint64_t off, uint64_t count, std::string* s) const {
    s->clear();
    for (uint64_t i = 0; i < count; ++i) {
      uint16_t unit;
      if (!U16(off + 2 * i, &unit)) return false;
      if (unit >= 0x20 && unit < 0x7F) {
        s->push_back((char)unit);
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", unit);
        *s += escaped;
      }
    }
    return true;
  }
  // A zero-terminated UTF-16 text; *end is the offset after its terminator.
  bool Utf16z(uint64_t off, std::string* s, uint64_t* end) const {
    // Counts the units first, then lets Utf16 read them again as text. Two characters at offset 10
    // give n = 2 and an end of 16.
    uint64_t n = 0;
    for (uint16_t unit;; ++n) {
      if (!U16(off + 2 * n, &unit)) return false;
      if (unit == 0) break;
    }
    *end = off + 2 * (n + 1);
    return Utf16(off, n, s);
  }
  bool Bytes(uint64_t off, uint64_t count, std::vector<uint8_t>* out) const {
    // Compares count with what is left instead of adding it to off: once off is known to be within
    // the data, the subtraction cannot wrap.
    if (off > bytes_.size() || count > bytes_.size() - off) return false;
    out->assign(bytes_.begin() + (long)off, bytes_.begin() + (long)(off + count));
    return true;
  }

 private:
  // A reference, not a copy: the vector must outlive the Reader and keep its size while one is in
  // use.
  const std::vector<uint8_t>& bytes_;
};

// Translates an RVA, an address relative to the loaded image, into a place in the file, where
// sections usually lie at other offsets. It answers for that one address; the length of what is
// read there is checked by the Reader.
class Mapper {
 public:
  explicit Mapper(const std::vector<Section>& sections) : sections_(sections) {}
  // File offset of an RVA inside a section's raw data.
  bool Offset(uint32_t rva, uint64_t* off) const {
    for (const Section& s : sections_) {
      // The larger size counts, since raw data padded to the file alignment can be longer than the
      // virtual size. With address 0x1000, virtual size 0x300, raw size 0x200 and raw offset
      // 0x400, RVA 0x1010 gives 0x410, while 0x1250 lies in the section but has no bytes in the
      // file.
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
  // Refers to the caller's section list, which must be complete before lookups and stay alive
  // through them.
  const std::vector<Section>& sections_;
};

// Returns false so that a caller can set the message and leave in one statement.
bool Fail(std::string* error, const std::string& why) {
  *error = why;
  return false;
}

// The address table decides how many slots there are; names are attached afterwards through the
// parallel name and ordinal tables. A slot that no name points to keeps an empty name and is
// exported by ordinal alone.
bool ParseExports(const Reader& r, const Mapper& m, uint32_t dirRva, Image* image, std::string* error) {
  uint64_t dir;
  if (!m.Offset(dirRva, &dir)) return Fail(error, "export directory outside the sections");
  uint32_t nameRva, base, functionCount, nameCount, functionsRva, namesRva, ordinalsRva;
  if (!r.U32(dir + 12, &nameRva) || !r.U32(dir + 16, &base) || !r.U32(dir + 20, &functionCount) ||
      !r.U32(dir + 24, &nameCount) || !r.U32(dir + 28, &functionsRva) || !r.U32(dir + 32, &namesRva) ||
      !r.U32(dir + 36, &ordinalsRva))
    return Fail(error, "export directory cut short");
  // Checked before the slots are allocated, so a damaged count cannot ask for a huge vector. The
  // name table's indices are 16 bits wide and reach no more than 65536 slots; a slot holds one
  // name, so there cannot be more names than slots.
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
    // An unused ordinal has RVA 0 here and still takes its slot, which keeps slots[ordinal - base]
    // valid. The 4ull makes the offset arithmetic 64-bit.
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
    // The index counts from 0 without the ordinal base: with base 5, index 2 names ordinal 7.
    if (index >= functionCount) return Fail(error, "export name points past the address table");
    if (!image->slots[index].name.empty()) return Fail(error, "two names for one slot: " + name);
    image->slots[index].name = name;
  }
  return true;
}

bool ParseImports(const Reader& r, const Mapper& m, uint32_t dirRva, Image* image, std::string* error) {
  uint64_t dir;
  if (!m.Offset(dirRva, &dir)) return Fail(error, "import directory outside the sections");
  // Descriptors are 20 bytes each and carry no count, so the walk goes on until the null one or
  // until a read fails.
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
    // Some files have no lookup table; the thunk table in the file then holds the same entries.
    if (!m.Offset(lookupRva ? lookupRva : thunkRva, &thunks)) return Fail(error, "import lookup table unreadable");
    for (uint64_t t = thunks;; t += 4) {
      uint32_t entry;
      if (!r.U32(t, &entry)) return Fail(error, "import lookup table cut short");
      if (entry == 0) break;
      Import fn;
      // The high bit marks an import by ordinal, with the number in the low 16 bits: 0x80000010 is
      // ordinal 16. Without it the entry is the RVA of a hint and a name.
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

// Directory: 12 bytes, then the named and numbered entry counts, then 8-byte
// entries (id, target). Three levels: type, id, language; then a data entry.
bool ParseResources(const Reader& r, const Mapper& m, uint32_t dirRva, Image* image, std::string* error) {
  uint64_t root;
  if (!m.Offset(dirRva, &root)) return Fail(error, "resource directory outside the sections");
  // Appends one directory's numbered entries to out. The two 16-bit counts are added as 32-bit
  // numbers, and named entries still take their place in the index, so later offsets stay right.
  auto entries = [&](uint64_t dir, std::vector<std::pair<uint32_t, uint32_t>>* out) {
    uint16_t named, numbered;
    if (!r.U16(dir + 12, &named) || !r.U16(dir + 14, &numbered)) return false;
    for (uint32_t i = 0; i < (uint32_t)named + numbered; ++i) {
      uint32_t id, target;
      if (!r.U32(dir + 16 + 8ull * i, &id) || !r.U32(dir + 20 + 8ull * i, &target)) return false;
      // Named entries (high bit of the id) are not read.
      if (!(id & 0x80000000u)) out->emplace_back(id, target);
    }
    return true;
  };
  const auto isDirectory = [](uint32_t target) { return (target & 0x80000000u) != 0; };
  // Targets count from the root of the resource tree, not from the directory that holds them:
  // 0x80000030 is the directory at root + 0x30.
  const auto at = [&](uint32_t target) { return root + (target & 0x7FFFFFFFu); };
  std::vector<std::pair<uint32_t, uint32_t>> types;
  if (!entries(root, &types)) return Fail(error, "resource directory cut short");
  for (auto [type, typeTarget] : types) {
    std::vector<std::pair<uint32_t, uint32_t>> ids;
    if (!isDirectory(typeTarget) || !entries(at(typeTarget), &ids)) return Fail(error, "resource type directory unreadable");
    for (auto [id, idTarget] : ids) {
      std::vector<std::pair<uint32_t, uint32_t>> languages;
      if (!isDirectory(idTarget) || !entries(at(idTarget), &languages))
        return Fail(error, "resource id directory unreadable");
      for (auto [language, dataTarget] : languages) {
        Resource res{type, id, language, {}};
        uint32_t dataRva, size;
        uint64_t off;
        // At the third level the target must be a data entry. Its position counts from the root
        // like the others, but the address stored in it is an RVA and so goes through the Mapper.
        if (isDirectory(dataTarget) || !r.U32(at(dataTarget), &dataRva) || !r.U32(at(dataTarget) + 4, &size) ||
            !m.Offset(dataRva, &off) || !r.Bytes(off, size, &res.data))
          return Fail(error, "resource data unreadable (type " + std::to_string(type) + ", id " + std::to_string(id) +
                                 ")");
        image->resources.push_back(std::move(res));
      }
    }
  }
  return true;
}

// Blocks of one page each: the page's RVA, the block's size, then 16-bit
// entries (type in the top four bits, offset in the page below them).
bool ParseRelocations(const Reader& r, const Mapper& m, uint32_t dirRva, uint32_t dirSize, Image* image,
                      std::string* error) {
  uint64_t dir;
  if (!m.Offset(dirRva, &dir)) return Fail(error, "relocation directory outside the sections");
  // There is no terminator here; the directory's size alone says where the blocks end.
  for (uint64_t block = dir; block < dir + dirSize;) {
    uint32_t page, size;
    if (!r.U32(block, &page) || !r.U32(block + 4, &size)) return Fail(error, "relocation block cut short");
    // The size includes the 8-byte header, so a smaller one, 0 above all, could keep the loop from
    // moving forward properly. A block of 12 bytes holds two entries.
    if (size < 8 || size % 2 != 0 || block + size > dir + dirSize)
      return Fail(error, "relocation block of " + std::to_string(size) + " bytes");
    for (uint64_t e = block + 8; e < block + size; e += 2) {
      uint16_t entry;
      if (!r.U16(e, &entry)) return Fail(error, "relocation entry cut short");
      Relocation rel;
      rel.type = (uint16_t)(entry >> 12);
      // In page 0x2000 the entry 0x3014 has type 3 and RVA 0x2014.
      rel.rva = page + (entry & 0xFFFu);
      uint64_t site;
      // Type 3 relocates a full 32-bit address, so the address now stored at that place is read
      // too. Entries of other types, padding included, are recorded without such a read.
      if (rel.type == 3 && (!m.Offset(rel.rva, &site) || !r.U32(site, &rel.value)))
        return Fail(error, "relocated address outside the file's sections");
      image->relocations.push_back(rel);
    }
    block += size;
  }
  return true;
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values, which a plain char above 0x7F may be; hence the
  // cast.
  for (char& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// A name or an ordinal (0xFFFF, then the number) in a dialog template; 0: none.
bool NameOrOrdinal(const Reader& r, uint64_t off, std::string* s, uint32_t* ordinal, uint64_t* end) {
  uint16_t first;
  *ordinal = 0;
  s->clear();
  if (!r.U16(off, &first)) return false;
  // An absent name still takes its two zero bytes, and the next field starts after them.
  if (first == 0) {
    *end = off + 2;
    return true;
  }
  if (first == 0xFFFF) {
    uint16_t value;
    if (!r.U16(off + 2, &value)) return false;
    *ordinal = value;
    *end = off + 4;
    return true;
  }
  // The first unit is already part of the text, so reading starts again at off rather than after
  // it.
  return r.Utf16z(off, s, end);
}

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8.
uint64_t Align4(uint64_t off) { return (off + 3) & ~uint64_t{3}; }

}  // namespace

// Ignores case, as Windows does for DLL names. The pointer leads into imports and holds only while
// that vector is unchanged; if a library is listed twice, the first entry is returned.
const ImportedLibrary* Image::FindImport(const std::string& library) const {
  for (const ImportedLibrary& lib : imports)
    if (Lower(lib.name) == Lower(library)) return &lib;
  return nullptr;
}

// The pointers lead into this image's resources, so the image must outlive them. A type that does
// not occur gives an empty list.
std::vector<const Resource*> Image::ResourcesOf(uint32_t type) const {
  std::vector<const Resource*> out;
  for (const Resource& res : resources)
    if (res.type == type) out.push_back(&res);
  return out;
}

// Goes by the virtual size alone, unlike Mapper::Offset, so file padding beyond it belongs to no
// section. With address 0x1000 and size 0x300, 0x12FF is found and 0x1300 gives null.
const Section* Image::SectionAt(uint32_t rva) const {
  for (const Section& s : sections)
    if (rva >= s.virtualAddress && rva - s.virtualAddress < s.virtualSize) return &s;
  return nullptr;
}

// Starts from an empty image, so nothing of an earlier parse remains. After a failure the image
// holds whatever was read up to that point, and error is written only then.
bool Parse(const std::vector<uint8_t>& bytes, Image* image, std::string* error) {
  Reader r(bytes);
  *image = Image{};
  image->fileSize = bytes.size();
  uint16_t mz;
  uint32_t peOffset, signature;
  if (!r.U16(0, &mz) || mz != 0x5A4D) return Fail(error, "no MZ header");
  // The 32-bit value at 0x3C says where the PE signature lies; the COFF header follows directly
  // after its four bytes.
  if (!r.U32(0x3C, &peOffset) || !r.U32(peOffset, &signature) || signature != 0x00004550)
    return Fail(error, "no PE signature");
  uint64_t coff = (uint64_t)peOffset + 4;
  uint16_t sectionCount, optionalSize;
  if (!r.U16(coff, &image->machine) || !r.U16(coff + 2, &sectionCount) || !r.U16(coff + 16, &optionalSize) ||
      !r.U16(coff + 18, &image->characteristics))
    return Fail(error, "COFF header cut short");
  uint64_t opt = coff + 20;
  if (!r.U16(opt, &image->optionalMagic)) return Fail(error, "optional header cut short");
  // The offsets below hold for PE32 only; the 64-bit format has a wider image base and moves later
  // fields.
  if (image->optionalMagic != 0x10B) return Fail(error, "not a PE32 image");
  uint32_t directoryCount;
  if (!r.U32(opt + 28, &image->imageBase) || !r.U32(opt + 32, &image->sectionAlignment) ||
      !r.U32(opt + 36, &image->fileAlignment) || !r.U32(opt + 56, &image->sizeOfImage) ||
      !r.U16(opt + 70, &image->dllCharacteristics) || !r.U32(opt + 92, &directoryCount))
    return Fail(error, "optional header cut short");
  if (directoryCount > 16) return Fail(error, "more than 16 data directories");
  for (uint32_t i = 0; i < directoryCount; ++i) {
    uint32_t rva, size;
    if (!r.U32(opt + 96 + 8ull * i, &rva) || !r.U32(opt + 100 + 8ull * i, &size))
      return Fail(error, "data directories cut short");
    image->directories.emplace_back(rva, size);
  }
  // A file may list fewer directories. The missing ones become zero pairs, so indexing up to 15 is
  // valid and they count as absent.
  image->directories.resize(16);
  // The section table starts where the header's own size field says the optional header ends, not
  // after the last directory read.
  uint64_t sec = opt + optionalSize;
  for (uint32_t i = 0; i < sectionCount; ++i, sec += 40) {
    Section s;
    std::vector<uint8_t> name;
    if (!r.Bytes(sec, 8, &name) || !r.U32(sec + 8, &s.virtualSize) || !r.U32(sec + 12, &s.virtualAddress) ||
        !r.U32(sec + 16, &s.rawSize) || !r.U32(sec + 20, &s.rawOffset) || !r.U32(sec + 36, &s.characteristics))
      return Fail(error, "section table cut short");
    // Names shorter than eight bytes are padded with zeros; one of exactly eight has no
    // terminator, so the loop must also stop at the field's end.
    for (uint8_t c : name)
      if (c) s.name.push_back((char)c);
      else break;
    image->sections.push_back(s);
  }
  // Made only now that all sections are in: before this no RVA could be turned into a file offset.
  Mapper m(image->sections);
  const auto& dirs = image->directories;
  // An RVA of 0 means that the file has no such table, which is no error; its part of the image
  // stays empty.
  if (dirs[0].first && !ParseExports(r, m, dirs[0].first, image, error)) return false;
  if (dirs[1].first && !ParseImports(r, m, dirs[1].first, image, error)) return false;
  if (dirs[2].first && !ParseResources(r, m, dirs[2].first, image, error)) return false;
  if (dirs[5].first && !ParseRelocations(r, m, dirs[5].first, dirs[5].second, image, error)) return false;
  return true;
}

// Fails only when the file cannot be opened. An empty file succeeds with no bytes, and Parse then
// rejects it for lacking the MZ header. Binary mode keeps line-end bytes untouched.
bool ReadFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// ---- resources by kind -----------------------------------------------------------

bool DecodeStrings(const Image& image, std::vector<std::pair<uint32_t, std::string>>* strings, std::string* error) {
  strings->clear();
  for (const Resource* bundle : image.ResourcesOf(kRtString)) {
    // Bundle n holds strings 16 (n - 1) to 16 n - 1, each a length and its units.
    if (bundle->id == 0) return Fail(error, "string bundle 0");
    Reader r(bundle->data);
    uint64_t off = 0;
    // A bundle has 16 entries even when some strings are unused; those have length 0 and still
    // take two bytes.
    for (uint32_t i = 0; i < 16; ++i) {
      uint16_t length;
      std::string text;
      if (!r.U16(off, &length) || !r.Utf16(off + 2, length, &text))
        return Fail(error, "string bundle " + std::to_string(bundle->id) + " cut short");
      // Bundle 7 at i = 3 gives id (7 - 1) * 16 + 3 = 99. Empty entries are not reported, so an
      // unused id and an empty string look alike.
      if (length) strings->emplace_back((bundle->id - 1) * 16 + i, text);
      off += 2 + 2ull * length;
    }
  }
  return true;
}

bool DecodeDialog(const std::vector<uint8_t>& data, DialogTemplate* dialog, std::string* error) {
  Reader r(data);
  *dialog = DialogTemplate{};
  uint32_t first;
  uint16_t count;
  if (!r.U32(0, &first)) return Fail(error, "dialog template cut short");
  // An extended template starts with the words 1 and 0xFFFF, read here as one number. Its fields
  // lie elsewhere, so going on would misread them.
  if (first == 0xFFFF0001u) return Fail(error, "an extended dialog template (DIALOGEX), which this reader does not read");
  uint32_t ordinal;
  uint64_t off;
  // The fixed fields take 18 bytes; menu, class and caption vary in length, and each read leaves
  // off at the start of the next. The checks must therefore stay in this order.
  if (!r.U32(0, &dialog->style) || !r.U32(4, &dialog->exStyle) || !r.U16(8, &count) || !r.I16(10, &dialog->x) ||
      !r.I16(12, &dialog->y) || !r.I16(14, &dialog->cx) || !r.I16(16, &dialog->cy) ||
      !NameOrOrdinal(r, 18, &dialog->menu, &ordinal, &off) ||
      !NameOrOrdinal(r, off, &dialog->windowClass, &ordinal, &off) || !r.Utf16z(off, &dialog->caption, &off))
    return Fail(error, "dialog header cut short");
  if (dialog->style & 0x40) {  // DS_SETFONT: the point size and the face name follow
    uint16_t points;
    if (!r.U16(off, &points) || !r.Utf16z(off + 2, &dialog->fontName, &off)) return Fail(error, "dialog font cut short");
    dialog->fontSize = points;
  }
  static const char* const kAtoms[] = {"BUTTON", "EDIT", "STATIC", "LISTBOX", "SCROLLBAR", "COMBOBOX"};
  for (uint16_t i = 0; i < count; ++i) {
    DialogItem item;
    // Items start on 4-byte boundaries counted from the template's start, and the texts before
    // them can end between two.
    off = Align4(off);
    uint16_t id, extra;
    uint32_t classAtom, textOrdinal;
    if (!r.U32(off, &item.style) || !r.U32(off + 4, &item.exStyle) || !r.I16(off + 8, &item.x) ||
        !r.I16(off + 10, &item.y) || !r.I16(off + 12, &item.cx) || !r.I16(off + 14, &item.cy) ||
        !r.U16(off + 16, &id) || !NameOrOrdinal(r, off + 18, &item.windowClass, &classAtom, &off) ||
        !NameOrOrdinal(r, off, &item.text, &textOrdinal, &off) || !r.U16(off, &extra))
      return Fail(error, "dialog item " + std::to_string(i) + " cut short");
    item.id = (int16_t)id;  // 16-bit ids: 65535 is -1
    // Predefined classes are numbered from 0x80: 0x82 picks index 2, STATIC. Other numbers stay
    // visible as text, 0x90 as #144.
    if (classAtom >= 0x80 && classAtom < 0x80 + std::size(kAtoms)) item.windowClass = kAtoms[classAtom - 0x80];
    else if (classAtom) item.windowClass = "#" + std::to_string(classAtom);
    // A number in place of the text refers to a resource, such as a static control's icon; 101
    // becomes #101.
    if (textOrdinal) item.text = "#" + std::to_string(textOrdinal);
    // Skips the extra word and the creation data it counts: with extra = 4 the next item is sought
    // 6 bytes on.
    off += 2 + extra;
    dialog->items.push_back(item);
  }
  return true;
}

bool DecodeVersion(const std::vector<uint8_t>& data, VersionBlock* version, std::string* error) {
  Reader r(data);
  *version = VersionBlock{};
  // A node: its length, its value's length (in characters for a text), its
  // type (1 text, 0 binary) and key, then the value and the children, each
  // on a 4-byte boundary.
  std::function<bool(uint64_t, const std::string&, int, uint64_t*)> node = [&](uint64_t at, const std::string& parent,
                                                                               int depth, uint64_t* next) {
    uint16_t length, valueLength, type;
    std::string key;
    uint64_t off;
    // The depth limit bounds the recursion, and the minimum length makes sure that each child
    // moves the walk forward. The strings lie at depth 3, below the root, StringFileInfo and a
    // language block.
    if (depth > 4 || !r.U16(at, &length) || !r.U16(at + 2, &valueLength) || !r.U16(at + 4, &type) ||
        !r.Utf16z(at + 6, &key, &off) || length < 6 || at + length > r.size())
      return false;
    *next = Align4(at + length);
    // The next node's place is set before any of the early returns below, so a parent can step
    // over a block that is skipped.
    const uint64_t end = at + length;
    off = Align4(off);
    // A text value of length 5 takes 10 bytes, a binary one 5.
    const uint64_t valueBytes = type == 1 ? 2ull * valueLength : valueLength;
    if (depth == 0) {
      uint32_t fixed[13];
      if (key != "VS_VERSION_INFO" || valueBytes < sizeof fixed) return false;
      for (int i = 0; i < 13; ++i)
        if (!r.U32(off + 4ull * i, &fixed[i])) return false;
      version->signature = fixed[0];
      // Each version is two 32-bit numbers, the high half of each first: 0x00010002 and 0x00030004
      // become 1, 2, 3, 4.
      const uint32_t* v[2] = {&fixed[2], &fixed[4]};
      uint16_t* out[2] = {version->fileVersion, version->productVersion};
      for (int k = 0; k < 2; ++k) {
        out[k][0] = (uint16_t)(v[k][0] >> 16), out[k][1] = (uint16_t)v[k][0];
        out[k][2] = (uint16_t)(v[k][1] >> 16), out[k][3] = (uint16_t)v[k][1];
      }
      version->fileOs = fixed[8];
      version->fileType = fixed[9];
    } else if (parent == "StringFileInfo") {
      // The first block's key is kept and its strings are read by the child loop below; returning
      // true for another key leaves out its children without failing the parse.
      if (version->block.empty()) version->block = key;
      else if (version->block != key) return true;  // a second block is not read
    } else if (depth == 3 && type == 1) {
      std::string value;
      uint64_t unused;
      // With a value length of 0 nothing is read and the key is recorded with an empty value.
      if (valueLength && !r.Utf16z(off, &value, &unused)) return false;
      version->strings.emplace_back(key, value);
    } else if (parent == "VarFileInfo" && key == "Translation") {
      // Stored as single 16-bit words, so one language and code page pair of 4 bytes adds two
      // entries.
      for (uint64_t i = 0; i + 2 <= valueBytes; i += 2) {
        uint16_t word;
        if (!r.U16(off + i, &word)) return false;
        version->translation.push_back(word);
      }
    }
    // The call gets child by value as its start and by pointer as its next, so each call itself
    // advances the loop. The key is passed down because children are told apart by their parent's
    // name.
    for (uint64_t child = Align4(off + valueBytes); child < end;)
      if (!node(child, key, depth + 1, &child)) return false;
    return true;
  };
  uint64_t next;
  // The root node reaches all the others through its children; bytes after its stated length are
  // not read.
  if (!node(0, "", 0, &next)) return Fail(error, "version block unreadable");
  return true;
}

}  // namespace pe
