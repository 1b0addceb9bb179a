// The X11 host: opens the display, turns a preview request into a window of our layer that stands
// for the given X window, and runs the screen saver's entry over the X11 backend.
#include "platform/host/x11_host.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "platform/layer/layer.h"
#include "platform/layer/x11/x11_backend.h"

namespace {

constexpr int kExitFailure = -1;
constexpr int kExitHostError = 2;
constexpr int kOwnWindowWidth = 1280, kOwnWindowHeight = 720;

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "zorvan: %s\n", message.c_str());
  return code;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// XScreenSaver's option names, with one or two dashes.
std::string XScreenSaverOption(const std::string& word) {
  if (word.size() < 2 || word[0] != '-') return "";
  const std::string name = word.substr(word[1] == '-' ? 2 : 1);
  if (name == "root" || name == "window" || name == "window-id" || name == "fps") return name;
  return "";
}

// The decimal handle after a Windows request letter, as the Screen Saver Library reads it.
bool ParseDecimalHandle(const std::string& text, unsigned long& value) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at != std::string::npos && text[at] == ':') at = text.find_first_not_of(" \t", at + 1);
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  std::size_t end = at;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  return ParseWindowId(text.substr(at, end - at), value);
}

std::string WindowText(unsigned long window) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%lx", window);
  return text;
}

}  // namespace

bool ParseWindowId(const std::string& text, unsigned long& window) {
  if (text.empty() || text.size() > 20 || !std::isdigit(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, hex ? 16 : 10);
  if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull) return false;
  window = static_cast<unsigned long>(value);
  return true;
}

bool ParseX11Request(const std::string& request, X11Request& parsed, std::string& error) {
  parsed = X11Request{};
  const std::vector<std::string> words = Words(request);
  if (!words.empty() && !XScreenSaverOption(words[0]).empty()) {
    // Several places may come together (a configured "-root" and the settings preview's
    // "--window-id"): a given window wins over the root, the root over a window of our own.
    for (std::size_t index = 0; index < words.size(); ++index) {
      const std::string name = XScreenSaverOption(words[index]);
      if (name.empty()) {
        error = "unknown option \"" + words[index] + "\" among -root, -window, -window-id ID, -fps";
        return false;
      }
      if (name == "fps") {
        parsed.fps = true;
      } else if (name == "window-id") {
        if (index + 1 >= words.size() || !ParseWindowId(words[index + 1], parsed.window)) {
          error = "-window-id takes an X window id such as 0x3a00007 or 60817415";
          return false;
        }
        ++index;
        parsed.kind = X11Request::Kind::Preview;
      } else if (name == "root" && parsed.kind != X11Request::Kind::Preview) {
        parsed.kind = X11Request::Kind::Root;
      }
    }
    if (parsed.kind == X11Request::Kind::PassThrough) parsed.kind = X11Request::Kind::OwnWindow;
    return true;
  }
  // The Windows forms: only a preview needs the host; the rest goes to the entry as it is.
  const std::size_t at = request.find_first_not_of(" \t-/");
  if (at == std::string::npos) return true;
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(request[at])));
  if ((letter == 'p' || letter == 'l') &&
      ParseDecimalHandle(request.substr(at + 1), parsed.window)) {
    parsed.kind = X11Request::Kind::Preview;
  }
  return true;
}

int RunX11(const HostOptions& options) {
  X11Request request;
  std::string error;
  if (!ParseX11Request(options.request, request, error)) return Fail(kExitHostError, error);

  // A write to a connection that the server has closed must fail and be reported as the lost
  // display, not end the program silently.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<layer::X11Backend> backend = layer::X11Backend::Open("", error);
  if (backend == nullptr) return Fail(kExitFailure, error);
  backend->CatchTerminationSignals();
  layer::SetBackend(backend.get());
  layer::SetCalendarTime(options.time);

  std::string entryRequest = options.request;
  layer::SurfaceId parentSurface = 0;
  RECT parentRect{};
  switch (request.kind) {
    case X11Request::Kind::PassThrough:
      break;
    case X11Request::Kind::Root: {
      unsigned long window = backend->RootWindowId();
      if (const char* given = std::getenv("XSCREENSAVER_WINDOW"); given != nullptr && *given) {
        if (!ParseWindowId(given, window)) {
          layer::SetBackend(nullptr);
          return Fail(kExitFailure,
                      std::string("XSCREENSAVER_WINDOW is not an X window id: \"") + given + "\"");
        }
      }
      request.window = window;
    }
      [[fallthrough]];
    case X11Request::Kind::Preview: {
      int x = 0, y = 0, width = 0, height = 0;
      parentSurface = backend->AdoptWindow(request.window, x, y, width, height, error);
      if (parentSurface == 0) {
        layer::SetBackend(nullptr);
        return Fail(kExitFailure, "cannot preview in " + WindowText(request.window) + ": " + error);
      }
      backend->UseScreenshotOf(request.window);
      parentRect = RECT{x, y, x + width, y + height};
      break;
    }
    case X11Request::Kind::OwnWindow:
      // The screen as it is before our window covers part of it.
      backend->FreezeScreen();
      parentSurface = backend->CreateHostWindow(kOwnWindowWidth, kOwnWindowHeight, "Zorvan");
      parentRect = RECT{0, 0, kOwnWindowWidth, kOwnWindowHeight};
      break;
  }
  if (parentSurface != 0) {
    HWND parent = layer::AdoptSurface(parentSurface, parentRect);
    entryRequest = "/p " + std::to_string(reinterpret_cast<std::uintptr_t>(parent));
  }
  layer::SetCommandLine(entryRequest);

  const std::int64_t started = backend->NowMilliseconds();
  const int result = WinMain(layer::ProgramInstance(), nullptr, entryRequest.data(), SW_SHOW);
  if (options.fpsReport || request.fps) {
    const double seconds = static_cast<double>(backend->NowMilliseconds() - started) / 1000.0;
    const std::int64_t frames = backend->FramesShown();
    std::fprintf(stderr, "zorvan: %lld frames in %.2f s, %.1f per second (%s)\n",
                 static_cast<long long>(frames), seconds,
                 seconds > 0 ? static_cast<double>(frames) / seconds : 0.0,
                 backend->UsesSharedMemory() ? "shared memory" : "XPutImage");
  }
  layer::SetBackend(nullptr);
  backend.reset();
  return result;
}
