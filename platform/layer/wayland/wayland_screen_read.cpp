// The picture that the saver starts from: each output captured without the cursor through
// ext-image-copy-capture where the compositor offers it, else wlr-screencopy, else KWin's
// screenshot service, turned upright and put at its place in the one screen; as it is now, or as
// it was when the host froze it.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "platform/layer/large_memory.h"
#include "platform/layer/wayland/wayland_bounded_arithmetic.h"
#include "platform/layer/wayland/wayland_internal.h"
#include "platform/layer/wayland/wayland_kwin_screenshot.h"

namespace layer {
namespace {

// What the compositor has told about one screencopy frame. The listener's handlers fill it while
// events are dispatched, and ScreencopyCapturing reads it to decide whether to go on waiting, copy
// or give up.
struct Capture {
  std::uint32_t format = 0;
  int width = 0, height = 0, stride = 0;
  bool described = false;  // a wl_shm buffer was offered
  bool offersDone = false;
  bool yInverted = false;
  bool ready = false, failed = false;
};

Capture& CaptureOf(void* data) {
  return *static_cast<Capture*>(data);
}

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
  Capture& capture = CaptureOf(data);
  // Both hold a 32-bit DIB row's bytes; the fourth is not read.
  if (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888) return;
  // The first usable offer is kept, so format, size and stride come from the same event. Offers in
  // other formats leave `described` false, and no copy is asked for.
  if (capture.described) return;
  capture.format = format;
  capture.width = static_cast<int>(width);
  capture.height = static_cast<int>(height);
  capture.stride = static_cast<int>(stride);
  capture.described = true;
}

void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  CaptureOf(data).yInverted = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}

void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  CaptureOf(data).ready = true;
}

// A failure ends both waits, since Described and Finished each count it as an answer.
void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
  CaptureOf(data).failed = true;
}

void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t) {}

void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}

// Ends the list of offers from version 3 on; until then a usable buffer may still follow, and
// Described holds back.
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  CaptureOf(data).offersDone = true;
}

const zwlr_screencopy_frame_v1_listener kFrameListener = {OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                          OnDamage, OnDmabuf, OnBufferDone};

// The screen's picture, all black, in huge pages where the system has them.
void MakeBlackScreen(std::vector<std::uint32_t>& screen, std::size_t pixels) {
  screen.clear();
  // Room is reserved without being written, so that the advice about huge pages comes before
  // `assign` first touches the memory.
  screen.reserve(pixels);
  PreferHugePages(screen.data(), pixels * sizeof(std::uint32_t));
  screen.assign(pixels, 0u);
}

}  // namespace

// Defined where the full KwinScreenshots type is included, which `delete` needs to run its
// destructor.
void KwinScreenshotsRelease::operator()(KwinScreenshots* screenshots) const {
  delete screenshots;
}

// Captures one output by name and puts it straight into `screen`. On failure it returns false with
// `error` set, before anything is written to the screen.
bool WaylandBackend::Impl::CaptureFromKwin(const WaylandOutput& output, std::uint32_t* screen,
                                           std::string& error) {
  if (output.name.empty()) {
    error = "KWin names no output: its screenshot service reads outputs by name";
    return false;
  }
  KwinShot shot;
  KwinFailure failure = KwinFailure::Failed;
  if (!screenRead.kwin->Capture(output.name, output.place.width, output.place.height, shot, failure,
                                error))
    return false;
  // `transform` and `yInverted` keep their defaults: the shot is put as upright, first row first.
  OutputCapture pixels;
  pixels.bytes = shot.bytes.data();
  pixels.width = static_cast<int>(shot.description.width);
  pixels.height = static_cast<int>(shot.description.height);
  pixels.stride = pixels.width * 4;  // kept without the rows' padding
  PutCapture(pixels, output.place, screen, outputs.layout.width, outputs.layout.height);
  return true;
}

