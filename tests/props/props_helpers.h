// Helpers of the property list tests: version 5 files with a profile, FileData
// blocks as the host holds them, and the host's view of a returned list.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "plugin_fixture.h"

namespace props {

using Bytes = std::vector<uint8_t>;

// A recognisable profile: no two neighbouring bytes alike, so that a shifted
// or partial copy shows.
inline Bytes PatternBytes(uint32_t n) {
  Bytes b(n);
  for (uint32_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

// A 2 x 2 24-bit version 5 file whose header points at `profileOffset` and
// `profileSize`; `profile` is stored at file offset 14 + profileOffset, after
// the pixels (the header fields are written as given, so they may point
// anywhere).
inline Bytes V5File(uint32_t profileOffset, uint32_t profileSize, const Bytes& profile) {
  BmpLayout layout;
  layout.headerSize = 124;
  layout.width = 2;
  layout.height = 2;
  layout.bitCount = 24;
  layout.csType = 0x4D424544;  // 'MBED': the profile is embedded
  layout.profileOffset = profileOffset;
  layout.profileSize = profileSize;
  layout.pixels = PackRows(24, {{0x112233, 0x445566}, {0x778899, 0xAABBCC}});
  Bytes file = BuildBmp(layout);
  if (!profile.empty()) {
    const size_t at = 14 + static_cast<size_t>(profileOffset);
    if (file.size() < at) file.resize(at, 0);
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), profile.begin(), profile.end());
  }
  return file;
}

// A file written for the test and removed afterwards (no handle kept open,
// so that the test can delete or replace it). No bytes: no file at that path.
class TestFile {
 public:
  explicit TestFile(const Bytes& bytes) : path_(TempPath(".bmp")) {
    if (!bytes.empty()) {
      EXPECT_TRUE(WriteBytesToFile(path_, bytes));
    }
  }
  ~TestFile() { Remove(); }
  TestFile(const TestFile&) = delete;
  TestFile& operator=(const TestFile&) = delete;
  const std::string& path() const { return path_; }
  void Remove() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }

 private:
  std::string path_;
};

inline Bytes ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the probe stores for the fields the list looks at.
struct BlockFields {
  bool tagged = true;
  uint32_t windowsHeader = 1;
  uint32_t v5Header = 1;
  uint32_t profileOffset = 0;
  uint32_t profileSize = 0;
  SIZE_T bytes = kFileDataSize;
};

// A block as the host holds it after the probe: movable, zero-filled, the
// file's name in szFileName. Owned by the test, freed by the destructor.
class Block {
 public:
  Block(const std::string& path, const BlockFields& f) : handle_(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, f.bytes)) {
    auto* p = static_cast<BYTE*>(GlobalLock(handle_));
    FileData fd{};
    std::memcpy(&fd, p, std::min<SIZE_T>(f.bytes, sizeof fd));
    std::snprintf(fd.szFileName, MAX_PATH, "%s", path.c_str());
    if (f.tagged) std::memcpy(fd.chFormatTag, "BMPF", 4);
    fd.priv.bWindowsHeader = f.windowsHeader;
    fd.priv.bV5Header = f.v5Header;
    fd.priv.dwProfileOffset = f.profileOffset;
    fd.priv.dwProfileSize = f.profileSize;
    std::memcpy(p, &fd, std::min<SIZE_T>(f.bytes, sizeof fd));
    GlobalUnlock(handle_);
  }
  // Takes over a block made by the probe and names the file in it, as the host does.
  Block(HGLOBAL probed, const std::string& path) : handle_(probed) {
    Edit([&](FileData* fd) { std::snprintf(fd->szFileName, MAX_PATH, "%s", path.c_str()); });
  }
  // The host's release of the block, with the palettes the probe left in it.
  ~Block() {
    if (handle_ == nullptr) return;
    Edit([](FileData* fd) {
      if (fd->hPalette != 0) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette));
      if (fd->hPalette2 != 0) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette2));
    });
    GlobalFree(handle_);
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  HGLOBAL get() const { return handle_; }
  template <class F>
  void Edit(F f) {
    f(static_cast<FileData*>(GlobalLock(handle_)));
    GlobalUnlock(handle_);
  }
  uint32_t hProperties() {
    uint32_t h = 0;
    Edit([&](FileData* fd) { h = fd->hProperties; });
    return h;
  }

 private:
  HGLOBAL handle_;
};

// The bytes of a data block, its length prefix included.
inline Bytes DataBlock(uint32_t handle, uint32_t length) {
  HGLOBAL h = RecToHandle<HGLOBAL>(handle);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(h));
  if (p == nullptr) return {};
  Bytes b(p, p + length);
  GlobalUnlock(h);
  return b;
}

inline uint32_t Prefix(const Bytes& block) {
  uint32_t v = 0;
  if (block.size() >= 4) std::memcpy(&v, block.data(), 4);
  return v;
}

inline PropertyList CopyList(uint32_t handle) {
  PropertyList list{};
  HGLOBAL h = RecToHandle<HGLOBAL>(handle);
  if (const void* p = GlobalLock(h)) {
    std::memcpy(&list, p, sizeof list);
    GlobalUnlock(h);
  }
  return list;
}

inline bool AllZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace props
