// Version 5 files written by ImageMagick, a peer program of the Linux side:
// it embeds a profile it is given after the pixel data, and the list must
// hand back exactly those bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bmp_builder.h"
#include "plugin_fixture.h"
#include "props_helpers.h"
#include "write_host.h"  // Le32

namespace {

using namespace props;

// Colour profiles that Debian installs (libgs-common); a case whose profile
// is absent is left out.
constexpr const char* kProfileFolder = "/usr/share/color/icc/ghostscript/";

class ImageMagickProfile : public PluginTest {};

TEST_F(ImageMagickProfile, EmbeddedProfileComesBackExactly) {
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
    ASSERT_EQ(LoadLe32(file, 14), 124u) << "ImageMagick wrote no version 5 header";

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
      FreePropertyList(listHandle);
    }
    EXPECT_TRUE(host_.reports().empty());
    std::error_code ec;
    std::filesystem::remove(out, ec);
    ++ran;
  }
  if (ran == 0) GTEST_SKIP() << "no colour profile under " << kProfileFolder;
}

}  // namespace
