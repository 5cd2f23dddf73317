// The writer's way to the host's error service, and every place where it
// reports a failure, named once: the module, routine and location that reach
// the host, and the message. Code reports by these names, never by bare
// numbers.
#pragma once
#include "report.h"  // module numbers, message identifiers
#include "z32bmp.h"

struct WriteSite {
  DWORD module, routine, location, message;
};

constexpr bool operator==(const WriteSite& a, const WriteSite& b) {
  return a.module == b.module && a.routine == b.routine && a.location == b.location && a.message == b.message;
}

// One object per site in the whole program (inline variables), so that the
// output stage may tell sites apart by address.
namespace write_site {

constexpr DWORD kRoutinePrepare = 2, kRoutineFrame = 3, kRoutinePixels = 5, kRoutineRleWriter = 4;

// Write preparation (813/2).
inline constexpr WriteSite kPrepareLock{ReportModule::kWrite, kRoutinePrepare, 991, IDS_NO_GLOBAL_MEMORY};
inline constexpr WriteSite kPrepareBlockTooSmall{ReportModule::kWrite, kRoutinePrepare, 993, IDS_INVALID_PARAMETER};
inline constexpr WriteSite kPrepareEnlarge{ReportModule::kWrite, kRoutinePrepare, 995, IDS_NO_GLOBAL_MEMORY};

// Writer frame (813/3).
inline constexpr WriteSite kFrameNoCallback{ReportModule::kWrite, kRoutineFrame, 240, IDS_INVALID_PARAMETER};
inline constexpr WriteSite kFrameLock{ReportModule::kWrite, kRoutineFrame, 250, IDS_NO_GLOBAL_MEMORY};
inline constexpr WriteSite kFrameUnknownDataType{ReportModule::kWrite, kRoutineFrame, 255, IDS_INVALID_PARAMETER};
inline constexpr WriteSite kFrameTooLarge{ReportModule::kWrite, kRoutineFrame, 258, IDS_INVALID_PARAMETER};
inline constexpr WriteSite kFrameFileHeader{ReportModule::kWrite, kRoutineFrame, 271, IDS_WRITE_ERROR};
inline constexpr WriteSite kFrameInfoHeader{ReportModule::kWrite, kRoutineFrame, 281, IDS_WRITE_ERROR};
inline constexpr WriteSite kFrameCoreHeader{ReportModule::kWrite, kRoutineFrame, 289, IDS_WRITE_ERROR};
inline constexpr WriteSite kFrameColorTable{ReportModule::kWrite, kRoutineFrame, 308, IDS_WRITE_ERROR};

// Uncompressed pixel writer (813/5). The output block stands where the line
// buffer stood, so its allocation and lock report as the line buffer did.
inline constexpr WriteSite kPixelsBlockAlloc{ReportModule::kWrite, kRoutinePixels, 519, IDS_NO_GLOBAL_MEMORY};
inline constexpr WriteSite kPixelsBlockLock{ReportModule::kWrite, kRoutinePixels, 524, IDS_NO_GLOBAL_MEMORY};
inline constexpr WriteSite kPixelsBadRegion{ReportModule::kWrite, kRoutinePixels, 530, IDS_INVALID_PARAMETER};
inline constexpr WriteSite kPixelsBadPadding{ReportModule::kWrite, kRoutinePixels, 579, IDS_NO_GLOBAL_MEMORY};
inline constexpr WriteSite kPixelsRowWrite{ReportModule::kWrite, kRoutinePixels, 704, IDS_WRITE_ERROR};

// Run-length writer (815/4).
inline constexpr WriteSite kRleBadRegion{ReportModule::kRle, kRoutineRleWriter, 270, IDS_INVALID_PARAMETER};
inline constexpr WriteSite kRleScratch{ReportModule::kRle, kRoutineRleWriter, 273, IDS_NO_GLOBAL_MEMORY};
inline constexpr WriteSite kRleRowWrite{ReportModule::kRle, kRoutineRleWriter, 319, IDS_WRITE_ERROR};
inline constexpr WriteSite kRleTooLarge{ReportModule::kRle, kRoutineRleWriter, 325, IDS_WRITE_ERROR};
inline constexpr WriteSite kRleFileHeader{ReportModule::kRle, kRoutineRleWriter, 337, IDS_WRITE_ERROR};
inline constexpr WriteSite kRleInfoHeader{ReportModule::kRle, kRoutineRleWriter, 345, IDS_WRITE_ERROR};

}  // namespace write_site

// Reports one failure to the host's error service.
void WriterReport(const WriteSite& site);
// The module instance, whose string table holds the settings file name.
HINSTANCE WriterInstance();
