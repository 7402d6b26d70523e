/*
 * Checks the record bitmap first on fixed cases around word boundaries and empty sets, then
 * against a std::set that serves as a model. The random test applies each change to a bitmap and
 * its model side by side and after every step compares count, membership, rank and stepping in
 * both directions. The last test uses the process-wide pool, so bitmaps it gives back stay there
 * after the test ends.
 */
#include "engine/storage/records_bitmap.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace kestrio::engine {
namespace {

TEST(RecordsBitmap, WordsCountsAndInversionStayWithinTheSize) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(33);
    EXPECT_EQ(bitmap.WordCount(), 2);
    // Record 33 is the first position of the second word: 33 records need (33 + 31) / 32 = 2
    // words, and positions 1..32 fill word 0. It therefore shows as bit 0 of word 1, the value 1.
    bitmap.Include(33);
    EXPECT_EQ(bitmap.Words()[1], 1u);
    EXPECT_EQ(bitmap.Words()[0], 0u);

    bitmap.ClearAll();
    // Inverting flips all 64 bits of the two words, so the bits for 34..64 may be set too. Count,
    // Rank and Test must still answer for 1..33 only.
    bitmap.Invert();
    EXPECT_EQ(bitmap.Count(), 33);
    // Rank counts strictly below its argument, so record 33 does not count itself and the answer
    // is 32, not 33.
    EXPECT_EQ(bitmap.Rank(33), 32);
    EXPECT_FALSE(bitmap.Test(34));

    // Growing exposes no member that the earlier inversion left beyond the old size.
    bitmap.SetSize(70);
    // At size 70 the positions 34..64 become valid, so stale bits from the inversion would now be
    // counted unless SetSize deals with them.
    EXPECT_EQ(bitmap.Count(), 33);
    EXPECT_FALSE(bitmap.Test(34));
}

TEST(RecordsBitmap, SteppingOverAnEmptySetFailsAndKeepsThePosition) {
    TRecordsBitmap bitmap;
    bitmap.SetSize(100);
    // Position 0 stands before the first record, so a forward step begins its search at record 1.
    int32_t position = 0, counter = 0;
    EXPECT_FALSE(bitmap.StepForward(position, 1, counter));
    EXPECT_EQ(position, 0);
    EXPECT_EQ(counter, 0);

    bitmap.Include(40);
    bitmap.Include(41);
    EXPECT_TRUE(bitmap.StepForward(position, 1, counter));
    EXPECT_EQ(position, 40);
    EXPECT_EQ(counter, 1);
    // Asking for more than remain passes what there is and reports failure.
    EXPECT_FALSE(bitmap.StepForward(position, 5, counter));
    EXPECT_EQ(position, 41);
    EXPECT_EQ(counter, 2);
    // The search starts at position - 1, so from 41 it lands on 40, and the counter goes down from
    // 2 to 1.
    EXPECT_TRUE(bitmap.StepBackward(position, 1, counter));
    EXPECT_EQ(position, 40);
    EXPECT_EQ(counter, 1);
}

