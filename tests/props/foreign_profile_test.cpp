// Version 5 files with a profile that another program wrote (the BMP Suite's),
// whose profile bytes the list must hand back exactly as stored (ImageMagick's:
// foreign_profile_linux_test.cpp).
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
#include "write_host.h"  // Le32

namespace {

using namespace props;

class ForeignProfile : public PluginTest {};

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
    const uint32_t offset = LoadLe32(file, 14 + 112);
    ASSERT_EQ(LoadLe32(file, 14 + 116), c.size);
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
    FreePropertyList(listHandle);
  }
}

}  // namespace
