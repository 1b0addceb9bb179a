// The standard screen capture, ext-image-copy-capture: a session on each output's capture source,
// a wl_shm buffer of the size and format that the session announces, one frame copied into it
// (its damage ignored: the whole buffer is new), turned upright as the frame's transform says.
#include <algorithm>

#include "ext-image-capture-source-v1-client-protocol.h"
#include "ext-image-copy-capture-v1-client-protocol.h"
#include "platform/layer/wayland/wayland_internal.h"

namespace layer {

// The compositor announces the two globals separately and in no promised order, so either pointer
// may be null for a while. HasExtCapture answers true once both are bound.
struct ExtCapture {
  ext_image_copy_capture_manager_v1* manager = nullptr;
  ext_output_image_capture_source_manager_v1* sources = nullptr;
};

// Proxies are destroyed one by one because a compositor may have announced just one of the two
// globals, which leaves the other pointer null.
void ExtCaptureRelease::operator()(ExtCapture* capture) const {
  if (capture == nullptr) return;
  if (capture->manager != nullptr) ext_image_copy_capture_manager_v1_destroy(capture->manager);
  if (capture->sources != nullptr) {
    ext_output_image_capture_source_manager_v1_destroy(capture->sources);
  }
  delete capture;
}

namespace {

// What the session's and the frame's listeners have heard so far. ExtCapturing holds it by value
// and hands its address to both listeners as their data, so it must stay at one address as long as
// either proxy lives.
struct Session {
  int width = 0, height = 0;
  std::uint32_t format = 0;
  bool formatOffered = false;  // a 32-bit format that a DIB row holds
  bool done = false, stopped = false;
  // The frame.
  OutputTransform transform = OutputTransform::Normal;
  bool ready = false, failed = false;
  std::uint32_t reason = 0;
};

Session& SessionOf(void* data) {
  return *static_cast<Session*>(data);
}

void OnBufferSize(void* data, ext_image_copy_capture_session_v1*, std::uint32_t width,
                  std::uint32_t height) {
  Session& session = SessionOf(data);
  // The limit is applied while the number is still unsigned: a width of 4294967295 would otherwise
  // become -1 in the cast. It also bounds the row length of width * 4 that AskCopy computes.
  session.width = static_cast<int>(std::min<std::uint32_t>(width, kLargestScreenSide));
  session.height = static_cast<int>(std::min<std::uint32_t>(height, kLargestScreenSide));
}

// Called once per format offered, in the compositor's order. ARGB then XRGB ends as XRGB, and XRGB
// then ARGB stays XRGB. Any other format leaves formatOffered as it was, and without one of these
// two Usable() refuses the session.
void OnShmFormat(void* data, ext_image_copy_capture_session_v1*, std::uint32_t format) {
  Session& session = SessionOf(data);
  // Both hold a 32-bit DIB row's bytes; the fourth is not read. XRGB first.
  if (format == WL_SHM_FORMAT_XRGB8888 ||
      (format == WL_SHM_FORMAT_ARGB8888 && !session.formatOffered)) {
    session.format = format;
    session.formatOffered = true;
  }
}

// Nothing here uses dmabufs, but the slots must be filled: libwayland aborts the program when an
// event arrives for a null listener entry.
void OnDmabufDevice(void*, ext_image_copy_capture_session_v1*, wl_array*) {}
void OnDmabufFormat(void*, ext_image_copy_capture_session_v1*, std::uint32_t, wl_array*) {}

// Ends the batch of size and format events. Until it comes, the width, height and format may be
// half told, so Usable() insists on it.
void OnSessionDone(void* data, ext_image_copy_capture_session_v1*) {
  SessionOf(data).done = true;
}

void OnStopped(void* data, ext_image_copy_capture_session_v1*) {
  SessionOf(data).stopped = true;
}

const ext_image_copy_capture_session_v1_listener kSessionListener = {
    OnBufferSize, OnShmFormat, OnDmabufDevice, OnDmabufFormat, OnSessionDone, OnStopped};

// Comes before the frame's ready event, so Put can rely on the transform once ready is set.
void OnTransform(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t transform) {
  SessionOf(data).transform = OutputTransformFrom(static_cast<std::int32_t>(transform));
}

void OnDamage(void*, ext_image_copy_capture_frame_v1*, std::int32_t, std::int32_t, std::int32_t,
              std::int32_t) {}

void OnPresentationTime(void*, ext_image_copy_capture_frame_v1*, std::uint32_t, std::uint32_t,
                        std::uint32_t) {}

void OnFrameReady(void* data, ext_image_copy_capture_frame_v1*) {
  SessionOf(data).ready = true;
}

void OnFrameFailed(void* data, ext_image_copy_capture_frame_v1*, std::uint32_t reason) {
  Session& session = SessionOf(data);
  session.failed = true;
  session.reason = reason;
}

const ext_image_copy_capture_frame_v1_listener kFrameListener = {
    OnTransform, OnDamage, OnPresentationTime, OnFrameReady, OnFrameFailed};

const char* FailureReason(std::uint32_t reason) {
  switch (reason) {
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_BUFFER_CONSTRAINTS:
      return "ext-image-copy-capture refused the buffer";
    case EXT_IMAGE_COPY_CAPTURE_FRAME_V1_FAILURE_REASON_STOPPED:
      return "ext-image-copy-capture stopped";
    default:
      return "ext-image-copy-capture failed";
  }
}

}  // namespace

// Tells the registry's handler whether the global belongs to this protocol. The first call that
// matches creates the ExtCapture, which both globals share.
bool WaylandBackend::Impl::BindExtCapture(std::uint32_t name, const std::string& interface,
                                          std::uint32_t version) {
  const bool manager = interface == ext_image_copy_capture_manager_v1_interface.name;
  const bool sources = interface == ext_output_image_capture_source_manager_v1_interface.name;
  if (!manager && !sources) return false;
  if (screenRead.ext == nullptr) screenRead.ext.reset(new ExtCapture);
  if (manager && screenRead.ext->manager == nullptr) {
    screenRead.ext->manager = static_cast<ext_image_copy_capture_manager_v1*>(
        wl_registry_bind(connection.registry, name, &ext_image_copy_capture_manager_v1_interface,
                         std::min(version, 1u)));
  } else if (sources && screenRead.ext->sources == nullptr) {
    screenRead.ext->sources =
        static_cast<ext_output_image_capture_source_manager_v1*>(wl_registry_bind(
            connection.registry, name, &ext_output_image_capture_source_manager_v1_interface,
            std::min(version, 1u)));
  }
  // A second global of the same interface is also claimed, without being bound, so the first
  // binding is neither replaced nor leaked.
  return true;
}

bool WaylandBackend::Impl::HasExtCapture() const {
  return screenRead.ext != nullptr && screenRead.ext->manager != nullptr &&
         screenRead.ext->sources != nullptr;
}

namespace {

// One output through ext-image-copy-capture: its source and session, then the frame and the
// buffer that it is copied into.
class ExtCapturing : public OutputCapturing {
 public:
  // Sends the requests and returns at once. The session's answers arrive in later dispatches, so
  // Described() must be true before AskCopy is of use. HasExtCapture must hold beforehand, since
  // both managers are used unchecked.
  ExtCapturing(WaylandBackend::Impl& impl, const WaylandOutput& output)
      : impl_(impl), place_(output.place) {
    source_ = ext_output_image_capture_source_manager_v1_create_source(impl.screenRead.ext->sources,
                                                                       output.output);
    // No options: the cursor stays out of the picture.
    session_ =
        ext_image_copy_capture_manager_v1_create_session(impl.screenRead.ext->manager, source_, 0);
    ext_image_copy_capture_session_v1_add_listener(session_, &kSessionListener, &state_);
  }
  // Runs from the dependent object to the one it rests on: frame, session, source. buffer_ is a
  // member and goes after this body, so its memory outlasts the frame that was copied into it.
  ~ExtCapturing() override {
    if (frame_ != nullptr) ext_image_copy_capture_frame_v1_destroy(frame_);
    ext_image_copy_capture_session_v1_destroy(session_);
    ext_image_capture_source_v1_destroy(source_);
  }
  // The listeners hold the address of state_, which a copy would not share.
  ExtCapturing(const ExtCapturing&) = delete;
  ExtCapturing& operator=(const ExtCapturing&) = delete;

