// A band of a picture's rows.
#include "platform/layer/row_band.h"

#include <algorithm>

namespace layer {

// Joins, cuts and shifts half-open row ranges, returning new bands; a join also takes in any gap
// between the two.
RowBand RowBand::With(const RowBand& other) const {
  if (Empty()) return other;
  if (other.Empty()) return *this;
  return RowBand{std::min(first, other.first), std::max(end, other.end)};
}

RowBand RowBand::Within(int rows) const {
  const RowBand cut{std::max(first, 0), std::min(end, rows)};
  return cut.Empty() ? RowBand{} : cut;
}

std::array<RowBand, 2> RowBand::Without(const RowBand& other) const {
  if (Empty()) return {};
  // An empty band inside this one would otherwise split it: [0, 10) without [5, 5) would give [0,
  // 5) and [5, 10).
  if (other.Empty()) return {*this, RowBand{}};
  const RowBand above{first, std::min(end, other.first)};
  const RowBand below{std::max(first, other.end), end};
  return {above.Empty() ? RowBand{} : above, below.Empty() ? RowBand{} : below};
}

RowBand RowBand::Moved(int rows) const {
  return Empty() ? RowBand{} : RowBand{first + rows, end + rows};
}

bool RowBand::operator==(const RowBand& other) const {
  // Empty bands are all equal, whatever their bounds.
  return (Empty() && other.Empty()) || (first == other.first && end == other.end);
}

}  // namespace layer
