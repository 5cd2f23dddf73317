// Reads through the Linux layer's file buffering: the plug-in's one read per
// line must not cost one system call per line (on Windows the buffering is
// the system's, and no call is counted).
#include <gtest/gtest.h>

#include "file_kinds.h"
#include "read_host.h"
#include "zplat.h"

namespace {

using namespace file_kinds;

using FileBuffering = ReaderTest;

TEST_F(FileBuffering, StripReaderLinesCostFewSystemCalls) {
  HGLOBAL h = Keep(Probe(FileOf(Kind::k24, 16, 400)));
  ReadHost host(kTypeTrueColor);
  host.SetBand(0, 0, 16, 400);
  const unsigned long before = zplat_file_syscalls();
  ASSERT_EQ(Read(h, host), 1);
  // 400 lines of 48 bytes: a handful of system calls, not one per line.
  EXPECT_LT(zplat_file_syscalls() - before, 40u);
}

}  // namespace
