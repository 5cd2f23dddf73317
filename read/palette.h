// Palette loader: the file's colour table as a logical palette, and the three
// kinds of table that change how the image is handed to the host.
#pragma once
#include "z32bmp.h"
#include "zwin.h"

// The largest colour count a logical palette can carry (its entry count is a
// 16-bit field).
constexpr uint32_t kMaxPaletteEntries = 0xFFFF;

// Reads dwColorCount entries at dwPaletteOffset (3 bytes each for an OS/2
// table at offset 26, else 4) and returns a new palette, or 0 on any failure
// (no memory, a table cut short by the end of the file, a count beyond
// kMaxPaletteEntries, a palette that cannot be created). Reports nothing: the
// probe answers a 0. Sets bGrayRamp for a 256-entry grey ramp; for two-entry
// tables of 1-bit files (twoEntryRules), bColorMono when an entry is neither
// black nor white, else bInvertedMono when the brighter entry comes first (the
// entries are then rewritten to black, white). Flags are only ever set.
// The file is left positioned after the table.
HPALETTE BmpLoadPalette(HFILE hFile, BmpPrivate* priv, bool twoEntryRules);

// (299 r + 587 g + 114 b) / 1000, truncated.
constexpr uint32_t Luminance(uint32_t r, uint32_t g, uint32_t b) { return (299 * r + 587 * g + 114 * b) / 1000; }

// Delete the palette kept in hPalette (or hPalette2) and store 0 there: what
// every failed or stopped read does. The fields are read and written through
// the packed record, never through a pointer to the field.
inline void DeleteFilePalette(FileData* fd) {
  if (fd->hPalette != 0) {
    DeleteObject(RecToHandle<HPALETTE>(fd->hPalette));
    fd->hPalette = 0;
  }
}
inline void DeleteFilePalette2(FileData* fd) {
  if (fd->hPalette2 != 0) {
    DeleteObject(RecToHandle<HPALETTE>(fd->hPalette2));
    fd->hPalette2 = 0;
  }
}
