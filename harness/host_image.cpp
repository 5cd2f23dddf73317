/*
 * Carries a BMP from the plug-in's probe to a finished PNG or PAM. ProbedBmp::Open gets the
 * FileData block, ReadHostImage has the plug-in deliver lines to KeepLine, which stores them in a
 * HostImage, and RgbPictureOf or BmpPictureOf wraps that image in a Picture whose rows are
 * produced on demand. SavePicture then writes and commits it. The pictures refer to the HostImage
 * instead of copying it, so it has to outlive them. The block is locked only for short stretches
 * and is unlocked before the plug-in is called with it.
 */
#include "host_image.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>

#include "checked.h"
#include "bmp_facts.h"
#include "bmp_headers.h"
#include "data_types.h"

ProbedBmp::~ProbedBmp() {
  // The palette handles are stored inside the block, so they are deleted while it is locked and
  // before it is freed.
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
  // Reset so that a second call, or the destructor after an early close, does not close the handle
  // again.
  file_ = HFILE_ERROR;
}

int ProbedBmp::Open(Host& host, const InputFile& input) {
  // Only the address is kept: the InputFile must live as long as this object is asked for input().
  input_ = &input;
  file_ = _lopen(input.path().c_str(), OF_READ);
  if (file_ == HFILE_ERROR) return Fail(input.name() + ": cannot open");
  HGLOBAL h = host.fn.GetFileData(file_, 0, 0, 0);
  // Both null and -1 count as failure. block_ then stays null, so the destructor closes the file
  // and frees no block.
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
  // Without a report from the plug-in there is nothing to explain, and the file is not read again.
  if (host.reports == 0) return "";
  BmpFacts facts = ReadBmpFacts(input.path(), input.size());
  // The readers start where the probe found the pixel data (an offset inside
  // the headers stands for the data after them).
  if (const FileData* fd = block ? static_cast<const FileData*>(GlobalLock(block)) : nullptr) {
    facts.bitsOffset = fd->priv.dwBitsOffset;
    GlobalUnlock(block);
  }
  return ExplainFailure(host.last, facts);
}

