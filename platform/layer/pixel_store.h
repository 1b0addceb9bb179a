// Where a window's client pixels live: storage of its own, or memory lent by the backend.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/layer/backend.h"
#include "platform/layer/large_memory.h"

namespace layer {

// A window's client area, top row first, 0x00RRGGBB: storage of its own, or memory that the
// backend lends for the window's surface and sends as it stands. Lent memory may move (a backend
// that shows one of several buffers lends the free one); rows that the new memory lacks are
// brought up to date from where they stand as soon as anything reads or writes the pixels, except
// through the few calls below that write whole rows and take the old rows from `CurrentRow`.
class PixelStore {
 public:
  std::uint32_t* data() {
    CatchUp();
    blank_ = false;
    return lent_ != nullptr ? lent_ : own_.get();
  }
  const std::uint32_t* data() const {
    CatchUp();
    return lent_ != nullptr ? lent_ : own_.get();
  }
  std::size_t size() const { return lent_ != nullptr ? lentCount_ : ownCount_; }
  bool empty() const { return size() == 0; }
  bool lent() const { return lent_ != nullptr; }
  // When memory is short this throws and leaves the store as it was. Black pixels are not
  // written: their pages come from the system when first touched.
  void assign(std::size_t count, std::uint32_t value) {
    std::unique_ptr<std::uint32_t[]> fresh(new std::uint32_t[count]);
    if (value == 0) {
      PreferHugePages(fresh.get(), count * sizeof(std::uint32_t));
      ZeroWithoutWriting(fresh.get(), count * sizeof(std::uint32_t));
    } else {
      std::fill_n(fresh.get(), count, value);
    }
    own_ = std::move(fresh);
    ownCount_ = count;
    lent_ = nullptr;
    blank_ = value == 0;
    Forget();
  }
  // From now on the pixels live in `memory`, `width` pixels a row, which takes the present ones
  // (as many; memory that a backend lends is black at first, so a store never drawn into takes
  // nothing); the own storage is given up.
  void Lend(std::uint32_t* memory, int width) {
    const bool blank = blank_;
    const std::uint32_t* present = data();
    if (present != memory && !blank) std::copy(present, present + size(), memory);
    lentCount_ = size();
    lent_ = memory;
    width_ = static_cast<std::size_t>(std::max(width, 1));
    blank_ = false;
    own_.reset();
    ownCount_ = 0;
  }
  // The backend lends `moved` in place of what the pixels live in now, `width` pixels a row.
  void Move(const DrawingMemory& moved, int width) {
    if (moved.pixels == nullptr || moved.pixels == lent_ || width <= 0) return;
    if (lent_ == nullptr || moved.current == nullptr) {
      Lend(moved.pixels, width);  // from storage of our own: copied now, and given up
      return;
    }
    CatchUp();  // rows still owed to the memory left behind go along with it
    lent_ = moved.pixels;
    current_ = moved.current;
    width_ = static_cast<std::size_t>(width);
    const int rows = static_cast<int>(lentCount_ / width_);
    stale_.assign(static_cast<std::size_t>(rows), false);
    staleCount_ = 0;
    for (const RowBand& band : moved.stale) {
      const RowBand within = band.Within(rows);
      for (int row = within.first; row < within.end; ++row) MarkStale(row);
    }
  }

  // Whole rows written in place (they need not be brought up to date first).
  std::uint32_t* Unsynced() {
    blank_ = false;
    return lent_ != nullptr ? lent_ : own_.get();
  }
  bool Stale(int row) const {
    return staleCount_ > 0 && static_cast<std::size_t>(row) < stale_.size() && stale_[row];
  }
  // Row `row` as the picture stands: in the old memory while it is stale.
  const std::uint32_t* CurrentRow(int row) const {
    const std::uint32_t* memory = lent_ != nullptr ? lent_ : own_.get();
    return (Stale(row) ? current_ : memory) + static_cast<std::size_t>(row) * width_;
  }
  void RowWritten(int row) {
    if (!Stale(row)) return;
    stale_[row] = false;
    if (--staleCount_ == 0) current_ = nullptr;
  }
  void CatchUpRow(int row) const {
    if (!Stale(row)) return;
    std::memcpy(lent_ + static_cast<std::size_t>(row) * width_,
                current_ + static_cast<std::size_t>(row) * width_, width_ * sizeof(std::uint32_t));
    stale_[row] = false;
    if (--staleCount_ == 0) current_ = nullptr;
  }

  std::vector<std::uint32_t> Copy() const { return {data(), data() + size()}; }

 private:
  void MarkStale(int row) {
    if (stale_[row]) return;
    stale_[row] = true;
    ++staleCount_;
  }
  void CatchUp() const {
    for (std::size_t row = 0; staleCount_ > 0 && row < stale_.size(); ++row) {
      CatchUpRow(static_cast<int>(row));
    }
  }
  void Forget() {
    stale_.clear();
    staleCount_ = 0;
    current_ = nullptr;
  }

  std::unique_ptr<std::uint32_t[]> own_;
  std::size_t ownCount_ = 0;
  bool blank_ = false;  // own storage, black and never drawn into since
  std::uint32_t* lent_ = nullptr;
  std::size_t lentCount_ = 0;
  // Lent memory that moved: which of its rows are older than the picture, and where they stand.
  mutable std::vector<bool> stale_;
  mutable std::size_t staleCount_ = 0;
  mutable const std::uint32_t* current_ = nullptr;
  std::size_t width_ = 0;
};

}  // namespace layer
