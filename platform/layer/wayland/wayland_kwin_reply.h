// What KWin's screenshot service answers, judged without a bus: the description of a capture
// checked against the bytes that came through the pipe, and the line that says why the screen
// could not be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace layer {

// The reply of org.kde.KWin.ScreenShot2's CaptureScreen: its "type", "width", "height",
// "stride" and "format" (a QImage format number).
struct KwinShotDescription {
  std::string type;
  std::int64_t width = 0, height = 0, stride = 0;
  std::int64_t format = -1;
};

// QImage's formats whose pixels are 32-bit words 0xAARRGGBB (bytes B, G, R, A): RGB32, ARGB32 and
// ARGB32 premultiplied. A screen's pixels are opaque, so premultiplying changes none of them.
bool KwinFormatIsBgra(std::int64_t format);

// Empty when the description is of a picture that we read, judged before anything is allocated
// for it: raw pixels in a known format, no wider nor higher than the output's pixels
// (outputWidth x outputHeight), rows of at least 4 and at most kKwinMostBytesAPixel bytes a
// pixel; else what is wrong, in a few words.
std::string KwinShotProblem(const KwinShotDescription& shot, int outputWidth, int outputHeight);

// KWin pads no rows; a stride wider than this many bytes a pixel is no screen's.
constexpr std::int64_t kKwinMostBytesAPixel = 8;

// The bytes that a described picture sends through the pipe (its rows with their padding).
std::uint64_t KwinShotBytes(const KwinShotDescription& shot);

// Empty when `bytesCame` bytes are all of the described picture; else what is wrong.
std::string KwinPixelsProblem(const KwinShotDescription& shot, std::uint64_t bytesCame);

// How a call to the service failed, by the D-Bus error's name.
enum class KwinFailure {
  Missing,  // no such service or object: KWin without it (composing with QPainter)
  Refused,  // the program is not granted the interface
  Failed,   // anything else: a wrong output, a time-out, KWin's own error
};
KwinFailure KwinFailureOf(const std::string& errorName);

// The one line that tells the user why the screen was not read from KWin. `programPath` is the
// absolute path of the running program, which a granting desktop entry must name; `programName`
// names its manual page.
std::string KwinFailureLine(KwinFailure failure, const std::string& output,
                            const std::string& errorName, const std::string& errorMessage,
                            const std::string& programPath, const std::string& programName);

}  // namespace layer
