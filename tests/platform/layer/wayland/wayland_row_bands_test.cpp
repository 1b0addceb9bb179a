// The rows that each of two buffers lacks and that each frame damages, over a run of frames.
#include "platform/layer/wayland/wayland_row_bands.h"

#include <gtest/gtest.h>

#include <ostream>

namespace layer {

std::ostream& operator<<(std::ostream& out, const RowBand& band) {
  return band.Empty() ? out << "[none]" : out << "[" << band.first << ", " << band.end << ")";
}

namespace {

TEST(WaylandRowBands, BandsJoinCutAndMove) {
  EXPECT_EQ((RowBand{2, 5}.With(RowBand{8, 9})), (RowBand{2, 9}));
  EXPECT_EQ((RowBand{}.With(RowBand{8, 9})), (RowBand{8, 9}));
  EXPECT_EQ((RowBand{3, 3}.With(RowBand{})), (RowBand{}));
  EXPECT_EQ((RowBand{-4, 5}.Within(3)), (RowBand{0, 3}));
  EXPECT_TRUE((RowBand{5, 9}.Within(3)).Empty());
  EXPECT_EQ((RowBand{5, 9}.Moved(-5)), (RowBand{0, 4}));
  EXPECT_TRUE((RowBand{}.Moved(7)).Empty());
}

// Frames go out into the buffer that the compositor gave back, as they do on a compositor that
// keeps the last buffer it was given: 0, 1, 0, 1, ...
TEST(WaylandRowBands, EachBufferTakesWhatChangedSinceItWasWrittenAndEachFrameDamagesOnlyItsOwn) {
  BufferBands bands;
  bands.Reset(100);
  // The first frame: all of it, damaged whole.
  EXPECT_EQ(bands.TakeLacking(0), (RowBand{0, 100}));
  EXPECT_EQ(bands.TakeDamage(), (RowBand{0, 100}));
  EXPECT_FALSE(bands.DamagePending());

  // The second into the other buffer, which was never written: all of it, but only the band
  // that changed is damaged.
  bands.Changed(RowBand{10, 20});
  EXPECT_EQ(bands.TakeLacking(1), (RowBand{0, 100}));
  EXPECT_EQ(bands.TakeDamage(), (RowBand{10, 20}));

  // The third into buffer 0, which lacks the second frame's band and its own.
  bands.Changed(RowBand{50, 60});
  EXPECT_EQ(bands.TakeLacking(0), (RowBand{10, 60}));
  EXPECT_EQ(bands.TakeDamage(), (RowBand{50, 60}));

  // Nothing changed: nothing to damage, and buffer 1 still lacks only the third frame's band.
  bands.Changed(RowBand{});
  EXPECT_FALSE(bands.DamagePending());
  bands.Changed(RowBand{70, 70});
  EXPECT_FALSE(bands.DamagePending());

  // A frame left out (no buffer free): its band waits with the next one's.
  bands.Changed(RowBand{0, 5});
  bands.Changed(RowBand{90, 120});
  EXPECT_EQ(bands.TakeLacking(1), (RowBand{0, 100}));
  EXPECT_EQ(bands.TakeDamage(), (RowBand{0, 100}));
  EXPECT_EQ(bands.TakeLacking(0), (RowBand{0, 100}));
  EXPECT_TRUE(bands.TakeLacking(0).Empty());
}

}  // namespace
}  // namespace layer
