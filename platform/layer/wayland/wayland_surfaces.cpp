// Wayland surfaces for the layer's: a full-screen window is one overlay layer surface over each
// output, showing that output's rectangle of the window's picture; any other top-level window is
// an xdg toplevel of its fixed size; a child is a subsurface of its parent's; the host's own
// window is a toplevel that the compositor sizes.
#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/layer/wayland/wayland_bounded_arithmetic.h"
#include "platform/layer/wayland/wayland_internal.h"

namespace layer {
namespace {

constexpr std::int64_t kConfigureMilliseconds = 2000;

// The listeners get the part's own address as their data, so a part must stay where it was
// allocated while its protocol objects live. The unique_ptr that holds it may move; the part may
// not.
OutputSurface& PartOfData(void* data) {
  return *static_cast<OutputSurface*>(data);
}

void OnLayerConfigure(void* data, zwlr_layer_surface_v1* layerSurface, std::uint32_t serial,
                      std::uint32_t width, std::uint32_t height) {
  OutputSurface& part = PartOfData(data);
  // The ack goes out before Configured runs, because the commit that answers this configure has to
  // come after its ack.
  zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
  part.configuredWidth = static_cast<int>(width);
  part.configuredHeight = static_cast<int>(height);
  part.impl->Configured(part);
}

// The flag also ends the wait in WaitConfigured for a part that was closed before it was
// configured.
void OnLayerClosed(void* data, zwlr_layer_surface_v1*) {
  // Its output went; the output's removal destroys it.
  PartOfData(data).closed = true;
}

const zwlr_layer_surface_v1_listener kLayerListener = {OnLayerConfigure, OnLayerClosed};

void OnXdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
  xdg_surface_ack_configure(surface, serial);
  OutputSurface& part = PartOfData(data);
  part.impl->Configured(part);
}

const xdg_surface_listener kXdgSurfaceListener = {OnXdgConfigure};

// Only records the size. The xdg_surface configure that ends the same sequence reaches
// OnXdgConfigure, and Configured applies the size there. A width or height of 0 leaves the choice
// to us.
void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                         wl_array*) {
  OutputSurface& part = PartOfData(data);
  part.configuredWidth = width;
  part.configuredHeight = height;
}

void OnToplevelClose(void* data, xdg_toplevel*) {
  OutputSurface& part = PartOfData(data);
  part.impl->Closed(part);
}

// These two do nothing but must exist: libwayland aborts when an event arrives whose listener
// entry is null.
void OnToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void OnToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {OnToplevelConfigure, OnToplevelClose,
                                                 OnToplevelBounds, OnToplevelCapabilities};

void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
  OutputSurface& part = PartOfData(data);
  // The scale comes in 120ths, so 180 means 1.5. A repeated value stops here, and one that comes
  // before the first configure is only stored, for Configured to use later.
  if (static_cast<int>(scale) == part.preferredScale) return;
  part.preferredScale = static_cast<int>(scale);
  // Buffers of the new size, and the picture drawn anew into them.
  if (part.configured) part.impl->Configured(part);
}

const wp_fractional_scale_v1_listener kFractionalScaleListener = {OnPreferredScale};

void OnSurfaceEnter(void* data, wl_surface*, wl_output* entered) {
  OutputSurface& part = PartOfData(data);
  for (const auto& output : part.impl->outputs.all) {
    // Entering the output already noted changes nothing, so it must not set off another round
    // through Configured.
    if (output->output != entered || output->globalName == part.enteredOutput) continue;
    part.enteredOutput = output->globalName;
    // A window drawn in the pixels of the output it is on, where no preferred scale says better.
    if (part.configured && part.preferredScale == 0) part.impl->Configured(part);
  }
}

void OnSurfaceLeave(void*, wl_surface*, wl_output*) {}

const wl_surface_listener kSurfaceListener = {OnSurfaceEnter, OnSurfaceLeave};

// To the nearest whole number, held to int's range (NaN: 0).
int Rounded(double value) {
  // Written as a negation so that NaN, for which each comparison is false, lands here too. Both
  // range tests come before llround, whose result means nothing when the value does not fit.
  if (!(value > INT_MIN)) return value != value ? 0 : INT_MIN;
  if (value >= INT_MAX) return INT_MAX;
  return static_cast<int>(std::llround(value));
}

