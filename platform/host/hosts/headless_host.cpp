// The headless host: a picture for the screen, the memory backend with its virtual clock, and
// what becomes of each presented frame (a digest line, a PNG file, a frame of a GIF).
#include "platform/host/hosts/headless_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "engine/tick.h"
#include "platform/host/pictures/animation.h"
#include "platform/host/hosts/display_run.h"
#include "platform/host/options/host.h"
#include "platform/host/pictures/picture.h"
#include "platform/host/hosts/preview_parent.h"
#include "platform/layer/dialog.h"
#include "platform/layer/headless/headless_backend.h"
#include "platform/layer/layer.h"
#include "platform/layer/termination.h"

namespace {

constexpr int kTestCardWidth = 1280, kTestCardHeight = 720;

// Creates the directory when it is missing and proves that a file can be written into it.
bool PrepareFramesDirectory(const std::string& directory, std::string& error) {
  const std::string shown = ShownValue(directory);
  struct stat info {};
  if (stat(directory.c_str(), &info) != 0) {
    if (mkdir(directory.c_str(), 0777) != 0) {
      error = "cannot create the frames directory " + shown + " (" + std::strerror(errno) + ")";
      return false;
    }
  } else if (!S_ISDIR(info.st_mode)) {
    error = "the frames directory " + shown + " is not a directory";
    return false;
  }
  const std::string probe = directory + "/.zorvan-write-test";
  const int removal = termination::RemoveFileAtEnd(probe.c_str());
  FILE* file = std::fopen(probe.c_str(), "wb");
  if (file == nullptr) {
    error = "cannot write into the frames directory " + shown + " (" + std::strerror(errno) + ")";
    termination::Forget(removal);
    return false;
  }
  std::fclose(file);
  std::remove(probe.c_str());
  termination::Forget(removal);
  return true;
}

// Peak and current resident memory from /proc/self/status, and the time since the start, to
// stderr: a long run shows whether anything grows per tick.
void ReportMemory(const std::string& when) {
  static const auto start = std::chrono::steady_clock::now();
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  std::string peak = "?", resident = "?";
  if (FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      long kilobytes = 0;
      if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) peak = std::to_string(kilobytes);
      if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) resident = std::to_string(kilobytes);
    }
    std::fclose(status);
  }
  std::fprintf(stderr, "%s: memory %s: VmHWM %s kB VmRSS %s kB after %lld ms\n", kProgramName,
               when.c_str(), peak.c_str(), resident.c_str(),
               static_cast<long long>(elapsed.count()));
}

bool IsConfigureRequest(const SaverCommandLine& line) {
  return line.request == SaverRequest::None || line.request == SaverRequest::Configure;
}

// What the headless host does with each presented frame, and when it ends the saver.
class HeadlessRun {
 public:
  HeadlessRun(const HostOptions& options, layer::HeadlessBackend& backend)
      : options_(options),
        backend_(backend),
        aboutBox_(!options.preview && IsConfigureRequest(options.request)) {}

  void Show(layer::SurfaceId surface, const std::uint32_t* pixels, int width, int height) {
    lastShown_ = surface;
    // Asked to end: what comes now is the saver closing, not the run to keep.
    if (termination::Requested() != 0) return;
    ++frames_;
    if (frames_ == options_.reportMemoryAt) ReportMemory("at frame " + std::to_string(frames_));
    if (options_.digest && digestErrno_ == 0 &&
        std::printf("%d %s\n", frames_, RgbDigest(pixels, width, height).c_str()) < 0) {
      digestErrno_ = errno != 0 ? errno : EIO;
    }
    if (!options_.framesDirectory.empty() && error_.empty()) {
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%06d.png", frames_);
      WritePngFile(options_.framesDirectory + name, pixels, width, height, error_);
    }
    if (!options_.animationFile.empty() && error_.empty()) {
      if (!animationOpen_) {
        animationOpen_ = animation_.Open(options_.animationFile, width, height, error_);
        animationWidth_ = width;
        animationHeight_ = height;
      }
      if (animationOpen_ && width == animationWidth_ && height == animationHeight_) {
        animation_.AddFrame(pixels);
      }
    }
  }

  // After the run: the animation's last frame and its end. After a failure or a signal the
  // animation is dropped (its destruction removes it), leaving what stood at its path.
  void FinishAnimation() {
    if (!animationOpen_ || Failed() || termination::Requested() != 0) return;
    animationOpen_ = false;
    std::string error;
    if (!animation_.Close(error) && error_.empty()) error_ = error;
  }

  // After the run: the digests flushed out; a lost line is an error, not a success.
  void FinishDigests() {
    if (!options_.digest) return;
    if (std::fflush(stdout) != 0 && digestErrno_ == 0) digestErrno_ = errno != 0 ? errno : EIO;
    if (digestErrno_ == 0 && std::ferror(stdout)) digestErrno_ = EIO;
    if (digestErrno_ != 0 && error_.empty()) {
      error_ = std::string("cannot write the digests to standard output (") +
               std::strerror(digestErrno_) + ")";
    }
  }

  // After the last tick's frame, a person ends the saver: a key press full-screen, the
  // destruction of the parent window for a preview.
  bool NextEvent(bool idle, layer::Event& event) {
    // A signal ends the run as it ends a saver on a display, once.
    if (termination::Requested() != 0 && !terminated_) {
      terminated_ = true;
      event = layer::Event{};
      event.kind = layer::EventKind::Terminate;
      return true;
    }
    if (aboutBox_) return NextAboutBoxEvent(event);
    if (ended_) return false;
    // A saver whose frames stop coming still ends: on the virtual clock, once four times the
    // run's own length and a second more have passed.
    const std::int64_t runMilliseconds = std::int64_t{options_.ticks} * kTickMilliseconds;
    const bool timeUp = backend_.NowMilliseconds() > runMilliseconds * 4 + 1000;
    // A failed write (a full disk, a pipe that nobody reads any more) ends the run too.
    if (frames_ < options_.ticks && !idle && !timeUp && !Failed()) return false;
    ended_ = true;
    event = layer::Event{};
    if (previewParentSurface_ != 0) {
      event.kind = layer::EventKind::SurfaceDestroyed;
      event.surface = previewParentSurface_;
    } else {
      event.kind = layer::EventKind::KeyDown;
      event.surface = lastShown_;
      event.virtualKey = VK_SPACE;
    }
    return true;
  }

