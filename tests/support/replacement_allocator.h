// The global operator new and delete of a test program, linked into the programs that need them:
// they count the blocks held, note the largest request, and fail on request (the n-th allocation
// from now, or any larger than a limit) as a machine short of memory would.
#pragma once

#include <cstddef>

namespace replacement_allocator {

// Allocations from now on: the n-th (1 for the next) fails, 0 for none; requests larger than
// `limit` bytes fail too (0 for no limit). Resets the count and the largest request.
void Arm(std::size_t failAt, std::size_t limit = 0);
void Disarm();

// Since Arm: the requests made, whether one was failed, and the largest asked for.
std::size_t Requests();
bool Failed();
std::size_t LargestRequest();

// Always counted: the blocks handed out and not yet given back, and every allocation made.
long BlocksHeld();
long Allocations();

// What came of a call run with one allocation failing.
struct Attempt {
  bool succeeded = false;  // what the call answered
  bool threw = false;      // an exception left it
  bool failed = false;     // the allocation that was to fail was asked for
};

// Runs `call` (answering whether it succeeded) with the n-th allocation from now failing.
template <typename Call>
Attempt RunWithFailure(std::size_t failAt, const Call& call) {
  Attempt attempt;
  Arm(failAt);
  try {
    attempt.succeeded = call();
  } catch (...) {
    attempt.threw = true;
  }
  attempt.failed = Failed();
  Disarm();
  return attempt;
}

// The largest single request made while one of these is alive, none failing.
class LargestRequestTracker {
 public:
  LargestRequestTracker() { Arm(0); }
  ~LargestRequestTracker() { Disarm(); }
  LargestRequestTracker(const LargestRequestTracker&) = delete;
  LargestRequestTracker& operator=(const LargestRequestTracker&) = delete;

  std::size_t LargestRequest() const { return replacement_allocator::LargestRequest(); }
};

}  // namespace replacement_allocator
