// Helpers for the tests under a Wayland compositor of their own: sway headless (or weston's
// headless backend) started and ended per test, child processes in their own process groups,
// screenshots of outputs, and the protocol log that a client writes with WAYLAND_DEBUG=1.
//
// A test asks for a compositor by its kind: Compositor::Start(kSway112, outputs, error) (also
// kSway, this machine's sway 1.7, kSway110, kLabwc, kWayfire). The newer ones run in a Debian
// tree of their suite (tests/support/debian_tree.sh, the ctest fixtures debian_tree_trixie and
// debian_tree_sid make it once per run); Start answers kUnavailable, with the reason, when the
// registry cannot serve that suite: the test then reports itself skipped (GTEST_SKIP).
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "platform/host/pictures/picture.h"
#include "tests/support/eventually.h"
#include "tests/support/picture_digest.h"
#include "tests/support/test_process.h"

namespace waytest {

// A child process (see TestProcess) that reads its standard error as a Wayland client writes it.
class Process : public TestProcess {
 public:
  // Its standard error without the protocol log of WAYLAND_DEBUG: the program's own lines.
  std::string Messages() const;
  // The lines of its protocol log that contain `text`, e.g. "wl_keyboard@" and ".enter(".
  int LogLinesWith(const std::string& text, const std::string& also = "") const;
};

// An output of the headless compositor: its name, its place in the layout (in the layout's
// units: pixels divided by the scale), its mode's size in pixels, its scale and its transform
// as sway names it ("normal", "90", "flipped-270", ...).
struct Output {
  std::string name;
  int x = 0, y = 0;
  int width = 0, height = 0;
  double scale = 1;
  std::string transform = "normal";

  // Its size in pixels as the layout shows it: a quarter turn swaps the mode's sides.
  bool Turned() const;
  int UprightWidth() const { return Turned() ? height : width; }
  int UprightHeight() const { return Turned() ? width : height; }
  // Its top-left pixel on the screen that the saver reads: its place times its scale.
  int ScreenX() const;
  int ScreenY() const;
  // Whether its logical size times its scale is its mode: the compositor then shows a client's
  // buffer of the output's pixels exactly, and swaybg's picture too where the scale is whole.
  bool WholeScale() const;
};

// A scale as sway writes it: 2, 1.5, 1.25.
std::string ScaleText(double scale);

// A compositor the tests run under: this machine's, or one of a newer Debian suite, started in a
// tree of that suite made by tests/support/debian_tree.sh.
struct CompositorKind {
  const char* name;     // as in test names, e.g. "sway_1_12"
  const char* program;  // "sway", "labwc" or "wayfire"
  const char* suite;    // the Debian suite of its tree; empty: this machine's
  const char* version;  // what its --version names
};

inline constexpr CompositorKind kSway{"sway", "sway", "", "1.7"};  // Debian 12's
inline constexpr CompositorKind kSway110{"sway_1_10", "sway", "trixie", "1.10"};
inline constexpr CompositorKind kSway112{"sway_1_12", "sway", "sid", "1.12"};
inline constexpr CompositorKind kLabwc{"labwc_0_20", "labwc", "sid", "0.20"};
inline constexpr CompositorKind kWayfire{"wayfire_0_10", "wayfire", "sid", "0.10"};
// The newer ones by the suite of their tree.
inline constexpr CompositorKind kTrixieCompositors[] = {kSway110};
inline constexpr CompositorKind kSidCompositors[] = {kSway112, kLabwc, kWayfire};

inline void PrintTo(const CompositorKind& kind, std::ostream* out) {
  *out << kind.name;
}

enum class Started { kRunning, kUnavailable, kFailed };

// A compositor of its own for one test, on a runtime folder of its own. sway refuses to run as
// root: as root, the compositor runs as the user nobody (uid 65534) in a folder that user owns
// (mode 700), and its clients (this process's children) reach it by the socket's full path.
class Compositor {
 public:
  Compositor() = default;
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // The compositor of that kind with its headless backend and software renderer, and no input
  // device: outputs named HEADLESS-1, HEADLESS-2, ... in that order, each at its place, size and
  // scale. Returns once the compositor reports every output as asked. kUnavailable: the Debian
  // suite of its tree cannot be had here (the reason in `error`).
  Started Start(const CompositorKind& kind, const std::vector<Output>& outputs, std::string& error);
  // This machine's sway.
  bool StartSway(const std::vector<Output>& outputs, std::string& error) {
    return Start(kSway, outputs, error) == Started::kRunning;
  }
  // weston with its headless backend, which offers no layer-shell nor screen capture.
  bool StartWeston(int width, int height, std::string& error);

