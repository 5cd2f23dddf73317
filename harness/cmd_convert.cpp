// zfhost convert IN OUT.bmp [--os2|--windows] [--rle|--no-rle] [--region X,Y,W,H]
// zfhost convert IN... -O DIR [the same options]
//
// Writes a BMP through zfBmpFileWrite, as a host saving a document would.
// From a BMP: the image is read through the plug-in into host lines and
// written with the block the probe made, so the header kind and compression
// carry over unless a flag overrides them (as after the host's save dialog).
// From a PNG (known by its signature): the image becomes the nearest host
// data type and the harness makes its own untagged 736-byte block, so that
// the settings file decides (and zfhost says which choice came from where);
// a flag stands for the save dialog's choice and tags the block as the
// dialog would, the other choice then coming from the settings file.
//
// --region is the plug-in's region write: a file of the image's size whose
// pixels outside the region are black. --crop X,Y,W,H (instead) makes a file
// of the rectangle's size: the block says the crop's width and height, and the
// lines served are the crop's.
//
// The output is written to a temporary file beside it and put in place only
// when the plug-in reports success: a failed write leaves the old file (and
// an input that is also the output) as it was.
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

#include "batch.h"
#include "checked.h"
#include "data_types.h"
#include "dialog_flags.h"
#include "host_image.h"
#include "picture_args.h"
#include "progress.h"
#include "save_settings.h"
#include "settings.h"
#include "system.h"

namespace {

struct {
  std::vector<std::string> files;  // IN OUT, or with -O the inputs
  std::string folder;
  std::string input, output;
  bool os2 = false, windows = false, rle = false, noRle = false;
  std::string region, crop;
  std::string settings;
  DialogFlags dialog;  // --options: the save options before the write
} g;

struct Region {
  bool given = false;
  int32_t x = 0, y = 0, w = 0, h = 0;
};

bool ParseRegion(const std::string& text, Region* r) {
  long v[4];
  const char* p = text.c_str();
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    if (*p < '0' || *p > '9') return false;
    v[i] = std::strtol(p, &end, 10);
    if (end == p || v[i] < 0 || v[i] > 0x7FFFFFFFL) return false;
    if (i < 3 && *end != ',') return false;
    if (i == 3 && *end != '\0') return false;
    p = end + 1;
  }
  r->given = true;
  r->x = (int32_t)v[0];
  r->y = (int32_t)v[1];
  r->w = (int32_t)v[2];
  r->h = (int32_t)v[3];
  return true;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)s[s.size() - n + i]) != std::tolower((unsigned char)suffix[i])) return false;
  return true;
}

