// What the writer tests share: the loaded plug-in, a write into a fresh file
// whose bytes come back, and the settings file in the Windows directory.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "bmp_builder.h"
#include "fault_site.h"
#include "plugin_fixture.h"
#include "write_host.h"

struct WriteOutput {
  LONG result = 0;
  std::vector<BYTE> bytes;
};

class WriterTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ClearSettings();
  }
  void TearDown() override {
    ClearSettings();
    PluginTest::TearDown();
  }

  // Writes through zfBmpFileWrite into a new file; faults armed by arm()
  // start counting right before the call, and are disarmed (and the calls
  // of a fault case counted, fault_site.h) right after it.
  template <class Arm>
  WriteOutput Write(HGLOBAL block, WriteHost& host, Arm arm) {
    WriteOutput out;
    const std::string path = TempPath(".bmp");
    const HFILE file = _lcreat(path.c_str(), 0);
    EXPECT_NE(file, HFILE_ERROR) << path;
    if (file == HFILE_ERROR) return out;
    arm();
    out.result = fn_.FileWrite(file, block, host.request(), &WriteHost::Proc);
    DisarmFault();
    _lclose(file);
    out.bytes = ReadWholeFile(path);
    DeleteFileA(path.c_str());
    return out;
  }
  WriteOutput Write(HGLOBAL block, WriteHost& host) {
    return Write(block, host, [] {});
  }

  // A copy of the block's 801 bytes (fewer if it is shorter).
  static std::vector<BYTE> BlockBytes(HGLOBAL block) {
    const SIZE_T size = GlobalSize(block);
    std::vector<BYTE> bytes(size);
    const void* p = GlobalLock(block);
    std::memcpy(bytes.data(), p, size);
    GlobalUnlock(block);
    return bytes;
  }
  static FileData Fields(HGLOBAL block) {
    FileData fd;
    std::memset(&fd, 0, sizeof fd);
    const SIZE_T size = GlobalSize(block);
    const void* p = GlobalLock(block);
    std::memcpy(&fd, p, size < sizeof fd ? size : sizeof fd);
    GlobalUnlock(block);
    return fd;
  }
  template <class F>
  static void Edit(HGLOBAL block, F fn) {
    FileData* fd = (FileData*)GlobalLock(block);
    fn(*fd);
    GlobalUnlock(block);
  }

  // The settings file: keys as text, null for an absent key.
  static void SetSettings(const char* windowsBmp, const char* rleCompress) {
    if (windowsBmp) WritePrivateProfileStringA("ZF_BMP", "WindowsBmp", windowsBmp, "VANTOR32.INI");
    if (rleCompress) WritePrivateProfileStringA("ZF_BMP", "RLECompress", rleCompress, "VANTOR32.INI");
  }
  static void ClearSettings() {
    char dir[MAX_PATH];
    const UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return;
    DeleteFileA((std::string(dir) + "\\VANTOR32.INI").c_str());
  }

  const std::vector<ReportTuple>& reports() const { return host_.reports(); }
};
