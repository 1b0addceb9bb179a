// The session of a host with its backend and the saver's run in it, as every host shares them.
#include "platform/host/hosts/display_run.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/host/options/host.h"
#include "platform/host/hosts/preview_parent.h"
#include "platform/layer/dialog.h"
#include "platform/scrnsave/saver_window_class.h"

namespace {

// The processor time that this process has used, in microseconds.
std::int64_t CpuMicroseconds() {
  timespec now{};
  // This clock adds up the time of all the process's threads, so the load can pass 100%.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return std::int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

// Ignores SIGPIPE before anything else of the session is made.
const HostOptions& IgnoringBrokenPipes(const HostOptions& options) {
  std::signal(SIGPIPE, SIG_IGN);
  return options;
}

}  // namespace

// `options_` is the first member, so its initialiser ignores SIGPIPE before the other members are
// made.
DisplaySession::DisplaySession(const HostOptions& options)
    : options_(IgnoringBrokenPipes(options)) {}

DisplaySession::~DisplaySession() {
  Release();
}

// Needs `display_` set already. Without a usable font the run goes on with the plain display as
// the backend.
void DisplaySession::StartLayer() {
  listening_.emplace();
  layer::SetBackend(display_.get());
  layer::SetCalendarTime(options_.time);
  if (!options_.fps) return;
  auto overlay = std::make_unique<FrameRateOverlay>(*display_, kSaverWindowClass, CpuMicroseconds);
  std::string error;
  if (!overlay->Open(layer::kDialogFontPath, error)) {
    Warn("cannot draw the frame rate: " + error);
    return;
  }
  overlay_ = std::move(overlay);
  layer::SetBackend(overlay_.get());
}

layer::Backend& DisplaySession::Front() {
  return overlay_ ? static_cast<layer::Backend&>(*overlay_) : *display_;
}

// Front() does not change: it still gives what lies behind `front`, not `front` itself.
void DisplaySession::PutInFront(std::unique_ptr<layer::Backend> front) {
  if (front == nullptr) return;
  inFront_ = std::move(front);
  layer::SetBackend(inFront_.get());
}

DisplayRun DisplaySession::Run(HWND parent) {
  // WinMain takes a writable command line, so it gets a copy and the options stay unchanged.
  std::string entryRequest = options_.requestLine;
  const std::int64_t started = display_->NowMilliseconds();
  // Clears an older error, which Finish could otherwise take for the reason of a failed run.
  SetLastError(0);
  DisplayRun run;
  run.result = parent != nullptr
                   ? RunPreviewIn(parent)
                   : WinMain(layer::ProgramInstance(), nullptr, entryRequest.data(), SW_SHOW);
  run.lastError = GetLastError();
  run.milliseconds = display_->NowMilliseconds() - started;
  // The size is kept in the result because Finish needs it for its message after the display has
  // gone.
  run.screenWidth = display_->ScreenWidth();
  run.screenHeight = display_->ScreenHeight();
  return run;
}

int DisplaySession::Finish(const DisplayRun& run) {
  Release();
  if (run.result == kExitFailure &&
      (run.lastError == ERROR_NOT_ENOUGH_MEMORY || run.lastError == ERROR_OUTOFMEMORY)) {
    return Fail(kExitHostError, "not enough memory for a " + std::to_string(run.screenWidth) + "x" +
                                    std::to_string(run.screenHeight) + " screen");
  }
  return run.result;
}

// The layer lets go first, so that it holds no pointer to a dead backend. Then the front goes
// before what it draws through: the overlay refers to `*display_`. Listening ends last, so a
// signal during the teardown is still taken as a request. A second call, from the destructor after
// Finish, finds nothing left to free.
void DisplaySession::Release() {
  layer::SetBackend(nullptr);
  inFront_.reset();
  overlay_.reset();
  display_.reset();
  listening_.reset();
}

void ReportFrames(const HostOptions& options, const DisplayRun& run, std::int64_t frames,
                  const char* how) {
  if (!options.fpsReport && !options.fps) return;
  // 300 frames in 10000 ms give 10.00 s and 30.0 per second; a run of no length reports 0.0
  // instead of dividing by zero.
  const double seconds = static_cast<double>(run.milliseconds) / 1000.0;
  std::fprintf(stderr, "%s: %lld frames in %.2f s, %.1f per second (%s)\n", kProgramName,
               static_cast<long long>(frames), seconds,
               seconds > 0 ? static_cast<double>(frames) / seconds : 0.0, how);
}

RECT OwnWindowRect(const WindowGeometry& geometry, int screenWidth, int screenHeight) {
  const int width = geometry.sized ? geometry.width : kOwnWindowWidth;
  const int height = geometry.sized ? geometry.height : kOwnWindowHeight;
  int left = 0, top = 0;
  if (geometry.placed) {
    // On a screen 1920 wide, a window 640 wide placed 10 from the right starts at 1920 - 640 - 10
    // = 1270 and ends at 1910.
    left = geometry.fromRight ? screenWidth - width - geometry.x : geometry.x;
    top = geometry.fromBottom ? screenHeight - height - geometry.y : geometry.y;
  }
  return RECT{left, top, left + width, top + height};
}
