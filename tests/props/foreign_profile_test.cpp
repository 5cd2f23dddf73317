// Version 5 files written by another program: ImageMagick embeds a profile
// it is given after the pixel data, and the list must hand back exactly
// those bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "plugin_fixture.h"
#include "props_helpers.h"

namespace {

using namespace props;

// Colour profiles that Debian installs (libgs-common); a case whose profile
// is absent is left out.
[[maybe_unused]] constexpr const char* kProfileFolder = "/usr/share/color/icc/ghostscript/";

[[maybe_unused]] uint32_t Le32At(const Bytes& b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, &b[at], 4);
  return v;
}

class ForeignProfile : public PluginTest {};

TEST_F(ForeignProfile, ImageMagickEmbeddedProfileComesBackExactly) {
#ifdef _WIN32
  GTEST_SKIP() << "ImageMagick runs on the Linux side only";
#else
  if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  struct Case {
    const char* profile;
    const char* type;  // ImageMagick's -type: 24-bit, or a colour table before the pixels
  };
  const Case cases[] = {{"srgb.icc", "TrueColor"}, {"esrgb.icc", "Palette"}, {"a98.icc", "TrueColor"}};
  int ran = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " " + c.type);
    const std::string icc = std::string(kProfileFolder) + c.profile;
    if (!std::filesystem::exists(icc)) continue;
    const Bytes profile = ReadFileBytes(icc);
    const std::string out = TempPath(".bmp");
    const std::string cmd = "convert -size 7x5 gradient:red-blue -type " + std::string(c.type) + " -profile '" + icc +
                            "' 'BMP:" + out + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    const Bytes file = ReadFileBytes(out);
    ASSERT_GE(file.size(), 138u);
    ASSERT_EQ(Le32At(file, 14), 124u) << "ImageMagick wrote no version 5 header";

    host_.Clear();
    {
      const HFILE h = _lopen(out.c_str(), OF_READ);
      ASSERT_NE(h, HFILE_ERROR);
      HGLOBAL probed = fn_.GetFileData(h, 0, 0, 0);
      _lclose(h);
      ASSERT_NE(probed, nullptr) << "the probe refused ImageMagick's file";
      Block block(probed, out);

      DWORD listHandle = 0;
      ASSERT_EQ(fn_.GetProperty(block.get(), &listHandle), 1);
      const PropertyList list = CopyList(listHandle);
      const Bytes data = DataBlock(list.entries[0].hData, list.entries[0].dwDataLength);
      EXPECT_EQ(list.entries[0].dwDataLength, profile.size() + 4);
      EXPECT_EQ(Prefix(data), profile.size());
      EXPECT_TRUE(Bytes(data.begin() + 4, data.end()) == profile) << "profile bytes differ from " << icc;
      const Bytes header = DataBlock(list.entries[1].hData, list.entries[1].dwDataLength);
      EXPECT_TRUE(Bytes(header.begin() + 4, header.end()) == Bytes(file.begin() + 14, file.begin() + 138));
      FreeList(listHandle);
    }
    EXPECT_TRUE(host_.reports().empty());
    std::error_code ec;
    std::filesystem::remove(out, ec);
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "no colour profile under " << kProfileFolder;
#endif
}

}  // namespace

namespace {

using namespace props;

// The BMP Suite's two files with a profile: one embedded (a real ICC
// profile), one linked (the profile data is a file name; the list hands the
// bytes over whatever the colour-space type says).
TEST_F(ForeignProfile, BmpSuiteProfilesComeBackAsStored) {
  const std::filesystem::path dir = std::filesystem::path(Z32_CORPUS_DIR) / "q";
  if (!std::filesystem::exists(dir / "rgb24prof.bmp")) GTEST_SKIP() << "BMP Suite not found at " << Z32_CORPUS_DIR;
  struct Case {
    const char* file;
    uint32_t size;
  };
  for (const Case c : {Case{"rgb24prof.bmp", 3048}, Case{"rgb24lprof.bmp", 19}}) {
    SCOPED_TRACE(c.file);
    host_.Clear();
    const std::string path = (dir / c.file).string();
    const Bytes file = ReadFileBytes(path);
    ASSERT_GE(file.size(), 138u);
    const uint32_t offset = Le32At(file, 14 + 112);
    ASSERT_EQ(Le32At(file, 14 + 116), c.size);
    ASSERT_LE(14 + offset + c.size, file.size());

    const HFILE h = _lopen(path.c_str(), OF_READ);
    ASSERT_NE(h, HFILE_ERROR);
    HGLOBAL probed = fn_.GetFileData(h, 0, 0, 0);
    _lclose(h);
    ASSERT_NE(probed, nullptr);
    Block block(probed, path);
    DWORD listHandle = 0;
    ASSERT_EQ(fn_.GetProperty(block.get(), &listHandle), 1);
    const PropertyList list = CopyList(listHandle);
    const Bytes data = DataBlock(list.entries[0].hData, list.entries[0].dwDataLength);
    EXPECT_EQ(Prefix(data), c.size);
    const Bytes profile(data.begin() + 4, data.end());
    EXPECT_TRUE(profile == Bytes(file.begin() + 14 + offset, file.begin() + 14 + offset + c.size));
    if (c.size == 3048) {
      // An ICC profile states its own size (big-endian) and carries "acsp" at 36.
      EXPECT_EQ((uint32_t(profile[0]) << 24) | (profile[1] << 16) | (profile[2] << 8) | profile[3], c.size);
      EXPECT_EQ(std::string(profile.begin() + 36, profile.begin() + 40), "acsp");
    }
    EXPECT_TRUE(host_.reports().empty());
    FreeList(listHandle);
  }
}

}  // namespace
