// The Wayland backend's private state, shared by its files: each file's state (the connection and
// its globals, the outputs, the screen read, the surfaces, the frames, the outputs' power, the
// events) one struct named as the file is, declared beside the methods that the file defines.
// Only the backend's own files include this.
#pragma once

#include <signal.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/layer/monotonic_clock.h"
#include "platform/layer/shared_memory_file.h"
#include "platform/layer/wayland/wayland_backend.h"
#include "platform/layer/wayland/wayland_row_bands.h"
#include "platform/layer/wayland/wayland_screen_layout.h"
#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "platform/layer/wayland/wayland_sight.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"
// The layer shell names an argument `namespace`, which C++ keeps for itself.
#define namespace surface_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "wlr-output-power-management-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace layer {

// How long one output's capture may take.
constexpr std::int64_t kCaptureMilliseconds = 3000;

// The standard screen capture's globals, where the build and the compositor have them
// (wayland_ext_capture.cpp, or wayland_ext_capture_absent.cpp where the build has not).
struct ExtCapture;
struct ExtCaptureRelease {
  void operator()(ExtCapture* capture) const;
};

// KWin's screenshot service (wayland_kwin_screenshot.h), known by name alone to the files that do
// not call it.
class KwinScreenshots;
struct KwinScreenshotsRelease {
  void operator()(KwinScreenshots* screenshots) const;
};

// A wl_shm buffer of one capture, in memory of its own; freed with it.
struct CaptureBuffer {
  int file = -1;
  void* memory = nullptr;
  std::size_t bytes = 0;
  wl_buffer* buffer = nullptr;

  CaptureBuffer() = default;
  ~CaptureBuffer();
  CaptureBuffer(const CaptureBuffer&) = delete;
  CaptureBuffer& operator=(const CaptureBuffer&) = delete;
  // In a file named `name` (see SharedMemoryFile).
  bool Make(wl_shm* shm, const std::string& name, int width, int height, int stride,
            std::uint32_t format);
};

// One output's capture under way: asked for, then (once the compositor has described the buffer
// it fills) its buffer made and the copy asked for, then its pixels put at the output's place.
class OutputCapturing {
 public:
  virtual ~OutputCapturing() = default;
  // The compositor has described the buffer, or the capture has failed.
  virtual bool Described() const = 0;
  // Makes the buffer and asks for the copy into it (nothing once failed).
  virtual void AskCopy() = 0;
  // The copy has come, or the capture has failed.
  virtual bool Finished() const = 0;
  // Puts the copy into `screen` (the layout's size); false with the reason when it failed.
  virtual bool Put(std::uint32_t* screen, int screenWidth, int screenHeight,
                   std::string& error) = 0;
};

struct WaylandOutput {
  WaylandBackend::Impl* impl = nullptr;
  std::uint32_t globalName = 0;
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  std::string name;
  OutputPlacement placement;
  int modeWidth = 0, modeHeight = 0;
  OutputTransform transform = OutputTransform::Normal;  // captures come in its orientation
  bool turned = false;        // a quarter turn: the mode's width is the layout's height
  bool logicalKnown = false;  // from xdg-output
  bool done = false;          // its first description is complete
  ScreenRect place;           // on the screen
  bool placed = false;
  zwlr_output_power_v1* power = nullptr;  // where the compositor tells of its power
  bool powerOff = false;
};

struct WaylandBuffer {
  wl_buffer* buffer = nullptr;
  std::uint8_t* pixels = nullptr;
  bool busy = false;  // the compositor holds it
};

enum class WaylandSurfaceKind {
  FullScreen,  // one layer surface over each output
  Toplevel,    // an xdg toplevel of the layer's window
  Child,       // a subsurface inside its parent's
  HostWindow,  // the host's own xdg toplevel, sized by the compositor
};

