// Large blocks zeroed without writing: every byte of the block reads zero afterwards, whatever it
// held and wherever its ends fall within a page, and no byte outside it changes.
#include "platform/layer/large_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <memory>

namespace {

struct Block {
  std::size_t offset;  // from the start of an allocation
  std::size_t bytes;
};

class ZeroWithoutWritingTest : public ::testing::TestWithParam<Block> {};

TEST_P(ZeroWithoutWritingTest, ZeroesTheBlockAndNothingElse) {
  const Block block = GetParam();
  const std::size_t around = 8192;
  const std::size_t size = block.offset + block.bytes + around;
  std::unique_ptr<unsigned char[]> memory(new unsigned char[size]);
  std::fill(memory.get(), memory.get() + size, 0xA5);

  layer::ZeroWithoutWriting(memory.get() + block.offset, block.bytes);

  const unsigned char* first = memory.get();
  const unsigned char* start = first + block.offset;
  const unsigned char* end = start + block.bytes;
  EXPECT_EQ(std::find_if(start, end, [](unsigned char byte) { return byte != 0; }), end);
  EXPECT_TRUE(std::all_of(first, start, [](unsigned char byte) { return byte == 0xA5; }));
  EXPECT_TRUE(std::all_of(end, first + size, [](unsigned char byte) { return byte == 0xA5; }));
}

// Small blocks are written; large ones give pages back, with their ends on and off page bounds.
INSTANTIATE_TEST_SUITE_P(Blocks, ZeroWithoutWritingTest,
                         ::testing::Values(Block{0, 0}, Block{3, 100}, Block{5, 4096 * 3 + 7},
                                           Block{1, (std::size_t{1} << 20) + 4093},
                                           Block{4096 - 1, std::size_t{33177600}},
                                           Block{0, std::size_t{3} << 21}));

}  // namespace