std::string RegionText(const Region& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

// An image on its way to the plug-in: host lines (black-and-white rows padded
// to the file's row size, as the writer takes them) and the palette for
// indexed types; with a crop, the rectangle of it that the block describes.
struct Source {
  Region crop;                   // given: the rectangle of the image that the block describes
  std::vector<uint8_t> shifted;  // a black-and-white crop's row moved to its first bit
  uint32_t width() const { return crop.given ? (uint32_t)crop.w : image.width; }
  uint32_t height() const { return crop.given ? (uint32_t)crop.h : image.height; }
  HostImage image;             // kHostLines
  uint32_t bytesPerPixel = 1;  // 0: black and white, whole rows
  // A PNG's resolution in the block's unit (dots per inch x 10000): its
  // pHYs in pixels per metre x 254, else 72 dots per inch.
  uint32_t xResolution = 720000, yResolution = 720000;
};

// The note for a profile that the written file cannot carry: the plug-in
// writes a 40- or 12-byte header, which has no room for one.
void ProfileNotKept(const std::string& input, const std::string& what) {
  std::fprintf(stderr,
               "zfhost: %s: %s is not kept: the BMP header written (40 or 12 bytes) has no room for a colour "
               "profile\n",
               g.output == "-" ? "standard output" : g.output.c_str(), (what + " of " + input).c_str());
}

uint32_t BytesPerPixel(uint32_t dataType) {
  const DataTypeFacts* facts = FactsOf(dataType);
  return facts != nullptr ? facts->hostPixelBytes() : 1;
}

// PNG to the nearest host data type, row by row as the decoder gives them:
// grey to greyscale (1-bit grey to black and white); a palette to black and
// white, 16 or 256 colours by the colours it uses (numbered in the order
// they first appear); RGB to True Color. Alpha is dropped.
int FromPng(const InputFile& in, Source* s) {
  PngHeader h;
  std::string error;
  if (!ReadPngHeader(in.path(), in.name(), &h, &error)) return Fail(error);
  if (int status = CheckPixelLimit(in.name(), h.width, h.height)) return status;
  if (!PngCouldHold(h, in.size()))
    return Fail(in.name() + ": a file of " + std::to_string(in.size()) + " bytes cannot hold the " +
                std::to_string(h.width) + " x " + std::to_string(h.height) + " pixels its header claims");
  if (h.unit == 1 && h.xPixelsPerUnit != 0 && h.yPixelsPerUnit != 0 && h.xPixelsPerUnit <= 0xFFFFFFFFu / 254 &&
      h.yPixelsPerUnit <= 0xFFFFFFFFu / 254) {
    s->xResolution = h.xPixelsPerUnit * 254;
    s->yResolution = h.yPixelsPerUnit * 254;
  }
  if (h.iccChunkBytes != 0) ProfileNotKept(in.name(), "the ICC profile (iCCP)");
  HostImage& img = s->image;
  img.form = HostImage::kHostLines;
  img.width = h.width;
  img.height = h.height;
  const bool indexed = h.colorType == 3 || (h.colorType == 0 && h.bitDepth == 1);  // two grey levels: a palette
  const int channels = h.channels();
  if (indexed) {
    img.dataType = kType256Color;  // for now: 16 colours or black and white once every colour is known
    img.rows.Init(h.width, h.height);
  } else if (channels == 1) {
    img.dataType = kTypeGray;
    img.rows.Init(h.width, h.height);
  } else {
    img.dataType = kTypeTrueColor;
    img.rows.Init(3 * (uint64_t)h.width, h.height);
  }
  std::map<uint32_t, uint8_t> index;
  bool tooMany = false, outOfMemory = false;
  auto row = [&](uint32_t y, const uint8_t* samples) {
    uint8_t* out = img.rows.Row(y);
    if (out == nullptr) {
      outOfMemory = img.width != 0;
      return !outOfMemory;
    }
    if (!indexed) {
      std::memcpy(out, samples, img.rows.rowBytes());
      return true;
    }
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = samples + (size_t)x * channels;
      const uint32_t c = channels == 1 ? p[0] * 0x010101u : (uint32_t)p[0] << 16 | p[1] << 8 | p[2];
      auto it = index.find(c);
      if (it == index.end()) {
        if (index.size() == 256) {
          tooMany = true;
          return false;
        }
        it = index.emplace(c, (uint8_t)img.palette.size()).first;
        img.palette.push_back(c);
      }
      out[x] = it->second;
    }
    return true;
  };
  if (!DecodePng(in.path(), in.name(), h, row, &error)) {
    if (tooMany) return Fail(in.name() + " uses more than 256 colours");
    if (outOfMemory) return Fail(in.name() + ": not enough memory for the image's rows");
    return Fail(error);
  }
  if (indexed) {
    bool blackWhite = img.palette.size() <= 2;
    for (uint32_t c : img.palette) blackWhite = blackWhite && (c == 0 || c == 0xFFFFFF);
    if (blackWhite) {
      // Bit 1 is white, as in the writer's black, white table; rows padded
      // to the file's row size.
      RowStore bits;
      bits.Init((((uint64_t)img.width + 7) / 8 + 3) & ~(uint64_t)3, img.height);
      for (uint32_t y = 0; y < img.height; ++y) {
        const uint8_t* from = img.rows.Find(y);
        uint8_t* to = bits.Row(y);
        if (to == nullptr) return Fail(in.name() + ": not enough memory for the image's rows");
        for (uint32_t x = 0; from && x < img.width; ++x)
          if (img.palette[from[x]] == 0xFFFFFF) to[x / 8] |= (uint8_t)(0x80 >> (x & 7));
      }
      img.rows = std::move(bits);
      img.palette.clear();
      img.dataType = kTypeBlackWhite;
    } else {
      img.dataType = img.palette.size() <= 16 ? kType16Color : kType256Color;
    }
  }
  s->bytesPerPixel = BytesPerPixel(img.dataType);
  return kExitOk;
}