// One wl_surface on an output: it shows a surface of the layer, or that output's share of a
// full-screen one.
struct OutputSurface {
  WaylandBackend::Impl* impl = nullptr;
  SurfaceId owner = 0;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layerSurface = nullptr;
  xdg_surface* xdgSurface = nullptr;
  xdg_toplevel* toplevel = nullptr;
  wl_subsurface* subsurface = nullptr;
  std::uint32_t outputName = 0;     // the output that a layer surface covers
  int scale = 1;                    // the buffer scale, where no viewport sizes the buffer
  wp_viewport* viewport = nullptr;  // shows the buffer of the output's pixels at the logical size
  wp_fractional_scale_v1* fractionalScale = nullptr;
  int preferredScale = 0;                   // in 120ths, as the compositor prefers it; 0: not said
  double pixelsPerUnit = 1;                 // buffer pixels per logical unit, for pointer places
  std::uint32_t enteredOutput = 0;          // the output that a window last entered
  int logicalWidth = 0, logicalHeight = 0;  // the host window's size as the compositor gave it
  int originX = 0, originY = 0;             // the screen point of the buffer's top-left pixel
  int configuredWidth = 0, configuredHeight = 0;  // in logical units; 0: ours to choose
  bool configured = false;
  bool closed = false;  // the compositor took it away (its output went)

  int bufferWidth = 0, bufferHeight = 0;
  std::uint8_t* mapping = nullptr;
  std::size_t mappingBytes = 0;
  wl_shm_pool* pool = nullptr;
  WaylandBuffer buffers[kBuffersPerSurface];
  BufferBands bands;
  bool committed = false;    // some buffer has gone out
  int shown = 0;             // the buffer that went out last
  bool frameWanted = false;  // a configure came, or frames were left out: the next goes out whole
  wl_callback* frameCallback = nullptr;  // asked for with the last commit, not yet come
  std::int64_t frameAskedAt = 0;
  // The buffer comes in the output's orientation (its transform), which the compositor shows
  // without turning it; the picture's rows are turned into it as they are copied.
  OutputTransform bufferTransform = OutputTransform::Normal;
  int uprightWidth = 0, uprightHeight = 0;  // the buffer's size as the picture stands
};

// Buffers' memory made anew while the layer's picture was still in it: kept mapped until the
// layer draws elsewhere.
struct RetiredMapping {
  std::uint8_t* bytes = nullptr;
  std::size_t size = 0;

  RetiredMapping(std::uint8_t* mapped, std::size_t length) : bytes(mapped), size(length) {}
  ~RetiredMapping();
  RetiredMapping(RetiredMapping&& other) noexcept : bytes(other.bytes), size(other.size) {
    other.bytes = nullptr;
  }
  RetiredMapping& operator=(RetiredMapping&& other) noexcept {
    std::swap(bytes, other.bytes);
    std::swap(size, other.size);
    return *this;
  }
  RetiredMapping(const RetiredMapping&) = delete;
  bool Holds(const void* memory) const {
    const auto* at = static_cast<const std::uint8_t*>(memory);
    return bytes != nullptr && at >= bytes && at < bytes + size;
  }
};

struct WaylandBackend::Impl {
  struct Surface {
    WaylandSurfaceKind kind = WaylandSurfaceKind::Toplevel;
    SurfaceSpec surfaceSpec;
    int screenX = 0, screenY = 0;  // its top-left pixel on the screen
    int width = 0, height = 0;     // the host window's, as the compositor last gave it
    std::vector<std::unique_ptr<OutputSurface>> parts;
    // Where the layer draws the surface's picture, when it draws it for us: the free buffer of
    // its one part where that buffer is the whole picture upright, else `own`.
    std::uint32_t* drawing = nullptr;
    std::vector<std::uint32_t> own;
    std::vector<RetiredMapping> retired;
  };

  // The connection (wayland_connection.cpp).
  struct Connection {
    WaylandIdentity program;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScales = nullptr;
    bool shmHasXrgb = false;
    bool flushBlocked = false;  // the compositor has not taken all that we sent
    std::int64_t start = MonotonicMilliseconds();
  };
  Connection connection;

  std::int64_t Now() const { return MonotonicMilliseconds() - connection.start; }

  void BindGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
  void RemoveGlobal(std::uint32_t name);
  // Sends what is queued; ends the program when the compositor is gone.
  void Flush();
  // Reads and handles the compositor's events until `done` holds, the signal pipe has a request
  // to end, or `milliseconds` have passed; whether `done` holds. Ends the program when the
  // compositor is gone.
  bool DispatchUntil(const std::function<bool()>& done, std::int64_t milliseconds);
  // A round trip through the compositor, bounded in time.
  bool RoundTrip(std::int64_t milliseconds);
  // Reads what has arrived and waits for more until `until` (on our clock, kNoDeadline: no
  // limit), the signal pipe has a request or something came.
  void ReadEvents(std::int64_t until);
  [[noreturn]] void ConnectionLost() const;
  void CheckConnection() const;

