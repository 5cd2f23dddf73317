// zfhost convert IN OUT.bmp [--os2|--windows] [--rle|--no-rle] [--region X,Y,W,H]
// zfhost convert IN... -O DIR [the same options]
//
// Writes a BMP through zfBmpFileWrite, as a host saving a document would.
// From a BMP: the image is read through the plug-in into host lines and
// written with the block the probe made, so the header kind and compression
// carry over unless a flag overrides them (as after the host's save dialog).
// From a PNG (known by its signature): the image becomes the nearest host
// data type and the harness makes its own untagged 736-byte block, so that
// the settings file decides (and zfhost says so); a flag stands for the save
// dialog's choice and tags the block as the dialog would.
//
// The output is written to a temporary file beside it and put in place only
// when the plug-in reports success: a failed write leaves the old file (and
// an input that is also the output) as it was.
#include <cstdio>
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
#include "settings.h"

namespace {

struct {
  std::vector<std::string> files;  // IN OUT, or with -O the inputs
  std::string folder;
  std::string input, output;
  bool os2 = false, windows = false, rle = false, noRle = false;
  std::string region;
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

// An image on its way to the plug-in: host lines (black-and-white rows padded
// to the file's row size, as the writer takes them) and the palette for
// indexed types.
struct Source {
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

// The request the plug-in gets, followed by what the callback serves.
struct Server {
  WriteRequest request;  // first: the plug-in gets its address
  Source* source;
  BYTE* cell;
  ProgressBar* progress;
  uint64_t served;
};

BYTE** WINAPI ServeLine(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG /*lines*/, LONG /*flags*/,
                        LONG /*arg7*/, LONG /*arg8*/) {
  Server* s = reinterpret_cast<Server*>(pRequest);
  HostImage& img = s->source->image;
  if (y < 0 || (uint32_t)y >= img.height || x < 0 || count < 0 || (uint64_t)x + (uint64_t)count > img.width)
    return nullptr;                       // a line outside the image: the host fails the write
  BYTE* row = img.rows.Row((uint32_t)y);  // a row never delivered is black
  if (row == nullptr) return nullptr;
  s->cell = row + (s->source->bytesPerPixel ? (size_t)x * s->source->bytesPerPixel : 0);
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

// What the written file got, for the note on standard error.
std::string Layout(const FileData& fd) {
  std::string s = fd.priv.bWindowsHeader ? "the Windows header" : "the OS/2 header";
  const DataTypeFacts* facts = FactsOf(fd.dwDataType);
  s += !fd.priv.bRle ? ", uncompressed" : facts != nullptr && facts->rleCompression == kBiRle4 ? ", RLE4" : ", RLE8";
  return s;
}

// The write, put in place on success. `progress` goes on from `progressBase`
// (the read of a BMP came first) or is made here.
int Write(Host& host, const Region& region, Source& src, HGLOBAL block, ProbedBmp* input, bool fromSettings,
          bool rleWanted, ProgressBar* progress, uint64_t progressBase) {
  HostImage& img = src.image;
  Server server{};
  server.source = &src;
  server.request.dwXStart = region.given ? region.x : 0;
  server.request.dwYStart = region.given ? region.y : 0;
  server.request.dwXCount = region.given ? region.w : (int32_t)img.width;
  server.request.dwYCount = region.given ? region.h : (int32_t)img.height;
  if (g.dialog.show) {
    // As a host does: the save options first; Cancel abandons the save. (No
    // bar stays on the terminal under the dialog.)
    if (progress) progress->Finish();
    const LONG chosen = ShowSaveOptions(host, block, g.dialog);
    if (chosen == -1) return kExitFailure;  // reported by the plug-in
    if (chosen == 0) return Fail("the save options were cancelled; " + g.output + " was not written");
    fromSettings = false;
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
  ProgressBar own(img.height);
  server.progress = progress ? progress : &own;
  server.served = progress ? progressBase : 0;
  const HFILE file = _lcreat(output.path().c_str(), 0);
  if (file == HFILE_ERROR) return Fail(output.name() + ": cannot create");
  const LONG result = host.fn.FileWrite(file, block, &server.request, &ServeLine);
  server.progress->Finish();
  _lclose(file);
  if (result != 1) {
    if (host.reports == 0) Fail(result == -1 ? "the write was cancelled" : "the host failed the write");
    return Fail(output.name() + ": not written" + (output.toStdout() ? "" : " (any file of that name is as it was)"));
  }
  // The input may be the output: it is closed before it is replaced.
  if (input) input->CloseFile();
  if (!output.Commit(&error)) return Fail(error);
  if (fromSettings) {
    if (const FileData* fd = static_cast<const FileData*>(GlobalLock(block))) {
      std::fprintf(stderr,
                   "zfhost: %s: written with %s, as the settings file %s says "
                   "(--windows/--os2 and --rle/--no-rle choose instead)\n",
                   output.name().c_str(), Layout(*fd).c_str(), SettingsFileLocation(host).c_str());
      GlobalUnlock(block);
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
    GlobalUnlock(bmp.block());
  }
  if (const FileData* fd = static_cast<const FileData*>(GlobalLock(bmp.block()))) {
    if (fd->priv.bV5Header && fd->priv.dwProfileSize != 0) ProfileNotKept(in.name(), "the colour profile");
    GlobalUnlock(bmp.block());
  }
  ProgressBar progress(2 * lines);
  Source src;
  if (int status = ReadHostImage(host, bmp, 0, 0, HostImage::kHostLines, &progress, &src.image)) return status;
  src.bytesPerPixel = BytesPerPixel(src.image.dataType);
  if (FileData* fd = static_cast<FileData*>(GlobalLock(bmp.block()))) {
    ApplyChoice(fd);
    GlobalUnlock(bmp.block());
  }
  return Write(host, region, src, bmp.block(), &bmp, false, g.rle, &progress, lines);
}

int ConvertPng(Host& host, const InputFile& in, const Region& region) {
  Source src;
  if (int status = FromPng(in, &src)) return status;
  HostImage& img = src.image;
  const bool chosen = Windows() >= 0 || Rle() >= 0;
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
  fd->dwWidth = img.width;
  fd->dwHeight = img.height;
  fd->dwXResolution = src.xResolution;
  fd->dwYResolution = src.yResolution;
  fd->dwDataType = img.dataType;
  fd->hPalette = HandleToRec(palette);
  if (chosen) {
    // What the save dialog leaves after OK: a completed, tagged block.
    std::memcpy(fd->chFormatTag, "BMPF", 4);
    fd->dwField684 = 65;
    fd->wField734 = 400;
    fd->priv.bWindowsHeader = Windows() >= 0 ? (uint32_t)Windows() : 1;
    fd->priv.bRle = Rle() >= 0 ? (uint32_t)Rle() : 0;
  }
  GlobalUnlock(block);
  const int status = Write(host, region, src, block, nullptr, !chosen, g.rle, nullptr, 0);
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
  c.add_option("--region", g.region, "write only this part of the image")
      ->type_name("X,Y,W,H")
      ->check(CLI::Validator(
          [](std::string& s) {
            Region r;
            return ParseRegion(s, &r) ? std::string() : "--region needs X,Y,W,H, not " + s;
          },
          "X,Y,W,H"));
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
               "IN OUT.bmp [--os2|--windows] [--rle|--no-rle] [--region X,Y,W,H] [--settings FILE] "
               "[--options [--click CONTROLS] [--svg OUT.svg]]\n"
               "IN... -O DIR [the same options]",
               "write a BMP through zfBmpFileWrite from a BMP (its own block) or a PNG (a host-made block)", &Setup,
               &Run);
