// Helpers for the tests under a Wayland compositor of their own.
#include "tests/support/wayland_test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <thread>

#include "tests/support/child_exec.h"

namespace waytest {
namespace {

// How long the compositor and the tools may take to come up or answer on a busy machine.
constexpr int kStartPatience = 30000;  // ms
// The script in kEnterTree spells the same id out as 65534, so a change here has to be made there
// too.
constexpr uid_t kNobody = 65534;

// A line that libwayland's WAYLAND_DEBUG writes: "[  1234.567] ..." (a request has " -> ").
bool IsProtocolLine(const std::string& line) {
  // The last test wants nothing but blanks, digits and dots between the brackets. For "[
  // 1234.567] wl_x" the first other character is the "]" at index 11, where find(']') lands too,
  // so the line counts; "[error] text" stops at the "e" in index 1 and does not.
  return !line.empty() && line[0] == '[' && line.find("] ") != std::string::npos &&
         line.find_first_not_of(" 0123456789.", 1) == line.find(']');
}

// The first socket named wayland-N in `folder`, or empty.
std::string WaylandSocketIn(const std::string& folder) {
  // The loop runs through the whole folder and a later match replaces an earlier one, so with
  // several sockets the last that readdir returns is kept. A folder that cannot be opened gives
  // the same empty answer as one without a socket, which suits callers that poll.
  std::string found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // A dot in the name rules out neighbours such as wayland-1.lock, which libwayland puts
      // beside its socket.
      if (name.rfind("wayland-", 0) != 0 || name.find('.') != std::string::npos) continue;
      struct stat info {};
      // readdir may return a name before or after it is a usable socket, so the type is asked of
      // the file itself and a plain file of that name is passed over.
      if (stat((folder + "/" + name).c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
        found = folder + "/" + name;
      }
    }
    closedir(dir);
  }
  return found;
}

// Matches by name alone, prefix "sway-ipc." and suffix ".sock", since the part between them
// differs from run to run. Gives empty while there is no such file or no such folder.
std::string SwaySocketIn(const std::string& folder) {
  std::string found;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("sway-ipc.", 0) == 0 && name.size() > 5 &&
          name.compare(name.size() - 5, 5, ".sock") == 0) {
        found = folder + "/" + name;
      }
    }
    closedir(dir);
  }
  return found;
}

}  // namespace

// Goes through the error output afresh on each call, so it shows what has been written so far.
// Every kept line ends in a newline, even a last one that the program left without.
std::string Process::Messages() const {
  std::istringstream lines(ErrorOutput());
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (!IsProtocolLine(line)) kept += line + "\n";
  }
  return kept;
}

// Counts lines, not occurrences: a line holding `text` twice adds one. Both texts must be on the
// same line, in either order, and an empty `also` sets no further condition.
int Process::LogLinesWith(const std::string& text, const std::string& also) const {
  std::istringstream lines(ErrorOutput());
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (IsProtocolLine(line) && line.find(text) != std::string::npos &&
        (also.empty() || line.find(also) != std::string::npos)) {
      ++count;
    }
  }
  return count;
}

Compositor::~Compositor() {
  Stop(SIGTERM);
}

