#include "row_store.h"

#include <cstdlib>

namespace {
// A block holds this much or one row, whichever is more: large enough that
// the blocks cost nothing per row, small enough that a file that stops early
// costs little beyond what it held.
constexpr uint64_t kBlockBytes = 4u << 20;
}  // namespace

void RowStore::Free::operator()(uint8_t* p) const { std::free(p); }

bool RowStore::Init(uint64_t rowBytes, uint64_t rows) {
  blocks_.clear();
  lastIndex_ = UINT64_MAX;
  last_ = nullptr;
  held_ = 0;
  if (rowBytes > (uint64_t)SIZE_MAX) return false;
  rowBytes_ = (size_t)rowBytes;
  rows_ = rows;
  rowsPerBlock_ = rowBytes == 0 ? 1 : kBlockBytes / rowBytes;
  if (rowsPerBlock_ == 0) rowsPerBlock_ = 1;
  if (rows != 0 && rowsPerBlock_ > rows) rowsPerBlock_ = rows;
  return true;
}

uint8_t* RowStore::Row(uint64_t y) {
  if (y >= rows_ || rowBytes_ == 0) return nullptr;
  const uint64_t index = y / rowsPerBlock_;
  if (index != lastIndex_) {
    auto it = blocks_.find(index);
    if (it == blocks_.end()) {
      // calloc: large blocks come as fresh pages, zero without a pass of ours.
      uint8_t* p = static_cast<uint8_t*>(std::calloc((size_t)rowsPerBlock_, rowBytes_));
      if (p == nullptr) return nullptr;
      try {
        it = blocks_.emplace(index, std::unique_ptr<uint8_t, Free>(p)).first;
      } catch (...) {  // the map's node: nothing may be thrown into the plug-in's callers
        return nullptr;
      }
      held_ += rowsPerBlock_ * rowBytes_;
    }
    lastIndex_ = index;
    last_ = it->second.get();
  }
  return last_ + (size_t)(y % rowsPerBlock_) * rowBytes_;
}

const uint8_t* RowStore::Find(uint64_t y) const {
  if (y >= rows_ || rowBytes_ == 0) return nullptr;
  auto it = blocks_.find(y / rowsPerBlock_);
  if (it == blocks_.end()) return nullptr;
  return it->second.get() + (size_t)(y % rowsPerBlock_) * rowBytes_;
}
