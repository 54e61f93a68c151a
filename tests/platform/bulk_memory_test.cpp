// BulkMemory: the block QLB-SORT keeps its working data in. Whatever the
// length, every byte of it is there, zeroed and writable (on Linux the block
// is placed on a huge page's boundary inside a larger mapping: a wrong
// offset would put its end past the mapping).
#include "platform/bulk_memory.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace qlb::test {
namespace {

TEST(BulkMemory, EveryByteIsZeroedAndWritable) {
  constexpr size_t kMiB = size_t{1} << 20;
  for (size_t len : {size_t{1}, size_t{4095}, 2 * kMiB - 1, 2 * kMiB, 2 * kMiB + 1, 5 * kMiB + 7}) {
    SCOPED_TRACE(len);
    BulkMemory memory(len);
    ASSERT_EQ(memory.size(), len);
    char* p = memory.data();
    size_t nonzero = 0;
    for (size_t i = 0; i < len; ++i) nonzero += p[i] != 0;
    EXPECT_EQ(nonzero, 0u);
    for (size_t i = 0; i < len; ++i) p[i] = static_cast<char>(i);
    EXPECT_EQ(p[len - 1], static_cast<char>(len - 1));
  }
}

TEST(BulkMemory, SeveralAtOnceDoNotOverlap) {
  std::vector<std::unique_ptr<BulkMemory>> blocks;
  for (int k = 0; k < 3; ++k) blocks.push_back(std::make_unique<BulkMemory>(size_t{3} << 20));
  for (int k = 0; k < 3; ++k) {
    for (size_t i = 0; i < blocks[k]->size(); i += 4096)
      blocks[k]->data()[i] = static_cast<char>(k + 1);
  }
  for (int k = 0; k < 3; ++k) {
    for (size_t i = 0; i < blocks[k]->size(); i += 4096) {
      ASSERT_EQ(blocks[k]->data()[i], static_cast<char>(k + 1)) << "block " << k << " byte " << i;
    }
  }
}

}  // namespace
}  // namespace qlb::test