  // Outputs (wayland_outputs.cpp).
  struct Outputs {
    zxdg_output_manager_v1* outputManager = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> all;
    ScreenLayout layout;
    bool laidOut = false;
  };
  Outputs outputs;

  void AddOutput(std::uint32_t name, std::uint32_t version);
  // Asks xdg-output for each output's place in the layout, where the compositor has it.
  void DescribeOutputs();
  void RemoveOutput(std::uint32_t name);
  WaylandOutput* FindOutput(std::uint32_t name);
  void LayOut();
  // An output described in full for the first time: placed on the screen, covered by every
  // full-screen surface.
  void OutputReady(WaylandOutput& output);

  // The screen read (wayland_screen_read.cpp).
  struct ScreenRead {
    zwlr_screencopy_manager_v1* screenCopy = nullptr;
    std::unique_ptr<ExtCapture, ExtCaptureRelease> ext;
    // The screen read through KWin, where no capture protocol is offered.
    std::unique_ptr<KwinScreenshots, KwinScreenshotsRelease> kwin;
    // The screen as it was before anything of ours showed (FreezeScreen, or KWin's read at the
    // start), which every read gives from then on; until then the outputs are read as they are.
    std::vector<std::uint32_t> frozenScreen;
    bool frozen = false;
    bool forgetOnceRead = false;  // the frozen screen goes once it has been read whole
    bool captureFailureTold = false;  // one line for outputs that cannot be captured
  };
  ScreenRead screenRead;

  // Every output's capture asked for, then their buffers, at once; the screen's picture made
  // while the compositor copies; each output put into its place.
  void CaptureScreen(std::vector<std::uint32_t>& screen);
  // The output's capture asked for through the protocol that the compositor offers; null with the
  // line's reason, which names the protocol, when it cannot be.
  std::unique_ptr<OutputCapturing> StartCapture(const WaylandOutput& output, std::string& error);
  std::unique_ptr<OutputCapturing> StartScreencopy(const WaylandOutput& output);
  // The standard capture (wayland_ext_capture.cpp): its globals taken (true when `interface` is
  // one of them), whether the compositor offers it whole, and one output's capture started.
  bool BindExtCapture(std::uint32_t name, const std::string& interface, std::uint32_t version);
  bool HasExtCapture() const;
  std::unique_ptr<OutputCapturing> StartExtCapture(const WaylandOutput& output);
  // KWin's picture of the output, put into its place; false with the line that says why not.
  bool CaptureFromKwin(const WaylandOutput& output, std::uint32_t* screen, std::string& error);
  // Every output read through KWin before any surface shows, as the frozen screen; false with the
  // one line that says why not.
  bool ReadScreenFromKwin(std::string& error);

  // Surfaces (wayland_surfaces.cpp).
  struct Surfaces {
    std::map<SurfaceId, Surface> all;
    SurfaceId nextSurface = 1;
  };
  Surfaces surfaces;

  Surface* Find(SurfaceId id);
  SurfaceId Add(Surface surface);
  std::unique_ptr<OutputSurface> MakeLayerPart(SurfaceId owner, const WaylandOutput& output,
                                               const std::string& nameSpace);
  std::unique_ptr<OutputSurface> MakeToplevelPart(SurfaceId owner, const SurfaceSpec& surfaceSpec,
                                                  bool fixedSize);
  void DestroyPart(OutputSurface& part);
  // The part and surface that show on this wl_surface.
  OutputSurface* PartOf(wl_surface* surface);
  // The compositor gave the part its size: buffers of that size, and a frame asked of the layer.
  void Configured(OutputSurface& part);
  // A viewport and the compositor's preferred scale for the part's surface, where offered.
  void FollowScale(OutputSurface& part);
  // Buffer pixels per logical unit where the part shows: the compositor's preferred scale, else
  // its output's pixels over its logical size (a window's: the output it entered).
  double ScaleOf(const OutputSurface& part) const;
  // A child's place and size in its parent's logical units, the parent drawn at `scale`.
  void FitChild(OutputSurface& child, const Surface& surface, double scale);
  void FitChildren(SurfaceId parent, double scale);
  // The part's size in buffer pixels for its logical size; true when a viewport shows it.
  bool BufferSize(const OutputSurface& part, int logicalWidth, int logicalHeight, int& width,
                  int& height) const;
  // The compositor asks the part's window to close.
  void Closed(OutputSurface& part);
  bool WaitConfigured(SurfaceId id);

