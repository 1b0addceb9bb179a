// Helpers for the tests under a Wayland compositor of their own: sway headless (or weston's
// headless backend) started and ended per test, child processes in their own process groups,
// screenshots of outputs, and the protocol log that a client writes with WAYLAND_DEBUG=1.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/host/picture.h"
#include "tests/support/eventually.h"

namespace waytest {

// The path of program `name` in PATH, or empty when it is not installed.
std::string FindProgram(const std::string& name);

// A child process in a process group of its own, with its standard error kept in a file. Ended
// with its group (SIGKILL) and reaped when it goes out of scope, also when a test fails.
class Process {
 public:
  Process() = default;
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // `environment`: variables to set (an empty value unsets the variable). With `withPipes`, the
  // child's standard input and output are pipes to this process (WriteLine, ReadLine).
  bool Start(const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& environment, bool withPipes = false);
  pid_t pid() const { return pid_; }
  bool Running();
  // The exit code (0 to 255), or -1 when it is still running after `milliseconds`;
  // a child ended by a signal answers 1000 + the signal.
  int Wait(int milliseconds);
  // What Wait answers for a child ended by `signal`.
  static constexpr int EndedBy(int signal) { return 1000 + signal; }
  void Signal(int signal);
  // Sends `signal` to the whole group; SIGKILL then reaps the child.
  void End(int signal = SIGKILL);
  // Everything the child wrote to standard error.
  std::string ErrorOutput() const;
  // Its standard error without the protocol log of WAYLAND_DEBUG: the program's own lines.
  std::string Messages() const;
  // The lines of its protocol log that contain `text`, e.g. "wl_keyboard@" and ".enter(".
  int LogLinesWith(const std::string& text, const std::string& also = "") const;
  bool WriteLine(const std::string& line);
  // One line from the child's standard output, without its newline; false after `milliseconds`
  // or at its end.
  bool ReadLine(std::string& line, int milliseconds);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  bool ended_ = false;
  int input_ = -1, output_ = -1;
  std::string pending_;
  std::string errorFile_;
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

// A compositor of its own for one test, on a runtime folder of its own. sway refuses to run as
// root: as root, the compositor runs as the user nobody (uid 65534) in a folder that user owns
// (mode 700), and its clients (this process's children) reach it by the socket's full path.
class Compositor {
 public:
  Compositor() = default;
  ~Compositor();
  Compositor(const Compositor&) = delete;
  Compositor& operator=(const Compositor&) = delete;

  // sway with its headless backend and software renderer, and no input device: outputs named
  // HEADLESS-1, HEADLESS-2, ... in that order, each at its place, size and scale. Returns once
  // its IPC reports every output as asked.
  bool StartSway(const std::vector<Output>& outputs, std::string& error);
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
  const std::string& runtimeFolder() const { return folder_; }
  // The compositor's own log.
  std::string Log() const { return process_.ErrorOutput(); }

  // Runs swaymsg with `arguments`; its standard output in `reply`. False when it fails.
  bool Message(const std::vector<std::string>& arguments, std::string* reply = nullptr) const;
  // A jq filter applied to swaymsg -t `type` (get_tree, get_outputs): its raw output, each
  // value on a line; empty when either fails.
  std::string Query(const std::string& type, const std::string& filter) const;

  // The pixels of output `name` as grim captures them.
  bool Screenshot(const std::string& name, Picture& picture, std::string& error) const;

 private:
  bool MakeFolder(std::string& error);
  bool Launch(const std::vector<std::string>& command, std::string& error);
  bool WaitForSocket(const std::string& socket, std::string& error);

  Process process_;
  std::string folder_;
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

// Types one key through wtype as a clean press and release (`-s 300` before it: without a
// pause, the key may come already down in the focus's enter); true when wtype succeeded.
bool TypeKey(const Compositor& compositor, const std::string& key);

// The part of `picture` at x, y of size width x height.
Picture Crop(const Picture& picture, int x, int y, int width, int height);
std::string Digest(const Picture& picture);

// True when `program` links libwayland-client: a build with the Wayland backend.
bool LinksWayland(const std::string& program);

}  // namespace waytest
