// The tests' one wait for a condition: polled, with a bound, never a fixed sleep.
#pragma once

#include <functional>

// Polls `condition` every 20 ms until it holds (true) or `milliseconds` have passed (false).
bool Eventually(int milliseconds, const std::function<bool()>& condition);