// The rectangle of the image that --crop names, or the failure when it does not
// lie inside the image.
int TakeCrop(const InputFile& in, Source* src) {
  Region crop;
  if (g.crop.empty() || !ParseRegion(g.crop, &crop)) return kExitOk;
  const HostImage& img = src->image;
  if ((uint64_t)crop.x + (uint64_t)crop.w > img.width || (uint64_t)crop.y + (uint64_t)crop.h > img.height)
    return Fail(in.name() + ": the crop " + RegionText(crop) + " does not lie inside the image of " +
                std::to_string(img.width) + " x " + std::to_string(img.height) + " pixels");
  src->crop = crop;
  if (src->bytesPerPixel == 0) src->shifted.assign(((((size_t)crop.w + 7) / 8) + 3) & ~(size_t)3, 0);
  return kExitOk;
}

// The request the plug-in gets, followed by what the callback serves.
struct Server {
  WriteRequest request;  // first: the plug-in gets its address
  Source* source;
  BYTE* cell;
  ProgressBar* progress;
  uint64_t served;
};

// Lines of the image the block describes: the whole image, or the crop,
// whose rows and columns start at cropY and cropX of the image held.
BYTE** WINAPI ServeLine(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG /*lines*/, LONG /*flags*/,
                        LONG /*arg7*/, LONG /*arg8*/) {
  Server* s = reinterpret_cast<Server*>(pRequest);
  Source& src = *s->source;
  HostImage& img = src.image;
  if (y < 0 || (uint32_t)y >= src.height() || x < 0 || count < 0 || (uint64_t)x + (uint64_t)count > src.width())
    return nullptr;  // a line outside the image: the host fails the write
  const uint32_t cropX = src.crop.given ? (uint32_t)src.crop.x : 0, cropY = src.crop.given ? (uint32_t)src.crop.y : 0;
  BYTE* row = img.rows.Row(cropY + (uint32_t)y);  // a row never delivered is black
  if (row == nullptr) return nullptr;
  if (src.bytesPerPixel != 0) {
    s->cell = row + ((size_t)cropX + (size_t)x) * src.bytesPerPixel;
  } else if (cropX % 8 == 0) {
    s->cell = row + cropX / 8;
  } else {
    // Packed bits from a column inside a byte: the row moved to its first
    // bit (the shifted row has room for every bit of the crop).
    const uint32_t shift = cropX % 8, from = cropX / 8;
    const size_t n = src.shifted.size(), held = img.rows.rowBytes();
    for (size_t i = 0; i < n; ++i) {
      const uint32_t high = from + i < held ? row[from + i] : 0, low = from + i + 1 < held ? row[from + i + 1] : 0;
      src.shifted[i] = (uint8_t)((high << shift) | (low >> (8 - shift)));
    }
    s->cell = src.shifted.data();
  }
  s->progress->Update(++s->served);
  return &s->cell;
}

