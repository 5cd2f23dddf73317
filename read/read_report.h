// How the readers reach the frame: the one error-reporting routine (with the
// plug-in's own instance handle), the module's line-pointer array, and every
// failure site of the reading routines, each named once here.
#pragma once
#include "zwin.h"

// Message identifiers of the string table that the readers report.
enum : DWORD {
  kMsgNoGlobalMemory = 7115,    // "Insufficient global memory."
  kMsgInvalidParameter = 7119,  // "Invalid parameter."
  kMsgUnknownFormat = 7120,     // "Unknown file format."
  kMsgReadError = 7121,         // "File reading error."
  kMsgUnsupported = 7123,       // "Unknown file format or file contains unsupported characteristics."
  kMsgNoPalette = 7125,         // "Unable to create the color palette."
};

// Module numbers of the reading routines.
enum : DWORD {
  kModuleProbe = 811,
  kModuleStrip = 812,
  kModuleScaled = 814,  // the scaled reader and the preview
  kModuleRle = 815,     // the decoders of compressed pixel data
};

// One place where a failure is detected and reported.
struct FailureSite {
  DWORD module, routine, location, messageId;
};

// Reports the site through ReportError with the plug-in's instance handle.
void Report(const FailureSite& site);

namespace site {

// The header probe (zfBmpGetFileData).
constexpr FailureSite kProbeShortFileHeader{kModuleProbe, 1, 93, kMsgUnknownFormat};
constexpr FailureSite kProbeNotBm{kModuleProbe, 1, 98, kMsgUnknownFormat};
constexpr FailureSite kProbeShortInfoHeader{kModuleProbe, 1, 105, kMsgUnknownFormat};
constexpr FailureSite kProbeHeaderSize{kModuleProbe, 1, 132, kMsgUnknownFormat};
constexpr FailureSite kProbeNoBlock{kModuleProbe, 1, 158, kMsgNoGlobalMemory};
constexpr FailureSite kProbeBitCount{kModuleProbe, 1, 272, kMsgUnsupported};
// Ours: files that no reader could serve soundly.
constexpr FailureSite kProbeCompression{kModuleProbe, 1, 274, kMsgUnsupported};      // compression the depth cannot have
constexpr FailureSite kProbeNegativeWidth{kModuleProbe, 1, 276, kMsgUnsupported};    // a width below zero
constexpr FailureSite kProbeBeyondHostMemory{kModuleProbe, 1, 278, kMsgUnsupported}; // host lines beyond 2^32 bytes
constexpr FailureSite kProbeMasks{kModuleProbe, 1, 279, kMsgUnsupported};            // bit-field masks no reader can use
constexpr FailureSite kProbeNoPalette{kModuleProbe, 1, 329, kMsgNoPalette};
// Ours: the palette copy of the direct-read descriptor cannot be made.
constexpr FailureSite kProbeNoSecondPalette{kModuleProbe, 1, 340, kMsgNoPalette};

// zfBmpFileRead and the band reader.
constexpr FailureSite kReadNoTag{kModuleStrip, 1, 89, kMsgInvalidParameter};
constexpr FailureSite kReadNoRequest{kModuleStrip, 1, 90, kMsgInvalidParameter};  // ours: no request or callback
constexpr FailureSite kStripLineAlloc{kModuleStrip, 2, 230, kMsgNoGlobalMemory};
constexpr FailureSite kStripLineLock{kModuleStrip, 2, 235, kMsgNoGlobalMemory};
constexpr FailureSite kStrip16ColorAlloc{kModuleStrip, 2, 250, kMsgNoGlobalMemory};
constexpr FailureSite kStrip16ColorLock{kModuleStrip, 2, 257, kMsgNoGlobalMemory};
constexpr FailureSite kStripTrueColorAlloc{kModuleStrip, 2, 275, kMsgNoGlobalMemory};
constexpr FailureSite kStripTrueColorLock{kModuleStrip, 2, 282, kMsgNoGlobalMemory};
constexpr FailureSite kStripColorMonoAlloc{kModuleStrip, 2, 297, kMsgNoGlobalMemory};
constexpr FailureSite kStripColorMonoLock{kModuleStrip, 2, 304, kMsgNoGlobalMemory};
constexpr FailureSite kStripShortRead{kModuleStrip, 2, 345, kMsgReadError};
constexpr FailureSite kStripUnservable{kModuleStrip, 2, 360, kMsgUnsupported};       // ours
constexpr FailureSite kStripBandOutside{kModuleStrip, 2, 365, kMsgInvalidParameter}; // ours

// The band reader of compressed files.
constexpr FailureSite kRleBufferAlloc{kModuleRle, 2, 1, kMsgNoGlobalMemory};
constexpr FailureSite kRleBufferLock{kModuleRle, 2, 2, kMsgNoGlobalMemory};  // ours
constexpr FailureSite kRleNoData{kModuleRle, 2, 3, kMsgReadError};
constexpr FailureSite kRleBadData{kModuleRle, 2, 4, kMsgReadError};
constexpr FailureSite kRleUnservable{kModuleRle, 2, 5, kMsgUnsupported};  // ours

// The scaled reader.
constexpr FailureSite kScaledDestBlock{kModuleScaled, 2, 123, kMsgNoGlobalMemory};
constexpr FailureSite kScaledLineArray{kModuleScaled, 2, 146, kMsgNoGlobalMemory};
constexpr FailureSite kScaledWorkBlock{kModuleScaled, 2, 438, kMsgNoGlobalMemory};
constexpr FailureSite kScaledColumnTable{kModuleScaled, 2, 470, kMsgNoGlobalMemory};
constexpr FailureSite kScaledReadError{kModuleScaled, 2, 486, kMsgReadError};
constexpr FailureSite kScaledZeroSize{kModuleScaled, 1, 582, kMsgInvalidParameter};
constexpr FailureSite kScaledUnservable{kModuleScaled, 1, 605, kMsgUnsupported};  // ours

// The preview.
constexpr FailureSite kPreviewBadCode{kModuleScaled, 1, 78, kMsgInvalidParameter};
constexpr FailureSite kPreviewBadSize{kModuleScaled, 1, 104, kMsgInvalidParameter};
constexpr FailureSite kPreviewNoTag{kModuleScaled, 1, 112, kMsgInvalidParameter};
constexpr FailureSite kPreviewUnservable{kModuleScaled, 1, 121, kMsgUnsupported};  // ours
constexpr FailureSite kPreviewRowBuffer{kModuleScaled, 2, 177, kMsgNoGlobalMemory};
constexpr FailureSite kPreviewConvBytes{kModuleScaled, 2, 191, kMsgNoGlobalMemory};  // 16 colours, True Color, two colours
constexpr FailureSite kPreviewConvMono{kModuleScaled, 2, 201, kMsgNoGlobalMemory};
constexpr FailureSite kPreviewConvHiColor{kModuleScaled, 2, 217, kMsgNoGlobalMemory};
constexpr FailureSite kPreviewReadError{kModuleScaled, 2, 251, kMsgReadError};

}  // namespace site

// The module's one-entry line-pointer array that the band reader hands to
// ReadLineProc.
BYTE** ReaderLineArray();
