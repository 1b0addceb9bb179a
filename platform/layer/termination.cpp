// The process-wide handling of SIGTERM, SIGINT, SIGHUP and SIGQUIT: a request through a pipe while
// the program listens, else (or after a second of grace, through SIGALRM) the end at once.
// Everything that the handlers touch is async-signal-safe: sig_atomic_t flags, write, unlink,
// shmctl (a plain system call on Linux), sigaction, sigprocmask, alarm, raise.
#include "platform/layer/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/shm.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace termination {
namespace {

constexpr unsigned kGraceSeconds = 1;

// What a user, a terminal or a parent sends to end a program.
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

void AddEndingSignals(sigset_t& set) {
  for (int signal : kEndingSignals) sigaddset(&set, signal);
}

enum : sig_atomic_t { kFree = 0, kFile = 1, kSegment = 2 };

// One thing to remove at the end. `kind` is set last and cleared first, so that a handler never
// reads a half-written entry.
struct Removal {
  volatile sig_atomic_t kind = kFree;
  int segment = -1;
  char path[PATH_MAX] = {};
};

Removal removals[8];
bool installed = false;
int requestPipe[2] = {-1, -1};
int listeners = 0;
volatile sig_atomic_t listening = 0;
volatile sig_atomic_t requested = 0;
volatile sig_atomic_t graceRunning = 0;

[[noreturn]] void EndNow(int signal) {
  for (Removal& removal : removals) {
    if (removal.kind == kFile) {
      unlink(removal.path);
    } else if (removal.kind == kSegment) {
      shmctl(removal.segment, IPC_RMID, nullptr);
    }
  }
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal);  // only if the signal did not end the process
}

void OnRequest(int signal) {
  if (!listening) EndNow(signal);
  const int saved = errno;
  if (requested == 0) requested = signal;
  const char byte = 1;
  if (write(requestPipe[1], &byte, 1) < 0) {
    // The pipe is full: the request is waiting already.
  }
  if (!graceRunning) {
    graceRunning = 1;
    alarm(kGraceSeconds);
  }
  errno = saved;
}

void OnGraceOver(int) {
  if (requested != 0) EndNow(requested);
}

void Catch(int signal, void (*handler)(int), bool keepIgnored) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  AddEndingSignals(action.sa_mask);
  sigaddset(&action.sa_mask, SIGALRM);
  action.sa_flags = SA_RESTART;
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  if (keepIgnored && previous.sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

int Claim(sig_atomic_t kind, const char* path, int segment) {
  for (int slot = 0; slot < static_cast<int>(sizeof removals / sizeof removals[0]); ++slot) {
    Removal& removal = removals[slot];
    if (removal.kind != kFree) continue;
    if (path != nullptr) std::memcpy(removal.path, path, std::strlen(path) + 1);
    removal.segment = segment;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    removal.kind = kind;
    return slot;
  }
  return -1;
}

}  // namespace

void Install() {
  if (installed) return;
  installed = true;
  if (pipe2(requestPipe, O_NONBLOCK | O_CLOEXEC) != 0) requestPipe[0] = requestPipe[1] = -1;
  Catch(SIGALRM, OnGraceOver, false);
  for (int ending : kEndingSignals) Catch(ending, OnRequest, true);
  signal(SIGXFSZ, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);
}

void StartListening() {
  Install();
  // Without the pipe nothing could see a request: the handler ends the program at once.
  if (requestPipe[0] < 0) return;
  ++listeners;
  listening = 1;
}

void StopListening() {
  if (listeners == 0) return;
  if (--listeners > 0) return;
  listening = 0;
  if (graceRunning) {
    alarm(0);
    graceRunning = 0;
  }
}

int Descriptor() {
  return requestPipe[0];
}

bool TakeRequest() {
  char drained[16];
  bool taken = false;
  while (read(requestPipe[0], drained, sizeof drained) > 0) taken = true;
  return taken;
}

bool RequestWaiting() {
  pollfd pipe{requestPipe[0], POLLIN, 0};
  return poll(&pipe, 1, 0) > 0 && (pipe.revents & POLLIN) != 0;
}

int Requested() {
  return requested;
}

void EndIfRequested() {
  const int signal = requested;
  if (signal == 0) return;
  // Standard output may be a pipe that nobody reads: the flush gets the same second.
  alarm(kGraceSeconds);
  std::fflush(nullptr);
  EndNow(signal);
}

int RemoveFileAtEnd(const char* path) {
  if (path == nullptr || std::strlen(path) >= PATH_MAX) return -1;
  return Claim(kFile, path, -1);
}

int RemoveSegmentAtEnd(int segment) {
  return Claim(kSegment, nullptr, segment);
}

void Forget(int slot) {
  if (slot < 0 || slot >= static_cast<int>(sizeof removals / sizeof removals[0])) return;
  removals[slot].kind = kFree;
}

HeldSignals::HeldSignals() {
  sigset_t held;
  sigemptyset(&held);
  AddEndingSignals(held);
  sigaddset(&held, SIGALRM);
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

HeldSignals::~HeldSignals() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace termination
