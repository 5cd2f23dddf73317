#include "host_image.h"

#include <cstring>
#include <memory>

#include "checked.h"
#include "bmp_facts.h"
#include "data_types.h"

ProbedBmp::~ProbedBmp() {
  if (block_ != nullptr) {
    if (FileData* fd = static_cast<FileData*>(GlobalLock(block_))) {
      if (fd->hPalette) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette));
      if (fd->hPalette2) DeleteObject(RecToHandle<HPALETTE>(fd->hPalette2));
      GlobalUnlock(block_);
    }
    GlobalFree(block_);
  }
  CloseFile();
}

void ProbedBmp::CloseFile() {
  if (file_ != HFILE_ERROR) _lclose(file_);
  file_ = HFILE_ERROR;
}

int ProbedBmp::Open(Host& host, const InputFile& input) {
  input_ = &input;
  file_ = _lopen(input.path().c_str(), OF_READ);
  if (file_ == HFILE_ERROR) return Fail(input.name() + ": cannot open");
  HGLOBAL h = host.fn.GetFileData(file_, 0, 0, 0);
  if (h == nullptr || h == (HGLOBAL)(intptr_t)-1) {
    ExplainReport(host, input);
    return kExitFailure;
  }
  block_ = h;
  return kExitOk;
}

void ExplainReport(const Host& host, const InputFile& input, HGLOBAL block) {
  const std::string why = ReportExplanation(host, input, block);
  if (!why.empty()) Fail(input.name() + ": " + why);
}

std::string ReportExplanation(const Host& host, const InputFile& input, HGLOBAL block) {
  if (host.reports == 0) return "";
  BmpFacts facts = ReadBmpFacts(input.path(), input.size());
  // The readers start where the probe found the pixel data (an offset inside
  // the headers stands for the data after them).
  if (const FileData* fd = block ? static_cast<const FileData*>(GlobalLock(block)) : nullptr) {
    facts.bitsOffset = fd->priv.dwBitsOffset;
    GlobalUnlock(block);
  }
  const FailureSite reported{host.lastModule, host.lastRoutine, host.lastLocation, host.lastMessage};
  return ExplainFailure(reported, facts);
}

std::vector<uint32_t> BlockPalette(HGLOBAL block) {
  std::vector<uint32_t> out;
  const FileData* fd = static_cast<const FileData*>(GlobalLock(block));
  if (fd == nullptr) return out;
  if (fd->hPalette) {
    HPALETTE pal = RecToHandle<HPALETTE>(fd->hPalette);
    WORD n = 0;
    GetObjectA(pal, sizeof n, &n);
    std::vector<PALETTEENTRY> entries(n);
    if (n) GetPaletteEntries(pal, 0, n, entries.data());
    for (const PALETTEENTRY& e : entries) out.push_back((uint32_t)e.peRed << 16 | e.peGreen << 8 | e.peBlue);
  }
  GlobalUnlock(block);
  return out;
}

uint64_t HostRowBytes(uint32_t dataType, uint32_t width) {
  const DataTypeFacts* facts = FactsOf(dataType);
  return facts != nullptr ? facts->HostLineBytes(width).value() : width;
}

void HostLineToRgb(uint32_t dataType, const uint8_t* line, uint32_t width, const std::vector<uint32_t>& palette,
                   uint8_t* px) {
  auto indexed = [&](uint32_t i) { return i < palette.size() ? palette[i] : 0u; };
  auto widen = [](uint32_t v) { return (v * 255u + 15u) / 31u; };
  if (dataType == kTypeTrueColor) {
    std::memcpy(px, line, (size_t)width * 3);
    return;
  }
  for (uint32_t x = 0; x < width; ++x, px += 3) {
    uint32_t c = 0;
    switch (dataType) {
      case kTypeBlackWhite:
        c = indexed((line[x / 8] >> (7 - x % 8)) & 1u);
        break;
      case kTypeGray:
        c = line[x] * 0x010101u;
        break;
      case kTypeHiColor: {
        const uint32_t v = line[2 * x] | (line[2 * x + 1] << 8);
        c = widen((v >> 10) & 31) << 16 | widen((v >> 5) & 31) << 8 | widen(v & 31);
        break;
      }
      default:  // 16 and 256 colours: one index per byte
        c = indexed(line[x]);
    }
    px[0] = (uint8_t)(c >> 16);
    px[1] = (uint8_t)(c >> 8);
    px[2] = (uint8_t)c;
  }
}

