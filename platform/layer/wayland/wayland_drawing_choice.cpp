// Where the layer draws a surface's next frame.
#include "platform/layer/wayland/wayland_drawing_choice.h"

namespace layer {

DrawNext ChooseDrawing(bool whole, DrawnInto drawn, bool drawnBusy, bool bufferFree) {
  if (!whole) return drawn == DrawnInto::Own ? DrawNext::Same : DrawNext::Own;
  // Given back (or never sent): drawn over again, nothing to bring up to date.
  if (drawn == DrawnInto::Buffer && !drawnBusy) return DrawNext::Same;
  if (bufferFree) return DrawNext::Buffer;
  // The compositor holds both: drawn apart. Never into a retired buffer's pages, which the
  // compositor may still be showing.
  return drawn == DrawnInto::Own ? DrawNext::Same : DrawNext::Own;
}

}  // namespace layer