// Sets tree_ for a kind with a suite and leaves it empty for this machine's compositor; the other
// methods take an empty tree_ to mean no chroot. kRunning here says merely that the tree is ready,
// as no compositor has been started yet.
Started Compositor::FindTree(std::string& error) {
  tree_.clear();
  if (kind_.suite[0] == '\0') return Started::kRunning;
  const std::string root = ZORVAN_DEBIAN_TREES, suite = kind_.suite;
  const std::string unavailable = root + "/" + suite + ".unavailable";
  // The marker file inside the tree, not the folder's mere existence, is what counts as a finished
  // tree.
  if (access((root + "/" + suite + "/.zorvan-tree").c_str(), F_OK) != 0) {
    struct stat reason {};
    // The note is believed for an hour after it was written: one 3599 seconds old still answers
    // kUnavailable, one 3600 seconds old is passed over and the script is run again.
    if (stat(unavailable.c_str(), &reason) == 0 && std::time(nullptr) - reason.st_mtime < 3600) {
      // The fixture found the suite out of reach in this run: not asked again for every test.
      error = ReadWholeFile(unavailable);
      return Started::kUnavailable;
    }
    // Not made by the ctest fixture (a test run on its own): made now, under the same lock.
    Process maker;
    // Waits up to ten minutes, as making a tree is long work. A script that cannot be started is
    // given -1, so it ends in the kFailed branch below with the other codes.
    const int code = maker.Start({ZORVAN_DEBIAN_TREE_SCRIPT, "make", root, suite}, {})
                         ? maker.Wait(10 * 60 * 1000)
                         : -1;
    // Exit code 77 is how the script says that the suite cannot be had, with the reason in the
    // .unavailable file. It must be told apart from other failures, because the tests skip on
    // kUnavailable but fail on kFailed.
    if (code == 77) {
      error = ReadWholeFile(unavailable);
      return Started::kUnavailable;
    }
    if (code != 0) {
      error = "cannot make the Debian " + suite + " tree (" + std::to_string(code) +
              "): " + maker.ErrorOutput();
      return Started::kFailed;
    }
  }
  tree_ = root + "/" + suite;
  return Started::kRunning;
}

// The folder is made under the tree's own /tmp, so that the compositor still reaches it after the
// chroot; with an empty tree_ the same pattern names this machine's /tmp.
bool Compositor::MakeFolder(std::string& error) {
  std::string pattern = tree_ + "/tmp/zorvan-wayland-XXXXXX";
  // mkdtemp writes the chosen name over the XXXXXX in place, which is why `pattern` is a
  // modifiable string and is the folder's path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a runtime folder " + pattern + ": " + std::strerror(errno);
    return false;
  }
  // Set before the ownership is changed, so that Stop() removes the folder even when the steps
  // below fail.
  folder_ = pattern;
  // The compositor's user must own its runtime folder, and nobody else may enter it.
  if ((geteuid() == 0 && chown(folder_.c_str(), kNobody, kNobody) != 0) ||
      chmod(folder_.c_str(), 0700) != 0) {
    error = "cannot hand " + folder_ + " to the compositor's user: " + std::strerror(errno);
    return false;
  }
  return true;
}

// Turns a path as this process sees it into the one seen after the chroot: with the tree /t/sid,
// /t/sid/tmp/a becomes /tmp/a. With a tree set, `path` must lie under it, since the front is cut
// off by length without a comparison.
std::string Compositor::Inside(const std::string& path) const {
  return tree_.empty() ? path : path.substr(tree_.size());
}

// Run by `sh -c` in a mount namespace of its own: the tree gets this machine's /proc, /sys and
// /dev (with /dev/shm) for as long as the compositor lives, and the mounts end with it, however
// it ends. Then the compositor runs as nobody in the tree ($1), with the variables and command
// that follow; `exec` all the way keeps its process id the one that was started.
constexpr const char* kEnterTree =
    "tree=$1; shift\n"
    "for folder in proc sys dev; do mount --rbind \"/$folder\" \"$tree/$folder\" || exit 125; "
    "done\n"
    "exec chroot \"$tree\" setpriv --reuid=65534 --regid=65534 --clear-groups --pdeathsig KILL "
    "env \"$@\"\n";

