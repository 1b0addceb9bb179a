// The random source: the C runtime's sequence, scripts, and reading ahead.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/random_source.h"

namespace {

// The script and the generator's state are global, so each test starts unscripted from seed 1 and
// leaves no script behind for later tests.
class RandomSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RandomClearScript();
    RandomSeed(1);
  }
  void TearDown() override { RandomClearScript(); }
};

TEST_F(RandomSourceTest, SeedOneGivesTheRuntimeSequence) {
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  for (int value : expected) EXPECT_EQ(RandomDraw(), value);
}

// Compares reading ahead with plain drawing by reseeding to the same state before each pass. The
// first pass checks the peeked words, the second commits only `used` of them, and the third skips
// as many single draws and must continue alike.
TEST_F(RandomSourceTest, PeekedWordsAreTheNextDrawsAndCommitMakesThem) {
  for (std::size_t count : {1u, 7u, 8u, 9u, 63u, 64u, 65u, 129u, 200u, 4096u}) {
    for (std::size_t used : {std::size_t{0}, std::size_t{1}, count / 2, count}) {
      RandomSeed(static_cast<std::uint32_t>(count * 7919 + used));
      std::vector<std::uint32_t> words(count);
      RandomPeek(words.data(), count);
      RandomSeed(static_cast<std::uint32_t>(count * 7919 + used));
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(RandomDrawOf(words[i]), RandomDraw()) << "count " << count << " word " << i;
      }
      const int afterAll = RandomDraw();

      RandomSeed(static_cast<std::uint32_t>(count * 7919 + used));
      RandomPeek(words.data(), count);
      RandomCommit(words.data(), used);
      std::vector<int> next;
      for (std::size_t i = used; i < count; ++i) next.push_back(RandomDraw());
      // One draw beyond the peeked words shows that the generator stands where plain drawing would
      // have left it.
      next.push_back(RandomDraw());
      RandomSeed(static_cast<std::uint32_t>(count * 7919 + used));
      for (std::size_t i = 0; i < used; ++i) RandomDraw();
      for (std::size_t i = 0; i + 1 < next.size(); ++i) ASSERT_EQ(next[i], RandomDraw());
      EXPECT_EQ(next.back(), afterAll);
    }
  }
}

TEST_F(RandomSourceTest, PeekReadsTheScriptThenTheGenerator) {
  const std::vector<int> script = {5, 32767, 0};
  // Notes the generator's first two values for this seed, which must follow once the three
  // scripted ones run out.
  RandomSeed(77);
  const int generatorFirst = RandomDraw();
  const int generatorSecond = RandomDraw();
  struct Case {
    std::size_t used;
    std::vector<int> thenDrawn;
    std::size_t drawsSinceScript;
  };
  const Case cases[] = {
      {0, {5, 32767}, 2},
      {2, {0, generatorFirst}, 4},
      {3, {generatorFirst, generatorSecond}, 5},
      {4, {generatorSecond}, 5},
  };
  for (const Case& c : cases) {
    RandomSeed(77);
    RandomSetScript(script);
    std::uint32_t words[5];
    RandomPeek(words, 5);
    const int peeked[] = {5, 32767, 0, generatorFirst, generatorSecond};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomDrawOf(words[i]), peeked[i]);
    // Only committed words count as drawn; peeking counts nothing. Committing 4 uses up the script
    // and one generator value, so one more draw gives a count of 5.
    RandomCommit(words, c.used);
    for (int value : c.thenDrawn) EXPECT_EQ(RandomDraw(), value) << "after " << c.used;
    EXPECT_EQ(RandomDrawsSinceScript(), c.drawsSinceScript);
  }
}

}  // namespace
