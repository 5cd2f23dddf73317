// Files of the _lopen family: exact positions through the read buffer,
// writes that the buffer never hides, few system calls for line-sized
// reads, DOS paths, and the documented results at the edges.
#include <cstring>
#include <random>
#include <string>

#include "platform_util.h"

using zplat_test::Dos;
using zplat_test::ExpectNothingLeaked;
using zplat_test::LiveSnapshot;
using zplat_test::ReadAll;
using zplat_test::ScratchDir;
using zplat_test::WriteAll;

namespace {

// Test bytes that depend on their offset. i * 31 alone would repeat every 256 bytes; adding i /
// 251 shifts the sequence, so data read from a wrong offset shows. Byte 256, for example, is 7936
// + 1, which is 1 as a byte, where byte 0 is 0.
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 31 + i / 251);
  return s;
}

// Random reads, seeks and writes on one handle, checked step by step against
// a plain in-memory model of the file: the buffer must never show a stale
// byte or lose the position.
TEST(FileLayer, MixedReadsSeeksAndWritesMatchAModel) {
  ScratchDir dir;
  const std::string path = dir.file("model.bin");
  std::string model = Pattern(300000);
  WriteAll(path, model);
  LiveSnapshot before;
  HFILE f = _lopen(path.c_str(), OF_READWRITE);
  ASSERT_NE(f, HFILE_ERROR);
  // Where the handle should stand. It may lie past the end of the model after a seek.
  long long pos = 0;
  // The fixed seed makes each run take the same steps, so the step number in a failure trace can
  // be reproduced.
  std::mt19937 rng(12345);
  // Larger than the longest read below, which is 169999 bytes.
  std::string buf(200000, '\0');
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    int op = (int)(rng() % 10);
    if (op < 5) {
      // Mostly small reads, sometimes larger than the buffer.
      UINT n = (rng() % 8 == 0) ? 70000 + rng() % 100000 : rng() % 3000;
      UINT got = _lread(f, buf.data(), n);
      // Zero or negative when the position is at or past the end; the read then has to give 0
      // bytes.
      long long avail = (long long)model.size() - pos;
      UINT want = avail <= 0 ? 0 : (UINT)std::min<long long>(n, avail);
      ASSERT_EQ(got, want);
      // Past the end got is 0 and nothing is compared; using offset 0 there keeps the pointer
      // inside the model's storage.
      ASSERT_EQ(0, memcmp(buf.data(), model.data() + (pos < (long long)model.size() ? pos : 0), got));
      pos += got;
    } else if (op < 8) {
      int origin = (int)(rng() % 3);
      // 0 to 319999 from the start, -160000 to 159999 from the other two origins. Targets
      // therefore also fall before byte 0, where the seek has to fail and pos stays as it was, and
      // beyond the end, which is allowed.
      LONG off = (LONG)(rng() % 320000) - (origin == FILE_BEGIN ? 0 : 160000);
      long long base = origin == FILE_BEGIN ? 0 : origin == FILE_CURRENT ? pos : (long long)model.size();
      long long target = base + off;
      LONG r = _llseek(f, off, origin);
      if (target < 0) {
        ASSERT_EQ(r, HFILE_ERROR);
      } else {
        ASSERT_EQ(r, (LONG)target);
        pos = target;
      }
    } else {
      std::string data = Pattern(1 + rng() % 5000);
      // Mixes in the low byte of the step, so that writes of neighbouring steps differ and old
      // contents left in the buffer are noticed.
      for (char& c : data) c = (char)(c ^ (char)step);
      ASSERT_EQ(_lwrite(f, data.data(), (UINT)data.size()), data.size());
      if ((long long)model.size() < pos) model.resize((size_t)pos, '\0');  // a gap reads as zeros
      // replace() needs the whole range to exist if it is to overwrite without changing the
      // length. With a size of 10, pos 14 and 2 bytes, the model grows to 14 and then to 16.
      if (model.size() < pos + data.size()) model.resize((size_t)pos + data.size());
      model.replace((size_t)pos, data.size(), data);
      pos += (long long)data.size();
    }
    // Runs after every operation, failed seeks included, and does not move the position itself.
    ASSERT_EQ(_llseek(f, 0, FILE_CURRENT), (LONG)pos);
  }
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(ReadAll(path), model);
  ExpectNothingLeaked(before);
}

