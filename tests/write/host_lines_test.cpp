// The host's lines are the host's: every writer reads them and writes into
// none of them, nor reads past their end. Each line is served from pages
// that cannot be written, ending right before a page that cannot be touched,
// so that either fault stops the test program where it happens.
#include <gtest/gtest.h>

#include <cstring>

#include "platform_facts.h"
#include "writer_fixture.h"

namespace {

// One line in read-only pages followed by an inaccessible one.
class GuardedLine {
 public:
  GuardedLine(const BYTE* bytes, size_t n) {
    page_ = PageSize();
    const size_t data = (n + page_ - 1) / page_ * page_;
    size_ = data + page_;
    base_ = MapPages(size_);
    if (!base_) return;
    line_ = base_ + data - n;
    if (n) std::memcpy(line_, bytes, n);
    ProtectPages(base_, data, true);
    ProtectPages(base_ + data, page_, false);
  }
  ~GuardedLine() {
    if (!base_) return;
    UnmapPages(base_, size_);
  }
  GuardedLine(const GuardedLine&) = delete;
  GuardedLine& operator=(const GuardedLine&) = delete;
  BYTE* line() const { return line_; }

 private:
  size_t page_ = 0, size_ = 0;
  BYTE* base_ = nullptr;
  BYTE* line_ = nullptr;
};

// Serves the lines of a WriteHost image, each exactly as long as the pixels
// asked for (a black-and-white line: the packed row with its padding).
struct GuardedHost {
  WriteRequest request;  // first: the writer hands its address back
  WriteHost* image;
  std::unique_ptr<GuardedLine> served;
  BYTE* cell = nullptr;

  static BYTE** WINAPI Proc(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG, LONG, LONG, LONG) {
    GuardedHost* self = reinterpret_cast<GuardedHost*>(pRequest);
    const WriteHost& img = *self->image;
    const uint32_t bpp = img.bytesPerPixel();
    const BYTE* from = img.row((uint32_t)y).data() + (bpp ? (size_t)x * bpp : 0);
    self->served.reset();  // the line before is not used after this call
    self->served = std::make_unique<GuardedLine>(from, bpp ? (size_t)count * bpp : img.lineBytes());
    self->cell = self->served->line();
    return self->cell ? &self->cell : nullptr;
  }
};

class HostLines : public WriterTest {};

TEST_F(HostLines, NoWriterWritesIntoThemOrReadsPastThem) {
  struct Region {
    int32_t x, y, w, h;
  };
  for (uint32_t type : {kTypeBlackWhite, kType16Color, kType256Color, kTypeGray, kTypeHiColor, kTypeTrueColor}) {
    for (bool rle : {false, true}) {
      if (rle && type != kType16Color && type != kType256Color && type != kTypeGray) continue;
      for (uint32_t width : {1u, 37u, 1000u}) {
        const uint32_t height = 3;
        for (const Region& r : {Region{0, 0, (int32_t)width, 3}, Region{(int32_t)width / 3, 1, (int32_t)width / 2, 2}}) {
          SCOPED_TRACE(testing::Message() << "data type " << type << (rle ? " RLE" : "") << ", width " << width
                                          << ", region at " << r.x);
          WriteHost image(type, width, height);
          uint32_t s = width;
          image.Fill([&](uint32_t x, uint32_t) { return x % 5 < 2 ? 3 : (s = s * 1103515245u + 12345u) >> 9; });
          image.SetRegion(r.x, r.y, r.w, r.h);
          image.serveCopies = true;
          HGLOBAL block = MakeTaggedBlock(type, width, height, true, rle);
          const WriteOutput expected = Write(block, image);
          ASSERT_EQ(expected.result, 1);
          GlobalFree(block);

          GuardedHost host;
          host.request = *image.request();
          host.image = &image;
          block = MakeTaggedBlock(type, width, height, true, rle);
          const std::string path = TempPath(".bmp");
          const HFILE file = _lcreat(path.c_str(), 0);
          ASSERT_NE(file, HFILE_ERROR);
          EXPECT_EQ(fn_.FileWrite(file, block, &host.request, &GuardedHost::Proc), 1);
          _lclose(file);
          host.served.reset();
          GlobalFree(block);
          EXPECT_EQ(ReadWholeFile(path), expected.bytes) << "the same file as from writable lines";
          DeleteFileA(path.c_str());
        }
      }
    }
  }
}

}  // namespace
