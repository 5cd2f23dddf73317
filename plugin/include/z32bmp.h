// Z32BMP.fio: the records and calls shared with the host.
//
// Every record is an interface format with fixed byte offsets, little-endian,
// packed; the offsets are checked at compile time below. Handles are stored as
// 32-bit values (see HandleToRec / RecToHandle).
#pragma once
#include <cstddef>
#include <cstdint>

#include "zwin.h"

// ---- handles inside records ---------------------------------------------------
inline uint32_t HandleToRec(const void* h) { return (uint32_t)(uintptr_t)h; }
// Inverse of HandleToRec, which keeps only the low 32 bits. A handle survives the round trip only
// when its value fits in 32 bits; null is stored as 0 and comes back as null.
template <class H>
inline H RecToHandle(uint32_t v) {
  // Going through uintptr_t zero-extends on a 64-bit build: a stored 0xFFFFFFFF comes back as
  // 0x00000000FFFFFFFF, not as an all-ones handle, so compare such a marker in its 32-bit form
  // before widening it.
  return (H)(uintptr_t)v;
}

// ---- data type codes (dwDataType) ---------------------------------------------
enum : uint32_t {
  // Every code is a distinct single bit, but the values do not follow colour depth: black and
  // white is the largest (64) and true colour the smallest (2). Test for the wanted code; a
  // comparison with < or > says nothing about depth.
  kTypeBlackWhite = 64,
  kType16Color = 8,
  kType256Color = 4,
  kTypeGray = 32,
  kTypeHiColor = 16,
  kTypeTrueColor = 2,
};

// Line flags of every line callback.
enum : uint32_t { kLineAny = 1, kLineLast = 2, kLineFirst = 4 };

#pragma pack(push, 1)

// FileData: 801 bytes; the common part (0..735) is the host's layout, the
// private area (736..800) is ours.
struct BmpPrivate {
  // The offsets noted in this struct count from the start of FileData. Inside BmpPrivate itself,
  // subtract 736: dwPaletteOffset is at 0 and dwBitsOffset at 4.
  uint32_t dwPaletteOffset;  // 736
  uint32_t dwBitsOffset;     // 740
  uint32_t dwColorCount;     // 744
  uint32_t dwField748;       // 748; as read: the layout the classic fields cannot describe (read/layout.h), else 0
  uint32_t dw16BitFormat;    // 752
  uint32_t b32Bit;           // 756
  uint32_t bWindowsHeader;   // 760
  uint32_t bRle;             // 764
  uint32_t bInvertedMono;    // 768
  uint32_t bGrayRamp;        // 772
  uint32_t bColorMono;       // 776
  uint32_t bV5Header;        // 780
  uint32_t dwCSType;         // 784
  uint32_t dwProfileOffset;  // 788
  uint32_t dwProfileSize;    // 792
  // Fifteen 32-bit fields and these five bytes make 15 * 4 + 5 = 65 bytes, which takes the record
  // from 736 to exactly 801. A new private value has to come out of these bytes, because growing
  // the struct breaks the size check. The index of the byte in use is kTopDownByte in
  // read/bmp_fields.h.
  uint8_t bReserved[5];      // 796..800; [0] = 1: the file stores rows top-down
};