// Reads 1048576 bytes in pieces of 1202, which takes 873 reads, the last one short. The limit is
// 1048576 / 65536 + 2 = 18 system calls, so nearly all reads have to be served from the buffer.
TEST(FileLayer, LineSizedReadsCostFarFewerSystemCallsThanLines) {
  ScratchDir dir;
  const std::string path = dir.file("lines.bin");
  const std::string content = Pattern(1 << 20);
  WriteAll(path, content);
  HFILE f = _lopen(path.c_str(), OF_READ);
  ASSERT_NE(f, HFILE_ERROR);
  // The counters are running totals, so only the differences from here on belong to this test.
  const unsigned long calls0 = zplat_file_syscalls();
  const unsigned long long bytes0 = zplat_file_bytes_read();
  std::string line(1202, '\0');  // a 400-pixel 24-bit line and its padding
  UINT got;
  size_t total = 0, lines = 0;
  // HFILE_ERROR as a UINT is greater than 0, so an error enters the loop and is caught by the
  // assertion there rather than passing for the end of the file.
  while ((got = _lread(f, line.data(), (UINT)line.size())) > 0) {
    ASSERT_NE(got, (UINT)HFILE_ERROR);
    ASSERT_EQ(0, memcmp(line.data(), content.data() + total, got));
    total += got;
    ++lines;
  }
  EXPECT_EQ(total, content.size());
  // Equal, not just enough: no byte is fetched from the file twice.
  EXPECT_EQ(zplat_file_bytes_read() - bytes0, content.size());
  const unsigned long calls = zplat_file_syscalls() - calls0;
  EXPECT_LE(calls, content.size() / 65536 + 2) << lines << " lines";
  _lclose(f);
}

TEST(FileLayer, EndOfFileAndSeeksBeyondIt) {
  ScratchDir dir;
  const std::string path = dir.file("edge.bin");
  WriteAll(path, "0123456789");
  HFILE f = _lopen(path.c_str(), OF_READWRITE);
  char b[16];
  EXPECT_EQ(_llseek(f, 0, FILE_END), 10);
  EXPECT_EQ(_lread(f, b, sizeof b), 0u) << "0 at the end, not an error";
  // 10 - 11 would be position -1.
  EXPECT_EQ(_llseek(f, -11, FILE_END), HFILE_ERROR) << "no position before the start";
  EXPECT_EQ(_llseek(f, 0, FILE_CURRENT), 10) << "a failed seek keeps the position";
  EXPECT_EQ(_llseek(f, 0x7FFFFFFF, FILE_BEGIN), 0x7FFFFFFF) << "beyond the end is allowed";
  EXPECT_EQ(_llseek(f, 1, FILE_CURRENT), HFILE_ERROR) << "positions stay within a LONG";
  EXPECT_EQ(_lread(f, b, sizeof b), 0u);
  // Four bytes past the end at 10. The write below starts there, and the gap, bytes 10 to 13,
  // reads as zeros.
  EXPECT_EQ(_llseek(f, 14, FILE_BEGIN), 14);
  EXPECT_EQ(_lwrite(f, "xy", 2), 2u);
  EXPECT_EQ(_lclose(f), 0);
  // The length is given because the literal contains zero bytes, at which the string would
  // otherwise end: 10 + 4 + 2 = 16.
  EXPECT_EQ(ReadAll(path), std::string("0123456789\0\0\0\0xy", 16));
}

// The largest file is 2 GiB, as far as _llseek's LONG reaches: its last
// byte is written and read back, its end is found, and no byte goes beyond
// it. (Without large-file support a 32-bit build stops a byte short, and
// cannot seek from the end of such a file.) The file is sparse.
TEST(FileLayer, FileOfTwoGibibytesIsWrittenToItsLastByte) {
  ScratchDir dir;
  const std::string path = dir.file("large.bin");
  HFILE f = _lcreat(path.c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  ASSERT_EQ(_llseek(f, 0x7FFFFFFE, FILE_BEGIN), 0x7FFFFFFE);
  EXPECT_EQ(_lwrite(f, "ab", 2), 2u) << "the last two bytes";
  EXPECT_EQ(_llseek(f, -1, FILE_END), 0x7FFFFFFF) << "the end, found from the file";
  char b[4] = {};
  EXPECT_EQ(_lread(f, b, sizeof b), 1u);
  EXPECT_EQ(b[0], 'b');
  EXPECT_EQ(_llseek(f, 0x7FFFFFFF, FILE_BEGIN), 0x7FFFFFFF);
  EXPECT_EQ(_lwrite(f, "cd", 2), (UINT)HFILE_ERROR) << "one byte too many";
  EXPECT_EQ(GetLastError(), 112u);  // ERROR_DISK_FULL
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 0x80000000ull);
}

