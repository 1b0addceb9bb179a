// The Microsoft C runtime's rand() sequence, and the test script that can stand in for it.
#include "engine/random_source.h"

#include "engine/cpu_features.h"

RandomSource randomSource;

void RandomSeed(std::uint32_t seed) {
  randomSource.state = seed;
}

int RandomScriptedDraw() {
  const std::size_t position = randomSource.scriptPosition++;
  if (position < randomSource.scriptLength) return randomSource.script[position];
  randomSource.state = RandomStep(randomSource.state);
  return RandomDrawOf(randomSource.state);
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

std::size_t RandomDrawsSinceScript() {
  return randomSource.scriptPosition;
}

namespace {

// Lanes: enough independent multiplications in flight to hide their latency.
constexpr std::size_t kLanes = 64;
// The first kLanes states come from kStartLanes computed one after the other.
constexpr std::size_t kStartLanes = 8;

// The generator's step taken `steps` times at once: state -> state * multiplier + increment.
struct Jump {
  std::uint32_t multiplier = 1;
  std::uint32_t increment = 0;
  constexpr std::uint32_t From(std::uint32_t state) const { return state * multiplier + increment; }
};

constexpr Jump JumpOf(std::size_t steps) {
  Jump jump;
  for (std::size_t i = 0; i < steps; ++i) {
    jump.multiplier = jump.multiplier * kGeneratorMultiplier;
    jump.increment = RandomStep(jump.increment);
  }
  return jump;
}

constexpr Jump kLaneJump = JumpOf(kLanes);
constexpr Jump kStartJump = JumpOf(kStartLanes);

// The `count` generator states that follow `state`, in order. Past the first few, each state
// is the one kLanes places before it, jumped ahead by kLanes steps, so the lanes are independent
// of each other.
struct GeneratorStatesBody {
  ZORVAN_ALWAYS_INLINE static void Run(std::uint32_t state, std::uint32_t* states,
                                       std::size_t count) {
    std::size_t i = 0;
    for (; i < count && i < kStartLanes; ++i) {
      state = RandomStep(state);
      states[i] = state;
    }
    for (; i < count && i < kLanes; ++i) states[i] = kStartJump.From(states[i - kStartLanes]);
    for (; i + kLanes <= count; i += kLanes) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        states[i + lane] = kLaneJump.From(states[i + lane - kLanes]);
      }
    }
    for (; i < count; ++i) states[i] = kLaneJump.From(states[i - kLanes]);
  }
};

}  // namespace

void RandomPeek(std::uint32_t* words, std::size_t count) {
  std::size_t scripted = 0;
  if (randomSource.script != nullptr && randomSource.scriptPosition < randomSource.scriptLength) {
    scripted = randomSource.scriptLength - randomSource.scriptPosition;
    if (scripted > count) scripted = count;
    const int* draws = randomSource.script + randomSource.scriptPosition;
    for (std::size_t i = 0; i < scripted; ++i) {
      words[i] = static_cast<std::uint32_t>(draws[i] & 0x7FFF) << 16;
    }
  }
  RunBestForm<OneBody<GeneratorStatesBody>>(randomSource.state, words + scripted, count - scripted);
}

void RandomCommit(const std::uint32_t* words, std::size_t used) {
  if (used == 0) return;
  std::size_t scripted = 0;
  if (randomSource.script != nullptr) {
    const std::size_t position = randomSource.scriptPosition;
    if (position < randomSource.scriptLength) {
      scripted = randomSource.scriptLength - position;
      if (scripted > used) scripted = used;
    }
    randomSource.scriptPosition = position + used;
  }
  // Past the script, the words are generator states: the last one used is the new state.
  if (used > scripted) randomSource.state = words[used - 1];
}