// The layout holds only under pack(1): some fields are not naturally aligned and the total size is
// odd. Code that fills or reads the record should name the fields, since a plain uint32_t pointer
// into it promises an alignment that not every field has.
struct FileData {
  uint8_t hostField0[4];         // 0
  char szFileName[556];          // 4..559 (name, then host bytes)
  uint16_t wField560;            // 560
  uint16_t wField562;            // 562
  uint8_t hostField564[4];       // 564
  uint32_t dwFileSize;           // 568
  uint32_t bReadable;            // 572
  uint32_t dwField576;           // 576
  uint32_t dwCompression;        // 580
  uint32_t dwField584;           // 584
  uint32_t dwBitsPerPixel;       // 588
  uint32_t dwWidth;              // 592
  uint32_t dwHeight;             // 596
  uint32_t dwXResolution;        // 600
  uint32_t dwYResolution;        // 604
  uint32_t dwDataType;           // 608
  // A uint32_t and not a real handle type, because a pointer-sized field would push everything
  // after it four bytes further in a 64-bit build. The same holds for hPalette2, hProperties and
  // PropertyEntry::hData.
  uint32_t hPalette;             // 612
  uint32_t bDirectInfo;          // 616
  uint32_t dwDirectBitsPerPixel; // 620
  // Signed, unlike dwWidth and dwHeight. Comparing the two kinds directly converts this one to
  // unsigned, where -1 turns into 4294967295.
  int32_t dwDirectWidth;         // 624
  int32_t dwDirectHeight;        // 628
  uint32_t dwDirectXResolution;  // 632
  uint32_t dwDirectYResolution;  // 636
  uint32_t dwDirectDataType;     // 640
  uint32_t hPalette2;            // 644
  uint32_t dwField648;           // 648
  uint32_t dwField652;           // 652
  uint32_t dwField656;           // 656
  uint32_t dwField660;           // 660
  uint8_t hostField664[18];      // 664..681
  uint16_t wField682;            // 682
  uint32_t dwField684;           // 684
  uint8_t hostField688[4];       // 688
  int32_t dwField692;            // 692
  uint32_t dwField696;           // 696
  uint8_t hostField700[4];       // 700
  uint32_t dwField704;           // 704
  uint32_t dwField708;           // 708
  uint32_t dwField712;           // 712
  uint8_t hostField716[10];      // 716..725
  // Offset 726 is 4 * 181 + 2, so this field is misaligned for its type. Without packing the
  // compiler would move it to 728 and shift the rest of the record.
  uint32_t hProperties;          // 726
  char chFormatTag[4];           // 730
  uint16_t wField734;            // 734
  BmpPrivate priv;               // 736
};

// Written as literals and not derived with sizeof, so that the assertions below compare the struct
// with an independent number and a changed field stops the build.
constexpr size_t kFileDataSize = 801;
constexpr size_t kFileDataCommonSize = 736;

// FormatInfo: 112 bytes.
struct FormatInfo {
  uint16_t wField0;         // 0: 575
  uint16_t wCapabilities;   // 2: 63
  uint32_t dwField4;        // 4: 1
  uint32_t dwField8;        // 8: 1
  uint32_t dwField12;       // 12
  uint32_t dwField16;       // 16
  uint32_t dwField20;       // 20
  uint32_t dwField24;       // 24
  // Three letters and the terminator fill the field exactly; a longer name would run into
  // szDescription.
  char szShortName[4];      // 28: "BMP"
  char szDescription[48];   // 32: "Windows Bitmap"
  uint32_t dwField80;       // 80
  uint32_t dwField84;       // 84
  uint32_t dwField88;       // 88
  uint16_t wField92;        // 92
  uint8_t reserved94[18];   // 94..111
};

// ReadRequest: host-owned, words; only the named ones are read.
struct ReadRequest {
  // The checks below pin the named fields up to dwDestHeight at 40, but none of them fixes the
  // total size of this record.
  uint32_t dwHost0;       // 0
  uint32_t dwXStart;      // 4
  uint32_t dwYStart;      // 8
  uint32_t dwXCount;      // 12
  uint32_t dwYCount;      // 16
  uint32_t dwHost20;      // 20
  uint32_t bScaled;       // 24
  uint32_t dwHost28;      // 28
  uint32_t dwHost32;      // 32
  uint32_t dwDestWidth;   // 36
  uint32_t dwDestHeight;  // 40
};

// WriteRequest: five host words.
struct WriteRequest {
  uint32_t dwHost0;   // 0
  // The rectangle is signed here and unsigned in ReadRequest, so range checks cannot be copied
  // from one side to the other: a negative start is possible here, while there the same bits read
  // as a huge positive value.
  int32_t dwXStart;   // 4
  int32_t dwYStart;   // 8
  int32_t dwXCount;   // 12
  int32_t dwYCount;   // 16
};

// True when the block says the file has a Windows version 5 header that
// points at a profile: the only files that get a property list. The save options
// clear bWindowsHeader when OS/2 output is chosen, which ends the offer.
inline bool BmpBlockCarriesProfile(const FileData& fd) {
  return fd.priv.bWindowsHeader != 0 && fd.priv.bV5Header != 0 && fd.priv.dwProfileOffset != 0 &&
         fd.priv.dwProfileSize != 0;
}