HPALETTE MakePalette(const std::vector<uint32_t>& colours) {
  if (colours.empty()) return nullptr;
  std::vector<uint8_t> mem(sizeof(LOGPALETTE) + colours.size() * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(mem.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = (WORD)colours.size();
  for (size_t i = 0; i < colours.size(); ++i)
    lp->palPalEntry[i] = {(BYTE)(colours[i] >> 16), (BYTE)(colours[i] >> 8), (BYTE)colours[i], 0};
  return CreatePalette(lp);
}

// Where the header kind and the compression of a write from a PNG came
// from: a flag, or (each one that no flag chose) the settings file.
struct ChoiceOrigin {
  bool note = false;  // say it on standard error
  bool headerFlag = false, rleFlag = false;
};

// What the written file got, and from where, for the note on standard error:
// the flag, the settings file's key, or its default and why (no key, no
// file, a file that cannot be read).
std::string SettingsNote(Host& host, const FileData& fd, const ChoiceOrigin& o) {
  const std::string header = fd.priv.bWindowsHeader ? "the Windows header" : "the OS/2 header";
  const DataTypeFacts* facts = FactsOf(fd.dwDataType);
  const std::string compression = !fd.priv.bRle ? "uncompressed"
                                  : facts != nullptr && facts->rleCompression == kBiRle4 ? "RLE4"
                                                                                          : "RLE8";
  const std::string location = SettingsFileLocation(host), file = "the settings file " + location;
  const int error = SettingsFileError(host);
  const std::string unread =
      error == ENOENT ? "there is no settings file " + location : file + " cannot be read: " + SystemReason(error);
  std::string hint = o.headerFlag ? "" : "--windows/--os2";
  if (!o.rleFlag) hint += (hint.empty() ? "" : " and ") + std::string("--rle/--no-rle");
  hint = " (" + hint + (o.headerFlag || o.rleFlag ? " chooses" : " choose") + " instead)";
  if (error != 0 && !o.headerFlag && !o.rleFlag)
    return "written with " + header + " and " + compression + ", the defaults, since " + unread + hint;
  auto origin = [&](bool flagged, const char* flag, const char* key) -> std::string {
    if (flagged) return flag;
    if (error != 0) return "the default: " + unread;
    const std::string value = ReadSettingsKey(host, key);
    if (value.empty()) return "the default: " + file + " has no " + key;
    return std::string(key) + "=" + value + " in " + file;
  };
  std::string rle = origin(o.rleFlag, g.rle ? "--rle" : "--no-rle", BMP_KEY_RLE);
  if (!o.rleFlag && !fd.priv.bRle && error == 0 && std::atoi(ReadSettingsKey(host, BMP_KEY_RLE).c_str()) != 0)
    rle += ", which applies to 16-colour, 256-colour and greyscale images with the Windows header only";
  return "written with " + header + " (" + origin(o.headerFlag, g.os2 ? "--os2" : "--windows", BMP_KEY_WINDOWS) +
         ") and " + compression + " (" + rle + ")" + hint;
}

// Beside the plug-in's report of a failed write: what about the image or the
// request it was (a size that the header kind cannot hold, a region outside
// the image), or what the system said when the file stopped growing (a full
// disk, the file-size limit).
void ExplainWrite(const Host& host, HGLOBAL block, const WriteRequest& request, const OutputFile& output) {
  if (host.reports == 0) return;
  const FailureSite& reported = host.last;
  const FileData* fd = static_cast<const FileData*>(GlobalLock(block));
  if (fd == nullptr) return;
  const uint64_t width = fd->dwWidth, height = fd->dwHeight;
  const bool windows = fd->priv.bWindowsHeader != 0;
  const DataTypeFacts* facts = FactsOf(fd->dwDataType);
  GlobalUnlock(block);
  const std::string size = std::to_string(width) + " x " + std::to_string(height);
  if (reported == site::kWriteFrameTooLarge) {
    if (!windows && (width > 0xFFFF || height > 0xFFFF)) {
      Fail(output.name() + ": the OS/2 header holds at most 65535 columns and 65535 rows, and the image is " + size +
           ": write it with the Windows header (--windows)");
    } else if (facts != nullptr) {
      const SafeSize bytes = PaddedRowBytes((uint32_t)width, facts->fileBits) * SafeSize(height);
      Fail(output.name() + ": the " + size + " pixels take " +
           (bytes.valid() ? std::to_string(bytes.value()) : std::string("more than 2^64")) +
           " bytes of rows, more than a BMP file's 32-bit sizes hold (4 GiB)");
    }
  } else if (reported == site::kWritePixelsBadRegion || reported == site::kRleEncoderBadRegion) {
    const Region r{true, (int32_t)request.dwXStart, (int32_t)request.dwYStart, (int32_t)request.dwXCount,
                   (int32_t)request.dwYCount};
    Fail(output.name() + ": the region " + RegionText(r) + " does not lie inside the image of " + size + " pixels");
  } else if (reported == site::kRleEncoderTooLarge) {
    Fail(output.name() + ": the run-length codes pass 4 GiB, more than a BMP file's 32-bit sizes hold");
  } else if (reported.messageId == IDS_WRITE_ERROR && !(reported == site::kSaveOptionsSettings)) {
    if (const int err = sys::GrowthError(output.path())) Fail(output.name() + ": cannot write: " + SystemReason(err));
  }
}

// The write, put in place on success. `progress` goes on from `progressBase`
// (the read of a BMP came first) or is made here.
int Write(Host& host, const Region& region, Source& src, HGLOBAL block, ProbedBmp* input, ChoiceOrigin origin,
          bool rleWanted, ProgressBar* progress, uint64_t progressBase) {
  Server server{};
  server.source = &src;
  server.request.dwXStart = region.given ? region.x : 0;
  server.request.dwYStart = region.given ? region.y : 0;
  server.request.dwXCount = region.given ? region.w : (int32_t)src.width();
  server.request.dwYCount = region.given ? region.h : (int32_t)src.height();
  if (g.dialog.show) {
    // As a host does: the save options first; Cancel abandons the save. (No
    // bar stays on the terminal under the dialog.)
    if (progress) progress->Finish();
    const LONG chosen = ShowSaveOptions(host, block, g.dialog);
    if (chosen == -1) return kExitFailure;  // reported by the plug-in
    if (chosen == 0) return Fail("the save options were cancelled; " + g.output + " was not written");
    origin.note = false;
    rleWanted = false;
  }
  if (rleWanted) {
    if (const FileData* fd = static_cast<const FileData*>(GlobalLock(block))) {
      if (!RunLengthAllowed(fd->dwDataType) || fd->priv.bWindowsHeader == 0)
        std::fprintf(stderr,
                     "zfhost: %s: --rle ignored: run-length compression is for 16-colour, 256-colour and greyscale "
                     "images with the Windows header; written uncompressed\n",
                     g.output.c_str());
      GlobalUnlock(block);
    }
  }

  OutputFile output;
  std::string error;
  if (!output.Create(g.output, &error)) return Fail(error);
  ProgressBar own(src.height());
  server.progress = progress ? progress : &own;
  server.served = progress ? progressBase : 0;
  const HFILE file = _lcreat(output.path().c_str(), 0);
  if (file == HFILE_ERROR) return Fail(output.name() + ": cannot create");
  const LONG result = host.fn.FileWrite(file, block, &server.request, &ServeLine);
  server.progress->Finish();
  _lclose(file);
  if (result != 1) {
    if (host.reports == 0) Fail(result == -1 ? "the write was cancelled" : "the host failed the write");
    ExplainWrite(host, block, server.request, output);
    return Fail(output.name() + ": not written" + (output.toStdout() ? "" : " (any file of that name is as it was)"));
  }
  // The input may be the output: it is closed before it is replaced.
  if (input) input->CloseFile();
  if (!output.Commit(&error)) return Fail(error);
  if (origin.note) {
    if (const FileData* fd = static_cast<const FileData*>(GlobalLock(block))) {
      const std::string note = SettingsNote(host, *fd, origin);
      GlobalUnlock(block);
      std::fprintf(stderr, "zfhost: %s: %s\n", output.name().c_str(), note.c_str());
    }
  }
  return kExitOk;
}

int Windows() { return g.windows ? 1 : g.os2 ? 0 : -1; }
int Rle() { return g.rle ? 1 : g.noRle ? 0 : -1; }

// The host's choice after its save dialog, stored in a tagged block.
void ApplyChoice(FileData* fd) {
  if (Windows() >= 0) fd->priv.bWindowsHeader = (uint32_t)Windows();
  if (Rle() >= 0) fd->priv.bRle = (uint32_t)Rle();
}

int ConvertBmp(Host& host, const InputFile& in, const Region& region) {
  ProbedBmp bmp;
  if (int status = bmp.Open(host, in)) return status;
  // One bar for the read and the write, a step per line each way.
  uint64_t lines = 0;
  if (const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()))) {
    lines = fd->dwHeight;
    if (BmpBlockCarriesProfile(*fd)) ProfileNotKept(in.name(), "the colour profile");
    GlobalUnlock(bmp.block());
  }
  ProgressBar progress(2 * lines);
  Source src;
  if (int status = ReadHostImage(host, bmp, 0, 0, HostImage::kHostLines, &progress, &src.image)) return status;
  src.bytesPerPixel = BytesPerPixel(src.image.dataType);
  if (int status = TakeCrop(in, &src)) return status;
  if (FileData* fd = static_cast<FileData*>(GlobalLock(bmp.block()))) {
    ApplyChoice(fd);
    // As a host does with a cropped document: the block is the crop's.
    fd->dwWidth = src.width();
    fd->dwHeight = src.height();
    GlobalUnlock(bmp.block());
  }
  return Write(host, region, src, bmp.block(), &bmp, ChoiceOrigin{}, g.rle, &progress, lines);
}

