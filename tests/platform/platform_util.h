// Helpers of the platform layer's tests: scratch folders, the program's own
// folder, and a snapshot of the live-resource counters.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "zplat.h"

namespace zplat_test {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zplat-test-XXXXXX").string();
    path_ = mkdtemp(tmpl.data()) ? tmpl : std::string();
  }
  ~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

inline std::string ProgramDir() {
  return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// DOS form of a Unix path: "Z:" and backslashes.
inline std::string Dos(std::string unixPath) {
  for (char& c : unixPath)
    if (c == '/') c = '\\';
  return "Z:" + unixPath;
}

struct LiveSnapshot {
  std::array<long, ZPLAT_LIVE_COUNT> values{};
  LiveSnapshot() {
    for (int i = 0; i < ZPLAT_LIVE_COUNT; ++i) values[i] = zplat_live(i);
  }
};

// Every counter back where the snapshot found it.
inline void ExpectNothingLeaked(const LiveSnapshot& before) {
  for (int i = 0; i < ZPLAT_LIVE_COUNT; ++i)
    EXPECT_EQ(zplat_live(i), before.values[i]) << "live counter " << i;
}

}  // namespace zplat_test
