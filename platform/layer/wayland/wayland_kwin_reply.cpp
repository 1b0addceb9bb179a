// KWin's screenshot replies and failures, judged.
#include "platform/layer/wayland/wayland_kwin_reply.h"

#include "platform/layer/wayland/wayland_screen_layout.h"

namespace layer {

// Judges a capture purely from the values handed in, holding no state and touching neither bus nor
// pipe. The description check runs twice for one capture: first with the described size standing
// in for the byte count, to vet the numbers before anything is read, then with the count that
// really arrived. A call that failed takes the other path, where its D-Bus error name is sorted
// into a kind and that kind picks the sentence for the user.
bool KwinFormatIsBgra(std::int64_t format) {
  return format == 4 || format == 5 || format == 6;
}

std::string KwinShotProblem(const KwinShotDescription& shot, std::size_t bytesRead) {
  if (shot.type != "raw") return "a reply of type \"" + shot.type + "\", not raw pixels";
  if (!KwinFormatIsBgra(shot.format)) {
    return "pixels in image format " + std::to_string(shot.format) + ", not 32-bit BGRA";
  }
  if (shot.width <= 0 || shot.height <= 0 || shot.width > kLargestScreenSide ||
      shot.height > kLargestScreenSide) {
    return "a picture of " + std::to_string(shot.width) + "x" + std::to_string(shot.height);
  }
  // The sides are already bounded here, so width * 4 cannot overflow. A longer row is accepted as
  // padding: 1920 pixels need at least 7680 bytes, and 7744 passes too.
  if (shot.stride < shot.width * 4) {
    return "rows of " + std::to_string(shot.stride) + " bytes for " + std::to_string(shot.width) +
           " pixels";
  }
  const std::size_t expected =
      static_cast<std::size_t>(shot.stride) * static_cast<std::size_t>(shot.height);
  // Short and surplus data both fail: 1080 rows of 7680 bytes must give exactly 8294400.
  if (bytesRead != expected) {
    return std::to_string(bytesRead) + " bytes of a " + std::to_string(expected) + "-byte picture";
  }
  return "";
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
  // An empty name, from a call that never reached the bus, lands here too.
  return KwinFailure::Failed;
}

std::string KwinFailureLine(KwinFailure failure, const std::string& output,
                            const std::string& errorName, const std::string& errorMessage,
                            const std::string& program) {
  switch (failure) {
    case KwinFailure::Refused:
      return "KWin refuses this program the screen (" + errorName +
             "): it reads the screen only for a program that a desktop entry names, with "
             "Exec=" +
             program +
             " and X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2 in "
             "~/.local/share/applications or /usr/share/applications (see zorvan(6))";
    case KwinFailure::Missing:
      return "KWin offers no screenshot service (org.kde.KWin.ScreenShot2" +
             (errorName.empty() ? std::string() : ": " + errorName) +
             "; KWin composing without OpenGL has none), and no zwlr_screencopy_manager_v1: "
             "the saver cannot read the screen";
    // Only this kind uses the output's name and the message; `program` matters only to a refusal,
    // so other callers may pass it empty.
    case KwinFailure::Failed:
      break;
  }
  std::string line = "KWin's screenshot of the output " + output + " failed";
  if (!errorName.empty()) line += " (" + errorName + ")";
  if (!errorMessage.empty()) line += ": " + errorMessage;
  return line;
}

}  // namespace layer
