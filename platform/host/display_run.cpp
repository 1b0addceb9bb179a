// The run of the saver on a display, as the X11 and Wayland hosts share it.
#include "platform/host/display_run.h"

#include <cstdio>
#include <ctime>
#include <string>

#include "platform/host/host.h"
#include "platform/host/preview_parent.h"
#include "platform/layer/dialog.h"
#include "platform/scrnsave/saver_window_class.h"

namespace {

// The processor time that this process has used, in microseconds.
std::int64_t CpuMicroseconds() {
  // Wraps one run of the saver for the hosts on a display: the frame-rate box goes in front of the
  // backend, the run is timed, its rate is printed and its result becomes an exit code. RunSaver
  // fills the DisplayRun that the reporting and the exit code then read.
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

std::unique_ptr<FrameRateOverlay> FrameRateOverlayOver(layer::Backend& display,
                                                       const HostOptions& options) {
  if (!options.fps) return nullptr;
  auto overlay = std::make_unique<FrameRateOverlay>(display, kSaverWindowClass, CpuMicroseconds);
  std::string error;
  if (!overlay->Open(layer::kDialogFontPath, error)) {
    // The failure is only reported: the layer keeps the backend it had, and the saver can run
    // without the box.
    Fail(0, "cannot draw the frame rate: " + error);
    return nullptr;
  }
  // The layer gets a bare pointer, so the caller must keep the returned overlay alive while the
  // layer uses it.
  layer::SetBackend(overlay.get());
  return overlay;
}

DisplayRun RunSaver(layer::Backend& display, HWND parent, const HostOptions& options) {
  // A copy, because WinMain takes a writable command line and the options are const.
  std::string entryRequest = options.requestLine;
  const std::int64_t started = display.NowMilliseconds();
  // Cleared so that an error left from before the run is not taken for the run's own.
  SetLastError(0);
  DisplayRun run;
  run.result = parent != nullptr
                   ? RunPreviewIn(parent)
                   : WinMain(layer::ProgramInstance(), nullptr, entryRequest.data(), SW_SHOW);
  run.lastError = GetLastError();
  run.milliseconds = display.NowMilliseconds() - started;
  return run;
}

void ReportFrames(const HostOptions& options, const DisplayRun& run, std::int64_t frames,
                  const char* how) {
  if (!options.fpsReport && !options.fps) return;
  const double seconds = static_cast<double>(run.milliseconds) / 1000.0;
  std::fprintf(stderr, "%s: %lld frames in %.2f s, %.1f per second (%s)\n", kProgramName,
               static_cast<long long>(frames), seconds,
               seconds > 0 ? static_cast<double>(frames) / seconds : 0.0, how);
}

int ExitCodeOf(const DisplayRun& run, int screenWidth, int screenHeight) {
  // A memory error counts only together with the failure result; otherwise the saver's result
  // passes through unchanged.
  if (run.result == kExitFailure &&
      (run.lastError == ERROR_NOT_ENOUGH_MEMORY || run.lastError == ERROR_OUTOFMEMORY)) {
    return Fail(kExitHostError, "not enough memory for a " + std::to_string(screenWidth) + "x" +
                                    std::to_string(screenHeight) + " screen");
  }
  return run.result;
}
