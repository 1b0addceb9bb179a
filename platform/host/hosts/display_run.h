// What every host shares around the saver's run: the session that holds the backend as the
// layer's (the -fps box in front of it) and listens for a request to end, the run itself, the
// count of frames at its end, and the exit code of a run that could not start for want of memory.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "platform/host/hosts/frame_rate_overlay.h"
#include "platform/host/options/options.h"
#include "platform/layer/backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/termination.h"

// What a run gave: the entry's result, the last error it left, its length and the screen's size.
struct DisplayRun {
  int result = 0;
  DWORD lastError = 0;
  std::int64_t milliseconds = 0;
  int screenWidth = 0, screenHeight = 0;
};

// One host's session with its backend. From its start a write to a connection that the other end
// has closed fails (and is reported as the lost display); from Start until the backend is gone a
// signal is a request that the backend's loop takes. However the session ends, such a request
// then ends the program by its signal, the backend gone first.
class DisplaySession {
 public:
  explicit DisplaySession(const HostOptions& options);
  ~DisplaySession();
  DisplaySession(const DisplaySession&) = delete;
  DisplaySession& operator=(const DisplaySession&) = delete;

  // Keeps `display` until Finish, listens for a request to end, and makes it the layer's backend,
  // behind the frame-rate box with -fps, with the options' calendar time.
  template <class Display>
  Display& Start(std::unique_ptr<Display> display) {
    Display& started = *display;
    display_ = std::move(display);
    StartLayer();
    return started;
  }
  // What the saver draws through: the -fps box, else the display's backend.
  layer::Backend& Front();
  // Puts `front` (null: nothing) in front of Front() as the layer's backend, kept until Finish.
  void PutInFront(std::unique_ptr<layer::Backend> front);

  // Runs the preview in `parent`, or else the entry with the options' request.
  DisplayRun Run(HWND parent);
  // The layer lets go of the backends, which go; then the program's exit code for the run: a saver
  // that could not start for want of memory says so in one line, with the host's error code.
  int Finish(const DisplayRun& run);

 private:
  void StartLayer();
  void Release();

  const HostOptions& options_;
  const termination::EndIfRequestedAtExit endBySignal_;
  std::optional<termination::Listening> listening_;
  std::unique_ptr<layer::Backend> display_;
  std::unique_ptr<FrameRateOverlay> overlay_;
  std::unique_ptr<layer::Backend> inFront_;
};

// With -fps or --fps-report: "N frames in S s, R per second (HOW)" on stderr.
void ReportFrames(const HostOptions& options, const DisplayRun& run, std::int64_t frames,
                  const char* how);

// The -window window on a screen of that size: kOwnWindowWidth x kOwnWindowHeight at the top left
// unless -geometry says otherwise; an offset after '-' counts from the right or bottom edge, as in
// X's geometry.
RECT OwnWindowRect(const WindowGeometry& geometry, int screenWidth, int screenHeight);