// The ids of the property list's two entries.
constexpr uint16_t kPropertyIdProfile = 201;    // the embedded ICC profile
constexpr uint16_t kPropertyIdV5Header = 5900;  // the raw version 5 header

struct PropertyEntry {
  uint32_t dwEntrySize;   // 0: 80
  uint16_t wKind;         // 4: 5
  uint16_t wPropertyId;   // 6: kPropertyIdProfile or kPropertyIdV5Header
  char szName[62];        // 8
  uint8_t reserved70[2];  // 70
  uint32_t dwDataLength;  // 72
  uint32_t hData;         // 76
};

// Room for exactly two entries: 8 + 2 * 80 = 168, and 84 reserved bytes complete the 252. A
// dwCount above 2 would describe entries lying in the reserved bytes.
struct PropertyList {
  uint32_t dwField0;          // 0: 88
  uint32_t dwCount;           // 4: 2
  PropertyEntry entries[2];   // 8, 88
  uint8_t reserved168[84];    // 168..251
};

#pragma pack(pop)

// The field argument may be a nested path such as priv.bRle. It is also turned into text, so a
// failed check names its field, for example "FileData.priv.bRle offset".
#define Z32_CHECK_OFFSET(T, f, off) static_assert(offsetof(T, f) == (off), #T "." #f " offset")
// The hostField gaps have no checks of their own, but a wrong gap size shows up at the next
// checked field: one byte more in szFileName would move wField560 to 561.
Z32_CHECK_OFFSET(FileData, szFileName, 4);
Z32_CHECK_OFFSET(FileData, wField560, 560);
Z32_CHECK_OFFSET(FileData, wField562, 562);
Z32_CHECK_OFFSET(FileData, dwFileSize, 568);
Z32_CHECK_OFFSET(FileData, bReadable, 572);
Z32_CHECK_OFFSET(FileData, dwField576, 576);
Z32_CHECK_OFFSET(FileData, dwCompression, 580);
Z32_CHECK_OFFSET(FileData, dwField584, 584);
Z32_CHECK_OFFSET(FileData, dwBitsPerPixel, 588);
Z32_CHECK_OFFSET(FileData, dwWidth, 592);
Z32_CHECK_OFFSET(FileData, dwHeight, 596);
Z32_CHECK_OFFSET(FileData, dwXResolution, 600);
Z32_CHECK_OFFSET(FileData, dwYResolution, 604);
Z32_CHECK_OFFSET(FileData, dwDataType, 608);
Z32_CHECK_OFFSET(FileData, hPalette, 612);
Z32_CHECK_OFFSET(FileData, bDirectInfo, 616);
Z32_CHECK_OFFSET(FileData, dwDirectBitsPerPixel, 620);
Z32_CHECK_OFFSET(FileData, dwDirectWidth, 624);
Z32_CHECK_OFFSET(FileData, dwDirectHeight, 628);
Z32_CHECK_OFFSET(FileData, dwDirectXResolution, 632);
Z32_CHECK_OFFSET(FileData, dwDirectYResolution, 636);
Z32_CHECK_OFFSET(FileData, dwDirectDataType, 640);
Z32_CHECK_OFFSET(FileData, hPalette2, 644);
Z32_CHECK_OFFSET(FileData, dwField648, 648);
Z32_CHECK_OFFSET(FileData, dwField652, 652);
Z32_CHECK_OFFSET(FileData, dwField656, 656);
Z32_CHECK_OFFSET(FileData, dwField660, 660);
Z32_CHECK_OFFSET(FileData, wField682, 682);
Z32_CHECK_OFFSET(FileData, dwField684, 684);
Z32_CHECK_OFFSET(FileData, dwField692, 692);
Z32_CHECK_OFFSET(FileData, dwField696, 696);
Z32_CHECK_OFFSET(FileData, dwField704, 704);
Z32_CHECK_OFFSET(FileData, dwField708, 708);
Z32_CHECK_OFFSET(FileData, dwField712, 712);
Z32_CHECK_OFFSET(FileData, hProperties, 726);
Z32_CHECK_OFFSET(FileData, chFormatTag, 730);
Z32_CHECK_OFFSET(FileData, wField734, 734);
Z32_CHECK_OFFSET(FileData, priv, 736);
// Repeated field by field because the check on priv alone fixes only where the area starts, not
// the order or width of what is inside it.
Z32_CHECK_OFFSET(FileData, priv.dwPaletteOffset, 736);
Z32_CHECK_OFFSET(FileData, priv.dwBitsOffset, 740);
Z32_CHECK_OFFSET(FileData, priv.dwColorCount, 744);
Z32_CHECK_OFFSET(FileData, priv.dwField748, 748);
Z32_CHECK_OFFSET(FileData, priv.dw16BitFormat, 752);
Z32_CHECK_OFFSET(FileData, priv.b32Bit, 756);
Z32_CHECK_OFFSET(FileData, priv.bWindowsHeader, 760);
Z32_CHECK_OFFSET(FileData, priv.bRle, 764);
Z32_CHECK_OFFSET(FileData, priv.bInvertedMono, 768);
Z32_CHECK_OFFSET(FileData, priv.bGrayRamp, 772);
Z32_CHECK_OFFSET(FileData, priv.bColorMono, 776);
Z32_CHECK_OFFSET(FileData, priv.bV5Header, 780);
Z32_CHECK_OFFSET(FileData, priv.dwCSType, 784);
Z32_CHECK_OFFSET(FileData, priv.dwProfileOffset, 788);
Z32_CHECK_OFFSET(FileData, priv.dwProfileSize, 792);
Z32_CHECK_OFFSET(FileData, priv.bReserved, 796);
// Also catches lost packing: with natural alignment the size would be rounded up to a multiple of
// four and could not be 801.
static_assert(sizeof(FileData) == kFileDataSize, "FileData is 801 bytes");
static_assert(offsetof(FileData, priv) == kFileDataCommonSize, "private area at 736");