// Every operation against a plain set of numbers, over sizes that end inside and on word
// boundaries, with dense runs (whole words) and sparse members mixed.
TEST(RecordsBitmap, AgreesWithAPlainSetUnderRandomOperations) {
    // The fixed seed makes a failure repeat with the same sequence of operations.
    std::mt19937 rng(7);
    for (int32_t size : {1, 31, 32, 33, 64, 65, 1000, 4097}) {
        TRecordsBitmap bitmap, other;
        bitmap.SetSize(size);
        other.SetSize(size);
        std::set<int32_t> model, otherModel;
        // The distribution includes both ends, so r is always a valid record number, even for size
        // 1.
        auto randomRec = [&] { return std::uniform_int_distribution<int32_t>(1, size)(rng); };
        for (int step = 0; step < 400; ++step) {
            int32_t r = randomRec();
            // Two of the eight values include a record and one excludes, so the set tends to fill.
            // Value 7 changes nothing, but the comparisons below still run.
            switch (rng() % 8) {
                case 0:
                case 1:
                    bitmap.Include(r);
                    model.insert(r);
                    break;
                case 2:
                    bitmap.Exclude(r);
                    model.erase(r);
                    break;
                case 3:
                    other.Include(r);
                    otherModel.insert(r);
                    break;
                case 4:
                    if (rng() % 4 == 0) {
                        bitmap.Invert();
                        std::set<int32_t> inverted;
                        // The model is complemented over 1..size only, so any bit the bitmap sets
                        // beyond its size must stay invisible to the checks.
                        for (int32_t i = 1; i <= size; ++i)
                            if (!model.count(i))
                                inverted.insert(i);
                        model = inverted;
                    }
                    break;
                case 5:
                    if (rng() % 8 == 0) {
                        bitmap.Or(other);
                        model.insert(otherModel.begin(), otherModel.end());
                    }
                    break;
                case 6:
                    if (rng() % 8 == 0) {
                        bitmap.And(other);
                        std::erase_if(model, [&](int32_t x) { return !otherModel.count(x); });
                    }
                    break;
                default:
                    break;
            }
            ASSERT_EQ(bitmap.Count(), static_cast<int32_t>(model.size()));
            ASSERT_EQ(bitmap.Test(r), model.count(r) == 1);
            // lower_bound gives the first member not below r, so the distance is the number of
            // members smaller than r. With members 2, 5, 9 and r = 5 it is 1.
            int32_t rank = static_cast<int32_t>(std::distance(model.begin(), model.lower_bound(r)));
            ASSERT_EQ(bitmap.Rank(r), rank);

            // k runs from 1 to 40, so a step can pass more members than one 32-bit word holds.
            int32_t k = 1 + static_cast<int32_t>(rng() % 40);
            int32_t position = r, counter = 100;
            // Stepping excludes the starting position, hence upper_bound. When nothing follows r,
            // the expected position stays r.
            auto it = model.upper_bound(r);
            int32_t expectPassed = 0, expectPosition = r;
            for (; it != model.end() && expectPassed < k; ++it, ++expectPassed)
                expectPosition = *it;
            ASSERT_EQ(bitmap.StepForward(position, k, counter), expectPassed == k);
            ASSERT_EQ(position, expectPosition);
            ASSERT_EQ(counter, 100 + expectPassed);

            position = r;
            counter = 100;
            expectPassed = 0;
            expectPosition = r;
            // The iterator starts at the first member not below r, so it is moved back before it
            // is read; reaching begin means no smaller member is left.
            for (auto back = model.lower_bound(r); back != model.begin() && expectPassed < k;
                 ++expectPassed)
                expectPosition = *--back;
            ASSERT_EQ(bitmap.StepBackward(position, k, counter), expectPassed == k);
            ASSERT_EQ(position, expectPosition);
            ASSERT_EQ(counter, 100 - expectPassed);
        }
        // The copy starts at size 0, so Copy has to take over the size as well as the bits.
        TRecordsBitmap copy;
        copy.Copy(bitmap);
        EXPECT_EQ(copy.Count(), bitmap.Count());
        EXPECT_EQ(copy.Size(), size);
    }
}

TEST(RecordsBitmapStack, TakenBitmapsAreClearedAndThePoolIsBounded) {
    auto& stack = TRecordsBitmapStack::Instance();
    auto first = stack.Take(50);
    // All bits are set before the bitmap goes back, so a count of 0 below shows that Take clears
    // what it hands out.
    first->SetAll();
    stack.Give(std::move(first));
    auto again = stack.Take(50);
    EXPECT_EQ(again->Count(), 0);

    std::vector<std::unique_ptr<TRecordsBitmap>> many;
    // All 74 bitmaps are held at once, so returning them offers the pool at least ten more than
    // its 64 places.
    for (size_t i = 0; i < TRecordsBitmapStack::kCapacity + 10; ++i)
        many.push_back(stack.Take(8));
    for (auto& b : many)
        stack.Give(std::move(b));
    EXPECT_EQ(stack.SpareCount(), TRecordsBitmapStack::kCapacity);
}

}  // namespace
}  // namespace kestrio::engine
