// KWin's screenshot service: CaptureScreen(output, {native-resolution: true}, pipe), whose reply
// describes the picture, whose pixels KWin then writes into the pipe from a thread of its own.
#include "platform/layer/wayland/wayland_kwin_screenshot.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/layer/large_memory.h"
#include "platform/layer/monotonic_clock.h"

namespace layer {
namespace {

// Takes one picture of an output over the user's D-Bus session and hands back its raw bytes with
// their description. Finding the service yields an object that owns the bus connection until it is
// destroyed. A capture then goes in a fixed order: make a pipe, send its write end with the call,
// close our copies of that end, parse the reply, vet the described size, and only then read the
// pixels to the end of the pipe. Any step that fails leaves one line of text for the user and a
// failure kind.
constexpr const char* kService = "org.kde.KWin";
// KWin answers after its next frame, and writes the pixels after that: generous bounds, for a
// busy machine and a software renderer.
constexpr std::uint64_t kCallMicroseconds = 10'000'000;
// Bounds the whole read, not each wait within it.
constexpr int kPixelsMilliseconds = 10'000;

// Reads the reply's dictionary; false when it is not one.
bool ReadDescription(sd_bus_message* reply, KwinShotDescription& shot) {
  if (sd_bus_message_enter_container(reply, 'a', "{sv}") < 0) return false;
  for (;;) {
    const int entered = sd_bus_message_enter_container(reply, 'e', "sv");
    if (entered < 0) return false;
    // Zero means the array has no more entries, which is the normal way out; a negative result is
    // a parse error.
    if (entered == 0) break;
    const char* key = nullptr;
    const char* contents = nullptr;
    // A variant can only be entered with the signature of what it holds, so that is peeked first.
    if (sd_bus_message_read(reply, "s", &key) < 0 ||
        sd_bus_message_peek_type(reply, nullptr, &contents) < 0 ||
        sd_bus_message_enter_container(reply, 'v', contents) < 0) {
      return false;
    }
    const std::string name = key, type = contents;
    std::int64_t number = 0;
    bool isNumber = true;
    if (type == "u") {
      std::uint32_t value = 0;
      if (sd_bus_message_read(reply, "u", &value) < 0) return false;
      number = value;
    } else if (type == "i") {
      std::int32_t value = 0;
      if (sd_bus_message_read(reply, "i", &value) < 0) return false;
      number = value;
    } else if (type == "s" && name == "type") {
      const char* value = nullptr;
      if (sd_bus_message_read(reply, "s", &value) < 0) return false;
      // Copied, because the string belongs to the reply, which is released before the caller sees
      // the description.
      shot.type = value;
      isNumber = false;
    } else {
      // Skipping moves the read position past a value of another type, so the entry can still be
      // closed and unknown keys do no harm.
      if (sd_bus_message_skip(reply, contents) < 0) return false;
      isNumber = false;
    }
    // A key that never comes leaves its default, 0 or format -1, which KwinShotProblem turns down.
    if (isNumber) {
      if (name == "width") shot.width = number;
      if (name == "height") shot.height = number;
      if (name == "stride") shot.stride = number;
      if (name == "format") shot.format = number;
    }
    // Two levels to leave: the variant, then the dictionary entry around it.
    if (sd_bus_message_exit_container(reply) < 0 || sd_bus_message_exit_container(reply) < 0) {
      return false;
    }
  }
  return sd_bus_message_exit_container(reply) >= 0;
}

// Reads the pipe to its end: the described rows, of which only each row's pixels are kept in
// `pixels` (the padding after them is read past), and how many bytes came in all in `came` (one
// more than described tells that there were too many); false when it stays silent too long or
// fails.
bool ReadRows(int file, const KwinShotDescription& shot, std::vector<std::uint8_t>& pixels,
              std::uint64_t& came, std::string& error) {
  const std::uint64_t stride = static_cast<std::uint64_t>(shot.stride);
  const std::uint64_t rowBytes = static_cast<std::uint64_t>(shot.width) * 4;
  const std::uint64_t described = KwinShotBytes(shot);
  // In huge pages where the system has them: the picture of a screen is large.
  const std::size_t bytes =
      static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(shot.height));
  pixels.clear();
  pixels.reserve(bytes);
  PreferHugePages(pixels.data(), bytes);
  pixels.assign(bytes, 0);
  std::uint8_t chunk[65536];
  came = 0;
  const std::int64_t until = MonotonicMilliseconds() + kPixelsMilliseconds;
  while (came <= described) {
    const std::int64_t left = until - MonotonicMilliseconds();
    if (left <= 0) {
      error = "its pixels did not come within " + std::to_string(kPixelsMilliseconds / 1000) + " s";
      return false;
    }
    pollfd watched = {file, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) {
      error = std::string("cannot wait for its pixels: ") + std::strerror(errno);
      return false;
    }
    if (ready == 0) continue;
    const ssize_t got = read(file, chunk, sizeof chunk);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      error = std::string("cannot read its pixels: ") + std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    // Each byte's place in the stream: its row, and its column within the row's stride.
    for (std::uint64_t at = 0; at < static_cast<std::uint64_t>(got);) {
      const std::uint64_t offset = came + at;
      if (offset >= described) {
        came = described + 1;  // more than described
        return true;
      }
      const std::uint64_t row = offset / stride, column = offset % stride;
      const std::uint64_t run = std::min<std::uint64_t>(stride - column, got - at);
      if (column < rowBytes) {
        const std::uint64_t kept = std::min(run, rowBytes - column);
        std::memcpy(pixels.data() + row * rowBytes + column, chunk + at, kept);
      }
      at += run;
    }
    came += static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

std::string KwinScreenshots::ProgramPath() const {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return "/the/absolute/path/of/" + programName_;
  return std::string(path, static_cast<std::size_t>(length));
}

std::unique_ptr<KwinScreenshots> KwinScreenshots::Find(const std::string& programName) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return nullptr;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int owned = 0;
  const bool asked = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                        "org.freedesktop.DBus", "NameHasOwner", &error, &reply, "s",
                                        kService) >= 0 &&
                     sd_bus_message_read(reply, "b", &owned) >= 0;
  sd_bus_message_unref(reply);
  sd_bus_error_free(&error);
  if (!asked || owned == 0) {
    sd_bus_flush_close_unref(bus);
    return nullptr;
  }
  return std::unique_ptr<KwinScreenshots>(new KwinScreenshots(bus, programName));
}

KwinScreenshots::~KwinScreenshots() {
  sd_bus_flush_close_unref(bus_);
}

bool KwinScreenshots::Capture(const std::string& output, int outputWidth, int outputHeight,
                              KwinShot& shot, KwinFailure& failure, std::string& error) {
  failure = KwinFailure::Failed;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = KwinFailureLine(failure, output, "", std::string("no pipe: ") + std::strerror(errno),
                            "", programName_);
    return false;
  }
  sd_bus_message* call = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error callError = SD_BUS_ERROR_NULL;
  int result = sd_bus_message_new_method_call(bus_, &call, kService, "/org/kde/KWin/ScreenShot2",
                                              "org.kde.KWin.ScreenShot2", "CaptureScreen");
  if (result >= 0) {
    result = sd_bus_message_append(call, "sa{sv}h", output.c_str(), 1, "native-resolution", "b", 1,
                                   ends[1]);
  }
  if (result >= 0) result = sd_bus_call(bus_, call, kCallMicroseconds, &callError, &reply);
  // The message holds a copy of the write end: every copy must be closed, or the read never ends.
  sd_bus_message_unref(call);
  close(ends[1]);
  bool read = false;
  if (result < 0) {
    const std::string name = callError.name != nullptr ? callError.name : "";
    std::string message = callError.message != nullptr ? callError.message : "";
    if (name.empty()) message = std::strerror(-result);
    failure = KwinFailureOf(name);
    error = KwinFailureLine(failure, output, name, message, ProgramPath(), programName_);
  } else {
    shot.description = KwinShotDescription{};
    if (!ReadDescription(reply, shot.description)) {
      error =
          KwinFailureLine(failure, output, "", "its reply is not a description", "", programName_);
    } else {
      // Judged before anything is allocated for it: the rows kept are the output's size at most.
      const KwinShotDescription& described = shot.description;
      std::string problem = KwinShotProblem(described, outputWidth, outputHeight);
      std::uint64_t came = 0;
      if (problem.empty() && ReadRows(ends[0], described, shot.bytes, came, problem)) {
        problem = KwinPixelsProblem(described, came);
      }
      if (problem.empty()) {
        read = true;
      } else {
        error = KwinFailureLine(failure, output, "", problem, "", programName_);
      }
    }
  }
  sd_bus_message_unref(reply);
  sd_bus_error_free(&callError);
  close(ends[0]);
  return read;
}

}  // namespace layer
