// A band of a picture's rows: what changed in a frame, what a buffer lacks, where a box is drawn.
#pragma once

#include <array>

namespace layer {

// Rows [first, end); empty when end <= first.
struct RowBand {
  int first = 0, end = 0;

  bool Empty() const { return end <= first; }
  // The smallest band that holds both.
  RowBand With(const RowBand& other) const;
  // The part within rows [0, rows).
  RowBand Within(int rows) const;
  // What is left of the band without `other`: the part above it and the part below it.
  std::array<RowBand, 2> Without(const RowBand& other) const;
  // The band `rows` further down (negative: up).
  RowBand Moved(int rows) const;
  bool operator==(const RowBand& other) const;
};

}  // namespace layer