int ConvertPng(Host& host, const InputFile& in, const Region& region) {
  Source src;
  if (int status = FromPng(in, &src)) return status;
  if (int status = TakeCrop(in, &src)) return status;
  HostImage& img = src.image;
  const bool chosen = Windows() >= 0 || Rle() >= 0;
  ChoiceOrigin origin;
  origin.headerFlag = Windows() >= 0;
  origin.rleFlag = Rle() >= 0;
  origin.note = !(origin.headerFlag && origin.rleFlag);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chosen ? kFileDataSize : kFileDataCommonSize);
  if (!block) return Fail("no memory for the host's block");
  HPALETTE palette = MakePalette(img.palette);
  FileData* fd = static_cast<FileData*>(GlobalLock(block));
  if (!fd) {
    if (palette) DeleteObject(palette);
    GlobalFree(block);
    return Fail("cannot lock the host's block");
  }
  fd->dwBitsPerPixel = FactsOf(img.dataType)->hostBits;
  fd->dwWidth = src.width();
  fd->dwHeight = src.height();
  fd->dwXResolution = src.xResolution;
  fd->dwYResolution = src.yResolution;
  fd->dwDataType = img.dataType;
  fd->hPalette = HandleToRec(palette);
  if (chosen) {
    // What the save dialog leaves after OK: a completed, tagged block. The
    // choice that no flag made is the settings file's, as the write
    // preparation would take it for the host's own block.
    const SaveChoice settings = SettingsChoice(host);
    std::memcpy(fd->chFormatTag, "BMPF", 4);
    fd->dwField684 = 65;
    fd->wField734 = 400;
    fd->priv.bWindowsHeader = Windows() >= 0 ? (uint32_t)Windows() : settings.windowsHeader ? 1 : 0;
    fd->priv.bRle = Rle() >= 0 ? (uint32_t)Rle()
                    : fd->priv.bWindowsHeader && RunLengthAllowed(img.dataType) && settings.rle ? 1
                                                                                                   : 0;
  }
  GlobalUnlock(block);
  const int status = Write(host, region, src, block, nullptr, origin, g.rle, nullptr, 0);
  if (palette) DeleteObject(palette);
  GlobalFree(block);
  return status;
}

