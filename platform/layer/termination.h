// SIGTERM, SIGINT, SIGHUP and SIGQUIT for the whole process, caught from the first line of main.
// While the program listens (its event loop runs), a signal is a request to end: the loop sees it
// through a descriptor, cleans up and ends by the signal itself, as XScreenSaver's hacks do. When
// nothing listens, or the program has not ended a second after the request (a wait for an X server
// that answers nothing never returns), the handler ends it at once, having removed the temporary
// files and shared-memory segments given to it. Either way a parent sees death by the signal.
#pragma once

#include <signal.h>

namespace termination {

// Catches SIGTERM, SIGINT, SIGHUP and SIGQUIT (one that the parent left ignored stays ignored)
// and ignores SIGXFSZ and SIGPIPE, so that a write past the file-size limit or into a pipe that
// nobody reads fails (EFBIG, EPIPE) and is reported. Call it first in main; later calls do
// nothing.
void Install();

// The program's loop looks at Descriptor() between these (they nest); installs if need be.
// Stopping cancels the second of grace: the program's own end, EndIfRequested, follows.
void StartListening();
void StopListening();
// Listens while it lives: a host holds one across its backend's life, so that a signal is a
// request that the backend's loop takes from Descriptor() (and the second of grace still runs
// while the backend closes its connection).
class Listening {
 public:
  Listening() { StartListening(); }
  ~Listening() { StopListening(); }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;
};

// Readable once a request to end has come: for a wait beside a connection. A reader may drain
// it; Requested() still tells.
int Descriptor();
// Whether a request came since the last take, draining the descriptor; and whether one is
// waiting, leaving it there. For a backend's loop, which turns a request into its Terminate event.
bool TakeRequest();
bool RequestWaiting();
// The signal that asked the program to end, or 0.
int Requested();
// Once the program has cleaned up: when a signal asked it to end, ends it by that signal
// (standard output flushed first); returns otherwise.
void EndIfRequested();
// Calls EndIfRequested as it goes out of scope: a host declares one before what must be cleaned
// up first (a backend, the run's files), so that however the run ends, a signal that asked for
// the end ends the program.
class EndIfRequestedAtExit {
 public:
  EndIfRequestedAtExit() = default;
  EndIfRequestedAtExit(const EndIfRequestedAtExit&) = delete;
  EndIfRequestedAtExit& operator=(const EndIfRequestedAtExit&) = delete;
  ~EndIfRequestedAtExit() { EndIfRequested(); }
};

// What the handler removes when it ends the program itself: a temporary file not yet in its
// place, a System V segment not yet marked for removal. The slot goes back with Forget; -1 (no
// slot free, or a path too long) is harmless to forget.
int RemoveFileAtEnd(const char* path);
int RemoveSegmentAtEnd(int segment);
void Forget(int slot);

// Holds back the signals that end the program while it lives, so that a file made and given to
// RemoveFileAtEnd, or put in its place and forgotten, is one step for a signal; one that came
// meanwhile acts as the scope ends.
class HeldSignals {
 public:
  HeldSignals();
  ~HeldSignals();
  HeldSignals(const HeldSignals&) = delete;
  HeldSignals& operator=(const HeldSignals&) = delete;

 private:
  sigset_t previous_;  // the thread's signal mask before
};

}  // namespace termination