TEST(FileLayer, CreateTruncatesAndDosPathsWork) {
  ScratchDir dir;
  const std::string path = dir.file("dos name.bin");
  WriteAll(path, "old contents");
  LiveSnapshot before;
  HFILE f = _lcreat(Dos(path).c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  EXPECT_EQ(zplat_live(ZPLAT_LIVE_FILES), before.values[ZPLAT_LIVE_FILES] + 1);
  EXPECT_EQ(_lwrite(f, "new", 3), 3u);
  EXPECT_EQ(_llseek(f, 0, FILE_BEGIN), 0);
  char b[8] = {};
  EXPECT_EQ(_lread(f, b, sizeof b), 3u) << "_lcreat opens for reading too";
  EXPECT_EQ(_lclose(f), 0);
  EXPECT_EQ(ReadAll(path), "new");
  EXPECT_EQ(DeleteFileA(Dos(path).c_str()), TRUE);
  // Both spellings name one file, so after the delete by the DOS path the plain path finds
  // nothing.
  EXPECT_EQ(DeleteFileA(path.c_str()), FALSE);
  EXPECT_EQ(GetLastError(), 2u);  // ERROR_FILE_NOT_FOUND
  EXPECT_EQ(_lopen(path.c_str(), OF_READ), HFILE_ERROR);
  ExpectNothingLeaked(before);
}

TEST(FileLayer, AccessModesAndBadHandles) {
  ScratchDir dir;
  const std::string path = dir.file("modes.bin");
  WriteAll(path, "abc");
  char b[4];
  HFILE r = _lopen(path.c_str(), OF_READ | OF_SHARE_DENY_WRITE);
  EXPECT_EQ(_lwrite(r, "x", 1), (UINT)HFILE_ERROR);
  HFILE w = _lopen(path.c_str(), OF_WRITE);
  EXPECT_EQ(_lread(w, b, 1), (UINT)HFILE_ERROR);
  _lclose(r);
  _lclose(w);
  // r and w were closed just above, so they stand for handles that were once valid; the other
  // values did not come from an open in this test.
  for (HFILE bad : {r, w, (HFILE)0, (HFILE)HFILE_ERROR, (HFILE)12345}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(_lread(bad, b, 1), (UINT)HFILE_ERROR);
    EXPECT_EQ(_lwrite(bad, "x", 1), (UINT)HFILE_ERROR);
    EXPECT_EQ(_llseek(bad, 0, FILE_BEGIN), HFILE_ERROR);
    EXPECT_EQ(_lclose(bad), HFILE_ERROR);
  }
  EXPECT_EQ(ReadAll(path), "abc");
}

// A full disk stops every write at one file offset: the bytes before it are
// written and counted, nothing at or past it, and the end of a file can still
// be set.
TEST(FileLayer, FullDiskCutsWritesAtItsOffset) {
  ScratchDir dir;
  const std::string path = dir.file("full.bin");
  HFILE f = _lcreat(path.c_str(), 0);
  ASSERT_NE(f, HFILE_ERROR);
  // The limit is an offset in the file, not a number of bytes still to be written.
  zplat_set_disk_full_at(6);
  EXPECT_EQ(_lwrite(f, "0123", 4), 4u);
  // Starts at 4 and would end at 8, so only the bytes at 4 and 5 are written.
  EXPECT_EQ(_lwrite(f, "4567", 4), 2u) << "cut at the offset";
  EXPECT_EQ(_llseek(f, 0, FILE_CURRENT), 6) << "the position moved by what was written";
  EXPECT_EQ(_lwrite(f, "89", 2), 0u) << "nothing at the offset";
  EXPECT_EQ(_llseek(f, 1, FILE_BEGIN), 1);
  EXPECT_EQ(_lwrite(f, "ab", 2), 2u) << "below it, overwriting works";
  EXPECT_EQ(_llseek(f, 8, FILE_BEGIN), 8);
  // A write of no bytes sets the end of the file to the current position, 8. It stores no data,
  // which is why the limit at 6 does not stop it.
  EXPECT_EQ(_lwrite(f, "", 0), 0u) << "the end is set";
  zplat_reset_faults();
  EXPECT_EQ(_lclose(f), 0);
  // "012345" became "0ab345" through the overwrite at 1, and moving the end to 8 added two zero
  // bytes.
  EXPECT_EQ(ReadAll(path), std::string("0ab345\0\0", 8));
}

}  // namespace
