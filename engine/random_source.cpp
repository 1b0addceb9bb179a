// The Microsoft C runtime's rand() sequence, and the test script that can stand in for it.
#include "engine/random_source.h"

RandomSource randomSource;

void RandomSeed(std::uint32_t seed) { randomSource.state = seed; }

int RandomScriptedDraw() {
  const std::size_t position = randomSource.scriptPosition++;
  if (position < randomSource.scriptLength) return randomSource.script[position];
  randomSource.state = randomSource.state * 214013u + 2531011u;
  return static_cast<int>((randomSource.state >> 16) & 0x7FFF);
}

void RandomSetScript(const std::vector<int>& draws) {
  // An empty script still counts draws: the pointer only has to be non-null.
  static const int kNoDraws = 0;
  randomSource.script = draws.empty() ? &kNoDraws : draws.data();
  randomSource.scriptLength = draws.size();
  randomSource.scriptPosition = 0;
}

void RandomClearScript() {
  randomSource.script = nullptr;
  randomSource.scriptLength = 0;
  randomSource.scriptPosition = 0;
}

std::size_t RandomDrawsSinceScript() { return randomSource.scriptPosition; }