void Setup(CLI::App& c) {
  c.add_option("IN OUT.bmp", g.files,
               "the image to write as BMP, a BMP or a PNG (- for standard input), and the BMP file to write (- for "
               "standard output); with -O DIR, the images alone")
      ->required();
  c.add_option("-O,--output-dir", g.folder, "write each IN into DIR as a BMP named after it (IN.bmp)")
      ->type_name("DIR");
  CLI::Option* os2 = c.add_flag("--os2", g.os2, "write the OS/2 header (12 bytes)");
  CLI::Option* windows = c.add_flag("--windows", g.windows, "write the Windows header (40 bytes)");
  os2->excludes(windows);
  CLI::Option* rle = c.add_flag("--rle", g.rle, "compress: RLE8 for 256 colours and grey, RLE4 for 16 colours");
  CLI::Option* noRle = c.add_flag("--no-rle", g.noRle, "write uncompressed");
  rle->excludes(noRle);
  CLI::Option* region =
      c.add_option("--region", g.region,
                   "the plug-in's region write: a file of the image's size with only the rectangle's pixels, black "
                   "elsewhere (X,Y from the top left)")
          ->type_name("X,Y,W,H")
          ->check(CLI::Validator(
              [](std::string& s) {
                Region r;
                return ParseRegion(s, &r) ? std::string() : "--region needs X,Y,W,H, not " + s;
              },
              "X,Y,W,H"));
  c.add_option("--crop", g.crop, "write this rectangle alone: a file of W x H pixels (X,Y from the top left)")
      ->type_name("X,Y,W,H")
      ->check(CLI::Validator(
          [](std::string& s) {
            Region r;
            if (!ParseRegion(s, &r)) return "--crop needs X,Y,W,H, not " + s;
            return r.w == 0 || r.h == 0 ? "the crop is at least 1x1, not " + s : std::string();
          },
          "X,Y,W,H"))
      ->excludes(region);
  c.add_option("--settings", g.settings, "the settings file to use instead of VANTOR32.INI (see docs/zfhost.md)")
      ->type_name("FILE");
  AddDialogFlags(c, &g.dialog, "--options", "show the save options first (Cancel writes nothing)");
}