// Builds one argument list in layers: first what changes the user or the root, then `env` with its
// NAME=value words, then the command. `command` may itself begin with such words, as Start() does
// with WLR_BACKENDS, because env takes assignments until the first word without "=".
bool Compositor::Launch(const std::vector<std::string>& command, std::string& error) {
  std::vector<std::string> arguments;
  const std::vector<std::string> folders{"HOME=" + Inside(folder_),
                                         "XDG_RUNTIME_DIR=" + Inside(folder_)};
  if (!tree_.empty()) {
    if (geteuid() != 0) {
      error = "a compositor in a Debian tree needs root (chroot, mounts)";
      return false;
    }
    // After `sh -c script`, the next word becomes $0 and the one after it $1: "enter-tree" fills
    // $0 so that tree_ arrives as the $1 that the script shifts away. What remains in "$@" goes to
    // env.
    arguments = {"unshare", "--mount",  "--propagation", "private", "sh",
                 "-c",      kEnterTree, "enter-tree",    tree_};
  } else {
    if (geteuid() == 0) {
      // sway will not run as root; nor need either compositor. Changing the user clears the
      // signal for the parent's death: setpriv sets it again.
      arguments = {"setpriv",
                   "--reuid=" + std::to_string(kNobody),
                   "--regid=" + std::to_string(kNobody),
                   "--clear-groups",
                   "--pdeathsig",
                   "KILL"};
    }
    // Without root neither setpriv nor chroot is put in front: the list begins with env, and the
    // compositor runs as the user of the tests.
    arguments.push_back("env");
  }
  arguments.insert(arguments.end(), folders.begin(), folders.end());
  arguments.insert(arguments.end(), command.begin(), command.end());
  // The display variables are blanked so that a desktop session around the tests is not passed on
  // to the compositor.
  if (!process_.Start(arguments, {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}, {"SWAYSOCK", ""}})) {
    error = "cannot start " + command.back();
    return false;
  }
  return true;
}

// Polls the runtime folder, as the socket's name is chosen by the compositor. For sway both
// sockets are needed before it counts as up: clients use socket_, while Message() uses
// swaySocket_.
bool Compositor::WaitForSocket(const std::string& what, std::string& error) {
  const bool up = Eventually(kStartPatience, [&] {
    // A compositor that has died ends the wait at once instead of using up the 30 seconds. The
    // Running() test after the loop then tells this case from success.
    if (!process_.Running()) return true;
    socket_ = WaylandSocketIn(folder_);
    if (what == "sway") swaySocket_ = SwaySocketIn(folder_);
    return !socket_.empty() && (what != "sway" || !swaySocket_.empty());
  });
  if (!process_.Running()) {
    error = what + " ended at its start:\n" + Log();
    return false;
  }
  if (!up) {
    error = what + " made no socket in " + std::to_string(kStartPatience) + " ms:\n" + Log();
    return false;
  }
  return true;
}

// The flipped forms of 90 and 270 count as well: a mirror leaves the sides as they are, the
// quarter turn swaps them. So a 1920x1080 mode with "flipped-90" stands 1080 wide and 1920 high.
bool Output::Turned() const {
  return transform == "90" || transform == "270" || transform == "flipped-90" ||
         transform == "flipped-270";
}

int Output::ScreenX() const {
  // Rounded rather than cut, since a product with a fractional scale may fall just below the whole
  // number: 1536 at scale 1.25 is pixel 1920.
  return static_cast<int>(std::lround(x * scale));
}

int Output::ScreenY() const {
  return static_cast<int>(std::lround(y * scale));
}

bool Output::WholeScale() const {
  // True for 1 or 2, false for 1.5. Background::Show picks its way of comparing screenshots by
  // this.
  return scale == std::floor(scale);
}

std::string ScaleText(double scale) {
  std::ostringstream text;
  // The stream's default format drops trailing zeros and keeps six significant digits: 2.0 gives
  // "2" and 4.0/3 gives "1.33333". PlaceOutputs compares scales as this text, so another format
  // would make equal scales look different.
  text << scale;
  return text.str();
}

