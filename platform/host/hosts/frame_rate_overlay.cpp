// XScreenSaver's -fps: the frame rate and the load drawn over the saver's frames.
#include "platform/host/hosts/frame_rate_overlay.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Passes a window's frames on to the real backend with a box of frame rate and load drawn over
// those of the saver's class. CreateSurface starts a record for such a surface, and
// LendSurfaceMemory notes the backend memory it draws in. A shown frame goes through Measure,
// which may redraw the box, then FrameWithBox, which puts the box into the lent memory or a kept
// copy. BeginDrawing must come before the window draws again in lent memory, since it takes the
// box out. A generation number tells when the box's rows have to be sent again.
constexpr std::uint32_t kBoxColour = 0x000000, kTextColour = 0xFFFFFF;

}  // namespace

// 45 frames in 1500 ms give 45 * 1000 / 1500 = 30.0. Microseconds / 10 / milliseconds is a
// percentage: 300000 / 10 / 1500 = 20.0%.
std::u32string FrameRateText(std::int64_t frames, std::int64_t milliseconds,
                             std::int64_t cpuMicroseconds) {
  char text[96];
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
    : layer::ForwardingBackend(inner),
      windowClass_(std::move(windowClass)),
      cpuClock_(std::move(cpuClock)) {}

bool FrameRateOverlay::Open(const std::string& fontPath, std::string& error) {
  if (!face_.Open(fontPath, kPoints, 96, error)) return false;
  // Draws dashes at once, because an empty box makes the show methods pass frames on without
  // measuring.
  text_ = FrameRateText(0, 0, 0);
  DrawBox();
  return true;
}

layer::SurfaceId FrameRateOverlay::CreateSurface(const layer::SurfaceSpec& surfaceSpec) {
  const layer::SurfaceId surface = inner_.CreateSurface(surfaceSpec);
  if (surface != 0 && surfaceSpec.className == windowClass_) {
    SaverSurface saver;
    saver.id = surface;
    saverSurfaces_.push_back(std::move(saver));
  }
  return surface;
}

// The record goes first, and with it the pointer into the backend's memory for this surface.
void FrameRateOverlay::DestroySurface(layer::SurfaceId surface) {
  saverSurfaces_.erase(
      std::remove_if(saverSurfaces_.begin(), saverSurfaces_.end(),
                     [surface](const SaverSurface& saver) { return saver.id == surface; }),
      saverSurfaces_.end());
  inner_.DestroySurface(surface);
}

// The pointer is into a vector: it holds only until CreateSurface or DestroySurface changes the
// list.
FrameRateOverlay::SaverSurface* FrameRateOverlay::FindSaver(layer::SurfaceId surface) {
  for (SaverSurface& saver : saverSurfaces_) {
    if (saver.id == surface) return &saver;
  }
  return nullptr;
}

std::uint32_t* FrameRateOverlay::LendSurfaceMemory(layer::SurfaceId surface, int width,
                                                   int height) {
  std::uint32_t* memory = inner_.LendSurfaceMemory(surface, width, height);
  if (SaverSurface* saver = FindSaver(surface); saver != nullptr && memory != nullptr) {
    saver->lent = memory;
    saver->lentWidth = width;
    saver->lentHeight = height;
    // Nothing has been drawn into this memory yet, so old saved pixels must not be put back into
    // it.
    saver->underPlace = BoxPlace{};
  }
  return memory;
}

layer::DrawingMemory FrameRateOverlay::BeginDrawing(layer::SurfaceId surface) {
  layer::DrawingMemory moved = inner_.BeginDrawing(surface);
  SaverSurface* saver = FindSaver(surface);
  if (saver == nullptr || saver->lent == nullptr) return moved;
  // Taken and cleared at once, so that the saved pixels go back only once for each time the box
  // was drawn.
  const BoxPlace place = saver->underPlace;
  saver->underPlace = BoxPlace{};
  const std::size_t width = static_cast<std::size_t>(saver->lentWidth);
  // The window stays in the same memory: putting the covered pixels back is enough.
  if (moved.pixels == nullptr) {
    PutUnder(saver->under, place, saver->lent, width);
    return moved;
  }
  // FrameWithBox knows lent memory by its address, so the record has to follow the move.
  saver->lent = moved.pixels;
  if (moved.current == nullptr || place.rows.Empty()) return moved;
  // The memory left behind has the box over the saver's pixels: the box's rows go into the new
  // memory as the saver left them, and are not brought up to date from there.
  if (!moved.stale[1].Empty()) {
    for (const RowBand& band : moved.stale) {
      for (int row = band.first; row < band.end; ++row) {
        std::copy_n(moved.current + static_cast<std::size_t>(row) * width, width,
                    moved.pixels + static_cast<std::size_t>(row) * width);
      }
    }
    moved.stale = {};
  }
  // Whole rows are copied, since beside the box they hold the saver's own pixels; PutUnder then
  // replaces the part that the box covered.
  for (int row = place.rows.first; row < place.rows.end; ++row) {
    std::copy_n(moved.current + static_cast<std::size_t>(row) * width, width,
                moved.pixels + static_cast<std::size_t>(row) * width);
  }
  PutUnder(saver->under, place, moved.pixels, width);
  // These rows are now right and must not be copied again, or the box would come back with them.
  // Stale rows 0 to 600 less box rows 552 to 592 leave 0 to 552 and 592 to 600.
  moved.stale = moved.stale[0].Without(place.rows);
  return moved;
}

// `under` is packed, `place.columns` pixels to a row, while `frame` has rows of `width` pixels. A
// place without rows copies nothing.
void FrameRateOverlay::PutUnder(const std::vector<std::uint32_t>& under, const BoxPlace& place,
                                std::uint32_t* frame, std::size_t width) {
  for (int row = place.rows.first; row < place.rows.end; ++row) {
    std::copy_n(under.data() + static_cast<std::size_t>(row - place.rows.first) * place.columns,
                place.columns, frame + static_cast<std::size_t>(row) * width + place.left);
  }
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
  // Makes each surface's `boxShown` out of date, so that BandToSend adds the box's rows the next
  // time.
  ++boxGeneration_;
}

// With a box 40 high, a frame of 600 rows gives top 600 - 8 - 40 = 552 and rows 552 to 592. A
// frame of 30 rows gives top -18 and rows 0 to 22. If nothing of the box fits, the place is empty.
FrameRateOverlay::BoxPlace FrameRateOverlay::PlaceOfBox(int width, int height) const {
  // Lower left, clipped to the frame.
  const int top = height - kMargin - boxHeight_;
  BoxPlace place;
  place.left = kMargin;
  place.columns = std::min(boxWidth_, width - kMargin);
  place.rows = RowBand{std::max(0, top), std::min(height, top + boxHeight_)};
  if (place.columns <= 0 || place.rows.first >= place.rows.end) return BoxPlace{};
  return place;
}

FrameRateOverlay::RowBand FrameRateOverlay::DrawBoxInto(std::uint32_t* frame, int width,
                                                        int height) const {
  const BoxPlace place = PlaceOfBox(width, height);
  // The top before clipping: when it is -18, frame row 0 takes box row 18, so the box loses its
  // upper part and not its lower.
  const int top = height - kMargin - boxHeight_;
  for (int row = place.rows.first; row < place.rows.end; ++row) {
    std::copy_n(box_.data() + static_cast<std::size_t>(row - top) * boxWidth_, place.columns,
                frame + static_cast<std::size_t>(row) * width + place.left);
  }
  return place.rows;
}

// Marks the box as sent, so the caller has to send the band it gets. One band must cover both
// parts and takes in the rows between: changed rows 100 to 200 and box rows 552 to 592 give 100 to
// 592.
FrameRateOverlay::RowBand FrameRateOverlay::BandToSend(SaverSurface& saver, RowBand changed,
                                                       RowBand boxRows) const {
  if (saver.boxShown == boxGeneration_ || boxRows.first >= boxRows.end) return changed;
  saver.boxShown = boxGeneration_;
  if (changed.first >= changed.end) return boxRows;
  return RowBand{std::min(changed.first, boxRows.first), std::max(changed.end, boxRows.end)};
}

const std::uint32_t* FrameRateOverlay::FrameWithBox(SaverSurface& saver,
                                                    const std::uint32_t* pixels, int width,
                                                    int height, RowBand changed, RowBand& boxRows) {
  if (pixels == saver.lent && width == saver.lentWidth && height == saver.lentHeight) {
    // The window draws into the memory that goes out (the layer began drawing the frame, so the
    // last one has left it): the box goes straight into it, and what it covers is kept to be put
    // back.
    const BoxPlace place = PlaceOfBox(width, height);
    saver.under.resize(static_cast<std::size_t>(place.columns) *
                       (place.rows.end - place.rows.first));
    // The pixels have to be saved before DrawBoxInto overwrites them; `underPlace` then tells
    // BeginDrawing where they belong.
    for (int row = place.rows.first; row < place.rows.end; ++row) {
      std::copy_n(
          saver.lent + static_cast<std::size_t>(row) * width + place.left, place.columns,
          saver.under.data() + static_cast<std::size_t>(row - place.rows.first) * place.columns);
    }
    saver.underPlace = place;
    boxRows = DrawBoxInto(saver.lent, width, height);
    return saver.lent;
  }
  const std::size_t size = static_cast<std::size_t>(width) * height;
  // The first frame, or one of a new size, is copied whole, because the kept copy has no matching
  // rows to build on.
  if (saver.frameWidth != width || saver.frameHeight != height) {
    saver.frame.assign(pixels, pixels + size);
    saver.frameWidth = width;
    saver.frameHeight = height;
  } else {
    // Clipped to the frame, so that a band reaching outside it cannot copy beyond either buffer.
    const int first = std::max(changed.first, 0), end = std::min(changed.end, height);
    if (first < end) {
      std::copy(pixels + static_cast<std::size_t>(first) * width,
                pixels + static_cast<std::size_t>(end) * width,
                saver.frame.data() + static_cast<std::size_t>(first) * width);
    }
  }
  // Drawn again each time, since the copied rows may have wiped part of it. An older box in the
  // copy is not erased but covered: the width never shrinks, and the text has two lines in both
  // its forms.
  boxRows = DrawBoxInto(saver.frame.data(), width, height);
  return saver.frame.data();
}

void FrameRateOverlay::ShowSurface(layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                                   int height) {
  SaverSurface* saver = FindSaver(surface);
  if (saver == nullptr || box_.empty() || width <= 0 || height <= 0) {
    inner_.ShowSurface(surface, pixels, width, height);
    return;
  }
  // Comes before FrameWithBox, so that a box redrawn now is already in this frame.
  Measure();
  RowBand boxRows;
  // A whole picture: every row may have changed.
  const std::uint32_t* shown =
      FrameWithBox(*saver, pixels, width, height, RowBand{0, height}, boxRows);
  // The whole picture carries the box, so a later ShowSurfaceRows need not send its rows again
  // until it is redrawn.
  saver->boxShown = boxGeneration_;
  inner_.ShowSurface(surface, shown, width, height);
}

void FrameRateOverlay::ShowSurfaceRows(layer::SurfaceId surface, const std::uint32_t* pixels,
                                       int width, int height, int firstRow, int endRow) {
  SaverSurface* saver = FindSaver(surface);
  if (saver == nullptr || box_.empty() || width <= 0 || height <= 0) {
    inner_.ShowSurfaceRows(surface, pixels, width, height, firstRow, endRow);
    return;
  }
  Measure();
  RowBand boxRows;
  const std::uint32_t* shown =
      FrameWithBox(*saver, pixels, width, height, RowBand{firstRow, endRow}, boxRows);
  // The box is in the picture either way; this only decides whether its rows go out along with the
  // saver's.
  const RowBand sent = BandToSend(*saver, RowBand{firstRow, endRow}, boxRows);
  inner_.ShowSurfaceRows(surface, shown, width, height, sent.first, sent.end);
}
