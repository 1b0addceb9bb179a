// What the hosts on a display (X11, Wayland) share around the saver's run: the -fps box in front
// of the display's backend, the run itself, the count of frames at its end, and the exit code
// of a run that could not start for want of memory.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host/frame_rate_overlay.h"
#include "platform/host/options.h"
#include "platform/layer/backend.h"
#include "platform/layer/layer.h"

// With -fps, the frame-rate box over the display's frames, set as the layer's backend; null
// (and one line on stderr) when its font cannot be opened, and without -fps.
std::unique_ptr<FrameRateOverlay> FrameRateOverlayOver(layer::Backend& display,
                                                       const HostOptions& options);

// What a run gave: the entry's result, the last error it left, the frames shown and its length.
struct DisplayRun {
  int result = 0;
  DWORD lastError = 0;
  std::int64_t milliseconds = 0;
};

// Runs the preview in `parent`, or else the entry with the options' request.
DisplayRun RunSaver(layer::Backend& display, HWND parent, const HostOptions& options);

// With -fps or --fps-report: "N frames in S s, R per second (HOW)" on stderr.
void ReportFrames(const HostOptions& options, const DisplayRun& run, std::int64_t frames,
                  const char* how);

// The program's exit code for the run, the backends gone: a saver that could not start for want
// of memory says so in one line, with the host's error code.
int ExitCodeOf(const DisplayRun& run, int screenWidth, int screenHeight);
