// Animated GIF writing with giflib: each frame stores only the rectangle that changed since the
// frame before, with its own colour table: exact up to 256 colours, median cut beyond.
#include "platform/host/pictures/animation.h"

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "engine/tick.h"

namespace {

// Integer division: the 30 ms tick gives 3 centiseconds, with no remainder to drift over a long
// animation.
constexpr int kCentisecondsPerTick = kTickMilliseconds / 10;  // a GIF counts in centiseconds
constexpr int kLongestDelay = 65535;  // centiseconds in one frame's delay field

}  // namespace

// giflib's output function: into the file of the writer given as the user data.
int AnimationWriter::WriteToFile(GifFileType* gif, const GifByteType* bytes, int count) {
  auto* writer = static_cast<AnimationWriter*>(gif->UserData);
  // A short count returned from here is how giflib learns that the write failed.
  const std::size_t written =
      std::fwrite(bytes, 1, static_cast<std::size_t>(count), writer->file_.Stream());
  // Only the first failure is kept, since later ones may carry a less telling errno. EIO stands in
  // when errno is zero, so that a nonzero writeErrno_ marks every failed write.
  if (written < static_cast<std::size_t>(count) && writer->writeErrno_ == 0) {
    writer->writeErrno_ = errno != 0 ? errno : EIO;
  }
  return static_cast<int>(written);
}

// EndGif comes first because closing the stream still writes through WriteToFile, which needs the
// file open.
AnimationWriter::~AnimationWriter() {
  EndGif();
  file_.Abandon();
}

// Ends the GIF stream; false when its last bytes cannot be written.
bool AnimationWriter::EndGif() {
  if (gif_ == nullptr) return true;
  int code = 0;
  const bool ended = EGifCloseFile(gif_, &code) == GIF_OK;
  // Dropped whatever the result, so that a later Close or the destructor does not close the handle
  // twice.
  gif_ = nullptr;
  if (!ended) Fail("cannot finish the animation " + path_, code);
  return ended;
}

// The system's reason when a write failed, else giflib's.
void AnimationWriter::Fail(const std::string& what, int code) {
  // The first failure wins. A non-empty error_ also makes AddFrame ignore further frames and keeps
  // Close from committing the file.
  if (!error_.empty()) return;
  error_ =
      what + " (" + (writeErrno_ != 0 ? std::strerror(writeErrno_) : GifErrorString(code)) + ")";
}

bool AnimationWriter::Open(const std::string& path, int width, int height, std::string& error) {
  // GIF stores the width and height in 16 bits each.
  if (width <= 0 || height <= 0 || width > 65535 || height > 65535) {
    error = "an animation of " + std::to_string(width) + "x" + std::to_string(height) +
            " cannot be written";
    return false;
  }
  path_ = path;
  std::string reason;
  if (!file_.Open(path, reason)) {
    error = "cannot create the animation " + path + " (" + reason + ")";
    return false;
  }
  int code = 0;
  // `this` comes back to WriteToFile as the user data, so the writer must stay at one address
  // while the stream is open.
  gif_ = EGifOpen(this, WriteToFile, &code);
  if (gif_ == nullptr) {
    error = "cannot create the animation " + path + " (" + GifErrorString(code) + ")";
    file_.Abandon();
    return false;
  }
  width_ = width;
  height_ = height;
  // The looping and delay extensions belong to GIF89a. The version goes out with the screen
  // descriptor, so it must be chosen before that.
  EGifSetGifVersion(gif_, true);
  // Loop for ever.
  static const unsigned char kApplication[] = "NETSCAPE2.0";
  static const unsigned char kLoop[] = {1, 0, 0};
  // No global colour table is given, so each frame has to bring its own.
  if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR ||
      EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 11, kApplication) == GIF_ERROR ||
      EGifPutExtensionBlock(gif_, 3, kLoop) == GIF_ERROR ||
      EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
    // gif_ stays open here; Close or the destructor ends it.
    Fail("cannot write the animation " + path, gif_->Error);
    error = error_;
    return false;
  }
  return true;
}

// Runs one frame behind: a frame's display time is known only once a different one arrives, so the
// new frame is held and the previous one written. Failures show up in Close.
void AnimationWriter::AddFrame(const std::uint32_t* topDownRgb) {
  if (gif_ == nullptr || !error_.empty()) return;
  const std::size_t count = static_cast<std::size_t>(width_) * height_;
  // The rectangle where this frame differs from the one before: what the viewer shows by the
  // time this one comes up, so that only the pending frame is kept, not a canvas beside it.
  Box box{0, 0, width_, height_};
  if (pendingTicks_ > 0) {
    // Starts inside out, so that the first differing pixel sets all four sides. Differences at
    // (3,5) and (7,2) give left 3, top 2, right 8, bottom 6: a 5x4 box, right and bottom
    // exclusive. With no difference, right stays 0 and the box counts as empty.
    box = Box{width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
      const std::uint32_t* now = topDownRgb + static_cast<std::size_t>(y) * width_;
      const std::uint32_t* before = pending_.data() + static_cast<std::size_t>(y) * width_;
      for (int x = 0; x < width_; ++x) {
        // pending_ was masked when stored, so only the new pixel needs its top byte cleared.
        if ((now[x] & 0xFFFFFF) == before[x]) continue;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
      }
    }
    const bool same = box.right <= box.left;
    // At 3 centiseconds a tick, one frame can last 21845 ticks, exactly 65535. The next equal
    // frame is stored as a new image of one unchanged pixel, which carries on the time.
    if (same && (pendingTicks_ + 1) * kCentisecondsPerTick <= kLongestDelay) {
      ++pendingTicks_;
      return;
    }
    // Must run after the comparison and before pending_ and pendingBox_ are overwritten, as it
    // reads both.
    WritePending();
    if (same) box = Box{0, 0, 1, 1};  // the viewer shows it already: only the time is new
  }
  pending_.resize(count);
  for (std::size_t i = 0; i < count; ++i) pending_[i] = topDownRgb[i] & 0xFFFFFF;
  pendingBox_ = box;
  pendingTicks_ = 1;
}

