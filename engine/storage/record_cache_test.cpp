// The record cache on its own: lookups and the use order, eviction order and what eviction
// spares, the changed slots, the 8962 for slots the cache does not hold, and the pool of spare
// slots.
#include "engine/storage/record_cache.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/storage/table_test_support.h"

namespace kestrio::engine {
namespace {

using testing::EngineErrorOfCall;

// Drives the cache without a data file, so each test plays the owner: it adds slots, marks them
// changed, clears the mark to stand for a write and calls the eviction itself. Results are read
// back from RecentlyUsedOrder for the clean slots and from ChangedRecords for the changed ones,
// which this helper turns into numbers so that both compare with plain lists. Where the order
// matters, slots are reached with Peek, since Find would change what is being tested.
std::vector<int32_t> Numbers(const std::vector<TRecord*>& records) {
    std::vector<int32_t> numbers;
    for (const TRecord* record : records) {
        numbers.push_back(record->RecordNumber());
    }
    return numbers;
}

TEST(RecordCache, FindsSlotsAndKeepsTheUseOrder) {
    TRecordCache cache;
    for (int32_t n : {5, 1, 9, 3, 7, 2}) {
        // The first byte carries the record number, so a later lookup can prove it got the right
        // slot's bytes and not just a slot.
        cache.Add(n, 16).Data()[0] = static_cast<uint8_t>(n);
    }
    // Each add goes to the front, so the order is the reverse of the adds.
    EXPECT_EQ(cache.RecentlyUsedOrder(), (std::vector<int32_t>{2, 7, 3, 9, 1, 5}));
    // Found, and moved to the front.
    TRecord* five = cache.Find(5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->Data()[0], 5);
    EXPECT_EQ(cache.RecentlyUsedOrder(), (std::vector<int32_t>{5, 2, 7, 3, 9, 1}));
    ASSERT_NE(cache.Find(3), nullptr);
    EXPECT_EQ(cache.RecentlyUsedOrder(), (std::vector<int32_t>{3, 5, 2, 7, 9, 1}));
    // 4 falls between cached numbers and 10 above them all; both misses must leave the order
    // alone.
    EXPECT_EQ(cache.Find(4), nullptr);
    EXPECT_EQ(cache.Find(10), nullptr);
    // Peek does not reorder.
    EXPECT_NE(cache.Peek(1), nullptr);
    // 1 was already last; had Peek touched it, 9 would be at the back now.
    EXPECT_EQ(cache.RecentlyUsedOrder().back(), 1);
    EXPECT_EQ(cache.Count(), 6u);
}

TEST(RecordCache, EvictsLeastRecentlyUsedAndSparesChangedAndInUseSlots) {
    TRecordCache cache;
    for (int32_t n = 1; n <= 6; ++n) {
        cache.Add(n, 16);
    }
    cache.Find(1);  // use order now 1 6 5 4 3 2
    cache.Peek(2)->MarkChanged();
    EXPECT_EQ(cache.RecentlyUsedOrder(), (std::vector<int32_t>{1, 6, 5, 4, 3}))
        << "a changed slot leaves the use order";
    {
        TRecordUse inUse(*cache.Peek(3));
        cache.EvictDownTo(2, cache.Peek(4));
        // Two unchanged slots stay, counted from the oldest: 3 in use, 4 kept; 5, 6 and 1
        // go; 2 is changed and not counted.
        EXPECT_EQ(cache.RecentlyUsedOrder(), (std::vector<int32_t>{4, 3}));
        EXPECT_EQ(Numbers(cache.ChangedRecords()), (std::vector<int32_t>{2}));
        // With no `keep` this time, 4 goes too. The target of 0 is out of reach while 3 is in use,
        // and the eviction stops there without an error.
        cache.EvictDownTo(0);
        EXPECT_EQ(cache.RecentlyUsedOrder(), (std::vector<int32_t>{3}));
    }
    // The guard's scope has ended, so the use count is back to 0 and the next eviction may take 3.
    EXPECT_FALSE(cache.Peek(3)->InUse());
    cache.EvictDownTo(0);
    EXPECT_TRUE(cache.RecentlyUsedOrder().empty());
    // The one left is the changed slot 2, which a target of 0 does not touch.
    EXPECT_EQ(cache.Count(), 1u);
    EXPECT_TRUE(cache.HasChangedRecords());
    // Written, it is the most recently used unchanged slot and may go.
    cache.Peek(2)->ClearChanged();
    EXPECT_FALSE(cache.HasChangedRecords());
    EXPECT_EQ(cache.RecentlyUsedOrder(), (std::vector<int32_t>{2}));
    cache.EvictDownTo(0);
    EXPECT_EQ(cache.Count(), 0u);
}

TEST(RecordCache, DropForgetsOneSlotUnlessChangedOrInUse) {
    TRecordCache cache;
    for (int32_t n = 1; n <= 3; ++n) {
        cache.Add(n, 16);
    }
    cache.MarkChanged(*cache.Peek(2));
    // Declared outside any inner block so that 3 stays in use through every Drop below.
    TRecordUse use(*cache.Peek(3));
    EXPECT_TRUE(cache.Drop(1));
    EXPECT_EQ(cache.Peek(1), nullptr);
    EXPECT_FALSE(cache.Drop(2));
    EXPECT_FALSE(cache.Drop(3));
    // True means that the number is not cached afterwards, so a number that was never there counts
    // as dropped.
    EXPECT_TRUE(cache.Drop(9)) << "nothing cached under the number";
    EXPECT_EQ(cache.Count(), 2u);
}

TEST(RecordCache, ChangedSlotsComeInNumberOrderOnceAndOnlyWhileChanged) {
    TRecordCache cache;
    for (int32_t n = 1; n <= 8; ++n) {
        cache.Add(n, 16);
    }
    // 7 and 2 are marked twice and out of order; the list must still show each once, sorted.
    for (int32_t n : {7, 2, 7, 5, 2}) {
        cache.MarkChanged(*cache.Peek(n));
    }
    EXPECT_TRUE(cache.Peek(5)->Changed());
    EXPECT_EQ(Numbers(cache.ChangedRecords()), (std::vector<int32_t>{2, 5, 7}));
    // Written (no longer changed) or gone from the cache: no longer listed.
    cache.Peek(5)->ClearChanged();
    cache.Peek(7)->ClearChanged();
    cache.Remove(*cache.Peek(7));
    cache.Add(7, 16);
    EXPECT_EQ(Numbers(cache.ChangedRecords()), (std::vector<int32_t>{2}));
    cache.MarkChanged(*cache.Peek(5));
    EXPECT_EQ(Numbers(cache.ChangedRecords()), (std::vector<int32_t>{2, 5}));
    // A changed slot taken out of the cache leaves the changed ones.
    cache.Remove(*cache.Peek(5));
    EXPECT_EQ(Numbers(cache.ChangedRecords()), (std::vector<int32_t>{2}));
    // 2 is still changed here: Clear forgets it all the same, where EvictDownTo(0) would have kept
    // it.
    cache.Clear();
    EXPECT_TRUE(cache.ChangedRecords().empty());
}

TEST(RecordCache, ManySlotsStayInNumberOrderThroughAddsAndEvictions) {
    // Removals shift later entries of a probe run back: every slot is still found under its
    // own number.
    TRecordCache cache;
    // Added downward from 3000 to 3, so the small numbers are the most recently used and the
    // eviction to 500 keeps 3 to 1500.
    for (int32_t n = 1000; n >= 1; --n) {
        cache.Add(n * 3, 8).Data()[0] = static_cast<uint8_t>(n);
    }
    cache.EvictDownTo(500);
    for (int32_t n = 1; n <= 500; ++n) {
        // These numbers run 4, 7, ... 1501 and are never multiples of 3, so none meets a slot of
        // the first batch, which Add would answer with 8962.
        cache.Add(n * 3 + 1, 8);
    }
    EXPECT_EQ(cache.Count(), 1000u);
    for (int32_t n = 1; n <= 1000; ++n) {
        TRecord* kept = cache.Peek(n * 3);
        // The oldest, the highest numbers added first, went.
        ASSERT_EQ(kept != nullptr, n <= 500) << n;
        if (kept != nullptr) {
            EXPECT_EQ(kept->RecordNumber(), n * 3);
            // The byte holds n modulo 256, for example 44 for n = 300, so the same cast is needed
            // on both sides.
            EXPECT_EQ(kept->Data()[0], static_cast<uint8_t>(n));
        }
    }
    for (int32_t n = 1; n <= 500; ++n) {
        ASSERT_NE(cache.Peek(n * 3 + 1), nullptr);
        EXPECT_EQ(cache.Peek(n * 3 + 1)->RecordNumber(), n * 3 + 1);
    }
    // One slot from each end of the second batch and one from the first, marked out of order, to
    // show that sorting spans both.
    cache.Peek(4)->MarkChanged();
    cache.Peek(1501)->MarkChanged();
    cache.Peek(3)->MarkChanged();
    EXPECT_EQ(Numbers(cache.ChangedRecords()), (std::vector<int32_t>{3, 4, 1501}));
}

TEST(RecordCache, RandomAddsAndRemovalsAgreeWithASetOfNumbers) {
    TRecordCache cache;
    std::set<int32_t> model;
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A fixed seed and unsigned wraparound give the same sequence on every run, so a failure
        // can be repeated.
        seed = seed * 1103515245u + 12345u;
        // The low 8 bits are dropped because they repeat with a short period in a generator of
        // this kind; the result lies in 1..3000.
        return static_cast<int32_t>((seed >> 8) % 3000) + 1;
    };
    for (int i = 0; i < 40000; ++i) {
        int32_t number = next();
        // Each draw toggles its number: cached ones are removed, others added. With 40000 draws
        // over 3000 numbers, each is toggled about 13 times on average.
        if (TRecord* cached = cache.Peek(number)) {
            ASSERT_TRUE(model.count(number)) << number;
            cache.Remove(*cached);
            model.erase(number);
        } else {
            ASSERT_FALSE(model.count(number)) << number;
            cache.Add(number, 4);
            model.insert(number);
        }
    }
    ASSERT_EQ(cache.Count(), model.size());
    // Equal counts could hide one lost and one stray slot, so every possible number is checked
    // against the set.
    for (int32_t number = 1; number <= 3000; ++number) {
        TRecord* cached = cache.Peek(number);
        ASSERT_EQ(cached != nullptr, model.count(number) == 1) << number;
        if (cached != nullptr) {
            EXPECT_EQ(cached->RecordNumber(), number);
        }
    }
}

TEST(RecordCache, SlotsTheListDoesNotHoldAreCorruption) {
    TRecordCache cache;
    cache.SetErrorName("main");
    cache.Add(4, 16);
    auto error = EngineErrorOfCall([&] { cache.Add(4, 16); });
    EXPECT_EQ(error.EngineCode, VAROZI_FILECORRUPT);
    EXPECT_EQ(error.ContextTable, "main");
    // Has the same number as the cached slot, so only its address tells the two apart.
    TRecord stranger(4, 16);
    EXPECT_FALSE(cache.Holds(stranger));
    EXPECT_EQ(EngineErrorOfCall([&] { cache.Remove(stranger); }).EngineCode, VAROZI_FILECORRUPT);
    // The refused Remove must have left the real slot 4 in place.
    EXPECT_TRUE(cache.Holds(*cache.Peek(4)));
    cache.Remove(*cache.Peek(4));
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_TRUE(cache.RecentlyUsedOrder().empty());
}

TEST(RecordStack, ReusesSpareSlotsZeroedAndKeepsAtMost64) {
    TRecordStack stack;
    std::unique_ptr<TRecord> record = stack.Pop(3, 8);
    // Dirties everything a reuse has to undo: the bytes, the changed mark and the use count, which
    // is deliberately not released.
    record->Data()[2] = 0xAB;
    record->MarkChanged();
    record->AddUse();
    TRecord* address = record.get();
    stack.Push(std::move(record));
    EXPECT_EQ(stack.Count(), 1u);
    // The new size differs from the old 8 bytes, and byte 2 lies within the old part, so a zero
    // there shows that the bytes were rewritten and not merely extended.
    std::unique_ptr<TRecord> again = stack.Pop(9, 12);
    EXPECT_EQ(again.get(), address);
    EXPECT_EQ(again->RecordNumber(), 9);
    EXPECT_EQ(again->Size(), 12u);
    EXPECT_EQ(again->Data()[2], 0);
    EXPECT_FALSE(again->Changed());
    EXPECT_FALSE(again->InUse());
    // The pool is empty again after the second Pop, so of these 70 slots 64 are kept and 6 freed.
    for (int i = 0; i < 70; ++i) {
        stack.Push(std::make_unique<TRecord>(i + 1, 8));
    }
    EXPECT_EQ(stack.Count(), TRecordStack::kKept);

    // Evicted slots go back to the cache's pool.
    TRecordCache cache;
    cache.Add(1, 8);
    cache.Add(2, 8);
    cache.EvictDownTo(0);
    EXPECT_EQ(cache.Stack().Count(), 2u);
}

}  // namespace
}  // namespace kestrio::engine