namespace {

// One text for two uses: a line of sway's config file, and, split at its blanks, the arguments for
// swaymsg. Example: "output HEADLESS-1 resolution 1920x1080 position 0 0 scale 1 transform
// normal". A name with a blank in it would break the second use.
std::string SwayPlace(const Output& output) {
  return "output " + output.name + " resolution " + std::to_string(output.width) + "x" +
         std::to_string(output.height) + " position " + std::to_string(output.x) + " " +
         std::to_string(output.y) + " scale " + ScaleText(output.scale) + " transform " +
         output.transform;
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

// The outputs in wlr-randr's report ("NAME ..." then indented "WxH px, R Hz (current)",
// "Position: X,Y", "Transform: T", "Scale: S"), as ReportedOutputs gives them.
std::string OutputsOfRandr(const std::string& report) {
  std::string lines, name, size, place, transform;
  double scale = 1;
  // Writes the output gathered so far, in the field order that PlaceOutputs expects: name, x, y,
  // width, height, scale, transform. The first heading finds no name yet and writes nothing.
  const auto flush = [&] {
    if (name.empty()) return;
    lines += name + " " + place + " " + size + " " + ScaleText(scale) + " " + transform + "\n";
  };
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    // A line that does not begin with a blank opens the next output, so the previous one is
    // written first and the fields go back to their defaults. An output without a current mode
    // therefore reports the size "0 0" and not its neighbour's.
    if (!line.empty() && line[0] != ' ') {
      flush();
      name = line.substr(0, line.find(' '));
      size = "0 0", place = "0 0", scale = 1, transform = "normal";
      continue;
    }
    int width = 0, height = 0, x = 0, y = 0;
    char turn[32] = "";
    if (line.find("(current)") != std::string::npos &&
        std::sscanf(line.c_str(), " %dx%d px", &width, &height) == 2) {
      size = std::to_string(width) + " " + std::to_string(height);
    } else if (std::sscanf(line.c_str(), " Position: %d,%d", &x, &y) == 2) {
      // Put back together with a blank for the comma: "Position: 1920,0" becomes "1920 0", the
      // form of sway's report.
      place = std::to_string(x) + " " + std::to_string(y);
    } else if (std::sscanf(line.c_str(), " Transform: %31s", turn) == 1) {
      transform = turn;
    } else {
      // Tried on whatever line is left; one that does not match leaves `scale` as it was.
      std::sscanf(line.c_str(), " Scale: %lf", &scale);
    }
  }
  // No heading follows the last output, so it has to be written here.
  flush();
  return lines;
}

// Gives the standard output, or empty when the command cannot start, fails or does not end in
// time. The patience applies to each line and then to the end, not to the whole run.
std::string Captured(const std::vector<std::string>& command,
                     const std::map<std::string, std::string>& environment) {
  Process process;
  if (!process.Start(command, environment, true)) return "";
  std::string text, line;
  while (process.ReadLine(line, kStartPatience)) text += line + "\n";
  return process.Wait(kStartPatience) == 0 ? text : "";
}

}  // namespace