int ConvertOne(Host& host, const std::string& input, const std::string& output, const Region& region) {
  g.input = input;
  g.output = output;
  InputFile in;
  std::string error;
  if (!in.Open(g.input, &error)) return Fail(error);
  return in.IsPng() ? ConvertPng(host, in, region) : ConvertBmp(host, in, region);
}

int Run(Host& host) {
  std::vector<std::string> inputs = g.files, outputs;
  std::string error;
  if (g.folder.empty()) {
    if (g.files.size() != 2)
      return UsageError("convert", g.files.size() < 2 ? "convert needs IN and OUT.bmp (or IN... -O DIR)"
                                                      : "several images are written to a folder: -O DIR");
    inputs.assign(1, g.files[0]);
    outputs.assign(1, g.files[1]);
    if (!IsStreamName(outputs[0]) && !EndsWithNoCase(outputs[0], ".bmp"))
      return UsageError("convert", "the output must be a .bmp file (or - for standard output): " + outputs[0]);
  } else if (!BatchOutputs(g.folder, inputs, ".bmp", &outputs, &error)) {
    return UsageError("convert", error);
  }
  Region region;
  if (!g.region.empty()) ParseRegion(g.region, &region);
  int status = kExitOk;
  if (!ResolveClicks(host, "convert", kSaveOptionsDialog, &g.dialog, &status)) return status;
  if (!g.settings.empty() && !UseSettingsFile(host, g.settings, &error)) return Fail(error);
  if (g.folder.empty()) return ConvertOne(host, inputs[0], outputs[0], region);
  if (int s = CheckOutputFolder(g.folder)) return s;
  return RunBatch(host, inputs, outputs, [&](const std::string& in, const std::string& out) {
    return ConvertOne(host, in, out, region);
  });
}

}  // namespace

ZFHOST_COMMAND(convert, "convert",
               "IN OUT.bmp [--os2|--windows] [--rle|--no-rle] [--region X,Y,W,H|--crop X,Y,W,H] [--settings FILE] "
               "[--options [--click CONTROLS] [--svg OUT.svg]]\n"
               "IN... -O DIR [the same options]",
               "write a BMP through zfBmpFileWrite from a BMP (its own block) or a PNG (a host-made block)", &Setup,
               &Run);
