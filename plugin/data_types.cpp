#include "data_types.h"

#include "resource.h"

namespace {

constexpr uint32_t kRle8 = 1, kRle4 = 2;

// code, host bits, indexed, whole rows, file bits, file colours, run length, preview bytes, name
constexpr DataTypeFacts kFacts[] = {
    {kTypeBlackWhite, 1, true, true, 1, 2, 0, 1, IDS_TYPE_BLACK_WHITE},
    {kType16Color, 8, true, true, 4, 16, kRle4, 1, IDS_TYPE_16_COLOR},
    {kType256Color, 8, true, false, 8, 256, kRle8, 1, IDS_TYPE_256_COLOR},
    // Grey levels are written with a grey ramp for a colour table.
    {kTypeGray, 8, false, false, 8, 256, kRle8, 1, IDS_TYPE_GRAY},
    {kTypeHiColor, 16, false, false, 16, 0, 0, 3, IDS_TYPE_HICOLOR},
    {kTypeTrueColor, 24, false, false, 24, 0, 0, 3, IDS_TYPE_TRUE_COLOR},
};

}  // namespace

const DataTypeFacts* FactsOf(uint32_t dataType) {
  for (const DataTypeFacts& f : kFacts)
    if (f.code == dataType) return &f;
  return nullptr;
}
