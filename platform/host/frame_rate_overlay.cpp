// XScreenSaver's -fps: the frame rate and the load drawn over the saver's frames.
#include "platform/host/frame_rate_overlay.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Stands between the layer and a display's backend and draws a small box, with the frame rate and
// the processor load, over the frames of windows of one class. CreateSurface notes the surfaces of
// those windows; ShowSurface copies their frames, lays the box over the copy and passes that on,
// so the caller's pixels stay as they were. On the way Measure counts the frame and redraws the
// box once a period has passed. Until Open succeeds the box is empty and frames pass unchanged.
constexpr std::uint32_t kBoxColour = 0x000000, kTextColour = 0xFFFFFF;

}  // namespace

// 45 frames in 1500 ms give 45 * 1000 / 1500 = 30.0. Microseconds / 10 / milliseconds is a
// percentage: 300000 / 10 / 1500 = 20.0%.
std::u32string FrameRateText(std::int64_t frames, std::int64_t milliseconds,
                             std::int64_t cpuMicroseconds) {
  char text[96];
  // No time has passed yet: dashes stand in for numbers that would need a division by zero.
  if (milliseconds <= 0) {
    std::snprintf(text, sizeof text, "FPS: -\nLoad: -");
  } else {
    const double rate = static_cast<double>(frames) * 1000.0 / static_cast<double>(milliseconds);
    const double load =
        static_cast<double>(cpuMicroseconds) / 10.0 / static_cast<double>(milliseconds);
    std::snprintf(text, sizeof text, "FPS: %.1f\nLoad: %.1f%%", rate, std::max(load, 0.0));
  }
  return layer::DecodeUtf8(text);
}

FrameRateOverlay::FrameRateOverlay(layer::Backend& inner, std::string windowClass,
                                   CpuClock cpuClock)
    : ForwardingBackend(inner),
      windowClass_(std::move(windowClass)),
      cpuClock_(std::move(cpuClock)) {}

bool FrameRateOverlay::Open(const std::string& fontPath, std::string& error) {
  if (!face_.Open(fontPath, kPoints, 96, error)) return false;
  // The box must not stay empty, or ShowSurface would pass frames on without it and never reach
  // Measure.
  text_ = FrameRateText(0, 0, 0);
  DrawBox();
  return true;
}

layer::SurfaceId FrameRateOverlay::CreateSurface(const layer::SurfaceSpec& surfaceSpec) {
  const layer::SurfaceId surface = inner_.CreateSurface(surfaceSpec);
  // Surface 0 is not recorded; it stands for a surface that was not made.
  if (surface != 0 && surfaceSpec.className == windowClass_) saverSurfaces_.push_back(surface);
  return surface;
}

void FrameRateOverlay::DestroySurface(layer::SurfaceId surface) {
  saverSurfaces_.erase(std::remove(saverSurfaces_.begin(), saverSurfaces_.end(), surface),
                       saverSurfaces_.end());
  inner_.DestroySurface(surface);
}

std::uint32_t* FrameRateOverlay::LendSurfaceMemory(layer::SurfaceId surface, int width,
                                                   int height) {
  // The box is drawn into a copy made in ShowSurface, so these windows get no backend memory to
  // draw into directly.
  if (std::find(saverSurfaces_.begin(), saverSurfaces_.end(), surface) != saverSurfaces_.end()) {
    return nullptr;
  }
  return inner_.LendSurfaceMemory(surface, width, height);
}

void FrameRateOverlay::Measure() {
  const std::int64_t now = inner_.NowMilliseconds();
  const std::int64_t cpu = cpuClock_();
  ++periodFrames_;
  // The first frame only opens the period: the count goes back to 0, so that later frames are
  // measured against the time since this one.
  if (periodStart_ < 0) {
    periodStart_ = now;
    periodCpu_ = cpu;
    periodFrames_ = 0;
    return;
  }
  if (now - periodStart_ < kPeriod) return;
  // Divides by the time that really passed, which may be longer than kPeriod when frames are slow.
  text_ = FrameRateText(periodFrames_, now - periodStart_, cpu - periodCpu_);
  DrawBox();
  periodStart_ = now;
  periodCpu_ = cpu;
  periodFrames_ = 0;
}

void FrameRateOverlay::DrawBox() {
  std::vector<std::u32string> lines(1);
  for (char32_t code : text_) {
    if (code == U'\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(code);
    }
  }
  int textWidth = 0;
  for (const std::u32string& line : lines) textWidth = std::max(textWidth, face_.Measure(line));
  // The box only grows, so that it does not shake as the numbers change.
  boxWidth_ = std::max(boxWidth_, textWidth + 2 * kPadding);
  boxHeight_ = static_cast<int>(lines.size()) * face_.Height() + 2 * kPadding;
  box_.assign(static_cast<std::size_t>(boxWidth_) * boxHeight_, kBoxColour);
  const layer::PixelView target{box_.data(), boxWidth_, boxHeight_};
  const RECT clip{0, 0, boxWidth_, boxHeight_};
  for (std::size_t index = 0; index < lines.size(); ++index) {
    face_.Draw(target, kPadding, kPadding + static_cast<int>(index) * face_.Height(), lines[index],
               kTextColour, clip);
  }
}

void FrameRateOverlay::ShowSurface(layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                                   int height) {
  if (std::find(saverSurfaces_.begin(), saverSurfaces_.end(), surface) == saverSurfaces_.end() ||
      box_.empty() || width <= 0 || height <= 0) {
    inner_.ShowSurface(surface, pixels, width, height);
    return;
  }
  Measure();
  frame_.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
  // Lower left, clipped to the frame.
  const int left = kMargin, top = height - kMargin - boxHeight_;
  // A frame lower than the box and its margin makes `top` negative; the loop then starts at frame
  // row 0 and `row - top` skips the box rows cut off above.
  for (int row = std::max(0, top); row < std::min(height, top + boxHeight_); ++row) {
    const int columns = std::min(boxWidth_, width - left);
    if (columns <= 0) break;
    std::copy_n(box_.data() + static_cast<std::size_t>(row - top) * boxWidth_, columns,
                frame_.data() + static_cast<std::size_t>(row) * width + left);
  }
  inner_.ShowSurface(surface, frame_.data(), width, height);
}
