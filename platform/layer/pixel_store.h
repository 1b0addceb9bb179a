// Where a window's client pixels live: storage of its own, or memory lent by the backend.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace layer {

// A window's client area, top row first, 0x00RRGGBB: storage of its own, or memory that the
// backend lends for the window's surface and sends as it stands.
class PixelStore {
 public:
  std::uint32_t* data() { return lent_ != nullptr ? lent_ : own_.data(); }
  const std::uint32_t* data() const { return lent_ != nullptr ? lent_ : own_.data(); }
  std::size_t size() const { return lent_ != nullptr ? lentCount_ : own_.size(); }
  bool empty() const { return size() == 0; }
  bool lent() const { return lent_ != nullptr; }
  // When memory is short this throws and leaves the store as it was.
  void assign(std::size_t count, std::uint32_t value) {
    own_.assign(count, value);
    lent_ = nullptr;
  }
  // From now on the pixels live in `memory`, which takes the present ones (as many); the own
  // storage is given up.
  void Lend(std::uint32_t* memory) {
    std::copy(own_.begin(), own_.end(), memory);
    lentCount_ = own_.size();
    lent_ = memory;
    std::vector<std::uint32_t>().swap(own_);
  }
  std::vector<std::uint32_t> Copy() const { return {data(), data() + size()}; }

 private:
  std::vector<std::uint32_t> own_;
  std::uint32_t* lent_ = nullptr;
  std::size_t lentCount_ = 0;
};

}  // namespace layer
