// zfhost props: the list printed, the profile and the header written out,
// the refusal of a file without a profile, and a list that could not be made.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bmp_builder.h"
#include "plugin_loader.h"
#include "props_helpers.h"
#include "zfhost_process.h"

namespace {

using namespace props;

class HarnessProps : public testing::Test {
 protected:
  void SetUp() override {
    if (ZfhostProgram().empty()) GTEST_SKIP() << "zfhost is not built beside the test";
  }
};

TEST_F(HarnessProps, PrintsTheListAndWritesBothBlocks) {
  const Bytes profile = PatternBytes(3000);
  const Bytes file = V5File(1000, 3000, profile);
  TestFile f(file);
  const std::string icc = TempPath(".icc"), v5 = TempPath(".bin");
  const ZfhostRun r = RunZfhost({"props", f.path(), "--icc", icc, "--v5", v5});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "count=2\n"
            "entry0.id=201\nentry0.name=Profile\nentry0.length=3004\n"
            "entry1.id=5900\nentry1.name=Bitmap version 5 header\nentry1.length=128\n"
            "entry0.payloadLength=3000\nentry1.payloadLength=124\n");
  EXPECT_TRUE(ReadFileBytes(icc) == profile);
  EXPECT_TRUE(ReadFileBytes(v5) == Bytes(file.begin() + 14, file.begin() + 138));
  std::remove(icc.c_str());
  std::remove(v5.c_str());
  EXPECT_NE(RunZfhost({"info", f.path()}).out.find("\ncarriesProfile=1\n"), std::string::npos);
}

TEST_F(HarnessProps, FileWithoutAProfile) {
  TestFile f(V5File(0, 0, {}));
  const ZfhostRun plain = RunZfhost({"props", f.path()});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "count=0\n");
  const std::string icc = TempPath(".icc");
  EXPECT_EQ(RunZfhost({"props", f.path(), "--icc", icc}).status, 1);
  EXPECT_EQ(RunZfhost({"props"}).status, 2);
  EXPECT_NE(RunZfhost({"info", f.path()}).out.find("\ncarriesProfile=0\n"), std::string::npos);
}

// A list that could not be made is a failure, not "count=0".
TEST_F(HarnessProps, ListThatCouldNotBeMade) {
  Bytes file = V5File(1000, 3000, PatternBytes(3000));
  file.pop_back();  // the profile runs past the end
  TestFile f(file);
  const ZfhostRun r = RunZfhost({"props", f.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "zfhost: 811/1/940 File reading error.\nzfhost: " + f.path() +
                       ": its colour profile (3000 bytes from byte 1014) would end at byte 4014, but the file ends at "
                       "byte 4013\n");
}

}  // namespace