Started Compositor::Start(const CompositorKind& kind, const std::vector<Output>& outputs,
                          std::string& error) {
  kind_ = kind;
  const std::string program = kind.program;
  const bool sway = program == "sway";
  // The tools are asked for on this machine even when the compositor lives in a tree, because they
  // run out here and reach it through its socket. The compositor itself is looked up here only
  // when the kind has no suite.
  if (FindProgram(sway ? "swaymsg" : "wlr-randr").empty() || FindProgram("jq").empty() ||
      (kind.suite[0] == '\0' && FindProgram(program).empty())) {
    error = program + ", " + (sway ? "swaymsg" : "wlr-randr") +
            " and jq are needed (scripts/packages/wayland.list)";
    return Started::kFailed;
  }
  if (outputs.empty()) {
    error = "no outputs asked for";
    return Started::kFailed;
  }
  const Started tree = FindTree(error);
  if (tree != Started::kRunning) return tree;
  if (!MakeFolder(error)) return Started::kFailed;
  const std::string config = folder_ + "/config";
  {
    // The stream lives in a block of its own so that the file is closed, and its text written out,
    // before the compositor is launched to read it.
    std::ofstream out(config);
    // sway gets the first output's place already in its config; any further ones do not exist
    // until create_output below. labwc is pointed to a folder of its own instead, so for it this
    // file stays empty.
    if (sway) {
      out << SwayPlace(outputs.front()) << "\n"
          << "xwayland disable\n"
          << "default_border none\n"
          << "default_floating_border none\n";
    } else if (program == "wayfire") {
      out << "[core]\nplugins = ipc ipc-rules\nxwayland = false\n";
    }
    if (!out) {
      error = "cannot write " + config;
      return Started::kFailed;
    }
  }
  // The file belongs to this process's user, while the compositor may run as nobody: it must be
  // readable to others whatever the umask.
  chmod(config.c_str(), 0644);
  // These are assignments for the `env` that Launch() puts in front, so they must stay before the
  // program's name.
  std::vector<std::string> command{"WLR_BACKENDS=headless", "WLR_RENDERER=pixman",
                                   "WLR_LIBINPUT_NO_DEVICES=1"};
  if (sway) {
    command.insert(command.end(),
                   {tree_.empty() ? FindProgram("sway") : "sway", "-c", Inside(config)});
  } else {
    // Both make their headless outputs at their start: as many as asked, placed afterwards.
    command.push_back("WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs.size()));
    const std::string folder = folder_ + "/labwc";
    if (program == "labwc") {
      mkdir(folder.c_str(), 0755);
      command.insert(command.end(), {"labwc", "-C", Inside(folder)});
    } else {
      command.insert(command.end(), {program, "-c", Inside(config)});
    }
  }
  if (!Launch(command, error) || !WaitForSocket(sway ? "sway" : program, error)) {
    return Started::kFailed;
  }
  if (sway) {
    // The socket's file can be there before sway answers on it, so the cheap get_version is
    // repeated until it succeeds; create_output below is tried just once and relies on this.
    if (!Eventually(kStartPatience, [&] { return Message({"-t", "get_version"}); })) {
      error = "sway does not answer on " + swaySocket_ + ":\n" + Log();
      return Started::kFailed;
    }
    // Counts from 1 because sway comes up with one headless output: three outputs asked for take
    // two create_output calls.
    for (std::size_t index = 1; index < outputs.size(); ++index) {
      if (!Message({"create_output"})) {
        error = "swaymsg create_output failed";
        return Started::kFailed;
      }
    }
  }
  return PlaceOutputs(outputs, error) ? Started::kRunning : Started::kFailed;
}

// Asks without looking at the outcome: PlaceOutputs reads the report on its next round and asks
// again if the place was not taken.
void Compositor::AskForPlace(const Output& output) const {
  if (std::string(kind_.program) == "sway") {
    std::istringstream words(SwayPlace(output));
    Message({std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()});
    return;
  }
  Captured({"wlr-randr", "--output", output.name, "--custom-mode",
            std::to_string(output.width) + "x" + std::to_string(output.height), "--pos",
            std::to_string(output.x) + "," + std::to_string(output.y), "--scale",
            ScaleText(output.scale), "--transform", output.transform},
           ClientEnvironment());
}

bool Compositor::PlaceOutputs(const std::vector<Output>& outputs, std::string& error) {
  // A new output's mode change may move those before it: every place is given until the
  // compositor reports them all as asked.
  std::string expected;
  for (const Output& output : outputs) {
    // Must match the lines of ReportedOutputs character for character, for instance "HEADLESS-2
    // 1920 0 1280 720 1.5 normal". A field added on one side has to be added on the other.
    expected += output.name + " " + std::to_string(output.x) + " " + std::to_string(output.y) +
                " " + std::to_string(output.width) + " " + std::to_string(output.height) + " " +
                ScaleText(output.scale) + " " + output.transform + "\n";
  }
  std::string reported;
  const bool placedAll = Eventually(kStartPatience, [&] {
    reported = ReportedOutputs();
    // Sorted on both sides, since the order in which a compositor lists its outputs does not
    // matter. The report is read before anything is asked, so outputs already in place cost no
    // request.
    if (SortedLines(reported) == SortedLines(expected)) return true;
    for (const Output& output : outputs) AskForPlace(output);
    return false;
  });
  if (!placedAll) {
    error = std::string(kind_.name) + "'s outputs are\n" + reported + "not\n" + expected + Log();
    return false;
  }
  return true;
}

std::string Compositor::ReportedOutputs() const {
  if (std::string(kind_.program) == "sway") {
    // jq's string builds the same line that OutputsOfRandr makes for the other compositors. The
    // size is that of the current mode, in pixels, not that of `rect`, which is in layout units.
    return Query("get_outputs",
                 ".[] | \"\\(.name) \\(.rect.x) \\(.rect.y) \\(.current_mode.width) "
                 "\\(.current_mode.height) \\(.scale) \\(.transform)\"");
  }
  return OutputsOfRandr(Captured({"wlr-randr"}, ClientEnvironment()));
}

bool Compositor::StartWeston(int width, int height, std::string& error) {
  const std::string weston = FindProgram("weston");
  if (weston.empty()) {
    error = "weston is needed (scripts/packages/wayland.list)";
    return false;
  }
  // The empty suite and the cleared tree_ make MakeFolder and Launch work on this machine
  // directly. The socket name given below begins with "wayland-", as WaylandSocketIn requires.
  kind_ = CompositorKind{"weston", "weston", "", ""};
  tree_.clear();
  if (!MakeFolder(error)) return false;
  return Launch({weston, "--backend=headless-backend.so", "--socket=wayland-1", "--no-config",
                 "--idle-time=0", "--width=" + std::to_string(width),
                 "--height=" + std::to_string(height)},
                error) &&
         WaitForSocket("weston", error);
}

// The order matters: the compositor is ended before its folder is removed, and the paths are
// cleared last. With the folder's name empty, a second call, such as the destructor's after a
// test's own Stop(), removes nothing.
void Compositor::Stop(int signal) {
  if (process_.Running()) {
    process_.End(signal);
    process_.End(SIGCONT);  // a frozen compositor hears the signal only once it goes on
    if (process_.Wait(10000) == -1) process_.End(SIGKILL);
  }
  process_.End(SIGKILL);
  if (!folder_.empty()) {
    // An error in removing is dropped, as this also runs in the destructor, where an exception
    // would end the test program.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }
  socket_.clear();
  swaySocket_.clear();
  tree_.clear();
}

void Compositor::Freeze() {
  process_.Signal(SIGSTOP);
}

void Compositor::Thaw() {
  process_.Signal(SIGCONT);
}

std::map<std::string, std::string> Compositor::ClientEnvironment() const {
  // An absolute path in WAYLAND_DISPLAY is used by libwayland as it is, without XDG_RUNTIME_DIR in
  // front. Under a compositor other than sway, swaySocket_ is empty and so is SWAYSOCK.
  return {{"WAYLAND_DISPLAY", socket_},
          {"SWAYSOCK", swaySocket_},
          {"XDG_RUNTIME_DIR", folder_},
          {"DISPLAY", ""},
          {"WAYLAND_DEBUG", ""}};
}

bool Compositor::StartClient(Process& client, const std::vector<std::string>& command) const {
  // Paths out here are valid for a client outside a tree, so ClientEnvironment() serves as it is.
  // In a tree they would lead nowhere, hence the Inside() forms below.
  if (tree_.empty()) return client.Start(command, ClientEnvironment());
  std::vector<std::string> arguments{"unshare",
                                     "--mount",
                                     "--propagation",
                                     "private",
                                     "sh",
                                     "-c",
                                     kEnterTree,
                                     "enter-tree",
                                     tree_,
                                     "HOME=" + Inside(folder_),
                                     "XDG_RUNTIME_DIR=" + Inside(folder_),
                                     "WAYLAND_DISPLAY=" + Inside(socket_)};
  arguments.insert(arguments.end(), command.begin(), command.end());
  // Blanked on the outside only: `env` within the tree sets WAYLAND_DISPLAY again to the path that
  // is valid there. Root is needed for the mounts, which Launch() has already required for a
  // compositor in a tree.
  return client.Start(arguments, {{"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}, {"SWAYSOCK", ""}});
}

bool Compositor::Message(const std::vector<std::string>& arguments, std::string* reply) const {
  if (swaySocket_.empty()) return false;
  std::vector<std::string> command{"swaymsg", "-s", swaySocket_};
  command.insert(command.end(), arguments.begin(), arguments.end());
  int toUs[2];
  // Close-on-exec keeps both ends out of other programs started meanwhile; a copy of the write end
  // held there would keep the read loop below from seeing the end. The copy that dup2 makes on
  // descriptor 1 does not carry the flag, so swaymsg keeps it.
  if (pipe2(toUs, O_CLOEXEC) != 0) return false;
  const pid_t pid = StartChild(command, {}, true, [&] {
    dup2(toUs[1], 1);
    const int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 2);
  });
  // This process must give up its own write end, or read() would never report the end of the
  // output.
  close(toUs[1]);
  std::string text;
  char chunk[4096];
  // Read to the end before waitpid: a long reply, such as get_tree's, can fill the pipe, and
  // swaymsg would then wait for a reader while this waited for swaymsg.
  for (ssize_t got; (got = read(toUs[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  close(toUs[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  // Filled in even when swaymsg exits with an error, so the return value decides whether the text
  // counts.
  if (reply != nullptr) *reply = text;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Takes the JSON through a temporary file, since popen gives a pipe in one direction and that one
// is used for jq's output. An empty answer can mean a failure or a filter that matched nothing.
std::string Compositor::Query(const std::string& type, const std::string& filter) const {
  std::string json;
  if (!Message({"-r", "-t", type}, &json)) return "";
  std::string pattern = ::testing::TempDir() + "zorvan-wayland-query-XXXXXX";
  const int fd = mkstemp(pattern.data());
  if (fd < 0) return "";
  const bool written = write(fd, json.data(), json.size()) == static_cast<ssize_t>(json.size());
  close(fd);
  std::string result;
  if (written) {
    auto quote = [](const std::string& text) {
      std::string quoted = "'";
      for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
      return quoted + "'";
    };
    if (FILE* pipe = popen(
            ("jq -r " + quote(filter) + " " + quote(pattern) + " 2>/dev/null").c_str(), "r")) {
      char chunk[4096];
      for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        result.append(chunk, got);
      }
      // What jq printed before it failed is thrown away, so a caller does not take half an answer
      // for a whole one.
      if (pclose(pipe) != 0) result.clear();
    }
  }
  std::remove(pattern.c_str());
  return result;
}

bool Compositor::Screenshot(const std::string& name, Picture& picture, std::string& error) const {
  // Kept in the runtime folder, so that a file left behind by a failed grim goes away with Stop().
  // The output's name in it keeps shots of different outputs apart.
  const std::string file = folder_ + "/shot-" + name + ".ppm";
  Process grim;
  if (!grim.Start({"grim", "-t", "ppm", "-o", name, file}, ClientEnvironment())) {
    error = "cannot start grim";
    return false;
  }
  const int code = grim.Wait(kStartPatience);
  if (code != 0) {
    error = "grim ended with " + std::to_string(code) + ": " + grim.ErrorOutput();
    return false;
  }
  const bool read = ReadPictureFile(file, picture, error);
  std::remove(file.c_str());
  return read;
}

bool Background::Show(const Compositor& compositor, const std::vector<Output>& outputs,
                      const std::vector<Picture>& pictures, std::vector<Picture>& shown,
                      std::string& error) {
  if (!Start(compositor, outputs, pictures, error)) return false;
  std::string last;
  shown = pictures;
  // The digest of each output's previous screenshot, used where the scale is fractional: there the
  // first round has nothing to compare with, so at least two rounds are needed.
  std::vector<std::string> before(outputs.size());
  const bool showing = Eventually(kStartPatience, [&] {
    bool all = true;
    for (std::size_t index = 0; index < outputs.size(); ++index) {
      Picture shot;
      if (!compositor.Screenshot(outputs[index].name, shot, last)) return false;
      const std::string digest = Digest(shot);
      if (outputs[index].WholeScale()) {
        // At a whole scale the screenshot must equal the given picture pixel for pixel, so one
        // matching round is enough. `pictures` is read by the outputs' index and must hold one for
        // each of them.
        all = all && digest == Digest(pictures[index]);
        continue;
      }
      // The mask leaves out the top byte, so a pixel counts as black whatever that byte holds.
      // Without this test, two equal shots taken before swaybg has drawn would pass for a steady
      // picture.
      const bool black = std::all_of(shot.pixels.begin(), shot.pixels.end(),
                                     [](std::uint32_t pixel) { return (pixel & 0xFFFFFF) == 0; });
      all = all && !black && digest == before[index];
      // Stored even when the round has failed, as the next round compares with this one and not
      // with the first.
      before[index] = digest;
      shown[index] = shot;
    }
    return all;
  });
  if (!showing) error = "swaybg does not show its pictures: " + last + process_.ErrorOutput();
  return showing;
}

bool Background::Start(const Compositor& compositor, const std::vector<Output>& outputs,
                       const std::vector<Picture>& pictures, std::string& error) {
  std::vector<std::string> command{"swaybg"};
  for (std::size_t index = 0; index < outputs.size(); ++index) {
    // The pictures lie in the compositor's runtime folder and are removed with it, so the
    // compositor should outlive this background.
    const std::string file =
        compositor.runtimeFolder() + "/background-" + outputs[index].name + ".png";
    if (!WritePngFile(file, pictures[index], error)) return false;
    command.insert(command.end(), {"-o", outputs[index].name, "-i", file, "-m", "center"});
  }
  if (!process_.Start(command, compositor.ClientEnvironment())) {
    error = "cannot start swaybg";
    return false;
  }
  return true;
}

bool VirtualPointer::Start(const std::string& tool, const Compositor& compositor,
                           std::string& error) {
  std::string line;
  // The tool says "ok" on a line of its own when it is ready. Anything else, or silence for 30
  // seconds, counts as a failed start.
  if (!process_.Start({tool}, compositor.ClientEnvironment(), true) ||
      !process_.ReadLine(line, kStartPatience) || line != "ok") {
    error = "the virtual pointer did not start: " + process_.ErrorOutput();
    return false;
  }
  return true;
}

// One line out, one line back: waiting for the "ok" before returning keeps the inputs in step with
// the test, so that a click sent after a move finds the pointer already there.
bool VirtualPointer::Command(const std::string& command) {
  std::string line;
  return process_.WriteLine(command) && process_.ReadLine(line, kStartPatience) && line == "ok";
}

bool VirtualPointer::Move(int dx, int dy) {
  return Command("move " + std::to_string(dx) + " " + std::to_string(dy));
}

bool VirtualPointer::Click(unsigned code) {
  return Command("click " + std::to_string(code));
}

bool VirtualPointer::Wheel(int steps) {
  return Command("wheel " + std::to_string(steps));
}

bool HeldKeyboard::Start(const Compositor& compositor, std::string& error) {
  // wtype makes its keyboard first, then waits an hour before it types nothing and ends.
  if (!process_.Start({"wtype", "-s", "3600000"}, compositor.ClientEnvironment())) {
    error = "cannot start wtype";
    return false;
  }
  // Only sway tells of its devices; elsewhere the client that gets the keyboard's focus shows it.
  const bool sway = std::string(compositor.kind().program) == "sway";
  // Ends early when wtype has died, and at once under a compositor other than sway, which leaves
  // Query no say there. The Running() test below sorts a dead wtype from a keyboard that is held.
  const bool reported = Eventually(kStartPatience, [&] {
    return !process_.Running() || !sway ||
           !compositor.Query("get_inputs", ".[] | select(.type == \"keyboard\") | .identifier")
                .empty();
  });
  if (!reported || !process_.Running()) {
    error = "the compositor reports no keyboard from wtype: " + process_.ErrorOutput();
    return false;
  }
  return true;
}

bool TypeKey(const Compositor& compositor, const std::string& key) {
  Process wtype;
  // wtype ends by itself after the key, so its exit code tells the outcome; one still running
  // after 30 seconds does not give 0 and counts as failed.
  return wtype.Start({"wtype", "-s", "300", "-k", key}, compositor.ClientEnvironment()) &&
         wtype.Wait(kStartPatience) == 0;
}

bool LinksWayland(const std::string& program) {
  // Looks for the library's name among the file's bytes, where a dynamically linked program lists
  // what it needs. The program is not run, so this works without a compositor; a library loaded
  // later through dlopen would match too if its name stands in the file.
  return ReadWholeFile(program).find("libwayland-client.so") != std::string::npos;
}

}  // namespace waytest