  // Once the About box has been shown, a person clicks its OK button: down, then up, at its
  // centre. Without a button to click, Return.
  bool NextAboutBoxEvent(layer::Event& event) {
    if (frames_ < 1 || clicks_ >= 2) return false;
    event = layer::Event{};
    event.surface = lastShown_;
    RECT button{};
    if (!layer::DialogControlOnScreen(lastShown_, IDOK, button)) {
      event.kind = layer::EventKind::KeyDown;
      event.virtualKey = VK_RETURN;
      clicks_ = 2;
      return true;
    }
    event.kind = clicks_ == 0 ? layer::EventKind::ButtonDown : layer::EventKind::ButtonUp;
    event.button = 1;
    event.x = (button.left + button.right) / 2;
    event.y = (button.top + button.bottom) / 2;
    ++clicks_;
    return true;
  }

  void SetPreviewParent(layer::SurfaceId surface) { previewParentSurface_ = surface; }
  const std::string& Error() const { return error_; }
  bool Failed() const { return !error_.empty() || digestErrno_ != 0; }

 private:
  const HostOptions& options_;
  layer::HeadlessBackend& backend_;
  layer::SurfaceId lastShown_ = 0;
  layer::SurfaceId previewParentSurface_ = 0;
  int frames_ = 0;
  bool ended_ = false;
  bool terminated_ = false;
  bool aboutBox_;
  int clicks_ = 0;
  std::string error_;
  int digestErrno_ = 0;  // the system's reason for the first digest line lost
  AnimationWriter animation_;
  bool animationOpen_ = false;
  int animationWidth_ = 0, animationHeight_ = 0;
};

int RunOnScreen(const HostOptions& options, Picture& screen);

}  // namespace

int RunHeadless(const HostOptions& options) {
  Picture screen;
  std::string error;
  if (options.screenFile.empty()) {
    screen = MakeTestCard(kTestCardWidth, kTestCardHeight);
  } else if (!ReadPictureFile(options.screenFile, screen, error)) {
    return Fail(kExitHostError, error);
  }
  if (options.preview &&
      (options.previewWidth > screen.width || options.previewHeight > screen.height)) {
    return Fail(kExitHostError, "the preview " + std::to_string(options.previewWidth) + "x" +
                                    std::to_string(options.previewHeight) +
                                    " is larger than the screen " + std::to_string(screen.width) +
                                    "x" + std::to_string(screen.height));
  }
  if (!options.framesDirectory.empty() && !PrepareFramesDirectory(options.framesDirectory, error)) {
    return Fail(kExitHostError, error);
  }

  // The layer's calls fail rather than throw when memory runs out; whatever allocation still
  // throws on the way ends the run with the same one line.
  const std::string noMemory = "not enough memory for a " + std::to_string(screen.width) + "x" +
                               std::to_string(screen.height) + " screen";
  try {
    return RunOnScreen(options, screen);
  } catch (const std::bad_alloc&) {
    return Fail(kExitHostError, noMemory);
  }
}

namespace {

int RunOnScreen(const HostOptions& options, Picture& screen) {
  // However the run ends, a signal that asked for the end ends the program by itself, once the
  // run's files are in place or removed.
  DisplaySession session(options);
  auto made = std::make_unique<layer::HeadlessBackend>(screen.width, screen.height,
                                                       std::move(screen.pixels));
  // The saver reads the screen once, into its snapshot; the picture is not kept beside it.
  made->ForgetScreenOnceRead();
  layer::HeadlessBackend& backend = session.Start(std::move(made));
  HeadlessRun run(options, backend);
  backend.OnShow([&run](layer::SurfaceId surface, const std::uint32_t* pixels, int width,
                        int height) { run.Show(surface, pixels, width, height); });
  backend.SetEventSource(
      [&run](bool idle, layer::Event& event) { return run.NextEvent(idle, event); });

  HWND previewParent = nullptr;
  if (options.preview) {
    WNDCLASS parentClass{};
    parentClass.lpfnWndProc = PreviewParentProc;
    parentClass.hInstance = layer::ProgramInstance();
    parentClass.lpszClassName = "ZorvanPreviewParent";
    RegisterClass(&parentClass);
    HWND parent = CreateWindowEx(0, "ZorvanPreviewParent", "Preview parent", WS_POPUP | WS_VISIBLE,
                                 0, 0, options.previewWidth, options.previewHeight, nullptr,
                                 nullptr, layer::ProgramInstance(), nullptr);
    // The parent shows nothing of its own: only the saver's child draws.
    ValidateRect(parent, nullptr);
    run.SetPreviewParent(layer::SurfaceOfWindow(parent));
    previewParent = parent;
  }

  if (options.reportMemoryAt != 0) ReportMemory("at the start");
  const DisplayRun saverRun = session.Run(previewParent);
  run.FinishDigests();
  run.FinishAnimation();
  if (options.reportMemoryAt != 0) ReportMemory("at the end");
  if (!run.Error().empty()) return Fail(kExitHostError, run.Error());
  return session.Finish(saverRun);
}

}  // namespace