  // Ends the compositor with `signal` (SIGKILL after a while) and reaps it.
  void Stop(int signal = SIGTERM);
  void Freeze();  // SIGSTOP: it answers nothing
  void Thaw();
  pid_t pid() const { return process_.pid(); }

  // WAYLAND_DISPLAY (the socket's full path), SWAYSOCK for sway, XDG_RUNTIME_DIR, no DISPLAY:
  // the environment of a client of this compositor, as swayidle gives to the saver.
  std::map<std::string, std::string> ClientEnvironment() const;
  // A client of the compositor's own suite (its locker, say): run in its tree as nobody where it
  // has one, else here with ClientEnvironment().
  bool StartClient(Process& client, const std::vector<std::string>& command) const;
  const std::string& runtimeFolder() const { return folder_; }
  // The compositor's own log.
  std::string Log() const { return process_.ErrorOutput(); }

  const CompositorKind& kind() const { return kind_; }
  // The root of the Debian tree it runs in; empty for this machine's.
  const std::string& tree() const { return tree_; }

  // Runs swaymsg with `arguments`; its standard output in `reply`. False when it fails or the
  // compositor is not sway.
  bool Message(const std::vector<std::string>& arguments, std::string* reply = nullptr) const;
  // A jq filter applied to swaymsg -t `type` (get_tree, get_outputs): its raw output, each
  // value on a line; empty when either fails.
  std::string Query(const std::string& type, const std::string& filter) const;

  // The outputs as the compositor reports them, one line each: "NAME X Y WIDTH HEIGHT SCALE".
  std::string ReportedOutputs() const;

  // The pixels of output `name` as grim captures them.
  bool Screenshot(const std::string& name, Picture& picture, std::string& error) const;

 private:
  Started FindTree(std::string& error);
  bool MakeFolder(std::string& error);
  // `command` as the compositor's user (nobody, when this runs as root), in the tree if there
  // is one; the compositor's paths are given as Inside() makes them.
  bool Launch(const std::vector<std::string>& command, std::string& error);
  std::string Inside(const std::string& path) const;
  bool WaitForSocket(const std::string& socket, std::string& error);
  bool PlaceOutputs(const std::vector<Output>& outputs, std::string& error);
  void AskForPlace(const Output& output) const;

  CompositorKind kind_ = kSway;
  Process process_;
  std::string tree_;    // the root of the Debian tree that the compositor runs in, or empty
  std::string folder_;  // its runtime folder, as this process sees it
  std::string socket_;
  std::string swaySocket_;
};

// swaybg showing one picture on each output, centred at its size in pixels (which grim captures
// back exactly). Returns once every output shows its picture.
class Background {
 public:
  Background() = default;
  ~Background() = default;
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  // Where an output's scale is not whole, swaybg's picture is scaled: it is shown once every
  // output's screenshot is the same twice in a row and not black, and `shown` holds the
  // screenshots (else the pictures).
  bool Show(const Compositor& compositor, const std::vector<Output>& outputs,
            const std::vector<Picture>& pictures, std::vector<Picture>& shown, std::string& error);
  bool Show(const Compositor& compositor, const std::vector<Output>& outputs,
            const std::vector<Picture>& pictures, std::string& error) {
    std::vector<Picture> shown;
    return Show(compositor, outputs, pictures, shown, error);
  }
  // Starts swaybg without waiting: for outputs that may come later, or be covered at once.
  bool Start(const Compositor& compositor, const std::vector<Output>& outputs,
             const std::vector<Picture>& pictures, std::string& error);

 private:
  Process process_;
};

// The virtual pointer tool (tests/support/virtual_pointer.c) on the compositor: a pointer device
// for as long as this lives.
class VirtualPointer {
 public:
  bool Start(const std::string& tool, const Compositor& compositor, std::string& error);
  // Each returns once the compositor has handled the input.
  bool Move(int dx, int dy);
  bool Click(unsigned code = 0x110);  // BTN_LEFT
  bool Wheel(int steps);

 private:
  bool Command(const std::string& line);
  Process process_;
};

// A keyboard device on the compositor's seat for as long as this lives (wtype's virtual keyboard,
// held while it waits): the keyboard focus then moves as on a desktop with a keyboard plugged in.
class HeldKeyboard {
 public:
  // Returns once sway reports the keyboard; under other compositors, once wtype runs.
  bool Start(const Compositor& compositor, std::string& error);

 private:
  Process process_;
};

// Types one key through wtype as a clean press and release (`-s 300` before it: without a
// pause, the key may come already down in the focus's enter); true when wtype succeeded.
bool TypeKey(const Compositor& compositor, const std::string& key);

// True when `program` links libwayland-client: a build with the Wayland backend.
bool LinksWayland(const std::string& program);

}  // namespace waytest