  // Frames (wayland_frame_output.cpp).
  struct FrameOutput {
    std::int64_t framesShown = 0;
    ShownClock shownClock;  // the layer's clock: it stands still while no surface is seen
    std::vector<PartSight> sights;  // kept between looks, so that a wait allocates nothing
  };
  FrameOutput frames;

  bool MakeBuffers(OutputSurface& part, int width, int height);
  // Unmaps the part's buffers, or keeps them mapped while the layer's picture is in one.
  void FreeBuffers(OutputSurface& part);
  // The surface's one part whose buffers are its whole picture upright, or null.
  OutputSurface* PartShowingWhole(Surface& surface);
  // The memory that the layer draws into from now on; `current` is where it drew before.
  DrawingMemory MoveDrawing(Surface& surface, std::uint32_t* pixels, RowBand stale);
  // After a frame went out: the memory that the layer no longer draws into is let go.
  void ReleaseDrawnBefore(Surface& surface);
  // The part's buffer size for its configured size.
  void FitBuffers(OutputSurface& part);
  // A buffer that the compositor does not hold, waiting a little for one; -1 when none.
  int FreeBuffer(OutputSurface& part, bool wait);
  // Shows the surface's picture on this part: of it only rows `changed` differ from the last
  // when `bandKnown`, else those that differ from what the part shows.
  void ShowOnPart(const Surface& surface, OutputSurface& part, const std::uint32_t* pixels,
                  int width, int height, RowBand changed, bool bandKnown);
  // Copies the rows `lacking` of the picture (black where it does not reach) into the buffer.
  void PutLacking(OutputSurface& part, WaylandBuffer& buffer, RowBand lacking,
                  const std::uint32_t* pixels, int width, int height, int offsetX, int offsetY);
  // Sends buffer `index` of the part, `damage` its changed rows.
  void Commit(OutputSurface& part, int index, RowBand damage);
  // The part's rows (its buffer's) that differ from the picture at that place.
  RowBand RowsDiffering(const OutputSurface& part, const std::uint32_t* pixels, int width,
                        int height, int offsetX, int offsetY) const;
  void FillBlack(OutputSurface& part);
  // A frame callback with the next commit, unless one is on its way.
  void AskForFrame(OutputSurface& part);
  // Whether the compositor shows any surface of ours; the shown clock stops or goes on with it.
  bool UpdateSight();

  // Outputs' power (wayland_output_power.cpp).
  struct OutputPower {
    zwlr_output_power_manager_v1* powerManager = nullptr;
  };
  OutputPower power;

  void BindPowerManager(std::uint32_t name, std::uint32_t version);
  // Asks the compositor to tell the output's power, where it can.
  void WatchPower(WaylandOutput& output);
  void StopWatchingPower(WaylandOutput& output);

  // Events (wayland_events.cpp).
  struct Events {
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_pointer* pointer = nullptr;
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;
    SurfaceId keyboardFocus = 0;
    SurfaceId focusLeaving = 0;  // left; lost unless the keyboard moves on to another of its parts
    wl_surface* surfaceLeft = nullptr;  // the part that it left
    SurfaceId focusTaken = 0;  // the keyboard went elsewhere in between: lost, whatever follows
    OutputSurface* pointerPart = nullptr;
    std::uint32_t pointerSerial = 0;
    int pointerX = 0, pointerY = 0;
    bool pointerKnown = false;
    bool pointerGuessed = false;  // the layer asked before we knew, and took the screen's centre
    int pointerShiftX = 0, pointerShiftY = 0;  // from the compositor's places to the layer's
    bool cursorHidden = false;
    int wheelSteps[2] = {0, 0};  // discrete steps of this pointer frame, vertical and horizontal
    double wheelTravel[2] = {0, 0};  // distance without steps, not yet a whole notch
    std::deque<Event> queue;
  };
  Events events;

  void BindSeat(std::uint32_t name, std::uint32_t version);
  void Queue(const Event& event) { events.queue.push_back(event); }
  // A Terminate event when a signal came since the last look.
  bool TakeSignal(Event& event);
  bool SignalWaiting() const;
  void ApplyCursor();
  // A keyboard leave that no enter of another part of the same surface followed at once becomes
  // a lost focus.
  void SettleFocus();
  // The screen point of a place on a part, in surface-local logical units.
  void ScreenPoint(const OutputSurface& part, wl_fixed_t x, wl_fixed_t y, int& screenX,
                   int& screenY) const;
};

}  // namespace layer
