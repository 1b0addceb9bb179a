// Where the layer draws a surface's next frame: the rule, apart from the protocol. The layer
// draws into a buffer that the compositor does not hold, so that the frame goes out without a
// copy; it draws into memory of our own only where no buffer can be the whole picture, or where
// the compositor holds both buffers (the frame is copied in once one comes back).
#pragma once

namespace layer {

// Where the layer drew the last frame.
enum class DrawnInto {
  Own,      // memory of our own
  Buffer,   // one of the part's buffers
  Retired,  // a buffer made anew since, whose pages the compositor may still show
};

enum class DrawNext {
  Same,    // where it drew the last frame, which is up to date
  Buffer,  // the free buffer; its stale rows are those it lacks (all, from memory other than a
           // buffer of the part)
  Own,     // memory of our own, every row stale
};

// `whole`: one buffer of the surface's part is its whole picture upright; `drawnBusy`: the
// compositor holds the buffer drawn into last; `bufferFree`: one of the part's buffers is free.
DrawNext ChooseDrawing(bool whole, DrawnInto drawn, bool drawnBusy, bool bufferFree);

}  // namespace layer
