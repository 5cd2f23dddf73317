// The rows of an image as the harness holds them: one buffer per block of
// rows, taken when the first row of the block is written, so that memory
// follows the rows that really arrive and never what a header claims.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

class RowStore {
 public:
  RowStore() = default;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;
  RowStore(RowStore&&) = default;
  RowStore& operator=(RowStore&&) = default;

  // `rows` rows of `rowBytes` bytes each. Takes no memory; false when a row
  // or a block of rows could not be addressed on this platform.
  bool Init(uint64_t rowBytes, uint64_t rows);

  // Row y, zero-filled when it is first taken; null when the memory for its
  // block cannot be had (or y is outside the image).
  uint8_t* Row(uint64_t y);
  // Row y if it has been taken, else null (a row that never arrived).
  const uint8_t* Find(uint64_t y) const;

  uint64_t rows() const { return rows_; }
  size_t rowBytes() const { return rowBytes_; }
  // Bytes held by the blocks taken so far.
  uint64_t bytesHeld() const { return held_; }

 private:
  struct Free {
    void operator()(uint8_t* p) const;
  };
  size_t rowBytes_ = 0;
  uint64_t rows_ = 0;
  uint64_t rowsPerBlock_ = 1;
  uint64_t held_ = 0;
  std::map<uint64_t, std::unique_ptr<uint8_t, Free>> blocks_;
  // The block of the last row asked for: rows come in order.
  uint64_t lastIndex_ = UINT64_MAX;
  uint8_t* last_ = nullptr;
};