  // A stopped session counts as described as well, because no done event need follow and a caller
  // waiting for one would wait in vain.
  bool Described() const override { return state_.done || state_.stopped; }
  // To be called once per object, after Described(). Each early return leaves frame_ null, which
  // Finished() takes as nothing to wait for and Put turns into an error text.
  void AskCopy() override {
    if (!Usable()) return;
    // Both accepted formats take four bytes a pixel, so a row 1920 pixels wide is 7680 bytes with
    // no padding. Put reads the buffer with the same stride.
    if (!buffer_.Make(impl_.connection.shm, impl_.connection.program.name + "-screen", state_.width,
                      state_.height, state_.width * 4, state_.format)) {
      noMemory_ = true;
      return;
    }
    frame_ = ext_image_copy_capture_session_v1_create_frame(session_);
    ext_image_copy_capture_frame_v1_add_listener(frame_, &kFrameListener, &state_);
    ext_image_copy_capture_frame_v1_attach_buffer(frame_, buffer_.buffer);
    // The new buffer holds nothing of the screen yet, so all of it is declared out of date and the
    // compositor must fill in every pixel.
    ext_image_copy_capture_frame_v1_damage_buffer(frame_, 0, 0, state_.width, state_.height);
    ext_image_copy_capture_frame_v1_capture(frame_);
  }
  bool Finished() const override { return frame_ == nullptr || state_.ready || state_.failed; }
  // The tests go from the earliest stage to the latest, so the error names the first thing that
  // went wrong. The screen is written to only in the last branch, and a failed output leaves its
  // part of it untouched.
  bool Put(std::uint32_t* screen, int screenWidth, int screenHeight, std::string& error) override {
    if (state_.stopped) {
      error = "ext-image-copy-capture stopped the session";
    } else if (!state_.done) {
      error = "ext-image-copy-capture did not answer";
    } else if (!Usable()) {
      error = "ext-image-copy-capture offers no 32-bit shared-memory buffer";
    } else if (noMemory_) {
      error = "no shared memory for ext-image-copy-capture's buffer";
    } else if (!state_.ready) {
      // Reached with neither flag set when the caller gave up waiting before the frame's answer
      // came.
      error =
          state_.failed ? FailureReason(state_.reason) : "ext-image-copy-capture did not answer";
    } else {
      OutputCapture pixels;
      pixels.bytes = static_cast<const std::uint8_t*>(buffer_.memory);
      pixels.width = state_.width;
      pixels.height = state_.height;
      pixels.stride = state_.width * 4;
      pixels.transform = state_.transform;
      PutCapture(pixels, place_, screen, screenWidth, screenHeight);
      return true;
    }
    return false;
  }

 private:
  bool Usable() const {
    return state_.done && !state_.stopped && state_.formatOffered && state_.width > 0 &&
           state_.height > 0;
  }

  WaylandBackend::Impl& impl_;
  // A copy of the output's rectangle, so Put does not depend on the WaylandOutput still being
  // there.
  const ScreenRect place_;
  ext_image_capture_source_v1* source_ = nullptr;
  ext_image_copy_capture_session_v1* session_ = nullptr;
  ext_image_copy_capture_frame_v1* frame_ = nullptr;
  Session state_;
  CaptureBuffer buffer_;
  bool noMemory_ = false;  // no buffer could be made
};

}  // namespace

// The caller checks HasExtCapture first, as the constructor dereferences screenRead.ext.
std::unique_ptr<OutputCapturing> WaylandBackend::Impl::StartExtCapture(
    const WaylandOutput& output) {
  return std::make_unique<ExtCapturing>(*this, output);
}

}  // namespace layer