// value * numerator / denominator, to the nearest whole number, held to int's range.
int Scaled(int value, std::int64_t numerator, std::int64_t denominator) {
  if (denominator <= 0) return value;
  // Half the denominator is added before the truncating division, which rounds sizes of 0 and up
  // to the nearest: 1001 at 180/120 is (180180 + 60) / 120 = 1502. The product is taken in 64
  // bits, so that a large size does not overflow before the clamp.
  const std::int64_t scaled = (std::int64_t{value} * numerator + denominator / 2) / denominator;
  return static_cast<int>(std::clamp<std::int64_t>(scaled, INT_MIN, INT_MAX));
}

}  // namespace

WaylandBackend::Impl::Surface* WaylandBackend::Impl::Find(SurfaceId id) {
  auto found = surfaces.all.find(id);
  return found == surfaces.all.end() ? nullptr : &found->second;
}

SurfaceId WaylandBackend::Impl::Add(Surface surface) {
  const SurfaceId id = surfaces.nextSurface++;
  surfaces.all[id] = std::move(surface);
  return id;
}

void WaylandBackend::Impl::FollowScale(OutputSurface& part) {
  // Without a viewport a buffer can't be shown at a fractional scale, so the preferred scale isn't
  // asked for either. The other methods take a null viewport as the sign to work with whole
  // scales.
  if (connection.viewporter == nullptr) return;
  part.viewport = wp_viewporter_get_viewport(connection.viewporter, part.surface);
  if (connection.fractionalScales != nullptr) {
    part.fractionalScale = wp_fractional_scale_manager_v1_get_fractional_scale(
        connection.fractionalScales, part.surface);
    wp_fractional_scale_v1_add_listener(part.fractionalScale, &kFractionalScaleListener, &part);
  }
}

// Gives the buffer's size in pixels for a size in logical units. The result tells the caller
// whether to set the viewport's destination: true means that the buffer's size alone no longer
// gives the size shown.
bool WaylandBackend::Impl::BufferSize(const OutputSurface& part, int logicalWidth,
                                      int logicalHeight, int& width, int& height) const {
  if (part.viewport == nullptr || logicalWidth <= 0 || logicalHeight <= 0) {
    // Whole scales only. A size that can't be scaled becomes 0 by 0, and Configured then stops
    // before it makes buffers.
    if (!ScaledSize(logicalWidth, part.scale, width) ||
        !ScaledSize(logicalHeight, part.scale, height)) {
      width = height = 0;  // no buffer holds it
    }
    return false;
  }
  if (part.preferredScale > 0) {
    // For example, 1280 logical units at a preferred scale of 180 need 1280 * 180 / 120 = 1920
    // pixels.
    width = Scaled(logicalWidth, part.preferredScale, 120);
    height = Scaled(logicalHeight, part.preferredScale, 120);
    return true;
  }
  // Without the compositor's preferred scale, the output's mode gives its pixels.
  const WaylandOutput* output = nullptr;
  for (const auto& known : outputs.all) {
    if (known->globalName == part.outputName) output = known.get();
  }
  if (output != nullptr && output->logicalKnown && output->placement.logicalWidth > 0 &&
      output->placement.logicalHeight > 0 && output->placement.pixelWidth > 0) {
    // The ratio of the output's pixels to its logical size is the scale: on an output 2560 pixels
    // and 2048 units wide, a surface of 2048 units gets 2560 pixels. Each axis uses its own ratio.
    width = Scaled(logicalWidth, output->placement.pixelWidth, output->placement.logicalWidth);
    height = Scaled(logicalHeight, output->placement.pixelHeight, output->placement.logicalHeight);
  } else {
    const int scale = output != nullptr ? std::max(output->placement.scale, 1) : 1;
    if (!ScaledSize(logicalWidth, scale, width) || !ScaledSize(logicalHeight, scale, height)) {
      width = height = 0;
    }
  }
  return true;
}

