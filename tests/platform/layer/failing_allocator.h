// Operator new for one test program that fails on request: the n-th allocation from now, or any
// larger than a limit, as a machine short of memory would; it also counts and notes the largest.
#pragma once

#include <cstddef>

namespace failing_allocator {

// Allocations from now on: the n-th (1 for the next) fails, 0 for none; requests larger than
// `limit` bytes fail too (0 for no limit). Resets the count and the largest request.
void Arm(std::size_t failAt, std::size_t limit = 0);
void Disarm();

// Since Arm: the requests made, whether one was failed, and the largest asked for.
std::size_t Requests();
bool Failed();
std::size_t LargestRequest();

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

}  // namespace failing_allocator
