// What a display backend supplies to our layer: a screen to read, surfaces that show windows'
// pixels, input events and a clock. Backends know nothing of the program that runs over them:
// the names they show (the program's, windows' classes and titles) come from the host and the
// layer.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/layer/row_band.h"

namespace layer {

using SurfaceId = std::uint64_t;  // 0 is no surface
constexpr std::int64_t kNoDeadline = -1;

struct SurfaceSpec {
  int x = 0, y = 0;  // screen coordinates for a top-level surface, parent's for a child
  int width = 0, height = 0;
  SurfaceId parent = 0;    // 0: a top-level surface
  bool topmost = false;    // above everything, input grabbed (a full-screen window)
  bool decorated = false;  // a caption: the window manager may frame it
  std::string className;   // the window's class, for finding it from another process
  std::string title;
};

// Where a surface's picture is drawn from now on. A backend that shows one of several buffers
// lends the one that the compositor does not hold: `pixels`, of the surface's size, top row first.
// Its rows in `stale` are older than the picture; those rows as the picture stands are in
// `current` (the memory lent before, of the same layout), which stays readable until the
// surface is next shown. The layer brings a stale row up to date before it reads it or draws
// part of it, and may instead write it whole. Null `pixels`: the memory stays where it is.
struct DrawingMemory {
  std::uint32_t* pixels = nullptr;
  const std::uint32_t* current = nullptr;
  std::array<RowBand, 2> stale{};
};

enum class EventKind {
  KeyDown,     // virtualKey
  ButtonDown,  // button 1 left, 2 middle, 3 right, 4-7 wheel, 8 back, 9 forward; x, y on screen
  ButtonUp,
  Motion,  // x, y: the pointer's new place on the screen
  FocusLost,
  Expose,            // the surface must be shown again
  SurfaceDestroyed,  // someone else destroyed it (a preview's parent going away)
  Terminate,         // the process was asked to end (a signal)
  SurfaceResized,    // someone else resized it (a preview's parent): width, height
};

struct Event {
  EventKind kind = EventKind::Expose;
  SurfaceId surface = 0;
  int x = 0, y = 0;           // on the screen: the pointer's place
  int width = 0, height = 0;  // SurfaceResized: the new size
  unsigned virtualKey = 0;
  int button = 0;
};

// Every entry is pure: a backend states what it does for each, even when that is nothing, and
// a backend in front of another cannot drop a call without the compiler saying so.
class Backend {
 public:
  virtual ~Backend() = default;

  virtual int ScreenWidth() = 0;
  virtual int ScreenHeight() = 0;
  // The screen's pixels in the given rectangle, top row first, as 0x00RRGGBB; black outside it.
  virtual void ReadScreen(int x, int y, int width, int height, std::uint32_t* out) = 0;

  virtual SurfaceId CreateSurface(const SurfaceSpec& surfaceSpec) = 0;
  virtual void DestroySurface(SurfaceId surface) = 0;
  // The surface's whole picture, top row first, 0x00RRGGBB (the fourth byte is ignored).
  virtual void ShowSurface(SurfaceId surface, const std::uint32_t* pixels, int width,
                           int height) = 0;
  // Memory that the backend sends for the surface as it stands, width x height pixels, top row
  // first, 0x00RRGGBB, black at first: the layer may keep the surface's picture in it and draw straight into it,
  // and ShowSurface given this memory sends it without another pass over it. Null when the
  // backend has none for this surface (a layout of its own, no shared memory). It stays valid
  // until the surface is destroyed, or until BeginDrawing lends other memory in its place.
  virtual std::uint32_t* LendSurfaceMemory(SurfaceId surface, int width, int height) = 0;
  // As ShowSurface, when only rows [firstRow, endRow) differ from the picture shown last (an
  // empty band: none); a backend may send only those, or the whole picture.
  virtual void ShowSurfaceRows(SurfaceId surface, const std::uint32_t* pixels, int width,
                               int height, int firstRow, int endRow) = 0;
  // The layer is about to change the surface's picture: returns when the backend no longer reads
  // the memory that it lent (the last frame has gone out), so that no frame is sent half drawn,
  // and says where the layer draws from now on (see DrawingMemory).
  virtual DrawingMemory BeginDrawing(SurfaceId surface) = 0;
  virtual void SetCursorVisible(bool visible) = 0;
  // A surface of another process with this class and title (empty title: any), or 0.
  virtual SurfaceId FindSurface(const std::string& className, const std::string& title) = 0;
  virtual void RaiseSurface(SurfaceId surface) = 0;
  // Where the pointer is on the screen; false when the backend cannot tell.
  virtual bool PointerPosition(int& x, int& y) = 0;
  // The monitor that a box centred for the user goes on: the one with the pointer, else the
  // primary one, as a rectangle of the screen. False when the backend knows of no monitors (the
  // whole screen is then the one).
  virtual bool MonitorArea(int& x, int& y, int& width, int& height) = 0;

  // The program gives up the processor for `milliseconds`, 0 to let others run first. A backend
  // with a virtual clock lets the time pass at once instead: on a busy machine a yield on every
  // tick would cost a time slice of each other process.
  virtual void Pause(std::int64_t milliseconds) = 0;
  // A monotonic clock in milliseconds.
  virtual std::int64_t NowMilliseconds() = 0;
  // The next event, waiting at most until `deadline` on that clock (kNoDeadline: no limit).
  // False when the deadline came first.
  virtual bool WaitEvent(std::int64_t deadline, Event& event) = 0;
};

// The pause of a backend on the real clock: the thread sleeps, or yields for 0.
void PauseThread(std::int64_t milliseconds);

// The backend that the layer uses; the host sets it before it calls the program's entry.
void SetBackend(Backend* backend);
Backend& CurrentBackend();

}  // namespace layer