// Pixels per logical unit for a part, from the best source at hand: the compositor's preferred
// scale, then the output that the part was made for, then the one it entered, then a scale common
// to all outputs. Where none of these answers, it is 1.
double WaylandBackend::Impl::ScaleOf(const OutputSurface& part) const {
  if (part.preferredScale > 0) return part.preferredScale / 120.0;
  const auto scaleOf = [](const WaylandOutput& output) -> double {
    const OutputPlacement& placement = output.placement;
    if (output.logicalKnown && placement.logicalWidth > 0 && placement.pixelWidth > 0) {
      // An output of 2560 pixels over 2048 units has a scale of 1.25, which the whole number in
      // placement.scale can't express.
      return static_cast<double>(placement.pixelWidth) / placement.logicalWidth;
    }
    return std::max(placement.scale, 1);
  };
  const std::uint32_t name = part.outputName != 0 ? part.outputName : part.enteredOutput;
  if (name == 0) {
    // A window not yet on any output: where all outputs have one scale, it will be on one of
    // them, and shows at its size from the first frame.
    double common = 0;
    for (const auto& output : outputs.all) {
      const double scale = scaleOf(*output);
      // Two outputs at 1.5 give 1.5, while one at 1 and one at 2 give 1, until an enter event or a
      // preferred scale settles it.
      if (common != 0 && scale != common) return 1;
      common = scale;
    }
    return common != 0 ? common : 1;
  }
  for (const auto& output : outputs.all) {
    if (output->globalName == name) return scaleOf(*output);
  }
  return 1;
}

// A child's place and size are kept in the parent's picture pixels, but the protocol wants logical
// units, so both are divided by the parent's scale. At 1.5, an x of 300 becomes 200 and a width of
// 601 becomes 401.
void WaylandBackend::Impl::FitChild(OutputSurface& child, const Surface& surface, double scale) {
  child.pixelsPerUnit = scale;
  if (child.subsurface == nullptr) return;
  wl_subsurface_set_position(child.subsurface, Rounded(surface.surfaceSpec.x / scale),
                             Rounded(surface.surfaceSpec.y / scale));
  // The viewport is made the first time the scale differs from 1 and is then kept, so a later
  // return to 1 still sets the destination below and undoes the old one.
  if (child.viewport == nullptr && scale != 1 && connection.viewporter != nullptr) {
    child.viewport = wp_viewporter_get_viewport(connection.viewporter, child.surface);
  }
  if (child.viewport != nullptr) {
    // Held to at least 1, since a destination of 0 is a protocol error.
    wp_viewport_set_destination(child.viewport,
                                std::max(Rounded(surface.surfaceSpec.width / scale), 1),
                                std::max(Rounded(surface.surfaceSpec.height / scale), 1));
  }
}

// Called when the parent's scale changes. The new places take effect only with the parent's next
// commit, as subsurface positions are part of the parent's state.
void WaylandBackend::Impl::FitChildren(SurfaceId parent, double scale) {
  for (auto& [id, surface] : surfaces.all) {
    if (surface.kind != WaylandSurfaceKind::Child || surface.surfaceSpec.parent != parent) continue;
    for (auto& child : surface.parts) FitChild(*child, surface, scale);
  }
}

OutputSurface* WaylandBackend::Impl::PartOf(wl_surface* surface) {
  // Without this test, null would match a part whose surface DestroyPart has already cleared.
  if (surface == nullptr) return nullptr;
  for (auto& [id, shown] : surfaces.all) {
    for (auto& part : shown.parts) {
      if (part->surface == surface) return part.get();
    }
  }
  return nullptr;
}