Z32_CHECK_OFFSET(FormatInfo, wCapabilities, 2);
Z32_CHECK_OFFSET(FormatInfo, dwField4, 4);
Z32_CHECK_OFFSET(FormatInfo, dwField8, 8);
Z32_CHECK_OFFSET(FormatInfo, szShortName, 28);
Z32_CHECK_OFFSET(FormatInfo, szDescription, 32);
Z32_CHECK_OFFSET(FormatInfo, dwField80, 80);
Z32_CHECK_OFFSET(FormatInfo, wField92, 92);
static_assert(sizeof(FormatInfo) == 112, "FormatInfo is 112 bytes");

Z32_CHECK_OFFSET(ReadRequest, dwXStart, 4);
Z32_CHECK_OFFSET(ReadRequest, dwYStart, 8);
Z32_CHECK_OFFSET(ReadRequest, dwXCount, 12);
Z32_CHECK_OFFSET(ReadRequest, dwYCount, 16);
Z32_CHECK_OFFSET(ReadRequest, bScaled, 24);
Z32_CHECK_OFFSET(ReadRequest, dwDestWidth, 36);
Z32_CHECK_OFFSET(ReadRequest, dwDestHeight, 40);
Z32_CHECK_OFFSET(WriteRequest, dwXStart, 4);
Z32_CHECK_OFFSET(WriteRequest, dwYCount, 16);
static_assert(sizeof(WriteRequest) == 20, "WriteRequest is five words");

Z32_CHECK_OFFSET(PropertyEntry, wKind, 4);
Z32_CHECK_OFFSET(PropertyEntry, wPropertyId, 6);
Z32_CHECK_OFFSET(PropertyEntry, szName, 8);
Z32_CHECK_OFFSET(PropertyEntry, dwDataLength, 72);
Z32_CHECK_OFFSET(PropertyEntry, hData, 76);
static_assert(sizeof(PropertyEntry) == 80, "PropertyEntry is 80 bytes");
Z32_CHECK_OFFSET(PropertyList, dwCount, 4);
Z32_CHECK_OFFSET(PropertyList, entries, 8);
// This offset also proves the size of the array before it: two entries of 80 bytes starting at 8.
Z32_CHECK_OFFSET(PropertyList, reserved168, 168);
static_assert(sizeof(PropertyList) == 252, "PropertyList is 252 bytes");

