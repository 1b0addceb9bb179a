// XScreenSaver's -fps: a backend in front of the real one that draws the frame rate and the load
// (the share of the time that the program was busy) in the lower left corner of every frame shown
// on the saver's own windows, with our layer's text drawing. Other windows pass unchanged. The box
// is drawn over its own rows only, into the picture that goes out: into the backend's memory when
// the window draws there, else into a copy of the frame that is kept up to date row by row. The
// box's rows go out only when its text changed since they last went out; otherwise only the rows
// that the saver changed go, with the box drawn over them again. In the backend's memory the
// pixels under the box are put back before the window draws the next frame, so that the layer
// sees only what the saver itself changed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/layer/forwarding_backend.h"
#include "platform/layer/row_band.h"
#include "platform/layer/text.h"

// The two lines shown for `frames` frames in `milliseconds` of wall time, during which the
// program used `cpuMicroseconds` of processor time: "FPS: 30.0" and "Load: 12.5%".
std::u32string FrameRateText(std::int64_t frames, std::int64_t milliseconds,
                             std::int64_t cpuMicroseconds);

class FrameRateOverlay : public layer::ForwardingBackend {
 public:
  using CpuClock = std::function<std::int64_t()>;  // the processor time used so far, microseconds

  // Draws over the surfaces of windows of class `windowClass`; the rest goes to `inner` as it is.
  FrameRateOverlay(layer::Backend& inner, std::string windowClass, CpuClock cpuClock);
  // Opens the font. False with a one-line reason when it cannot be read.
  bool Open(const std::string& fontPath, std::string& error);

  layer::SurfaceId CreateSurface(const layer::SurfaceSpec& surfaceSpec) override;
  void DestroySurface(layer::SurfaceId surface) override;
  void ShowSurface(layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                   int height) override;
  void ShowSurfaceRows(layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                       int firstRow, int endRow) override;
  // The backend's memory, as without the box; the overlay remembers what it lent to the saver's
  // windows, to draw the box straight into it.
  std::uint32_t* LendSurfaceMemory(layer::SurfaceId surface, int width, int height) override;
  // Before the window draws into the backend's memory: the saver's own pixels back under the box,
  // in the memory where the window draws from now on.
  layer::DrawingMemory BeginDrawing(layer::SurfaceId surface) override;

  // The text, and the corner box as it was drawn last, and its size (for tests).
  const std::u32string& Text() const { return text_; }
  const std::vector<std::uint32_t>& Box() const { return box_; }
  int BoxWidth() const { return boxWidth_; }
  int BoxHeight() const { return boxHeight_; }

  static constexpr int kMargin = 8;   // between the box and the frame's edges
  static constexpr int kPadding = 4;  // between the box's edge and its text
  static constexpr int kPoints = 11;
  static constexpr std::int64_t kPeriod = 1000;  // milliseconds between two measurements

 private:
  using RowBand = layer::RowBand;
  // Where the box lies in a frame: rows `rows`, columns `left` to `left + columns`.
  struct BoxPlace {
    RowBand rows;
    int left = 0, columns = 0;
  };
  struct SaverSurface {
    layer::SurfaceId id = 0;
    std::uint32_t* lent = nullptr;  // the backend's memory for it, width x height
    int lentWidth = 0, lentHeight = 0;
    std::vector<std::uint32_t> under;  // the saver's pixels under the box drawn into `lent`
    BoxPlace underPlace;               // where they go back; no rows: nothing to put back
    std::vector<std::uint32_t> frame;  // without lent memory: the frame with the box over it
    int frameWidth = 0, frameHeight = 0;
    std::int64_t boxShown = -1;  // the box's generation that went out last
  };

  SaverSurface* FindSaver(layer::SurfaceId surface);
  // The picture that goes out for the saver's frame `pixels`, with the box drawn over it; only
  // rows `changed` of `pixels` differ from the frame shown last. Sets the rows that the box took.
  const std::uint32_t* FrameWithBox(SaverSurface& saver, const std::uint32_t* pixels, int width,
                                    int height, RowBand changed, RowBand& boxRows);
  BoxPlace PlaceOfBox(int width, int height) const;
  static void PutUnder(const std::vector<std::uint32_t>& under, const BoxPlace& place,
                       std::uint32_t* frame, std::size_t width);
  RowBand DrawBoxInto(std::uint32_t* frame, int width, int height) const;
  // The band that goes out: the saver's changed rows, and the box's when they are out of date.
  RowBand BandToSend(SaverSurface& saver, RowBand changed, RowBand boxRows) const;
  void Measure();
  void DrawBox();

  std::string windowClass_;
  CpuClock cpuClock_;
  layer::TextFace face_;
  std::vector<SaverSurface> saverSurfaces_;
  std::vector<std::uint32_t> box_;
  int boxWidth_ = 0, boxHeight_ = 0;
  std::int64_t boxGeneration_ = 0;  // counts the box's drawings
  std::u32string text_;
  std::int64_t periodStart_ = -1, periodCpu_ = 0, periodFrames_ = 0;
};