namespace {

struct Collector {
  ReadRequest request;  // first: the plug-in gets its address
  HostImage* image;
  size_t lineBytes;  // bytes of a delivered line
  ProgressBar* progress;
  uint64_t delivered;
  bool outOfMemory;
};

// A row is taken as its line arrives: a file that claims more rows than it
// holds costs what it holds. Nothing may be thrown back into the plug-in: a
// row that cannot be had stops the read.
LONG WINAPI KeepLine(ReadRequest* pRequest, LONG, LONG y, LONG, LONG lines, BYTE** lineArray, LONG, LONG, LONG) {
  Collector* c = reinterpret_cast<Collector*>(pRequest);
  HostImage* img = c->image;
  // RLE files deliver every row whatever the band: keep the band's rows.
  if (lines == 1 && y >= 0 && (uint32_t)y >= img->firstRow && (uint32_t)y - img->firstRow < img->height) {
    uint8_t* row = img->rows.Row((uint32_t)y - img->firstRow);
    if (row == nullptr) {
      c->outOfMemory = true;
      return 0;
    }
    if (img->form == HostImage::kRgb)
      HostLineToRgb(img->dataType, lineArray[0], img->width, img->palette, row);
    else
      std::memcpy(row, lineArray[0], c->lineBytes);
  }
  if (c->progress) c->progress->Update(++c->delivered);
  return 1;
}

}  // namespace

int ReadHostImage(Host& host, const ProbedBmp& bmp, uint32_t y, uint32_t count, HostImage::Form form,
                  ProgressBar* progress, HostImage* out) {
  const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
  if (fd == nullptr) return Fail(bmp.input().name() + ": cannot lock the FileData block");
  out->form = form;
  out->dataType = fd->dwDataType;
  out->width = fd->dwWidth;
  const uint32_t imageHeight = fd->dwHeight;
  GlobalUnlock(bmp.block());
  // An image without pixels has no rows to read into a picture or a file.
  if (out->width == 0 || imageHeight == 0)
    return Fail(bmp.input().name() + ": " + NoPixelsText(out->width, imageHeight));
  if (count == 0 && y == 0) count = imageHeight;
  if ((uint64_t)y + count > imageHeight)
    return Fail(bmp.input().name() + ": the band " + std::to_string(y) + "," + std::to_string(count) +
                " lies outside the image's " + std::to_string(imageHeight) + " rows");
  if (int status = CheckPixelLimit(bmp.input().name(), out->width, count)) return status;
  out->firstRow = y;
  out->height = count;
  out->palette = BlockPalette(bmp.block());
  const uint64_t lineBytes = HostRowBytes(out->dataType, out->width);
  // Black-and-white rows are kept padded to 4 bytes, as the writer takes them.
  const uint64_t keptBytes = form == HostImage::kRgb            ? 3 * (uint64_t)out->width
                             : out->dataType == kTypeBlackWhite ? (lineBytes + 3) & ~(uint64_t)3
                                                                : lineBytes;
  if (lineBytes > (uint64_t)SIZE_MAX || !out->rows.Init(keptBytes, count))
    return Fail(bmp.input().name() + ": rows of " + std::to_string(out->width) + " pixels are too long for this build");

  Collector c{};
  c.request.dwXStart = 0;
  c.request.dwYStart = y;
  c.request.dwXCount = out->width;
  c.request.dwYCount = count;
  c.image = out;
  c.lineBytes = (size_t)lineBytes;
  c.progress = progress;
  const LONG result = host.fn.FileRead(bmp.file(), 0, bmp.block(), &c.request, &KeepLine, 0);
  if (c.outOfMemory)
    return Fail(bmp.input().name() + ": not enough memory for the image's rows (" +
                std::to_string(out->rows.bytesHeld() >> 20) + " MiB held)");
  if (result != 1) {
    ExplainReport(host, bmp.input(), bmp.block());
    return kExitFailure;  // reported by the plug-in
  }
  return kExitOk;
}

RgbRows RgbRowsOf(const HostImage& image) {
  RgbRows rows;
  rows.width = image.width;
  rows.height = image.height;
  auto zero = std::make_shared<std::vector<uint8_t>>();
  rows.row = [&image, zero](uint32_t y) -> const uint8_t* {
    if (const uint8_t* row = image.rows.Find(y)) return row;
    if (zero->empty()) {
      try {
        zero->assign((size_t)image.width * 3 + 1, 0);
      } catch (...) {
        return nullptr;
      }
    }
    return zero->data();
  };
  return rows;
}

int SavePicture(const HostImage& image, OutputFile& output, PictureKind kind, int pngLevel, ProgressBar* progress,
                uint64_t progressBase) {
  PictureOptions options;
  options.pngLevel = pngLevel;
  if (progress) options.progress = [progress, progressBase](uint32_t done) { progress->Update(progressBase + done); };
  std::string error;
  if (!WritePicture(output.path(), output.name(), kind, RgbRowsOf(image), options, &error)) return Fail(error);
  if (progress) progress->Finish();
  if (!output.Commit(&error)) return Fail(error);
  return kExitOk;
}
