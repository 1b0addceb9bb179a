// The start-up time of bench/present_table.sh: milliseconds from just before a command starts to
// the moment that it shows its first frame, or (with neither --line nor --x11-damage) to its end.
// The first frame is seen from outside the program: with --line, when its standard error has
// given a line matching each REGEX in turn (WAYLAND_DEBUG's protocol log: the first commit of a
// buffer, then its frame callback); with --x11-damage, when the X server first reports damage to
// a window made on the root of $DISPLAY after the start (the saver's window has no background:
// only its first frame damages it). The command is then ended with SIGTERM. With several --line,
// the milliseconds at each one's match are printed, the last the first frame's; with --settle MS,
// a stage that has not matched MS after the one before it is printed as "-" (an older build that
// asks for no frame callback).
// The command's standard output is thrown away.
// Usage: zorvan_first_frame [--line REGEX]... [--settle MS] [--x11-damage] [--echo] -- COMMAND
//        [ARGUMENT]...
//   --echo  writes each line of the command's standard error, after its milliseconds, to ours
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kGiveUpMilliseconds = 30000;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Usage() {
  std::fprintf(stderr,
               "usage: zorvan_first_frame [--line REGEX]... [--x11-damage] [--echo] -- COMMAND "
               "[ARGUMENT]...\n");
  return 2;
}

// Ends the child with SIGTERM, and with SIGKILL when it is still there 5 s later.
void End(pid_t child) {
  kill(child, SIGTERM);
  for (int tries = 0; tries < 500; ++tries) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::regex> lines;
  bool damage = false, echo = false;
  double settle = kGiveUpMilliseconds;
  int at = 1;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    if (std::strcmp(argv[at], "--line") == 0 && at + 1 < argc) {
      lines.emplace_back(argv[++at]);
    } else if (std::strcmp(argv[at], "--settle") == 0 && at + 1 < argc) {
      settle = std::atof(argv[++at]);
    } else if (std::strcmp(argv[at], "--x11-damage") == 0) {
      damage = true;
    } else if (std::strcmp(argv[at], "--echo") == 0) {
      echo = true;
    } else {
      return Usage();
    }
  }
  if (at + 1 >= argc) return Usage();
  char** command = argv + at + 1;

  Display* display = nullptr;
  int damageEvent = 0, damageError = 0;
  if (damage) {
    display = XOpenDisplay(nullptr);
    if (display == nullptr || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
      std::fprintf(stderr, "zorvan_first_frame: no X display with DAMAGE\n");
      return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
  }

  int errors[2];
  if (pipe(errors) != 0) return 2;
  const Clock::time_point start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    dup2(errors[1], STDERR_FILENO);
    const int nothing = open("/dev/null", O_WRONLY);
    if (nothing >= 0) dup2(nothing, STDOUT_FILENO);
    close(errors[0]);
    close(errors[1]);
    if (display != nullptr) close(ConnectionNumber(display));
    execvp(command[0], command);
    std::fprintf(stderr, "zorvan_first_frame: cannot run %s\n", command[0]);
    _exit(127);
  }
  close(errors[1]);

  const bool untilEnd = lines.empty() && !damage;
  std::size_t matched = 0;
  std::vector<double> stages;  // when each --line matched
  std::string pending;
  double shown = -1;
  bool ended = false, open = true;
  while (shown < 0 && MillisecondsSince(start) < kGiveUpMilliseconds) {
    if (!stages.empty() && MillisecondsSince(start) - stages.back() > settle) break;
    while (display != nullptr && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify) {
        XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        XFlush(display);
      } else if (event.type == damageEvent + XDamageNotify) {
        shown = MillisecondsSince(start);
      }
    }
    if (shown >= 0) break;
    pollfd watched[2] = {{open ? errors[0] : -1, POLLIN, 0},
                         {display != nullptr ? ConnectionNumber(display) : -1, POLLIN, 0}};
    poll(watched, 2, 10);
    if (open && (watched[0].revents & (POLLIN | POLLHUP)) != 0) {
      char chunk[65536];
      const ssize_t got = read(errors[0], chunk, sizeof chunk);
      if (got <= 0) {
        open = false;
      } else {
        const double now = MillisecondsSince(start);
        pending.append(chunk, static_cast<std::size_t>(got));
        for (std::size_t end; shown < 0 && (end = pending.find('\n')) != std::string::npos;) {
          const std::string line = pending.substr(0, end);
          pending.erase(0, end + 1);
          if (echo) std::fprintf(stderr, "%9.1f %s\n", now, line.c_str());
          if (matched < lines.size() && std::regex_search(line, lines[matched])) {
            stages.push_back(now);
            if (++matched == lines.size()) shown = now;
          }
        }
      }
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      ended = true;
      if (untilEnd && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        shown = MillisecondsSince(start);
      break;
    }
  }
  if (!ended) End(child);
  if (shown < 0 && !stages.empty()) {
    for (const double stage : stages) std::printf("%.1f ", stage);
    for (std::size_t left = stages.size(); left < lines.size(); ++left) {
      std::printf("-%s", left + 1 < lines.size() ? " " : "");
    }
    std::printf("\n");
    return 0;
  }
  if (shown < 0) {
    std::fprintf(
        stderr, "zorvan_first_frame: %s\n",
        ended ? "the command ended without showing a frame (or failed)" : "no frame within 30 s");
    std::printf("-\n");
    return 1;
  }
  if (stages.empty()) stages.push_back(shown);
  for (std::size_t index = 0; index < stages.size(); ++index) {
    std::printf("%s%.1f", index > 0 ? " " : "", stages[index]);
  }
  std::printf("\n");
  return 0;
}
