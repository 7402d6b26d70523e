// The block cache on its own: lookups, the recency order, which blocks eviction may take, and
// the pool of spare blocks.
#include "engine/storage/block_cache.h"

#include <gtest/gtest.h>

#include "engine/storage/table_test_support.h"

namespace kestrio::engine {
namespace {

using Numbers = std::vector<int32_t>;

TEST(BlockCache, LookupsFollowRecencyAndFindEveryCachedBlock) {
    TBlockCache cache(512, 100, "t");
    for (int32_t n : {5, 1, 9, 3, 7, 2})
        cache.Insert(n).Payload()[0] = static_cast<uint8_t>(n);
    EXPECT_EQ(cache.RecencyOrder(), (Numbers{2, 7, 3, 9, 1, 5}));

    // Among the four most recent and beyond them: each found, made the most recent.
    for (int32_t n : {3, 5, 2, 9}) {
        TBlock* block = cache.Find(n);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->Number(), n);
        EXPECT_EQ(block->Payload()[0], n);
        EXPECT_EQ(cache.RecencyOrder().front(), n);
    }
    EXPECT_EQ(cache.RecencyOrder(), (Numbers{9, 2, 5, 3, 7, 1}));
    EXPECT_EQ(cache.Find(4), nullptr);
    EXPECT_NE(cache.Peek(1), nullptr);
    EXPECT_EQ(cache.RecencyOrder().front(), 9) << "Peek leaves the order alone";
    EXPECT_EQ(testing::EngineCodeOfCall([&] { cache.Insert(7); }), VAROZI_MEMOCORRUPT);
}

TEST(BlockCache, EvictionTakesOnlyUnusedUnchangedBlocksLeastRecentFirst) {
    TBlockCache cache(512, 2, "t");
    cache.Insert(1).MarkChanged();  // changed blocks do not count against the capacity
    TBlockPin pinned(cache.Insert(2));
    cache.Insert(3);
    cache.Insert(4);  // over capacity: 3 is the only block that may go
    EXPECT_EQ(cache.RecencyOrder(), (Numbers{4, 2})) << "changed 1 is not in the order";
    EXPECT_NE(cache.Peek(1), nullptr);

    // A cache full of blocks it may not evict grows past its capacity.
    cache.Find(4)->MarkChanged();
    cache.Insert(5);
    EXPECT_EQ(cache.RecencyOrder(), (Numbers{5, 2}));
    cache.Insert(6);
    EXPECT_EQ(cache.RecencyOrder(), (Numbers{6, 2}));
    EXPECT_EQ(cache.Count(), 4u);
    // Written, a block is the most recently used unchanged one.
    cache.Find(1)->ClearChanged();
    EXPECT_EQ(cache.RecencyOrder(), (Numbers{1, 6, 2}));
    pinned.Release();
    cache.EvictDownTo(0);
    EXPECT_TRUE(cache.RecencyOrder().empty());
    EXPECT_EQ(cache.Count(), 1u);

    cache.Find(4)->ClearChanged();
    EXPECT_EQ(cache.RecencyOrder(), (Numbers{4}));
    cache.Insert(8).MarkChanged();
    cache.Insert(7).MarkChanged();
    std::vector<TBlock*> changed = cache.ChangedBlocks();
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0]->Number(), 7);
    EXPECT_EQ(changed[1]->Number(), 8);
    cache.DropUnchanged();
    EXPECT_TRUE(cache.RecencyOrder().empty());
    EXPECT_EQ(cache.Count(), 2u);
    cache.Clear();
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_FALSE(cache.HasChanges());
}

// A block written and changed again, or evicted and cached anew under its number, must be among
// the changed blocks, and one written must not.
TEST(BlockCache, ChangedBlocksFollowEveryChangeAfterWritesAndEvictions) {
    TBlockCache cache(512, 8, "t");
    auto numbersOf = [](const std::vector<TBlock*>& blocks) {
        Numbers numbers;
        for (const TBlock* block : blocks)
            numbers.push_back(block->Number());
        return numbers;
    };
    for (int32_t n : {6, 2, 4})
        cache.Insert(n).MarkChanged();
    cache.Find(2)->MarkChanged();  // twice changed, listed once
    EXPECT_EQ(numbersOf(cache.ChangedBlocks()), (Numbers{2, 4, 6}));

    // Written: no longer listed; changed again afterwards: listed again.
    for (TBlock* block : cache.ChangedBlocks())
        block->ClearChanged();
    EXPECT_TRUE(cache.ChangedBlocks().empty());
    EXPECT_FALSE(cache.HasChanges());
    cache.Find(4)->MarkChanged();
    EXPECT_TRUE(cache.HasChanges());
    EXPECT_EQ(numbersOf(cache.ChangedBlocks()), (Numbers{4}));
    cache.Find(4)->ClearChanged();

    // Evicted after a change and a write, then cached anew unchanged and changed.
    cache.Find(6)->MarkChanged();
    cache.Find(6)->ClearChanged();
    cache.DropUnchanged();
    EXPECT_EQ(cache.Count(), 0u);
    cache.Insert(6);
    EXPECT_TRUE(cache.ChangedBlocks().empty());
    cache.Find(6)->MarkChanged();
    for (int32_t n = 20; n < 40; ++n)  // more changed blocks than the capacity
        cache.Insert(n).MarkChanged();
    Numbers expected{6};
    for (int32_t n = 20; n < 40; ++n)
        expected.push_back(n);
    EXPECT_EQ(numbersOf(cache.ChangedBlocks()), expected);
    cache.Clear();
    cache.Insert(21);
    EXPECT_TRUE(cache.ChangedBlocks().empty());
}

TEST(BlockCache, SpareBlocksComeBackClearedAndOnly32AreKept) {
    TBlockStack stack(64);
    std::vector<std::unique_ptr<TBlock>> blocks;
    for (int i = 0; i < 40; ++i) {
        blocks.push_back(stack.Pop());
        blocks.back()->SetBlobId(77);
        blocks.back()->MarkChanged();
    }
    for (auto& block : blocks)
        stack.Push(std::move(block));
    EXPECT_EQ(stack.Count(), TBlockStack::kKeptBlocks);
    std::unique_ptr<TBlock> reused = stack.Pop();
    EXPECT_EQ(reused->BlobId(), 0);
    EXPECT_FALSE(reused->Changed());
    EXPECT_EQ(reused->BlockSize(), 64u);
    EXPECT_EQ(stack.Count(), TBlockStack::kKeptBlocks - 1);
}

}  // namespace
}  // namespace kestrio::engine
