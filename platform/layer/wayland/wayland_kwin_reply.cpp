// KWin's screenshot replies and failures, judged.
#include "platform/layer/wayland/wayland_kwin_reply.h"

#include "platform/layer/wayland/wayland_shown_text.h"

namespace layer {

// Judges a capture in two stages, keeping no state between calls. KwinShotProblem checks the
// description alone, KwinShotBytes turns an accepted one into the byte count at which the pipe's
// reader stops, and KwinPixelsProblem compares that count with what arrived. When the call itself
// fails, KwinFailureOf sorts the D-Bus error name and KwinFailureLine words the result.
bool KwinFormatIsBgra(std::int64_t format) {
  return format == 4 || format == 5 || format == 6;
}

std::string KwinShotProblem(const KwinShotDescription& shot, int outputWidth, int outputHeight) {
  if (shot.type != "raw") {
    return "a reply of type \"" + EscapedForLine(shot.type) + "\", not raw pixels";
  }
  if (!KwinFormatIsBgra(shot.format)) {
    return "pixels in image format " + std::to_string(shot.format) + ", not 32-bit BGRA";
  }
  // Must come before the stride check: with the width positive and within an int, the products
  // below cannot overflow 64 bits.
  if (shot.width <= 0 || shot.height <= 0 || shot.width > outputWidth ||
      shot.height > outputHeight) {
    return "a picture of " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
           " for an output of " + std::to_string(outputWidth) + "x" + std::to_string(outputHeight);
  }
  // A width of 1920 allows strides from 7680 to 15360 bytes.
  if (shot.stride < shot.width * 4 || shot.stride > shot.width * kKwinMostBytesAPixel) {
    return "rows of " + std::to_string(shot.stride) + " bytes for " + std::to_string(shot.width) +
           " pixels";
  }
  return "";
}

std::uint64_t KwinShotBytes(const KwinShotDescription& shot) {
  // A negative value cast to unsigned would become a huge count, so such a description counts as
  // no bytes. 7680 x 1080 gives 8294400.
  if (shot.stride <= 0 || shot.height <= 0) return 0;
  return static_cast<std::uint64_t>(shot.stride) * static_cast<std::uint64_t>(shot.height);
}

std::string KwinPixelsProblem(const KwinShotDescription& shot, std::uint64_t bytesCame) {
  const std::uint64_t expected = KwinShotBytes(shot);
  if (bytesCame == expected) return "";
  // No count of what came is given, since the reader stops at one byte past the described size and
  // does not learn the true total.
  if (bytesCame > expected) return "more than the " + std::to_string(expected) + " bytes described";
  return std::to_string(bytesCame) + " bytes of a " + std::to_string(expected) + "-byte picture";
}

KwinFailure KwinFailureOf(const std::string& errorName) {
  if (errorName == "org.kde.KWin.ScreenShot2.Error.NoAuthorized") return KwinFailure::Refused;
  if (errorName == "org.freedesktop.DBus.Error.ServiceUnknown" ||
      errorName == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      errorName == "org.freedesktop.DBus.Error.UnknownObject" ||
      errorName == "org.freedesktop.DBus.Error.UnknownInterface" ||
      errorName == "org.freedesktop.DBus.Error.UnknownMethod") {
    return KwinFailure::Missing;
  }
  // An empty name, as when the call failed without a D-Bus error, also ends here.
  return KwinFailure::Failed;
}

std::string KwinFailureLine(KwinFailure failure, const std::string& output,
                            const std::string& errorName, const std::string& errorMessage,
                            const std::string& programPath, const std::string& programName) {
  switch (failure) {
    case KwinFailure::Refused:
      return "KWin refuses this program the screen (" + EscapedForLine(errorName) +
             "): it reads the screen only for a program that a desktop entry names, with "
             "Exec=" +
             programPath +
             " and X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2 in "
             "~/.local/share/applications or /usr/share/applications (see " +
             programName + "(6))";
    case KwinFailure::Missing:
      return "KWin offers no screenshot service (org.kde.KWin.ScreenShot2" +
             (errorName.empty() ? std::string() : ": " + EscapedForLine(errorName)) +
             "; KWin composing without OpenGL has none), and no zwlr_screencopy_manager_v1: "
             "the saver cannot read the screen";
    case KwinFailure::Failed:
      // Leaves the switch for the general line below, the only one that uses `output` and
      // `errorMessage`; either error text is left out when empty.
      break;
  }
  std::string line = "KWin's screenshot of the output " + EscapedForLine(output) + " failed";
  if (!errorName.empty()) line += " (" + EscapedForLine(errorName) + ")";
  if (!errorMessage.empty()) line += ": " + EscapedForLine(errorMessage);
  return line;
}

}  // namespace layer
