// The standard screen capture where the build's protocol definitions predate it: never offered,
// so that the screen is read through wlr-screencopy or KWin.
#include "platform/layer/wayland/wayland_internal.h"

namespace layer {

struct ExtCapture {};

void ExtCaptureRelease::operator()(ExtCapture* capture) const {
  delete capture;
}

bool WaylandBackend::Impl::BindExtCapture(std::uint32_t, const std::string&, std::uint32_t) {
  return false;
}

bool WaylandBackend::Impl::HasExtCapture() const {
  return false;
}

std::unique_ptr<OutputCapturing> WaylandBackend::Impl::StartExtCapture(const WaylandOutput&) {
  return nullptr;  // never asked for: HasExtCapture is false
}

}  // namespace layer
