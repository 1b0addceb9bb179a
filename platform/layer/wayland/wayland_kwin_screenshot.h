// KWin's screenshot service (org.kde.KWin.ScreenShot2 on the session bus), through sd-bus: an
// output's pixels at its own resolution, for a compositor that has no wlr-screencopy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/layer/wayland/wayland_kwin_reply.h"

typedef struct sd_bus sd_bus;

namespace layer {

struct KwinShot {
  KwinShotDescription description;
  std::vector<std::uint8_t> bytes;  // rows top-down, B, G, R, A; 4 x width bytes each, unpadded
};

class KwinScreenshots {
 public:
  // The session bus, when KWin owns its name there; null otherwise (no bus, or another
  // compositor). `programName` is the running program's, for the lines that tell of a failure.
  static std::unique_ptr<KwinScreenshots> Find(const std::string& programName);
  ~KwinScreenshots();
  KwinScreenshots(const KwinScreenshots&) = delete;
  KwinScreenshots& operator=(const KwinScreenshots&) = delete;

  // The pixels of the output (outputWidth x outputHeight pixels, the most that its picture may
  // have), or false with the one line that says why not in `error`, and how it failed in
  // `failure`.
  bool Capture(const std::string& output, int outputWidth, int outputHeight, KwinShot& shot,
               KwinFailure& failure, std::string& error);

 private:
  KwinScreenshots(sd_bus* bus, std::string programName)
      : bus_(bus), programName_(std::move(programName)) {}
  // The absolute path of the running program, which a desktop entry that grants KWin's screen
  // names.
  std::string ProgramPath() const;

  sd_bus* bus_;
  std::string programName_;
};

}  // namespace layer
