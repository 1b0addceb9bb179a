// A backend in front of another that hands each call of the interface, unchanged, to the one
// behind it: the base of the hosts' backends that change one thing on the way (a box drawn over
// frames, a window kept until its successor shows). Every entry is forwarded here by name, so a
// band of rows stays a band of rows and lent memory stays lent.
#pragma once

#include <cstdint>
#include <string>

#include "platform/layer/backend.h"

namespace layer {

class ForwardingBackend : public layer::Backend {
 public:
  explicit ForwardingBackend(layer::Backend& inner) : inner_(inner) {}

  int ScreenWidth() override { return inner_.ScreenWidth(); }
  int ScreenHeight() override { return inner_.ScreenHeight(); }
  void ReadScreen(int x, int y, int width, int height, std::uint32_t* out) override {
    inner_.ReadScreen(x, y, width, height, out);
  }
  layer::SurfaceId CreateSurface(const layer::SurfaceSpec& surfaceSpec) override {
    return inner_.CreateSurface(surfaceSpec);
  }
  void DestroySurface(layer::SurfaceId surface) override { inner_.DestroySurface(surface); }
  void ShowSurface(layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                   int height) override {
    inner_.ShowSurface(surface, pixels, width, height);
  }
  std::uint32_t* LendSurfaceMemory(layer::SurfaceId surface, int width, int height) override {
    return inner_.LendSurfaceMemory(surface, width, height);
  }
  void ShowSurfaceRows(layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height,
                       int firstRow, int endRow) override {
    inner_.ShowSurfaceRows(surface, pixels, width, height, firstRow, endRow);
  }
  layer::DrawingMemory BeginDrawing(layer::SurfaceId surface) override {
    return inner_.BeginDrawing(surface);
  }
  void SetCursorVisible(bool visible) override { inner_.SetCursorVisible(visible); }
  layer::SurfaceId FindSurface(const std::string& className, const std::string& title) override {
    return inner_.FindSurface(className, title);
  }
  void RaiseSurface(layer::SurfaceId surface) override { inner_.RaiseSurface(surface); }
  bool PointerPosition(int& x, int& y) override { return inner_.PointerPosition(x, y); }
  bool MonitorArea(int& x, int& y, int& width, int& height) override {
    return inner_.MonitorArea(x, y, width, height);
  }
  void Pause(std::int64_t milliseconds) override { inner_.Pause(milliseconds); }
  std::int64_t NowMilliseconds() override { return inner_.NowMilliseconds(); }
  bool WaitEvent(std::int64_t deadline, layer::Event& event) override {
    return inner_.WaitEvent(deadline, event);
  }

 protected:
  layer::Backend& inner_;
};

}  // namespace layer
