#include "palette.h"

#include "global_block.h"
#include "safe_math.h"

HPALETTE BmpLoadPalette(HFILE hFile, BmpPrivate* priv, bool twoEntryRules) {
  const uint32_t count = priv->dwColorCount;
  // The count comes from the header unchecked; one that the palette's entry
  // count cannot carry fails here as a palette that cannot be created, before
  // it sizes anything.
  if (count == 0 || count > kMaxPaletteEntries) return nullptr;
  const uint32_t entrySize = priv->dwPaletteOffset == 26 ? 3 : 4;

  uint32_t tableBytes = 0, recordBytes = 0;
  if (!(SafeSize(count) * SafeSize(entrySize)).FitsBuffer(&tableBytes)) return nullptr;
  if (!(SafeSize(4) + SafeSize(count) * SafeSize(4)).FitsBuffer(&recordBytes)) return nullptr;

  GlobalBlock table, record;
  if (!table.Allocate(tableBytes) || !record.Allocate(recordBytes)) return nullptr;
  const BYTE* raw = table.Lock();
  BYTE* rec = record.Lock();
  if (raw == nullptr || rec == nullptr) return nullptr;

  // LOGPALETTE header: version 0x300, then the 16-bit entry count.
  rec[0] = 0x00;
  rec[1] = 0x03;
  rec[2] = (BYTE)count;
  rec[3] = (BYTE)(count >> 8);

  int32_t seekTo = 0;
  if (!SafeSize(priv->dwPaletteOffset).FitsSeek(&seekTo)) return nullptr;  // beyond any file: a short table
  if (_llseek(hFile, seekTo, FILE_BEGIN) != seekTo) return nullptr;
  if (_lread(hFile, const_cast<BYTE*>(raw), tableBytes) != tableBytes) return nullptr;

  BYTE* entries = rec + 4;
  bool gray = true;
  for (uint32_t i = 0; i < count; ++i) {
    const BYTE b = raw[i * entrySize + 0], g = raw[i * entrySize + 1], r = raw[i * entrySize + 2];
    entries[4 * i + 0] = r;
    entries[4 * i + 1] = g;
    entries[4 * i + 2] = b;
    entries[4 * i + 3] = 0;
    if (r != i || g != i || b != i) gray = false;
  }
  if (count == 256 && gray) priv->bGrayRamp = 1;

  // A one-entry table names no colour for the pixels of value 1, so no
  // black-and-white reading of it can be right: the image goes to the host
  // as the indices 0 and 1 with the table as it stands, the way every reader
  // (the preview among them) hands over a two-colour table with a colour.
  if (count == 1 && twoEntryRules) priv->bColorMono = 1;
  if (count == 2 && twoEntryRules) {
    auto sum = [&](int e) { return (uint32_t)entries[4 * e] + entries[4 * e + 1] + entries[4 * e + 2]; };
    auto lum = [&](int e) { return Luminance(entries[4 * e], entries[4 * e + 1], entries[4 * e + 2]); };
    for (int e = 0; e < 2; ++e)
      if (sum(e) != 0 && sum(e) != 765) priv->bColorMono = 1;
    if (priv->bColorMono == 0) {
      if (lum(0) > lum(1)) {
        for (int c = 0; c < 3; ++c) {
          entries[c] = 0;
          entries[4 + c] = 255;
        }
        priv->bInvertedMono = 1;
      } else {
        priv->bInvertedMono = 0;
      }
    }
  }

  return CreatePalette(reinterpret_cast<const LOGPALETTE*>(rec));
}
