// zfhost props: the list printed, the profile and the header written out,
// and the refusal of a file without a profile.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bmp_builder.h"
#include "plugin_loader.h"
#include "props_helpers.h"
#ifndef _WIN32
#include <sys/wait.h>

#include <filesystem>

#include "zplat.h"
#endif

namespace {

using namespace props;

#ifndef _WIN32
struct ZfhostRun {
  int status;
  std::string out;
};

std::string ZfhostPath() {
  char folder[MAX_PATH];
  zplat_to_unix_path(ProgramFolder().c_str(), folder, sizeof folder);
  return std::string(folder) + "zfhost";
}

ZfhostRun Zfhost(const std::string& args) {
  const std::string cmd = "'" + ZfhostPath() + "' " + args + " 2>/dev/null";
  ZfhostRun r{-1, {}};
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) r.out.append(buf, n);
  const int raw = pclose(p);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}
#endif

TEST(HarnessProps, PrintsTheListAndWritesBothBlocks) {
#ifdef _WIN32
  GTEST_SKIP() << "runs zfhost through the Linux shell";
#else
  if (!std::filesystem::exists(ZfhostPath())) GTEST_SKIP() << "zfhost is not built beside the test";
  const Bytes profile = PatternBytes(3000);
  const Bytes file = V5File(1000, 3000, profile);
  TestFile f(file);
  const std::string icc = TempPath(".icc"), v5 = TempPath(".bin");
  const ZfhostRun r = Zfhost("props '" + f.path() + "' --icc '" + icc + "' --v5 '" + v5 + "'");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "count=2\n"
            "entry0.id=201\nentry0.name=Profile\nentry0.length=3004\n"
            "entry1.id=5900\nentry1.name=Bitmap version 5 header\nentry1.length=128\n");
  EXPECT_TRUE(ReadFileBytes(icc) == profile);
  EXPECT_TRUE(ReadFileBytes(v5) == Bytes(file.begin() + 14, file.begin() + 138));
  std::remove(icc.c_str());
  std::remove(v5.c_str());
  EXPECT_NE(Zfhost("info '" + f.path() + "'").out.find("\ncarriesProfile=1\n"), std::string::npos);
#endif
}

TEST(HarnessProps, FileWithoutAProfile) {
#ifdef _WIN32
  GTEST_SKIP() << "runs zfhost through the Linux shell";
#else
  if (!std::filesystem::exists(ZfhostPath())) GTEST_SKIP() << "zfhost is not built beside the test";
  TestFile f(V5File(0, 0, {}));
  const ZfhostRun plain = Zfhost("props '" + f.path() + "'");
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "count=0\n");
  const std::string icc = TempPath(".icc");
  EXPECT_EQ(Zfhost("props '" + f.path() + "' --icc '" + icc + "'").status, 1);
  EXPECT_EQ(Zfhost("props").status, 2);
  EXPECT_NE(Zfhost("info '" + f.path() + "'").out.find("\ncarriesProfile=0\n"), std::string::npos);
#endif
}

}  // namespace
