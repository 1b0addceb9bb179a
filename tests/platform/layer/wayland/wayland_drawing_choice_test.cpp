// Where the layer draws a surface's next frame: into a buffer that the compositor does not hold,
// the one it drew into last while that is free, and into memory of our own only where no buffer
// is the whole picture or the compositor holds both.
#include "platform/layer/wayland/wayland_drawing_choice.h"

#include <gtest/gtest.h>

namespace {

using layer::ChooseDrawing;
using layer::DrawNext;
using layer::DrawnInto;

TEST(WaylandDrawingChoice, ABufferTheCompositorDoesNotHoldElseMemoryOfOurOwn) {
  struct Case {
    const char* what;
    bool whole;
    DrawnInto drawn;
    bool drawnBusy, bufferFree;
    DrawNext next;
  };
  const Case cases[] = {
      {"given back: drawn over again", true, DrawnInto::Buffer, false, true, DrawNext::Same},
      {"held: the other buffer", true, DrawnInto::Buffer, true, true, DrawNext::Buffer},
      {"both held: apart", true, DrawnInto::Buffer, true, false, DrawNext::Own},
      {"from our own into a buffer", true, DrawnInto::Own, false, true, DrawNext::Buffer},
      {"our own while both are held", true, DrawnInto::Own, false, false, DrawNext::Same},
      {"a retired buffer is left", true, DrawnInto::Retired, false, true, DrawNext::Buffer},
      {"a retired buffer, both held", true, DrawnInto::Retired, false, false, DrawNext::Own},
      {"no whole buffer: our own", false, DrawnInto::Own, false, true, DrawNext::Same},
      {"no longer whole: out of the buffer", false, DrawnInto::Buffer, false, true, DrawNext::Own},
      {"no longer whole, retired", false, DrawnInto::Retired, false, true, DrawNext::Own},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(ChooseDrawing(each.whole, each.drawn, each.drawnBusy, each.bufferFree), each.next)
        << each.what;
  }
}

}  // namespace
