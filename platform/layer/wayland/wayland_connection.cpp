// The Wayland backend's connection: the compositor and its globals (which, at which version),
// the wait for its events bounded in time and by signals, its errors, the clock, and closing it
// all.
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/layer/allocation_policy.h"
#include "platform/layer/termination.h"
#include "platform/layer/wayland/wayland_internal.h"
#include "platform/layer/wayland/wayland_kwin_screenshot.h"
#include "platform/layer/wayland/wayland_library_log.h"

namespace layer {
namespace {

// How long the compositor may take to answer while we set up.
constexpr std::int64_t kAnswerMilliseconds = 5000;

// `data` is the Impl that Open gave to the registry listener. Runs inside event dispatch: in
// Open's round trips, and later whenever the compositor adds a global.
void OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  static_cast<WaylandBackend::Impl*>(data)->BindGlobal(name, interface, version);
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  static_cast<WaylandBackend::Impl*>(data)->RemoveGlobal(name);
}

// `message`, with what libwayland or xkbcommon said first, if anything: one line in all.
std::string WithLibraryLine(std::string message) {
  const std::string said = TakeLibraryLine();
  if (!said.empty()) message += "; " + said;
  return message;
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// The compositor takes a client that leaves pings unanswered for hung. The pong is only queued
// here; the next Flush sends it.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {OnPing};

// Runs once for each format offered. The formats arrive only after wl_shm is bound, which itself
// happens during Open's first round trip, so the second one is needed before `shmHasXrgb` can be
// judged.
void OnShmFormat(void* data, wl_shm*, std::uint32_t format) {
  if (format == WL_SHM_FORMAT_XRGB8888) {
    static_cast<WaylandBackend::Impl*>(data)->connection.shmHasXrgb = true;
  }
}

const wl_shm_listener kShmListener = {OnShmFormat};

// Binding above the offered version is a protocol error, and binding above the wanted one could
// bring events that our listeners have no handler for. Offered 6 and wanted 4 binds 4; offered 3
// and wanted 4 binds 3, so callers that need a minimum must test it first.
template <typename Proxy>
Proxy* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
            std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<Proxy*>(
      wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

}  // namespace

// Takes what the backend uses from each announced global and ignores the rest. The null tests keep
// the first global of a kind, so a second announcement cannot replace, and leak, a proxy in use.
// Outputs have no such test because a screen may have several.
void WaylandBackend::Impl::BindGlobal(std::uint32_t name, const char* interface,
                                      std::uint32_t version) {
  // A std::string makes the comparisons below compare text; two `const char*` would compare
  // addresses.
  const std::string which = interface;
  if (BindExtCapture(name, which, version)) return;
  if (which == wl_compositor_interface.name && connection.compositor == nullptr) {
    // damage_buffer came with version 4.
    if (version >= 4) {
      connection.compositor =
          Bind<wl_compositor>(connection.registry, name, &wl_compositor_interface, version, 4);
    }
  } else if (which == wl_subcompositor_interface.name && connection.subcompositor == nullptr) {
    connection.subcompositor =
        Bind<wl_subcompositor>(connection.registry, name, &wl_subcompositor_interface, version, 1);
  } else if (which == wl_shm_interface.name && connection.shm == nullptr) {
    connection.shm = Bind<wl_shm>(connection.registry, name, &wl_shm_interface, version, 1);
    // Added right after binding, before control returns to dispatch, so that no format event
    // arrives without a listener.
    wl_shm_add_listener(connection.shm, &kShmListener, this);
  } else if (which == wl_seat_interface.name && events.seat == nullptr) {
    BindSeat(name, std::min<std::uint32_t>(version, 5));
  } else if (which == wl_output_interface.name) {
    AddOutput(name, std::min<std::uint32_t>(version, 4));
  } else if (which == xdg_wm_base_interface.name && connection.wmBase == nullptr) {
    connection.wmBase =
        Bind<xdg_wm_base>(connection.registry, name, &xdg_wm_base_interface, version, 2);
    xdg_wm_base_add_listener(connection.wmBase, &kWmBaseListener, this);
  } else if (which == zwlr_layer_shell_v1_interface.name && connection.layerShell == nullptr) {
    connection.layerShell = Bind<zwlr_layer_shell_v1>(connection.registry, name,
                                                      &zwlr_layer_shell_v1_interface, version, 4);
  } else if (which == zwlr_screencopy_manager_v1_interface.name &&
             screenRead.screenCopy == nullptr) {
    screenRead.screenCopy = Bind<zwlr_screencopy_manager_v1>(
        connection.registry, name, &zwlr_screencopy_manager_v1_interface, version, 3);
  } else if (which == wp_viewporter_interface.name && connection.viewporter == nullptr) {
    connection.viewporter =
        Bind<wp_viewporter>(connection.registry, name, &wp_viewporter_interface, version, 1);
  } else if (which == wp_fractional_scale_manager_v1_interface.name &&
             connection.fractionalScales == nullptr) {
    connection.fractionalScales = Bind<wp_fractional_scale_manager_v1>(
        connection.registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (which == zxdg_output_manager_v1_interface.name && outputs.outputManager == nullptr) {
    outputs.outputManager = Bind<zxdg_output_manager_v1>(
        connection.registry, name, &zxdg_output_manager_v1_interface, version, 3);
    // Globals come in the order the compositor chooses, so outputs may have been added before this
    // manager was there to describe them.
    DescribeOutputs();
  } else if (which == zwlr_output_power_manager_v1_interface.name &&
             power.powerManager == nullptr) {
    BindPowerManager(name, version);
  }
}

// A removal carries only the number the global was announced under, not its interface, so the
// number goes to RemoveOutput whatever it stood for.
void WaylandBackend::Impl::RemoveGlobal(std::uint32_t name) {
  RemoveOutput(name);
}

// Prints one line and ends the process without running destructors. It never returns, which is why
// callers do not handle a failure any further after calling it.
void WaylandBackend::Impl::ConnectionLost() const {
  const int error = wl_display_get_error(connection.display);
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  std::string line;
  // EPROTO means that the compositor rejected a request; libwayland then also knows the error code
  // and the interface concerned, which may be null. Other errors come from the socket and have
  // only an errno.
  if (error == EPROTO) {
    const std::uint32_t code = wl_display_get_protocol_error(connection.display, &interface, &id);
    line = "the Wayland compositor ended the connection (protocol error " + std::to_string(code) +
           " on " + EscapedForLine(interface != nullptr ? interface->name : "the display") + ")";
  } else {
    // With no error recorded, strerror(0) would report success, so a broken pipe is named in its
    // place.
    line = std::string("lost the connection to the Wayland compositor (") +
           std::strerror(error != 0 ? error : EPIPE) + ")";
  }
  std::fprintf(stderr, "%s: %s\n", connection.program.name.c_str(), WithLibraryLine(line).c_str());
  // As on X11: the saver ends at once, and the compositor frees what we leave.
  std::_Exit(255);
}

// A display error in libwayland is final: once set, it stays and the connection is of no more use.
// Looking at it is therefore enough to find failures of earlier calls.
void WaylandBackend::Impl::CheckConnection() const {
  if (wl_display_get_error(connection.display) != 0) ConnectionLost();
}

void WaylandBackend::Impl::Flush() {
  CheckConnection();
  // A compositor that reads nothing (stopped) leaves the rest queued: nothing waits for it.
  connection.flushBlocked = false;
  // EAGAIN means that the socket is full, not broken. What is left stays in libwayland's queue for
  // a later flush, and `flushBlocked` records that until the next call here.
  if (wl_display_flush(connection.display) < 0) {
    if (errno != EAGAIN) ConnectionLost();
    connection.flushBlocked = true;
  }
}

// Waits once, at most until `until`, then runs the handlers of what arrived. It may return with
// nothing new, after a timeout or a signal, so callers loop on a condition of their own.
// kNoDeadline waits without limit.
void WaylandBackend::Impl::ReadEvents(std::int64_t until) {
  // Preparing fails while events already read are still undispatched. They must be handled first,
  // or poll could sleep although work is waiting. Once it succeeds, exactly one read or cancel has
  // to follow.
  while (wl_display_prepare_read(connection.display) != 0) {
    if (wl_display_dispatch_pending(connection.display) < 0) ConnectionLost();
  }
  // Sent before sleeping, and after the handlers above, whose requests (a pong, say) would
  // otherwise sit in the queue while the compositor waits for them.
  Flush();
  int timeout = -1;
  if (until != kNoDeadline) {
    // A deadline already past gives 0, so poll only looks. The upper end keeps the value inside an
    // int: a deadline 3000000 ms away wakes after 1000000, and the caller's loop goes round again.
    timeout = static_cast<int>(std::clamp<std::int64_t>(until - Now(), 0, 1000000));
  }
  pollfd watched[2] = {{wl_display_get_fd(connection.display), POLLIN, 0},
                       {termination::Descriptor(), POLLIN, 0}};
  // The termination descriptor is negative when there is none to watch; poll is then given the
  // display alone.
  const nfds_t count = watched[1].fd >= 0 ? 2 : 1;
  const int ready = poll(watched, count, timeout);
  // Tests for any bit, not just POLLIN: a hang-up or error must also reach the read, which then
  // fails and reports the lost connection.
  if (ready > 0 && watched[0].revents != 0) {
    if (wl_display_read_events(connection.display) < 0) ConnectionLost();
  } else {
    // Timeout, interrupted poll, or only the termination descriptor ready: the prepared read must
    // be withdrawn, or libwayland goes on counting this thread as a reader.
    wl_display_cancel_read(connection.display);
  }
  // Reading only queues the events; their handlers run here.
  if (wl_display_dispatch_pending(connection.display) < 0) ConnectionLost();
}

// Runs handlers until `done` holds. False means that the time ran out or that a signal is waiting,
// so it does not prove that the compositor is silent.
bool WaylandBackend::Impl::DispatchUntil(const std::function<bool()>& done,
                                         std::int64_t milliseconds) {
  const std::int64_t until = Now() + milliseconds;
  // Events already queued may fulfil `done`, so they are handled before the first test and no wait
  // is spent on them.
  if (wl_display_dispatch_pending(connection.display) < 0) ConnectionLost();
  while (!done()) {
    if (SignalWaiting() || Now() >= until) return false;
    ReadEvents(until);
  }
  return true;
}

// The compositor handles requests in order, so its answer to a sync shows that everything asked
// before has been processed and the resulting events delivered. Unlike wl_display_roundtrip, this
// gives up after `milliseconds` or on a signal.
bool WaylandBackend::Impl::RoundTrip(std::int64_t milliseconds) {
  bool answered = false;
  // Static because libwayland keeps the pointer, not a copy, and a late callback can outlive this
  // call.
  static const wl_callback_listener listener = {
      [](void* data, wl_callback* callback, std::uint32_t) {
        // Null once RoundTrip has given up; a late callback then only destroys itself.
        if (data != nullptr) *static_cast<bool*>(data) = true;
        wl_callback_destroy(callback);
      }};
  wl_callback* callback = wl_display_sync(connection.display);
  wl_callback_add_listener(callback, &listener, &answered);
  Flush();
  if (DispatchUntil([&answered] { return answered; }, milliseconds)) return true;
  // The callback may still come; it must not write to `answered` then.
  wl_proxy_set_user_data(reinterpret_cast<wl_proxy*>(callback), nullptr);
  return false;
}

std::unique_ptr<WaylandBackend> WaylandBackend::Open(const WaylandIdentity& program,
                                                     const WaylandNeeds& needs,
                                                     WaylandOpenFailure& failure,
                                                     std::string& error) {
  // Set first, so that the two exits before the globals are known need only fill in `error`.
  failure = WaylandOpenFailure::NoCompositor;
  // Comes before connecting, so that what the library says about a failed connection can be added
  // to the error.
  KeepWaylandMessages();
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    error =
        WithLibraryLine(name == nullptr || *name == '\0'
                            ? "no Wayland compositor: WAYLAND_DISPLAY is not set"
                            : "cannot connect to the Wayland compositor \"" + EscapedForLine(name) +
                                  "\": none there, or it refuses this program");
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  impl->connection.program = program;
  impl->connection.display = display;
  impl->connection.registry = wl_display_get_registry(display);
  // The listeners keep this raw address. Moving the unique_ptr into the backend later does not
  // move the Impl, so it stays valid.
  wl_registry_add_listener(impl->connection.registry, &kRegistryListener, impl.get());
  // The globals, then what the outputs and the shared memory say of themselves.
  if (!impl->RoundTrip(kAnswerMilliseconds) || !impl->RoundTrip(kAnswerMilliseconds)) {
    error = WithLibraryLine("the Wayland compositor does not answer");
    // Once the Impl holds a connection, each failing exit wraps it in a backend and drops that,
    // because the release of the protocol objects is in WaylandBackend's destructor.
    std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(impl))).reset();
    return nullptr;
  }
  // An output bound at version 1 sends no done event. After both round trips, what each has said
  // counts as complete.
  for (auto& output : impl->outputs.all) output->done = true;
  // Gathered rather than returned at the first, so that one message names everything missing.
  std::vector<std::string> lacking;
  if (impl->connection.compositor == nullptr) lacking.push_back("wl_compositor version 4");
  if (impl->connection.shm == nullptr || !impl->connection.shmHasXrgb)
    lacking.push_back("wl_shm with XRGB8888");
  if (impl->connection.wmBase == nullptr) lacking.push_back("xdg_wm_base (windows)");
  if (needs.layerShell && impl->connection.layerShell == nullptr) {
    lacking.push_back("zwlr_layer_shell_v1 (surfaces over every output)");
  }
  // Without a capture protocol, KWin gives the screen's pixels through its screenshot service.
  const bool capture = impl->HasExtCapture() || impl->screenRead.screenCopy != nullptr;
  // Looked for only when the run reads the screen and neither capture protocol is offered.
  if (needs.screenCopy && !capture)
    impl->screenRead.kwin.reset(KwinScreenshots::Find(impl->connection.program.name).release());
  if (needs.screenCopy && !capture && impl->screenRead.kwin == nullptr) {
    lacking.push_back(
        "ext_image_copy_capture_manager_v1 or zwlr_screencopy_manager_v1 (the screen's pixels)");
  }
  if (!lacking.empty()) {
    error = "the Wayland compositor lacks ";
    for (std::size_t index = 0; index < lacking.size(); ++index) {
      // Two entries read "A and B", three "A, B and C".
      if (index > 0) error += index + 1 == lacking.size() ? " and " : ", ";
      error += lacking[index];
    }
    failure = WaylandOpenFailure::Lacking;
    std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(impl))).reset();
    return nullptr;
  }
  // Must precede the size test, which reads the layout. A layout with no width or height skips
  // that test.
  impl->LayOut();
  // The screen is one picture: outputs that make it larger than the layer's largest are refused
  // before anything of that size is allocated.
  if (impl->outputs.layout.width > 0 && impl->outputs.layout.height > 0 &&
      !PixelsFit(static_cast<std::size_t>(impl->outputs.layout.width),
                 static_cast<std::size_t>(impl->outputs.layout.height))) {
    failure = WaylandOpenFailure::ScreenTooLarge;
    error = "the Wayland outputs make a screen of " + std::to_string(impl->outputs.layout.width) +
            "x" + std::to_string(impl->outputs.layout.height) + " pixels, more than the " +
            std::to_string(kLargestPixelBytes / (std::size_t{1} << 20)) +
            " MiB that the saver gives one picture";
    std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(impl))).reset();
    return nullptr;
  }
  // KWin reads the screen now, before any surface of ours is mapped; a refusal or failure ends
  // the run here rather than with a black picture.
  if (impl->screenRead.kwin != nullptr && !impl->ReadScreenFromKwin(error)) {
    failure = WaylandOpenFailure::KwinRead;
    std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(impl))).reset();
    return nullptr;
  }
  failure = WaylandOpenFailure::None;
  return std::unique_ptr<WaylandBackend>(new WaylandBackend(std::move(impl)));
}