std::vector<uint32_t> BlockPalette(HGLOBAL block) {
  std::vector<uint32_t> out;
  const FileData* fd = static_cast<const FileData*>(GlobalLock(block));
  if (fd == nullptr) return out;
  if (fd->hPalette) {
    HPALETTE pal = RecToHandle<HPALETTE>(fd->hPalette);
    WORD n = 0;
    // For a palette GetObject yields the number of entries as a WORD, which sizes the array for
    // the next call.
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
  // An unknown type is taken as one byte a pixel, the same layout that the default case of
  // HostLineToRgb reads.
  return facts != nullptr ? facts->HostLineBytes(width).value() : width;
}

void HostLineToRgb(uint32_t dataType, const uint8_t* line, uint32_t width, const std::vector<uint32_t>& palette,
                   uint8_t* px) {
  auto indexed = [&](uint32_t i) { return i < palette.size() ? palette[i] : 0u; };
  // Adding 15, half of 31 rounded down, rounds to the nearest level: 16 gives 4095 / 31 = 132
  // (exactly 131.6), and 31 gives 255.
  auto widen = [](uint32_t v) { return (v * 255u + 15u) / 31u; };
  if (dataType == kTypeTrueColor) {
    std::memcpy(px, line, (size_t)width * 3);
    return;
  }
  for (uint32_t x = 0; x < width; ++x, px += 3) {
    uint32_t c = 0;
    switch (dataType) {
      case kTypeBlackWhite:
        // The leftmost pixel is the top bit of its byte: pixel 10 is in byte 1, shifted down by 5.
        c = indexed((line[x / 8] >> (7 - x % 8)) & 1u);
        break;
      case kTypeGray:
        c = line[x] * 0x010101u;
        break;
      case kTypeHiColor: {
        // The low byte comes first; red is in bits 10 to 14, green in 5 to 9 and blue in 0 to 4.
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
  // The plug-in hands back the address of the request, which is also the Collector's address only
  // because request is its first member.
  Collector* c = reinterpret_cast<Collector*>(pRequest);
  HostImage* img = c->image;
  // RLE files deliver every row whatever the band: keep the band's rows.
  if (lines == 1 && y >= 0 && (uint32_t)y >= img->firstRow && (uint32_t)y - img->firstRow < img->height) {
    // Rows are stored relative to the band: with firstRow 100, image row 105 goes to row 5.
    uint8_t* row = img->rows.Row((uint32_t)y - img->firstRow);
    if (row == nullptr) {
      // The flag lets ReadHostImage tell this stop from a failure of the plug-in's own, since both
      // end the read; returning 0 stops it.
      c->outOfMemory = true;
      return 0;
    }
    if (img->form == HostImage::kRgb)
      HostLineToRgb(img->dataType, lineArray[0], img->width, img->palette, row);
    else
      std::memcpy(row, lineArray[0], c->lineBytes);
  }
  // Lines outside the band count as well, so the bar follows what is delivered and not what is
  // kept.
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
  // Added in 64 bits, because a 32-bit sum could wrap and pass: 0xFFFFFFFF + 2 would become 1.
  if ((uint64_t)y + count > imageHeight)
    return Fail(bmp.input().name() + ": the band " + std::to_string(y) + "," + std::to_string(count) +
                " lies outside the image's " + std::to_string(imageHeight) + " rows");
  // The limit applies to the rows asked for, so a narrow band is judged by its own size and not by
  // the whole image's.
  if (int status = CheckPixelLimit(bmp.input().name(), out->width, count)) return status;
  out->firstRow = y;
  out->height = count;
  // Needed before the read starts, because KeepLine turns indices into colours as each line
  // arrives.
  out->palette = BlockPalette(bmp.block());
  // This is the length the plug-in delivers, and the length KeepLine copies for host lines. The
  // stored row can be longer: a black-and-white line of 5 bytes is kept in 8.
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
  // Tested before the result, since a read stopped for want of memory would otherwise be put down
  // to the file.
  if (c.outOfMemory)
    return Fail(bmp.input().name() + ": not enough memory for the image's rows (" +
                std::to_string(out->rows.bytesHeld() >> 20) + " MiB held)");
  if (result != 1) {
    ExplainReport(host, bmp.input(), bmp.block());
    return kExitFailure;  // reported by the plug-in
  }
  return kExitOk;
}

// The image must have been read as kRgb, because its stored rows are passed on unchanged. One
// black row, made when first needed, serves for all absent rows; null from the row function means
// there was no memory for it.
Picture RgbPictureOf(const HostImage& image) {
  Picture rows;
  rows.width = image.width;
  rows.height = image.height;
  auto zero = std::make_shared<std::vector<uint8_t>>();
  rows.row = [&image, zero](uint32_t y) -> const uint8_t* {
    if (const uint8_t* row = image.rows.Find(y)) return row;
    if (zero->empty()) {
      try {
        // The extra byte keeps the vector from being empty at any width, so that empty() means
        // "not made yet".
        zero->assign((size_t)image.width * 3 + 1, 0);
      } catch (...) {
        return nullptr;
      }
    }
    return zero->data();
  };
  return rows;
}

namespace {

constexpr uint32_t kCsTypeSrgb = 0x73524742;    // 'sRGB'
constexpr uint32_t kCsTypeLinked = 0x4C494E4B;  // 'LINK'

// The sRGB rendering intent for a version 5 header's bV5Intent: perceptual
// (LCS_GM_IMAGES) unless the header names another.
int SrgbIntent(const InputFile& input) {
  switch (ReadBmpFacts(input.path(), input.size()).intent) {
    case 2: return 1;  // LCS_GM_GRAPHICS: relative colorimetric
    case 1: return 2;  // LCS_GM_BUSINESS: saturation
    case 8: return 3;  // LCS_GM_ABS_COLORIMETRIC
    default: return 0;
  }
}

}  // namespace

std::vector<uint8_t> EmbeddedProfile(Host& host, const ProbedBmp& bmp) {
  std::vector<uint8_t> profile;
  FileData* fd = static_cast<FileData*>(GlobalLock(bmp.block()));
  if (fd == nullptr) return profile;
  // A profile that the file cannot hold is no profile (and no failure of
  // the read): the property list is not asked for it.
  const uint64_t end = (uint64_t)kFileHeaderSize + fd->priv.dwProfileOffset + fd->priv.dwProfileSize;
  // The path must fit szFileName with its terminator, since a shortened one would name another
  // file. The end of the profile was summed in 64 bits, so large header values cannot wrap to a
  // small one.
  const bool has = BmpBlockCarriesProfile(*fd) && end <= bmp.input().size() && bmp.input().path().size() < MAX_PATH;
  if (has) std::snprintf(fd->szFileName, MAX_PATH, "%s", bmp.input().path().c_str());
  GlobalUnlock(bmp.block());
  DWORD list = 0;
  if (!has || host.fn.GetProperty(bmp.block(), &list) == 0) return profile;
  if (const PropertyList* pl = static_cast<const PropertyList*>(GlobalLock(RecToHandle<HGLOBAL>(list)))) {
    for (uint32_t i = 0; i < pl->dwCount && i < 2; ++i) {
      if (pl->entries[i].wPropertyId != kPropertyIdProfile) continue;
      const PropertyPayload payload(pl->entries[i]);
      // Copied out here, because the list that holds the bytes is freed below.
      if (payload.data() != nullptr) profile.assign(payload.data(), payload.data() + payload.size());
    }
    GlobalUnlock(RecToHandle<HGLOBAL>(list));
  }
  FreePropertyList(list);
  if (FileData* f = static_cast<FileData*>(GlobalLock(bmp.block()))) {
    // The list is gone, so its handle is cleared from the block and nobody can follow it to freed
    // memory.
    f->hProperties = 0;
    GlobalUnlock(bmp.block());
  }
  return profile;
}

Picture BmpPictureOf(Host& host, const ProbedBmp& bmp, const HostImage& image, PictureKind kind,
                     const std::string& outName) {
  Picture p;
  p.width = image.width;
  p.height = image.height;
  bool linked = false;
  const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()));
  if (fd != nullptr) {
    // The block's dots per inch x 10000 as pixels per metre, rounded as the
    // writer rounds them.
    p.xPixelsPerMetre = (uint32_t)(((uint64_t)fd->dwXResolution + 127) / 254);
    // For example, 96 dots per inch is held as 960000, and (960000 + 127) / 254 gives 3780 pixels
    // per metre.
    p.yPixelsPerMetre = (uint32_t)(((uint64_t)fd->dwYResolution + 127) / 254);
    if (fd->priv.bV5Header && fd->priv.dwCSType == kCsTypeSrgb) p.srgbIntent = SrgbIntent(bmp.input());
    linked = fd->priv.bV5Header && fd->priv.dwCSType == kCsTypeLinked && fd->priv.dwProfileSize != 0;
    GlobalUnlock(bmp.block());
  }
  bool missing = false;
  // One absent row is enough to settle the question, so the search stops there.
  for (uint32_t y = 0; y < image.height && !missing; ++y) missing = image.rows.Find(y) == nullptr;
  const uint32_t type = image.dataType;
  if (type == kTypeBlackWhite) {
    p.palette = image.palette;
    p.palette.resize(2, 0u);
    p.bits = 1;
    // Grey needs 0 to be black and 1 to be white. A table with white first, or with other colours,
    // stays indexed so that the bits can be used as they are.
    p.samples = p.palette[0] == 0 && p.palette[1] == 0xFFFFFF ? Picture::kGrey : Picture::kIndexed;
  } else if (type == kType16Color || type == kType256Color) {
    // The file's colour table, and black for indices beyond it (as the RGB
    // pictures show them) and for rows that never arrived.
    p.samples = Picture::kIndexed;
    p.palette = image.palette;
    uint32_t top = 0;
    for (uint32_t y = 0; y < image.height; ++y)
      if (const uint8_t* row = image.rows.Find(y))
        for (uint32_t x = 0; x < image.width; ++x) top = row[x] > top ? row[x] : top;
    // With a table of 3 colours and a highest index of 9, the palette grows to 10 entries, which
    // then take 4 bits a pixel.
    if (p.palette.size() < top + 1) p.palette.resize(top + 1, 0u);
    if (p.palette.size() > 256) p.palette.resize(256);  // a table longer than any index reaches
    if (missing && p.palette[0] != 0) p.samples = Picture::kRgb;  // an absent row's zeros are not black
    p.bits = p.palette.size() <= 2 ? 1 : p.palette.size() <= 4 ? 2 : p.palette.size() <= 16 ? 4 : 8;
  } else if (type == kTypeGray) {
    p.samples = Picture::kGrey;
  }
  // The status that Fail returns is dropped here and below: losing a profile is reported, but the
  // picture is still made.
  if (kind == PictureKind::kPng && linked)
    Fail(outName + ": the colour profile of " + bmp.input().name() +
         " is not kept: the file names a profile file (a linked profile) instead of holding one");
  else if (kind == PictureKind::kPng)
    p.iccProfile = EmbeddedProfile(host, bmp);
  if (!p.iccProfile.empty()) {
    // An embedded profile takes the place of the sRGB mark.
    p.srgbIntent = -1;
    // A colour profile on grey pixels: the grey levels as a palette, which
    // the profile describes.
    if (p.samples == Picture::kGrey && CheckIccProfile(p.iccProfile, Picture::kIndexed).empty()) {
      p.samples = Picture::kIndexed;
      p.palette.clear();
      // At 1 bit the entries are 0x000000 and 0xFFFFFF; at 8 bits entry i is grey level i. The
      // sample values keep their meaning, so the rows need no change.
      for (uint32_t i = 0; i < (1u << p.bits); ++i) p.palette.push_back((i * 255u / ((1u << p.bits) - 1)) * 0x010101u);
    }
    // Checked against the final kind of samples, which the step above may have changed from grey
    // to indexed.
    const std::string why = CheckIccProfile(p.iccProfile, p.samples);
    if (!why.empty()) {
      Fail(outName + ": the colour profile of " + bmp.input().name() + " is not kept: " + why);
      p.iccProfile.clear();
    }
  }

  // Rows as the picture holds them: one sample a byte, or RGB.
  auto buffer = std::make_shared<std::vector<uint8_t>>();
  const Picture::Samples samples = p.samples;
  // The buffer is shared by all rows and by copies of the picture, so a converted row holds only
  // until the next call.
  p.row = [&image, buffer, type, samples](uint32_t y) -> const uint8_t* {
    const uint8_t* line = image.rows.Find(y);
    // True when the stored line already has the picture's layout: one byte a sample for grey and
    // indexed pictures, or RGB triples from True Color. Packed bits and 5-5-5 pixels go through
    // the buffer.
    const bool direct = samples != Picture::kRgb ? type != kTypeBlackWhite : type == kTypeTrueColor;
    if (line != nullptr && direct) return line;
    if (buffer->empty()) {
      try {
        buffer->assign((size_t)image.width * 3 + 1, 0);
      } catch (...) {
        return nullptr;
      }
    }
    uint8_t* out = buffer->data();
    if (line == nullptr) {
      // The buffer may still hold an earlier row, so it is cleared for each absent one.
      std::memset(out, 0, buffer->size());
    } else if (type == kTypeBlackWhite && samples != Picture::kRgb) {
      for (uint32_t x = 0; x < image.width; ++x) out[x] = (line[x / 8] >> (7 - x % 8)) & 1u;
    } else {
      HostLineToRgb(type, line, image.width, image.palette, out);
    }
    return out;
  };
  return p;
}

int SavePicture(const Picture& picture, OutputFile& output, PictureKind kind, int pngLevel, ProgressBar* progress,
                uint64_t progressBase) {
  PictureOptions options;
  options.pngLevel = pngLevel;
  // The count goes on from the base: after 100 steps of reading, the 20th written row shows as
  // 120.
  if (progress) options.progress = [progress, progressBase](uint32_t done) { progress->Update(progressBase + done); };
  std::string error;
  // On failure Commit is not reached, so the old target stays and the spool is left to the
  // OutputFile's destructor.
  if (!WritePicture(output.path(), output.name(), kind, picture, options, &error)) return Fail(error);
  if (progress) progress->Finish();
  if (!output.Commit(&error)) return Fail(error);
  return kExitOk;
}
