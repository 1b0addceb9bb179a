// The compositor's outputs: their names, sizes in pixels, scales and places in the layout, laid
// out into the one screen when the backend opens; an output that comes later is placed on that
// screen and covered, one that goes takes its share of each surface with it.
#include <algorithm>

#include "platform/layer/wayland/wayland_internal.h"

namespace layer {
namespace {

WaylandOutput* OutputOf(void* data) {
  return static_cast<WaylandOutput*>(data);
}

// The turn is kept in both forms: `transform` for turning captures upright, and `turned` for
// OnDone, which swaps the mode's sides by it.
void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t transform) {
  WaylandOutput& output = *OutputOf(data);
  output.transform = OutputTransformFrom(transform);
  output.turned = IsQuarterTurn(output.transform);
}

void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
  // A compositor may list modes that are not in use; only the current one gives the output its
  // size.
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  WaylandOutput& output = *OutputOf(data);
  output.modeWidth = width;
  output.modeHeight = height;
}

// The pixel size is worked out here and not in OnMode, because geometry and mode may come in
// either order before done. A mode of 1920x1080 with a quarter turn gives 1080x1920.
void OnDone(void* data, wl_output*) {
  WaylandOutput& output = *OutputOf(data);
  output.placement.pixelWidth = output.turned ? output.modeHeight : output.modeWidth;
  output.placement.pixelHeight = output.turned ? output.modeWidth : output.modeHeight;
  // With an xdg output this waits until the logical size is known. Later done events still refresh
  // the pixel size, but `done` keeps OutputReady from running a second time.
  if (!output.done && (output.xdgOutput == nullptr || output.logicalKnown)) {
    output.done = true;
    output.impl->OutputReady(output);
  }
}

void OnScale(void* data, wl_output*, std::int32_t factor) {
  // At least 1, so that sizes divided or multiplied by the scale stay meaningful.
  OutputOf(data)->placement.scale = std::max(factor, 1);
}

void OnName(void* data, wl_output*, const char* name) {
  OutputOf(data)->name = name;
}

// Empty handlers fill the table because libwayland aborts on an event whose listener entry is
// null.
void OnDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone,
                                            OnScale,    OnName, OnDescription};

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  WaylandOutput& output = *OutputOf(data);
  output.placement.logicalX = x;
  output.placement.logicalY = y;
}

void OnLogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  WaylandOutput& output = *OutputOf(data);
  output.placement.logicalWidth = width;
  output.placement.logicalHeight = height;
  // The size, not the position, marks the logical place as known; LayOut makes up a place of its
  // own for an output without it.
  output.logicalKnown = true;
}

// Whichever of this and OnDone first finds the output described sets `done`, so OutputReady runs
// once for an output.
void OnXdgDone(void* data, zxdg_output_v1*) {
  WaylandOutput& output = *OutputOf(data);
  if (!output.done) {
    output.done = true;
    output.impl->OutputReady(output);
  }
}

void OnXdgName(void*, zxdg_output_v1*, const char*) {}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone,
                                                    OnXdgName, OnXdgDescription};

}  // namespace

// Can be called again at any time: outputs that already have an xdg output are skipped, and those
// bound before the manager was known get theirs on a later call.
void WaylandBackend::Impl::DescribeOutputs() {
  if (outputs.outputManager == nullptr) return;
  for (auto& output : outputs.all) {
    if (output->xdgOutput != nullptr) continue;
    output->xdgOutput =
        zxdg_output_manager_v1_get_xdg_output(outputs.outputManager, output->output);
    zxdg_output_v1_add_listener(output->xdgOutput, &kXdgOutputListener, output.get());
  }
}

void WaylandBackend::Impl::AddOutput(std::uint32_t name, std::uint32_t version) {
  auto output = std::make_unique<WaylandOutput>();
  output->impl = this;
  output->globalName = name;
  output->output = static_cast<wl_output*>(
      wl_registry_bind(connection.registry, name, &wl_output_interface, version));
  // The listeners keep the address of the WaylandOutput itself, which stays the same when its
  // unique_ptr moves into the list or the list grows.
  wl_output_add_listener(output->output, &kOutputListener, output.get());
  WatchPower(*output);
  outputs.all.push_back(std::move(output));
  DescribeOutputs();
}

WaylandOutput* WaylandBackend::Impl::FindOutput(std::uint32_t name) {
  for (auto& output : outputs.all) {
    if (output->globalName == name) return output.get();
  }
  return nullptr;
}

// The surfaces' parts on this output go first, then the xdg output, then the wl_output it was made
// from. The erase comes last, since it frees the object that the listeners point to. An unknown
// name changes nothing.
void WaylandBackend::Impl::RemoveOutput(std::uint32_t name) {
  auto found = std::find_if(outputs.all.begin(), outputs.all.end(),
                            [name](const auto& output) { return output->globalName == name; });
  if (found == outputs.all.end()) return;
  for (auto& [id, surface] : surfaces.all) {
    auto& parts = surface.parts;
    for (auto part = parts.begin(); part != parts.end();) {
      if ((*part)->outputName == name) {
        DestroyPart(**part);
        // Erasing returns the next part, so the iterator is advanced only past parts that stay.
        part = parts.erase(part);
      } else {
        ++part;
      }
    }
  }
  StopWatchingPower(**found);
  if ((*found)->xdgOutput != nullptr) zxdg_output_v1_destroy((*found)->xdgOutput);
  wl_output_destroy((*found)->output);
  outputs.all.erase(found);
}

void WaylandBackend::Impl::LayOut() {
  std::vector<OutputPlacement> placements;
  int nextX = 0;
  for (auto& output : outputs.all) {
    OutputPlacement placement = output->placement;
    if (!output->logicalKnown) {
      // Without xdg-output the layout is unknown: side by side, as the outputs came.
      placement.logicalWidth = placement.pixelWidth / std::max(placement.scale, 1);
      placement.logicalHeight = placement.pixelHeight / std::max(placement.scale, 1);
      placement.logicalX = nextX;
      placement.logicalY = 0;
      nextX += placement.logicalWidth;
      output->placement = placement;
    }
    placements.push_back(placement);
  }
  outputs.layout = LayOutScreen(placements);
  // LayOutScreen returns its rectangles in the order of `placements`, which is that of
  // `outputs.all`, so one index serves both.
  for (std::size_t index = 0; index < outputs.all.size(); ++index) {
    outputs.all[index]->place = outputs.layout.outputs[index];
    outputs.all[index]->placed = true;
  }
  // From here on OutputReady places an output itself instead of leaving it to this method.
  outputs.laidOut = true;
}

void WaylandBackend::Impl::OutputReady(WaylandOutput& output) {
  if (!outputs.laidOut) return;  // laid out with the others
  // The screen keeps the size that the saver started with: the new output shows the part of
  // the picture at its place in the layout, black beyond it.
  output.place = outputs.layout.Place(output.placement);
  output.placed = true;
  for (auto& [id, surface] : surfaces.all) {
    if (surface.kind != WaylandSurfaceKind::FullScreen) continue;
    // No part may come back; the surface then simply has none on this output.
    if (auto part = MakeLayerPart(id, output, connection.program.name))
      surface.parts.push_back(std::move(part));
  }
  Flush();
}

}  // namespace layer