// All or nothing: the picture is built in a local vector, and one failed output returns before the
// frozen screen is touched. Outputs without a place are passed over and stay black.
bool WaylandBackend::Impl::ReadScreenFromKwin(std::string& error) {
  std::vector<std::uint32_t> screen;
  MakeBlackScreen(screen, static_cast<std::size_t>(outputs.layout.width) *
                              static_cast<std::size_t>(outputs.layout.height));
  for (const auto& output : outputs.all) {
    if (output->placed && !CaptureFromKwin(*output, screen.data(), error)) return false;
  }
  screenRead.frozenScreen = std::move(screen);
  screenRead.frozen = true;
  return true;
}

// Each member is tested on its own, so a buffer that Make left half done is released as far as it
// got.
CaptureBuffer::~CaptureBuffer() {
  if (buffer != nullptr) wl_buffer_destroy(buffer);
  if (memory != nullptr) munmap(memory, bytes);
  if (file >= 0) close(file);
}

// On failure it returns at once and leaves what it has already opened to the destructor. The size
// in `bytes` is kept as a member because munmap needs it again.
bool CaptureBuffer::Make(wl_shm* shm, const std::string& name, int width, int height, int stride,
                         std::uint32_t format) {
  // One wl_shm pool holds it, whatever sizes the compositor gave.
  if (!SharedBufferBytes(width, height, stride, bytes)) return false;
  file = SharedMemoryFile(name, bytes);
  if (file < 0) return false;
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
  // MAP_FAILED is not null, so `memory` is set only after this test; otherwise the destructor
  // would unmap an address that was never mapped.
  if (mapped == MAP_FAILED) return false;
  memory = mapped;
  wl_shm_pool* pool = wl_shm_create_pool(shm, file, static_cast<std::int32_t>(bytes));
  buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
  // The pool can go at once: the compositor keeps its memory for as long as a buffer made from it
  // exists.
  wl_shm_pool_destroy(pool);
  return true;
}

namespace {

// One output through wlr-screencopy: its frame, and the buffer that the frame is copied into.
class ScreencopyCapturing : public OutputCapturing {
 public:
  ScreencopyCapturing(WaylandBackend::Impl& impl, const WaylandOutput& output)
      : impl_(impl), place_(output.place), transform_(output.transform) {
    // The 0 asks for the picture without the cursor.
    frame_ =
        zwlr_screencopy_manager_v1_capture_output(impl.screenRead.screenCopy, 0, output.output);
    // The frame's events write into `capture_`, so this object must stay where it is until the
    // frame is destroyed.
    zwlr_screencopy_frame_v1_add_listener(frame_, &kFrameListener, &capture_);
    // Version 3 lists every kind of buffer it offers before buffer_done; earlier ones offer
    // wl_shm alone.
    listsOffers_ = zwlr_screencopy_frame_v1_get_version(frame_) >= 3;
  }
  // The frame goes first; `buffer_`, which the frame may be copying into, is released after this
  // body as a member.
  ~ScreencopyCapturing() override { zwlr_screencopy_frame_v1_destroy(frame_); }
  // A copy would share the frame and destroy it twice, while the events still went to the first
  // object.
  ScreencopyCapturing(const ScreencopyCapturing&) = delete;
  ScreencopyCapturing& operator=(const ScreencopyCapturing&) = delete;

