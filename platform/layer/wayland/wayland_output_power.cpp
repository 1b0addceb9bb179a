// Outputs' power as wlr-output-power-management tells it: an output turned off (as an idle
// daemon does to the monitors) shows nothing of the saver, which then stops drawing.
#include "platform/layer/wayland/wayland_internal.h"

namespace layer {
namespace {

void OnPowerMode(void* data, zwlr_output_power_v1*, std::uint32_t mode) {
  static_cast<WaylandOutput*>(data)->powerOff = mode == ZWLR_OUTPUT_POWER_V1_MODE_OFF;
}

// The output went, or another client controls its power: nothing more is told of it.
void OnPowerFailed(void* data, zwlr_output_power_v1*) {
  auto* output = static_cast<WaylandOutput*>(data);
  output->powerOff = false;
  output->impl->StopWatchingPower(*output);
}

const zwlr_output_power_v1_listener kPowerListener = {OnPowerMode, OnPowerFailed};

}  // namespace

void WaylandBackend::Impl::BindPowerManager(std::uint32_t name, std::uint32_t) {
  power.powerManager = static_cast<zwlr_output_power_manager_v1*>(
      wl_registry_bind(connection.registry, name, &zwlr_output_power_manager_v1_interface, 1));
  for (auto& output : outputs.all) WatchPower(*output);
}

void WaylandBackend::Impl::WatchPower(WaylandOutput& output) {
  if (power.powerManager == nullptr || output.power != nullptr) return;
  output.power = zwlr_output_power_manager_v1_get_output_power(power.powerManager, output.output);
  zwlr_output_power_v1_add_listener(output.power, &kPowerListener, &output);
}

void WaylandBackend::Impl::StopWatchingPower(WaylandOutput& output) {
  if (output.power != nullptr) zwlr_output_power_v1_destroy(output.power);
  output.power = nullptr;
}

}  // namespace layer