WaylandBackend::WaylandBackend(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Also runs for a backend that Open gave up halfway, hence the null tests; registry and display
// are set before any backend exists. Objects go before the ones they were made from, and the
// display goes last because every destroy call needs it.
WaylandBackend::~WaylandBackend() {
  Impl& w = *impl_;
  for (auto& [id, surface] : w.surfaces.all) {
    for (auto& part : surface.parts) w.DestroyPart(*part);
  }
  w.surfaces.all.clear();
  // Keyboard and pointer were obtained from the seat, which is destroyed further down.
  if (w.events.keyboard != nullptr) wl_keyboard_destroy(w.events.keyboard);
  if (w.events.pointer != nullptr) wl_pointer_destroy(w.events.pointer);
  if (w.events.keyState != nullptr) xkb_state_unref(w.events.keyState);
  if (w.events.keymap != nullptr) xkb_keymap_unref(w.events.keymap);
  if (w.events.xkb != nullptr) xkb_context_unref(w.events.xkb);
  for (auto& output : w.outputs.all) {
    // Done while both the output and the power manager still exist.
    w.StopWatchingPower(*output);
    if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
    wl_output_destroy(output->output);
  }
  w.outputs.all.clear();
  if (w.events.seat != nullptr) wl_seat_destroy(w.events.seat);
  w.screenRead.ext.reset();
  if (w.outputs.outputManager != nullptr) zxdg_output_manager_v1_destroy(w.outputs.outputManager);
  if (w.connection.fractionalScales != nullptr)
    wp_fractional_scale_manager_v1_destroy(w.connection.fractionalScales);
  if (w.connection.viewporter != nullptr) wp_viewporter_destroy(w.connection.viewporter);
  if (w.power.powerManager != nullptr) zwlr_output_power_manager_v1_destroy(w.power.powerManager);
  if (w.screenRead.screenCopy != nullptr)
    zwlr_screencopy_manager_v1_destroy(w.screenRead.screenCopy);
  if (w.connection.layerShell != nullptr) zwlr_layer_shell_v1_destroy(w.connection.layerShell);
  // Destroying this while xdg surfaces made from it are alive is a protocol error; the parts were
  // destroyed at the top.
  if (w.connection.wmBase != nullptr) xdg_wm_base_destroy(w.connection.wmBase);
  if (w.connection.shm != nullptr) wl_shm_destroy(w.connection.shm);
  if (w.connection.subcompositor != nullptr) wl_subcompositor_destroy(w.connection.subcompositor);
  if (w.connection.compositor != nullptr) wl_compositor_destroy(w.connection.compositor);
  wl_registry_destroy(w.connection.registry);
  // What is still queued goes if the compositor takes it now; it frees the rest when it sees
  // the connection close. Nothing here waits for it.
  wl_display_flush(w.connection.display);
  wl_display_disconnect(w.connection.display);
}

std::int64_t WaylandBackend::FramesShown() const {
  return impl_->frames.framesShown;
}
int WaylandBackend::ScreenWidth() {
  return impl_->outputs.layout.width;
}
int WaylandBackend::ScreenHeight() {
  return impl_->outputs.layout.height;
}
// Waits inside the backend measure with Now() instead, so they run out even while the shown time
// stands still. Times from the two clocks must not be compared.
std::int64_t WaylandBackend::NowMilliseconds() {
  // The layer's timers run on the time shown: the saver ticks only while it is seen.
  return impl_->frames.shownClock.Read(impl_->Now());
}

void WaylandBackend::Pause(std::int64_t milliseconds) {
  // The compositor's events keep coming in meanwhile: buffers given back, configures.
  Impl& w = *impl_;
  // Nothing to wait for, but one pass still sends what is queued and handles what has arrived; a
  // deadline of now makes poll return at once.
  if (milliseconds <= 0) {
    w.ReadEvents(w.Now());
    return;
  }
  // ReadEvents returns after each batch of events, so the wait is resumed until the time is over.
  // A waiting signal ends it early.
  const std::int64_t until = w.Now() + milliseconds;
  while (w.Now() < until && !w.SignalWaiting()) w.ReadEvents(until);
}

}  // namespace layer