  // True once the compositor has said enough for AskCopy to act: all offers listed, the one offer
  // of an earlier version seen, or a failure.
  bool Described() const override {
    return capture_.failed || (listsOffers_ ? capture_.offersDone : capture_.described);
  }
  // The buffer is made exactly as offered, because the protocol treats a buffer of another format,
  // size or stride as an error. Without a usable offer or memory nothing is asked, and Put tells
  // why.
  void AskCopy() override {
    if (capture_.failed || !capture_.described) return;
    if (!buffer_.Make(impl_.connection.shm, impl_.connection.program.name + "-screen",
                      capture_.width, capture_.height, capture_.stride, capture_.format)) {
      noMemory_ = true;
      return;
    }
    zwlr_screencopy_frame_v1_copy(frame_, buffer_.buffer);
    asked_ = true;
  }
  // Counts as finished when no copy was asked for, so an output that cannot be captured does not
  // hold up the others.
  bool Finished() const override { return !asked_ || capture_.ready || capture_.failed; }
  bool Put(std::uint32_t* screen, int screenWidth, int screenHeight, std::string& error) override {
    // The memory is read only after ready, when the copy is complete. The reasons are tested from
    // the most certain down; a copy asked for but unanswered when the wait ended falls to the
    // last.
    if (!capture_.ready) {
      error = capture_.failed       ? "wlr-screencopy failed"
              : noMemory_           ? "no shared memory for wlr-screencopy's buffer"
              : !capture_.described ? "wlr-screencopy offers no 32-bit shared-memory buffer"
                                    : "wlr-screencopy did not answer";
      return false;
    }
    OutputCapture pixels;
    pixels.bytes = static_cast<const std::uint8_t*>(buffer_.memory);
    pixels.width = capture_.width;
    pixels.height = capture_.height;
    pixels.stride = capture_.stride;
    pixels.yInverted = capture_.yInverted;
    pixels.transform = transform_;
    PutCapture(pixels, place_, screen, screenWidth, screenHeight);
    return true;
  }

 private:
  WaylandBackend::Impl& impl_;
  const ScreenRect place_;
  const OutputTransform transform_;
  zwlr_screencopy_frame_v1* frame_ = nullptr;
  Capture capture_;
  bool listsOffers_ = false;
  CaptureBuffer buffer_;
  bool asked_ = false;     // the copy was asked for
  bool noMemory_ = false;  // no buffer could be made
};

}  // namespace

std::unique_ptr<OutputCapturing> WaylandBackend::Impl::StartScreencopy(
    const WaylandOutput& output) {
  return std::make_unique<ScreencopyCapturing>(*this, output);
}

// Returns null with `error` set when the output has no place or no capture protocol is there;
// otherwise the capture is begun, and its failures show only in Put.
std::unique_ptr<OutputCapturing> WaylandBackend::Impl::StartCapture(const WaylandOutput& output,
                                                                    std::string& error) {
  if (!output.placed) {
    error = "it has no place in the layout";
    return nullptr;
  }
  if (HasExtCapture()) return StartExtCapture(output);
  if (screenRead.screenCopy != nullptr) return StartScreencopy(output);
  error = "the compositor offers no screen capture";
  return nullptr;
}

// Fills `screen` with the whole layout, whatever fails: an output that cannot be captured stays
// black and the others are still put. The protocols go through start, description, copy and put,
// with a time limit on each of the two waits; KWin's service is asked output by output.
void WaylandBackend::Impl::CaptureScreen(std::vector<std::uint32_t>& screen) {
  const auto tell = [this](const WaylandOutput& output, const std::string& error) {
    // One message for the backend's life, however many outputs or later captures fail.
    if (screenRead.captureFailureTold) return;
    std::fprintf(stderr, "%s: cannot capture the output %s (%s); it is black in the picture\n",
                 connection.program.name.c_str(),
                 output.name.empty() ? "without a name" : output.name.c_str(), error.c_str());
    screenRead.captureFailureTold = true;
  };
  const std::size_t pixels = static_cast<std::size_t>(outputs.layout.width) *
                             static_cast<std::size_t>(outputs.layout.height);
  // KWin's service is used only when neither capture protocol is there.
  if (screenRead.kwin != nullptr && !HasExtCapture() && screenRead.screenCopy == nullptr) {
    MakeBlackScreen(screen, pixels);
    for (const auto& output : outputs.all) {
      std::string error;
      if (!output->placed) {
        tell(*output, "it has no place in the layout");
      } else if (!CaptureFromKwin(*output, screen.data(), error)) {
        tell(*output, error);
      }
    }
    return;
  }
  // Every output at once: the compositor copies them all while we wait once.
  std::vector<std::pair<const WaylandOutput*, std::unique_ptr<OutputCapturing>>> captures;
  for (const auto& output : outputs.all) {
    std::string error;
    if (auto capturing = StartCapture(*output, error)) {
      captures.emplace_back(output.get(), std::move(capturing));
    } else {
      tell(*output, error);
    }
  }
  // Takes the state to test as a pointer to member, so both waits share it. With no captures it is
  // true at once and nothing is waited for.
  const auto all = [&captures](bool (OutputCapturing::*state)() const) {
    return std::all_of(captures.begin(), captures.end(),
                       [state](const auto& capture) { return (capture.second.get()->*state)(); });
  };
  Flush();
  DispatchUntil([&] { return all(&OutputCapturing::Described); }, kCaptureMilliseconds);
  // Also called for captures whose description did not come in time; AskCopy checks for itself
  // whether there is a buffer to copy into.
  for (auto& capture : captures) capture.second->AskCopy();
  Flush();
  // The picture is made while the compositor copies.
  MakeBlackScreen(screen, pixels);
  DispatchUntil([&] { return all(&OutputCapturing::Finished); }, kCaptureMilliseconds);
  // Each Put writes within its output's own place, so a failed one leaves just that place black.
  for (auto& [output, capturing] : captures) {
    std::string error;
    if (!capturing->Put(screen.data(), outputs.layout.width, outputs.layout.height, error)) {
      tell(*output, error);
    }
  }
  // Releases the frames and buffers before the flush, so that their destroy requests go out with
  // it.
  captures.clear();
  Flush();
}