// Writes pendingBox_ of pending_ as one GIF image: colour indices first, then the table, the delay
// and the rows. It leaves the pending state alone; the callers reset it.
void AnimationWriter::WritePending() {
  const int left = pendingBox_.left, top = pendingBox_.top;
  const int right = pendingBox_.right, bottom = pendingBox_.bottom;
  const int boxWidth = right - left;
  const int boxHeight = bottom - top;
  const std::size_t boxCount = static_cast<std::size_t>(boxWidth) * boxHeight;

  // The colour table: the box's own colours when there are at most 256 of them.
  std::vector<GifByteType> indices(boxCount);
  GifColorType colours[256] = {};
  int colourCount = 0;
  std::unordered_map<std::uint32_t, int> exact;
  bool fits = true;
  for (int y = top; y < bottom && fits; ++y) {
    for (int x = left; x < right; ++x) {
      const std::uint32_t rgb = pending_[static_cast<std::size_t>(y) * width_ + x];
      auto found = exact.find(rgb);
      if (found == exact.end()) {
        // The 257th distinct colour ends the exact attempt: the break leaves the row, and `fits`
        // stops the outer loop.
        if (colourCount == 256) {
          fits = false;
          break;
        }
        colours[colourCount] = {static_cast<GifByteType>(rgb >> 16),
                                static_cast<GifByteType>(rgb >> 8), static_cast<GifByteType>(rgb)};
        // The colour's index is the count before the increment, matching the slot just filled.
        found = exact.emplace(rgb, colourCount++).first;
      }
      indices[static_cast<std::size_t>(y - top) * boxWidth + (x - left)] =
          static_cast<GifByteType>(found->second);
    }
  }
  if (!fits) {
    std::vector<GifByteType> red(boxCount), green(boxCount), blue(boxCount);
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const std::uint32_t rgb = pending_[static_cast<std::size_t>(y) * width_ + x];
        const std::size_t k = static_cast<std::size_t>(y - top) * boxWidth + (x - left);
        red[k] = static_cast<GifByteType>(rgb >> 16);
        green[k] = static_cast<GifByteType>(rgb >> 8);
        blue[k] = static_cast<GifByteType>(rgb);
      }
    }
    // In and out: the most colours allowed going in, the number used coming back. The call fills
    // indices and colours anew, replacing what the exact attempt left half done.
    colourCount = 256;
    if (GifQuantizeBuffer(static_cast<unsigned>(boxWidth), static_cast<unsigned>(boxHeight),
                          &colourCount, red.data(), green.data(), blue.data(), indices.data(),
                          colours) == GIF_ERROR) {
      Fail("cannot reduce a frame's colours for the animation " + path_, E_GIF_ERR_NOT_ENOUGH_MEM);
      return;
    }
  }
  // A table's size is a power of two, at least 2.
  int tableSize = 2;
  while (tableSize < colourCount) tableSize *= 2;
  // Five exact colours get a table of 8, whose last three entries stay black from the zeroed
  // array.
  ColorMapObject* map = GifMakeMapObject(tableSize, colours);
  if (map == nullptr) {
    Fail("cannot make a colour table for the animation " + path_, E_GIF_ERR_NOT_ENOUGH_MEM);
    return;
  }

  GraphicsControlBlock control{};
  // Each image stays on screen beneath the next; without this, storing only the changed rectangle
  // would lose the rest of the picture.
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  // Fits the 16-bit field because AddFrame caps the ticks; 40 ticks give 120.
  control.DelayTime = pendingTicks_ * kCentisecondsPerTick;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t extensionLength = EGifGCBToExtension(&control, extension);
  // The control block applies to the image that follows it, so it goes before the image
  // descriptor.
  bool written = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(extensionLength),
                                  extension) != GIF_ERROR &&
                 EGifPutImageDesc(gif_, left, top, boxWidth, boxHeight, false, map) != GIF_ERROR;
  for (int y = 0; y < boxHeight && written; ++y) {
    written = EGifPutLine(gif_, indices.data() + static_cast<std::size_t>(y) * boxWidth,
                          boxWidth) != GIF_ERROR;
  }
  // giflib keeps its own copy for the image, so the map is released here on success and failure
  // alike.
  GifFreeMapObject(map);
  if (!written) {
    Fail("cannot write a frame of the animation " + path_, gif_->Error);
    return;
  }
}

bool AnimationWriter::Close(std::string& error) {
  if (gif_ == nullptr) {
    error = error_.empty() ? "the animation was not opened" : error_;
    return false;
  }
  // The last frame is still held at this point, as no later one came to push it out.
  if (pendingTicks_ > 0 && error_.empty()) WritePending();
  pendingTicks_ = 0;
  EndGif();
  std::string reason;
  // Comes after EndGif, so that the stream's closing bytes are in the file, and only if nothing
  // failed before, so that a broken animation does not replace what stood at the path.
  if (error_.empty() && !file_.Commit(reason)) {
    error_ = "cannot write the animation " + path_ + " (" + reason + ")";
  }
  file_.Abandon();
  if (!error_.empty()) {
    error = error_;
    return false;
  }
  return true;
}