std::unique_ptr<OutputSurface> WaylandBackend::Impl::MakeLayerPart(SurfaceId owner,
                                                                   const WaylandOutput& output,
                                                                   const std::string& nameSpace) {
  // Null tells the caller to leave this output out. An output that has no place yet could not be
  // given its rectangle of the picture.
  if (connection.layerShell == nullptr || !output.placed) return nullptr;
  auto part = std::make_unique<OutputSurface>();
  part->impl = this;
  part->owner = owner;
  part->outputName = output.globalName;
  part->scale = std::max(output.placement.scale, 1);
  part->originX = output.place.x;
  part->originY = output.place.y;
  part->surface = wl_compositor_create_surface(connection.compositor);
  part->layerSurface =
      zwlr_layer_shell_v1_get_layer_surface(connection.layerShell, part->surface, output.output,
                                            ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, nameSpace.c_str());
  zwlr_layer_surface_v1_set_anchor(part->layerSurface, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                           ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // Over panels too, which keep their zones otherwise.
  zwlr_layer_surface_v1_set_exclusive_zone(part->layerSurface, -1);
  // Exclusive: all keys come to us while it shows (1 in every version of the protocol).
  zwlr_layer_surface_v1_set_keyboard_interactivity(part->layerSurface, 1);
  // Size 0 by 0 leaves the size to the compositor. The protocol allows that only with the surface
  // anchored to opposite edges, as it is above; the size then comes with the configure.
  zwlr_layer_surface_v1_set_size(part->layerSurface, 0, 0);
  zwlr_layer_surface_v1_add_listener(part->layerSurface, &kLayerListener, part.get());
  FollowScale(*part);
  // The buffer scale and the viewport are two ways to the same end. With a viewport the buffer
  // scale stays 1, and Configured sets the destination instead.
  if (part->viewport == nullptr) wl_surface_set_buffer_scale(part->surface, part->scale);
  // This first commit carries no buffer on purpose: it asks for the configure, and attaching a
  // buffer before that is a protocol error.
  wl_surface_commit(part->surface);
  return part;
}

std::unique_ptr<OutputSurface> WaylandBackend::Impl::MakeToplevelPart(
    SurfaceId owner, const SurfaceSpec& surfaceSpec, bool fixedSize) {
  auto part = std::make_unique<OutputSurface>();
  part->impl = this;
  part->owner = owner;
  part->originX = surfaceSpec.x;
  part->originY = surfaceSpec.y;
  part->surface = wl_compositor_create_surface(connection.compositor);
  // A toplevel isn't tied to an output when it is made, so it listens for the outputs it enters;
  // ScaleOf falls back on the last one noted. A layer part needs no such listener, as it is made
  // for one output.
  wl_surface_add_listener(part->surface, &kSurfaceListener, part.get());
  FollowScale(*part);
  part->xdgSurface = xdg_wm_base_get_xdg_surface(connection.wmBase, part->surface);
  xdg_surface_add_listener(part->xdgSurface, &kXdgSurfaceListener, part.get());
  part->toplevel = xdg_surface_get_toplevel(part->xdgSurface);
  xdg_toplevel_add_listener(part->toplevel, &kToplevelListener, part.get());
  xdg_toplevel_set_title(part->toplevel, surfaceSpec.title.c_str());
  // The window's class stands where X11 puts it, in the class hint: tests and window rules
  // find it there.
  xdg_toplevel_set_app_id(part->toplevel, surfaceSpec.className.c_str());
  if (fixedSize) {
    // A fixed size makes tiling compositors float the window at that size.
    xdg_toplevel_set_min_size(part->toplevel, surfaceSpec.width, surfaceSpec.height);
    xdg_toplevel_set_max_size(part->toplevel, surfaceSpec.width, surfaceSpec.height);
  }
  // As with a layer surface, the empty commit asks for the first configure, and buffers wait until
  // it has come.
  wl_surface_commit(part->surface);
  return part;
}

void WaylandBackend::Impl::DestroyPart(OutputSurface& part) {
  // Otherwise the pointer's state would keep the address of a part that is about to be freed.
  if (events.pointerPart == &part) events.pointerPart = nullptr;
  if (part.frameCallback != nullptr) wl_callback_destroy(part.frameCallback);
  part.frameCallback = nullptr;
  FreeBuffers(part);
  if (part.fractionalScale != nullptr) wp_fractional_scale_v1_destroy(part.fractionalScale);
  if (part.viewport != nullptr) wp_viewport_destroy(part.viewport);
  part.fractionalScale = nullptr;
  part.viewport = nullptr;
  // Role objects go before the wl_surface they belong to, and the toplevel before its xdg_surface:
  // xdg-shell treats the opposite order as a protocol error. The fields are cleared afterwards so
  // that none of these objects is destroyed twice.
  if (part.subsurface != nullptr) wl_subsurface_destroy(part.subsurface);
  if (part.layerSurface != nullptr) zwlr_layer_surface_v1_destroy(part.layerSurface);
  if (part.toplevel != nullptr) xdg_toplevel_destroy(part.toplevel);
  if (part.xdgSurface != nullptr) xdg_surface_destroy(part.xdgSurface);
  if (part.surface != nullptr) wl_surface_destroy(part.surface);
  part.subsurface = nullptr;
  part.layerSurface = nullptr;
  part.toplevel = nullptr;
  part.xdgSurface = nullptr;
  part.surface = nullptr;
}

// Brings a part's buffers in line with its size, scale and turn. Configure events lead here, but
// so do a new preferred scale, an entered output and the making of a child, so it must bear being
// called again with nothing changed: buffers are remade only when their size or turn differs.
void WaylandBackend::Impl::Configured(OutputSurface& part) {
  Surface* surface = Find(part.owner);
  if (surface == nullptr) return;
  part.configured = true;
  int width = 0, height = 0;  // the buffer's, in the output's orientation for a full-screen part
  bool turnChanged = false;
  switch (surface->kind) {
    case WaylandSurfaceKind::FullScreen:
      // The output's scale may have changed since: its pixels stay the picture's.
      if (const WaylandOutput* output = FindOutput(part.outputName);
          part.viewport == nullptr && output != nullptr && output->placement.scale != part.scale) {
        part.scale = output->placement.scale;
        wl_surface_set_buffer_scale(part.surface, part.scale);
      }
      if (BufferSize(part, part.configuredWidth, part.configuredHeight, width, height)) {
        wp_viewport_set_destination(part.viewport, part.configuredWidth, part.configuredHeight);
      }
      // Taken before the quarter turn swaps the sides, so that width is still measured along the
      // configured width: 1920 pixels over 1280 units give 1.5.
      part.pixelsPerUnit =
          part.configuredWidth > 0 ? static_cast<double>(width) / part.configuredWidth : 1;
      if (const WaylandOutput* output = FindOutput(part.outputName);
          output != nullptr && output->transform != part.bufferTransform) {
        part.bufferTransform = output->transform;
        wl_surface_set_buffer_transform(part.surface, static_cast<std::int32_t>(output->transform));
        turnChanged = true;
      }
      // The buffer is laid out in the output's own orientation, so for a quarter turn a picture of
      // 1920 by 1080 needs a buffer of 1080 by 1920.
      if (IsQuarterTurn(part.bufferTransform)) std::swap(width, height);
      break;
    case WaylandSurfaceKind::HostWindow: {
      // Drawn in the pixels of the output it is on, shown at the size the compositor gave.
      if (part.configuredWidth > 0 && part.configuredHeight > 0) {
        part.logicalWidth = part.configuredWidth;
        part.logicalHeight = part.configuredHeight;
      } else if (part.logicalWidth <= 0 || part.logicalHeight <= 0) {
        part.logicalWidth = surface->surfaceSpec.width;
        part.logicalHeight = surface->surfaceSpec.height;
      }
      const double scale = part.viewport != nullptr ? ScaleOf(part) : 1;
      // At a scale of 1.25, a window of 800 by 600 units is drawn in 1000 by 750 pixels and shown
      // at 800 by 600.
      width = Rounded(part.logicalWidth * scale);
      height = Rounded(part.logicalHeight * scale);
      if (part.viewport != nullptr && part.logicalWidth > 0 && part.logicalHeight > 0) {
        wp_viewport_set_destination(part.viewport, part.logicalWidth, part.logicalHeight);
      }
      if (scale != part.pixelsPerUnit) {
        part.pixelsPerUnit = scale;
        FitChildren(part.owner, scale);
      }
      break;
    }
    case WaylandSurfaceKind::Toplevel:
      // Our window keeps its size in pixels, whatever the compositor suggests: shown pixel for
      // pixel, at that size over the scale.
      width = surface->surfaceSpec.width;
      height = surface->surfaceSpec.height;
      if (part.viewport != nullptr && width > 0 && height > 0) {
        const double scale = ScaleOf(part);
        // A width of 1000 pixels at a scale of 1.5 is shown 667 units wide. The size limits move
        // with it, or they would still hold the window to its size at the earlier scale.
        const int shownWidth = std::max(Rounded(width / scale), 1);
        const int shownHeight = std::max(Rounded(height / scale), 1);
        wp_viewport_set_destination(part.viewport, shownWidth, shownHeight);
        xdg_toplevel_set_min_size(part.toplevel, shownWidth, shownHeight);
        xdg_toplevel_set_max_size(part.toplevel, shownWidth, shownHeight);
        if (scale != part.pixelsPerUnit) {
          part.pixelsPerUnit = scale;
          FitChildren(part.owner, scale);
          // Shown anew at its new size, the picture as it was.
          if (part.committed) wl_surface_commit(part.surface);
        }
      }
      break;
    case WaylandSurfaceKind::Child:
      width = surface->surfaceSpec.width;
      height = surface->surfaceSpec.height;
      break;
  }
  // A size not known yet, or one that no buffer can hold, leaves the part's present buffers alone.
  if (width <= 0 || height <= 0) return;
  // The turn is tested on its own because a half turn leaves both sides as they were, yet the
  // picture has to be drawn anew.
  const bool remade = width != part.bufferWidth || height != part.bufferHeight || turnChanged;
  if (remade) {
    FreeBuffers(part);
    if (!MakeBuffers(part, width, height)) return;
  }
  if (surface->kind == WaylandSurfaceKind::HostWindow) {
    if (remade || !part.committed) FillBlack(part);
    // Compared in pixels with the size last reported, which starts as the size asked for. A window
    // of 800 by 600 configured at that size and scale 1 queues nothing; at scale 1.5 it reports
    // 1200 by 900.
    if (width != surface->width || height != surface->height) {
      surface->width = width;
      surface->height = height;
      Event resized;
      resized.kind = EventKind::SurfaceResized;
      resized.surface = part.owner;
      resized.width = width;
      resized.height = height;
      Queue(resized);
    }
    return;
  }
  if (remade || !part.committed) {
    // The layer draws it anew; the whole picture goes out then.
    part.frameWanted = true;
    Event expose;
    expose.kind = EventKind::Expose;
    expose.surface = part.owner;
    Queue(expose);
  }
}

void WaylandBackend::Impl::Closed(OutputSurface& part) {
  Surface* surface = Find(part.owner);
  // Only the host's own window can be closed: the layer's windows close on their own terms.
  if (surface == nullptr || surface->kind != WaylandSurfaceKind::HostWindow) return;
  // Only reports the close. The surface and its parts stay until DestroySurface is called for
  // them.
  Event closed;
  closed.kind = EventKind::SurfaceDestroyed;
  closed.surface = part.owner;
  Queue(closed);
}

bool WaylandBackend::Impl::WaitConfigured(SurfaceId id) {
  return DispatchUntil(
      [this, id] {
        // The surface is looked up anew at each test, because events handled during the wait may
        // change the table. One that is gone, or that has no parts, ends the wait at once.
        Surface* surface = Find(id);
        if (surface == nullptr) return true;
        return std::all_of(surface->parts.begin(), surface->parts.end(),
                           [](const auto& part) { return part->configured || part->closed; });
      },
      kConfigureMilliseconds);
}

// Makes the surface's record first, then its parts by kind, and waits for their first configure.
// It returns 0 when the size is empty, the parent can't hold a child, or the compositor lacks the
// protocol needed.
SurfaceId WaylandBackend::CreateSurface(const SurfaceSpec& surfaceSpec) {
  Impl& w = *impl_;
  if (surfaceSpec.width <= 0 || surfaceSpec.height <= 0) return 0;
  Impl::Surface surface;
  surface.surfaceSpec = surfaceSpec;
  surface.screenX = surfaceSpec.x;
  surface.screenY = surfaceSpec.y;
  Impl::Surface* parent = nullptr;
  if (surfaceSpec.parent != 0) {
    parent = w.Find(surfaceSpec.parent);
    // A child shows inside its parent's one surface.
    if (parent == nullptr || parent->parts.size() != 1 || w.connection.subcompositor == nullptr)
      return 0;
    surface.kind = WaylandSurfaceKind::Child;
    // A child's x and y count from its parent: at 20 in a parent at 100 on the screen, it stands
    // at 120.
    surface.screenX = parent->screenX + surfaceSpec.x;
    surface.screenY = parent->screenY + surfaceSpec.y;
  } else if (surfaceSpec.topmost) {
    if (w.connection.layerShell == nullptr) return 0;
    surface.kind = WaylandSurfaceKind::FullScreen;
  } else {
    surface.kind = WaylandSurfaceKind::Toplevel;
  }
  // The record goes in before any part is made, since Configured finds the surface by the part's
  // owner id and does nothing without it.
  const SurfaceId id = w.Add(std::move(surface));
  Impl::Surface& made = w.surfaces.all[id];
  switch (made.kind) {
    case WaylandSurfaceKind::FullScreen:
      for (const auto& output : w.outputs.all) {
        // Outputs for which no part can be made are skipped, so the surface may have fewer parts
        // than there are outputs.
        if (auto part = w.MakeLayerPart(id, *output, w.connection.program.name)) {
          made.parts.push_back(std::move(part));
        }
      }
      break;
    case WaylandSurfaceKind::Toplevel:
      made.parts.push_back(w.MakeToplevelPart(id, surfaceSpec, true));
      break;
    case WaylandSurfaceKind::Child: {
      // Looked up again instead of using `parent`, so that nothing rests on that pointer holding
      // across Add.
      OutputSurface& parentPart = *w.Find(surfaceSpec.parent)->parts.front();
      auto part = std::make_unique<OutputSurface>();
      part->impl = &w;
      part->owner = id;
      part->originX = made.screenX;
      part->originY = made.screenY;
      part->surface = wl_compositor_create_surface(w.connection.compositor);
      part->subsurface = wl_subcompositor_get_subsurface(w.connection.subcompositor, part->surface,
                                                         parentPart.surface);
      // Uses the parent's present scale, so that the child has its right place and size from its
      // first frame.
      w.FitChild(*part, made, parentPart.pixelsPerUnit);
      // Its frames go out as they come, not with the parent's.
      wl_subsurface_set_desync(part->subsurface);
      // The subsurface and its place take effect with the parent's next commit.
      wl_surface_commit(parentPart.surface);
      // A subsurface gets no configure event, so this call stands in for it: it makes the buffers,
      // queues the Expose and marks the part configured, which lets the wait below end at once.
      w.Configured(*part);
      made.parts.push_back(std::move(part));
      break;
    }
    // The kinds set above don't include this one; only CreateHostWindow makes it.
    case WaylandSurfaceKind::HostWindow:
      break;
  }
  w.Flush();
  w.WaitConfigured(id);
  return id;
}

SurfaceId WaylandBackend::CreateHostWindow(int width, int height, const std::string& title) {
  Impl& w = *impl_;
  Impl::Surface surface;
  surface.kind = WaylandSurfaceKind::HostWindow;
  // The size asked for serves as the fallback in Configured when the compositor names none; the
  // copy in width and height below is what a new size is compared with.
  surface.surfaceSpec.width = width;
  surface.surfaceSpec.height = height;
  surface.surfaceSpec.className = w.connection.program.hostWindowClass;
  surface.surfaceSpec.title = title;
  surface.width = width;
  surface.height = height;
  const SurfaceId id = w.Add(std::move(surface));
  Impl::Surface& made = w.surfaces.all[id];
  made.parts.push_back(w.MakeToplevelPart(id, made.surfaceSpec, false));
  w.Flush();
  w.WaitConfigured(id);
  return id;
}

void WaylandBackend::DestroySurface(SurfaceId id) {
  Impl& w = *impl_;
  Impl::Surface* surface = w.Find(id);
  if (surface == nullptr) return;
  // The parts' protocol objects go before the record is erased, because their listeners hold the
  // addresses of parts that the erase frees.
  for (auto& part : surface->parts) w.DestroyPart(*part);
  w.surfaces.all.erase(id);
  if (w.events.keyboardFocus == id) w.events.keyboardFocus = 0;
  if (w.events.focusLeaving == id) w.events.focusLeaving = 0;
  if (w.events.focusTaken == id) w.events.focusTaken = 0;
  // Drops queued events for the id, such as an Expose or a resize, which would name a surface that
  // Find no longer knows. Key presses stay in the queue even though their window is gone.
  w.events.queue.erase(std::remove_if(w.events.queue.begin(), w.events.queue.end(),
                                      [id](const Event& event) {
                                        return event.surface == id &&
                                               event.kind != EventKind::KeyDown;
                                      }),
                       w.events.queue.end());
  w.Flush();
}

SurfaceId WaylandBackend::FindSurface(const std::string&, const std::string&) {
  // Wayland gives a client no way to look up another program's windows, so the answer is 0, for
  // none.
  return 0;
}

// Does nothing, as xdg-shell has no request by which a client raises its own window.
void WaylandBackend::RaiseSurface(SurfaceId) {}

}  // namespace layer