void WaylandBackend::FreezeScreen() {
  Impl& w = *impl_;
  // The first frozen picture stays; freezing again does not replace it.
  if (w.screenRead.frozen) return;
  w.CaptureScreen(w.screenRead.frozenScreen);
  w.screenRead.frozen = true;
}

// Only sets the wish; ReadScreen frees the picture after a read that covers the whole screen.
void WaylandBackend::ForgetScreenOnceRead() {
  impl_->screenRead.forgetOnceRead = true;
}

// Fills all width x height pixels of `out`, rows `width` apart. While nothing is frozen, each call
// captures the whole screen anew, however small the rectangle.
void WaylandBackend::ReadScreen(int x, int y, int width, int height, std::uint32_t* out) {
  Impl& w = *impl_;
  if (width <= 0 || height <= 0) return;
  std::vector<std::uint32_t> live;
  if (!w.screenRead.frozen) w.CaptureScreen(live);
  const std::vector<std::uint32_t>& screen = w.screenRead.frozen ? w.screenRead.frozenScreen : live;
  const int left = std::max(x, 0), top = std::max(y, 0);
  int right = std::min(x + width, w.outputs.layout.width);
  int bottom = std::min(y + height, w.outputs.layout.height);
  // A frozen picture that was already forgotten is empty while `frozen` stays true, so later reads
  // are black rather than a new capture.
  if (screen.empty()) {
    right = left;
    bottom = top;
  }
  // Each pixel written once: the screen's where it has one, black beyond it.
  for (int row = 0; row < height; ++row) {
    std::uint32_t* line = out + static_cast<std::size_t>(row) * width;
    const int screenRow = y + row;
    if (screenRow < top || screenRow >= bottom || right <= left) {
      std::fill(line, line + width, 0u);
      continue;
    }
    const std::uint32_t* source =
        screen.data() + static_cast<std::size_t>(screenRow) * w.outputs.layout.width;
    // With x = -10, width = 100 and a screen 50 wide, `left` is 0 and `right` 50: 10 black pixels,
    // 50 copied, 40 black.
    std::fill(line, line + (left - x), 0u);
    std::copy(source + left, source + right, line + (left - x));
    std::fill(line + (right - x), line + width, 0u);
  }
  // A read of only a part keeps the picture, since the rest may still be asked for.
  const bool whole = x <= 0 && y <= 0 && x + width >= w.outputs.layout.width &&
                     y + height >= w.outputs.layout.height;
  if (w.screenRead.frozen && w.screenRead.forgetOnceRead && whole) {
    // Swapping with an empty vector gives the memory back; clear() would keep it reserved.
    std::vector<std::uint32_t>().swap(w.screenRead.frozenScreen);
  }
}

}  // namespace layer
