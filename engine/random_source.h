// The engine's one source of random draws: the Microsoft C runtime's rand() sequence on every
// host, so that one seed gives the same frames everywhere, and a script of draws for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kLargestDraw = 32767;

// The generator's step: state -> state * multiplier + increment; a draw is bits 16 to 30 of the
// state after the step.
constexpr std::uint32_t kGeneratorMultiplier = 214013u;
constexpr std::uint32_t kGeneratorIncrement = 2531011u;
constexpr std::uint32_t RandomStep(std::uint32_t state) {
  return state * kGeneratorMultiplier + kGeneratorIncrement;
}
inline int RandomDrawOf(std::uint32_t word) {
  return static_cast<int>((word >> 16) & 0x7FFF);
}

struct RandomSource {
  std::uint32_t state = 1;  // srand's default seed
  // While a script is set, draws come from it in order; past its end, from the generator.
  const int* script = nullptr;
  std::size_t scriptLength = 0;
  std::size_t scriptPosition = 0;  // draws made since the script was set
};

extern RandomSource randomSource;

// srand(seed).
void RandomSeed(std::uint32_t seed);

// The next draw of the test script (see RandomSetScript).
int RandomScriptedDraw();
// rand(): one draw, 0 to 32767, from the script while one is set.
inline int RandomDraw() {
  if (randomSource.script != nullptr) return RandomScriptedDraw();
  randomSource.state = RandomStep(randomSource.state);
  return RandomDrawOf(randomSource.state);
}

// For tests: the next draws are taken from `draws` (which must outlive the script), and the
// number of draws made since can be read back.
void RandomSetScript(const std::vector<int>& draws);
void RandomClearScript();
std::size_t RandomDrawsSinceScript();

// Reading ahead, for loops that make many draws. RandomPeek writes into `words` the next `count`
// draws without making them; the draw of a word is RandomDrawOf(word). RandomCommit(words, used)
// then makes the first `used` of them, exactly as `used` calls of RandomDraw would have. Any other
// draw between the two makes the peeked words stale. The generator's part is computed in several
// interleaved lanes of the one sequence, each jumping ahead over the others.
void RandomPeek(std::uint32_t* words, std::size_t count);
void RandomCommit(const std::uint32_t* words, std::size_t used);