// ---- callbacks -------------------------------------------------------------------
// ReadLineProc(pRequest, x, y, width, lines, lineArray, flags, -1, 7) > 0 continues.
typedef LONG(WINAPI* ReadLineProc)(ReadRequest* pRequest, LONG x, LONG y, LONG width, LONG lines,
                                   BYTE** lineArray, LONG flags, LONG arg8, LONG arg9);
// WriteLineProc(pRequest, x, y, count, 1, flags, -1, 7): the address of a
// pointer-sized cell holding the line's address; null = host failure, -1 = cancel.
// (On the 32-bit DLL the cell is the 32-bit variable of the host interface.)
typedef BYTE**(WINAPI* WriteLineProc)(WriteRequest* pRequest, LONG x, LONG y, LONG count, LONG lines,
                                      LONG flags, LONG arg7, LONG arg8);
// The cast through intptr_t sign-extends, giving an all-ones pointer at either pointer width. Test
// a WriteLineProc result against this value and against null before dereferencing it, since
// neither is the address of a cell.
#define Z32_WRITE_CANCEL ((BYTE**)(intptr_t)-1)

// ---- the exports (ordinals in resources/z32bmp.def) --------------------------------
// The plug-in is built with hidden symbols; only these names are visible in
// the Linux module (on Windows the module definition makes the export table,
// and the pragma has no effect there).
#pragma GCC visibility push(default)
extern "C" {
LONG WINAPI zfDLLGetFileFmtNum(void);                                                    // 2
LONG WINAPI zfEscape(HFILE hFile, HGLOBAL hFileData, LONG code, LONG_PTR value1, LONG_PTR value2,
                     LONG_PTR value3);                                                  // 4
// The records travel as HGLOBAL: a handle has to be locked with GlobalLock to reach the bytes and
// unlocked afterwards, and is not itself a pointer to the record.
HGLOBAL WINAPI zfBmpGetFormatInfo(void);                                                // 11
HGLOBAL WINAPI zfBmpGetFileData(HFILE hFile, LONG_PTR a2, LONG_PTR a3, LONG_PTR a4);     // 12
LONG WINAPI zfBmpShowDlgFileData(LONG_PTR a1, HWND hWndOwner, HGLOBAL hFileData, LONG_PTR a4, LONG_PTR a5,
                                 LONG_PTR a6);                                          // 14
LONG WINAPI zfBmpShowDlgSaveOption(LONG_PTR a1, HWND hWndOwner, HGLOBAL hFileData, LONG_PTR a4,
                                   LONG_PTR a5);                                        // 15
// According to module_state.h all reads share one line-pointer cell, so pfnReadLine must not start
// another read before this call has returned.
LONG WINAPI zfBmpFileRead(HFILE hFile, LONG_PTR a2, HGLOBAL hFileData, ReadRequest* pRequest,
                          ReadLineProc pfnReadLine, LONG_PTR a6);                        // 16
LONG WINAPI zfBmpFileWrite(HFILE hFile, HGLOBAL hFileData, WriteRequest* pRequest,
                           WriteLineProc pfnWriteLine);                                 // 17
LONG WINAPI zfBmpGetOffsetTable(LONG_PTR a, LONG_PTR b);                                 // 21 = 24
LONG WINAPI zfBmpGetPreviewImage(LONG_PTR a, LONG_PTR b);                                // 22
// The output cell is a 32-bit DWORD in a 64-bit build too, so a handle passed through it has the
// same limit as one stored in a record.
LONG WINAPI zfeGetProperty(HGLOBAL hFileData, DWORD* phPropertyList);                    // 23
LONG WINAPI zfeShowProperty(HWND hWndOwner, HGLOBAL hFileData, LONG_PTR a3, LONG_PTR a4,
                            LONG_PTR a5);                                               // 25
LONG WINAPI zfBmpGetPreview(HFILE hFile, HGLOBAL hFileData, DWORD destWidth, DWORD destHeight,
                            BYTE** lineArray);                                          // 28
}
#pragma GCC visibility pop
