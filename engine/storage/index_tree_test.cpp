// The index trees on real index files: a model test against an ordered map for every
// compression mode, unique and non-unique, with and without a collation, across writes and
// reopening; and the shapes at the edges: the first split, the leftmost path, deleting down to
// nothing, the depth guard, damaged pages, duplicates, the allocation limit.
#include "engine/storage/index_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "engine/storage/index_test_support.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::TIndexTestTable;

// The problems as one text, so that a failure shows them.
std::string Joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const std::string& problem : problems) {
        text += problem + "\n";
    }
    return text;
}

constexpr text::LCID kGerman = 0x0407;
constexpr text::LCID kChinesePrc = 0x0804;

// One index form that the whole model test runs on. Besides setting the index options, unique also
// decides how many different names the test draws.
struct TModelCase {
    const char* name;
    TKeyCompression compression;
    bool unique;
    text::LCID locale;
    bool caseInsensitive;
    bool encrypted;
};

class IndexTreeModelTest : public ::testing::TestWithParam<TModelCase> {};

// Orders the model by the comparer of the index itself, so that map and tree agree on order and on
// which keys are equal. It only points to the comparer, which therefore has to outlive the map.
struct TKeyLess {
    const TKeyComparer* comparer;
    bool operator()(const TKeyBytes& a, const TKeyBytes& b) const {
        return comparer->Compare(a.data(), b.data()) < 0;
    }
};
using TModel = std::map<TKeyBytes, int32_t, TKeyLess>;

// Names with shared heads, runs of repeated letters and short tails in a wide field, so that
// every compression form has something to take; mixed case where the index ignores case.
std::string NameFor(uint32_t n, bool mixedCase, std::mt19937& random) {
    // For n = 9 this gives "Topic-xx71271", for n = 13 "Topic-xxxxxx2944" (102947 modulo 100003).
    // 7919 and 100003 share no factor, so different n below 100003 end in different digits and
    // never give the same name.
    std::string name = "Topic-" + std::string(n % 7, 'x') + std::to_string(n * 7919 % 100003);
    // Upper-casing about half the names lets the same n arrive in two spellings, which an index
    // ignoring case must treat as one name. A random number is drawn only for such indexes.
    if (mixedCase && random() % 2) {
        std::transform(name.begin(), name.end(), name.begin(), [](char c) {
            // toupper is undefined for negative values, hence the step through unsigned char.
            return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        });
    }
    return name;
}

// Compares the tree with the model by every way of reading it: both walks, ordinals, range counts
// and seeks. A failing ASSERT only leaves this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void ExpectTreeMatchesModel(TIndexTree& tree, const TModel& model, const TKeyBuilder& builder,
                            std::mt19937& random) {
    // The structure comes first: with broken links or counts the walks below would fail in ways
    // harder to read.
    ASSERT_EQ(Joined(tree.CheckStructure()), "");
    ASSERT_EQ(tree.KeyCount(), static_cast<int32_t>(model.size()));
    std::vector<TKeyBytes> keys;
    TIndexPosition position;
    // With an empty model the loop is skipped, and First itself must have returned false for the
    // check after it.
    bool more = tree.First(position);
    for (const auto& [key, value] : model) {
        ASSERT_TRUE(more);
        ASSERT_EQ(tree.KeyAt(position), key);
        ASSERT_EQ(tree.ValueAt(position), value);
        keys.push_back(key);
        more = tree.Next(position);
    }
    // The step past the last model key must fail; otherwise the tree holds keys that the model
    // does not.
    ASSERT_FALSE(more);
    more = tree.Last(position);
    for (auto it = model.rbegin(); it != model.rend(); ++it) {
        ASSERT_TRUE(more);
        ASSERT_EQ(tree.KeyAt(position), it->first);
        more = tree.Prior(position);
    }
    ASSERT_FALSE(more);
    // Ordinal and position must be inverses for each key, and the single descent of
    // FindWithOrdinal must agree with the separate calls.
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(tree.OrdinalOf(keys[i].data()), static_cast<int32_t>(i + 1));
        ASSERT_TRUE(tree.GotoOrdinal(static_cast<int32_t>(i + 1), position));
        ASSERT_EQ(tree.KeyAt(position), keys[i]);
        TIndexPosition found;
        int32_t ordinal = 0;
        ASSERT_TRUE(tree.FindWithOrdinal(keys[i].data(), found, ordinal));
        ASSERT_EQ(found, position);
        ASSERT_EQ(ordinal, static_cast<int32_t>(i + 1));
    }
    // One past the last ordinal has no key; in an empty tree that is already ordinal 1.
    EXPECT_FALSE(tree.GotoOrdinal(static_cast<int32_t>(keys.size() + 1), position));
    // The probes below take random numbers modulo the number of keys, which must not be zero.
    if (keys.empty()) {
        return;
    }
    const int k = tree.KeyLength();
    for (int probe = 0; probe < 20; ++probe) {
        size_t from = random() % keys.size(), to = random() % keys.size();
        // Both ends count: positions 3 to 5 hold 3 keys. With from above to, the low bound lies
        // above the high one and the count must be 0.
        int32_t expected = from <= to ? static_cast<int32_t>(to - from + 1) : 0;
        ASSERT_EQ(tree.CountInRange(keys[from].data(), keys[to].data(), k), expected);
        // A range over the name alone: every row id of that name, as an open-ended partial
        // key gives it.
        const int prefix = builder.Layout().PartsLength();
        // The map compares whole keys only, so the model needs bounds of full length: the same
        // name, followed by the lowest and the highest possible rest. The tree gets the name alone
        // and compares just the first prefix bytes; both ways must count the same keys.
        TKeyBytes low = keys[from], high = keys[from];
        builder.FillLowest(low.data(), prefix);
        builder.FillHighest(high.data(), prefix);
        auto first = model.lower_bound(low), last = model.upper_bound(high);
        ASSERT_EQ(tree.CountInRange(keys[from].data(), keys[from].data(), prefix),
                  static_cast<int32_t>(std::distance(first, last)));
        TIndexPosition seek;
        ASSERT_TRUE(tree.SeekAtOrAbove(keys[from].data(), prefix, seek));
        // Many keys can share the name, and the seek must land on the first of them. That entry
        // exists, since keys[from] itself lies between the bounds.
        ASSERT_EQ(tree.KeyAt(seek), first->first);
        // The lowest key of the name is mostly not in the tree: where it would go.
        TIndexPosition found;
        int32_t ordinal = 0;
        ASSERT_EQ(tree.FindWithOrdinal(low.data(), found, ordinal), model.count(low) == 1);
        // The ordinal is one more than the number of keys below, found or not: with 4 keys below
        // low it is 5.
        ASSERT_EQ(ordinal, static_cast<int32_t>(std::distance(model.begin(), first)) + 1);
    }
}

// Counts the levels of index 1 by following the first child of each node. In a B+-tree the leaves
// share one level, so this path stands for all; root page 0, an empty tree, gives 0.
int TreeDepth(TIndexFile& file) {
    int depth = 0;
    for (int32_t page = file.RootPage(1); page != 0;) {
        ++depth;
        TPageRef ref = file.GetPage(1, page);
        page = ref->IsNode() ? ref->Value(0) : 0;
    }
    return depth;
}

// Runs 100000 random inserts and deletes on tree and model alike, compares them every 1000
// operations, and finally deletes what is left to see that no page is lost.
TEST_P(IndexTreeModelTest, AgreesWithAnOrderedModel) {
    const TModelCase& c = GetParam();
    TIndexTestTable table(100);
    TIndexOptions options = (c.unique ? ixUnique : 0) | (c.caseInsensitive ? ixCaseInsensitive : 0);
    table.Create({"ByName", {1}, options, c.compression}, c.locale, c.encrypted);
    // A small cache, so that pages are written, evicted and read back all the time.
    table.File().SetCachedPageLimit(16);
    TKeyComparer comparer = table.Comparer();
    TKeyBuilder builder = table.Builder();
    TModel model(TKeyLess{&comparer});
    // The keys now in the tree, in no order, because a random victim can be picked from a vector
    // by index but not from a map.
    std::vector<TKeyBytes> live;
    // A fixed seed repeats the same operations on each run, so a failure can be reproduced.
    std::mt19937 random(12345);
    // With about 8000 live keys, 40000 names make duplicates regular but leave most inserts valid,
    // while 300 names put some 27 rows under each name, told apart by row id alone.
    const uint32_t domain = c.unique ? 40000 : 300;
    int32_t rowId = 0;
    int duplicates = 0;
    int deepest = 0;
    auto tree = std::make_unique<TIndexTree>(table.Tree());

    for (int op = 1; op <= 100000; ++op) {
        // Inserts lead 60 to 40 until 8000 keys are live, then deletes lead, so the size settles
        // around there. Without duplicates the net gain is 20 in 100 operations, which reaches
        // 8000 after about 40000. An empty list forces an insert, as there is nothing to delete.
        bool insert = live.empty() || random() % 100 < (live.size() < 8000 ? 60 : 40);
        if (insert) {
            // Counted up even when the insert is then refused, so a row id is never used twice and
            // keys that contain it are always new.
            ++rowId;
            std::vector<uint8_t> record =
                table.Record(NameFor(random() % domain, c.caseInsensitive, random), 0, rowId);
            TKeyBytes key = builder.BuildKey(record.data());
            if (model.count(key)) {
                ++duplicates;
                // Neither model nor live list takes the refused key, so the next comparison shows
                // any trace the failed insert left in the tree.
                ASSERT_EQ(EngineCodeOfCall([&] { tree->Insert(key.data(), rowId); }),
                          VAROZI_KEYVIOL);
            } else {
                tree->Insert(key.data(), rowId);
                model.emplace(key, rowId);
                live.push_back(key);
            }
        } else {
            size_t victim = random() % live.size();
            tree->Delete(live[victim].data());
            model.erase(live[victim]);
            // The last key fills the gap, which avoids shifting the rest: deleting index 2 of 5
            // moves the key at 4 to 2. It also works when the victim is the last one.
            live[victim] = live.back();
            live.pop_back();
        }
        if (op % 1000 == 0) {
            deepest = std::max(deepest, TreeDepth(table.File()));
            table.File().WriteChanges();
            table.File().TrimPageCache();
            ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel(*tree, model, builder, random))
                << "after " << op << " operations";
        }
        // 25000 is a multiple of 1000, so the tree has just been compared before it is reopened; a
        // failure here alone points at what was stored or read back.
        if (op % 25000 == 0) {
            table.Reopen();
            // A tree keeps a pointer to its index file, so a new one is taken from the reopened
            // table.
            tree = std::make_unique<TIndexTree>(table.Tree());
            ASSERT_NO_FATAL_FAILURE(ExpectTreeMatchesModel(*tree, model, builder, random))
                << "after reopening at " << op;
        }
    }
    // Only a unique index can refuse a key here, and the test proves little about that unless it
    // happened at least once.
    if (c.unique) {
        EXPECT_GT(duplicates, 0);
    }
    // Deep enough that splits and merges reach the nodes.
    EXPECT_GE(deepest, c.compression == kcNone ? 3 : 2);
    // Down to nothing again: every page back on the free chain.
    for (const TKeyBytes& key : live) {
        tree->Delete(key.data());
    }
    EXPECT_EQ(table.File().RootPage(1), 0);
    EXPECT_EQ(Joined(tree->CheckStructure()), "");
    int freePages = 0;
    for (int32_t page = table.File().FreePageHead(1); page != 0;
         page = table.File().GetPage(1, page)->Next()) {
        ++freePages;
    }
    // Page numbers start at 1 and NextPage is the first one not yet handed out: at NextPage 41,
    // pages 1 to 40 must all be on the chain. This holds because the file has a single index.
    EXPECT_EQ(freePages, table.File().NextPage() - 1);
}

// Each compression form runs unique and non-unique; encryption and collations are mixed into some
// cases instead of multiplying them. The last argument names the tests after the cases, so names
// must be unique and contain no characters gtest rejects, such as spaces.
INSTANTIATE_TEST_SUITE_P(
    EveryForm, IndexTreeModelTest,
    ::testing::Values(TModelCase{"PlainUnique", kcNone, true, 0, false, false},
                      TModelCase{"PlainNonUnique", kcNone, false, 0, false, false},
                      TModelCase{"LeadingUnique", kcLeadingBytes, true, 0, false, false},
                      TModelCase{"LeadingNonUnique", kcLeadingBytes, false, 0, false, false},
                      TModelCase{"TrailingUnique", kcTrailingBytes, true, 0, false, true},
                      TModelCase{"TrailingNonUnique", kcTrailingBytes, false, 0, false, false},
                      TModelCase{"BothUnique", kcFull, true, 0, false, false},
                      TModelCase{"BothNonUnique", kcFull, false, 0, false, true},
                      TModelCase{"ChineseCaseInsensitiveUnique", kcNone, true, kChinesePrc, true,
                                 false},
                      TModelCase{"GermanCaseInsensitiveBoth", kcFull, false, kGerman, true, false}),
    [](const ::testing::TestParamInfo<TModelCase>& info) { return info.param.name; });

// ---- Shapes at the edges ----

class IndexTreeEdgeTest : public ::testing::Test {
  protected:
    // Key for an index on the number field. A unique index leaves the row id out of the key, so
    // there the default will do; in a non-unique one it is part of the key, and a delete must pass
    // the same row id as the insert.
    TKeyBytes IntegerKey(int32_t n, int32_t rowId = 1) {
        std::vector<uint8_t> record = table_.Record("", n, rowId);
        return table_.Builder().BuildKey(record.data());
    }

    TIndexTestTable table_;
};

TEST_F(IndexTreeEdgeTest, FirstSplitOfTheRootLeaf) {
    struct {
        TIndexOptions options;
        int keyLength;
    } cases[] = {{ixUnique, 5}, {0, 9}};
    for (const auto& c : cases) {
        table_.Create({"ByN", {2}, c.options});
        ASSERT_EQ(table_.File().Descriptor(1).KeyLength(), c.keyLength);
        TIndexTree tree = table_.Tree();
        // The most entries one leaf takes: 4083 / 9 = 453 for the 5-byte key and 4083 / 13 = 314
        // for the 9-byte key.
        const int capacity = 4083 / (c.keyLength + 4);
        for (int32_t n = 1; n <= capacity; ++n) {
            tree.Insert(IntegerKey(n, n).data(), n);
        }
        table_.Reopen();
        tree = table_.Tree();
        int32_t root = table_.File().RootPage(1);
        // A leaf filled to the last entry must still be the root on its own; splitting earlier
        // would waste space.
        EXPECT_EQ(table_.File().GetPage(1, root)->Type(), ptRootLeaf);
        EXPECT_EQ(table_.File().GetPage(1, root)->Count(), capacity);

        // One key more than fits, which forces the split and a new root above the two halves.
        tree.Insert(IntegerKey(capacity + 1, capacity + 1).data(), capacity + 1);
        table_.Reopen();
        tree = table_.Tree();
        TPageRef top = table_.File().GetPage(1, table_.File().RootPage(1));
        ASSERT_EQ(top->Type(), ptRootNode);
        ASSERT_EQ(top->Count(), 2);
        int32_t left = top->Value(0), right = top->Value(1);
        EXPECT_EQ(table_.File().GetPage(1, left)->Type(), ptLeaf);
        EXPECT_EQ(table_.File().GetPage(1, right)->Type(), ptLeaf);
        EXPECT_EQ(top->SubtreeCount(0) + top->SubtreeCount(1), capacity + 1);
        // The right page takes half, rounded down: 454 keys split into 227 and 227, 315 into 158
        // on the left and 157 on the right.
        EXPECT_EQ(top->SubtreeCount(1), (capacity + 1) / 2);
        EXPECT_EQ(table_.File().GetPage(1, left)->Next(), right);
        EXPECT_EQ(table_.File().GetPage(1, right)->Prev(), left);
        EXPECT_EQ(Joined(tree.CheckStructure()), "");
    }
}

TEST_F(IndexTreeEdgeTest, KeyBelowAllOthersRenewsTheLeftmostPath) {
    table_.Create({"ByName", {1}, ixUnique});
    TIndexTree tree = table_.Tree();
    TKeyBuilder builder = table_.Builder();
    // Wide keys: three levels from a few thousand of them.
    for (int32_t n = 0; n < 3000; ++n) {
        // Adding 100000 keeps the numbers at six digits, so the names ascend with n, from M100000
        // to M102999.
        auto record = table_.Record("M" + std::to_string(100000 + n), 0, n + 1);
        tree.Insert(builder.BuildKey(record.data()).data(), n + 1);
    }
    // Sorts before every name starting with M, so it becomes the first entry of the leftmost leaf.
    auto record = table_.Record("A", 0, 9999);
    TKeyBytes smallest = builder.BuildKey(record.data());
    tree.Insert(smallest.data(), 9999);
    int levels = 0;
    for (TPageRef page = table_.File().GetPage(1, table_.File().RootPage(1));;
         page = table_.File().GetPage(1, page->Value(0))) {
        ++levels;
        // A node holds the smallest key of each child, so the new key must be the first one on
        // every level; a level the insert forgot to renew shows up here.
        EXPECT_EQ(TKeyBytes(page->Key(0), page->Key(0) + tree.KeyLength()), smallest);
        if (page->IsLeaf()) {
            EXPECT_EQ(page->Value(0), 9999);
            break;
        }
    }
    EXPECT_GE(levels, 3);
    EXPECT_EQ(tree.OrdinalOf(smallest.data()), 1);
    EXPECT_EQ(Joined(tree.CheckStructure()), "");
}

TEST_F(IndexTreeEdgeTest, DeletingEverythingFreesEveryPageAndReusesTheLastFreed) {
    // The two forms shrink differently: uncompressed pages merge or share entries when under half
    // full, compressed leaves are freed only once empty.
    for (TKeyCompression compression : {kcNone, kcFull}) {
        table_.Create({"ByN", {2}, 0, compression});
        TIndexTree tree = table_.Tree();
        std::vector<int32_t> order;
        for (int32_t n = 1; n <= 5000; ++n) {
            order.push_back(n);
        }
        // Shuffled with another seed than the deletes below, so that pages do not empty in the
        // order they were filled.
        std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (int32_t n : order) {
            tree.Insert(IntegerKey(n, n).data(), n);
        }
        // Makes sure there are nodes above the leaves; with a root leaf alone the deletes would
        // never merge or free a child.
        ASSERT_TRUE(table_.File().GetPage(1, table_.File().RootPage(1))->IsNode());
        std::shuffle(order.begin(), order.end(), std::mt19937(8));
        for (int32_t n : order) {
            tree.Delete(IntegerKey(n, n).data());
        }
        table_.Reopen();
        tree = table_.Tree();
        EXPECT_EQ(table_.File().RootPage(1), 0);
        std::set<int32_t> chain;
        for (int32_t page = table_.File().FreePageHead(1); page != 0;
             page = table_.File().GetPage(1, page)->Next()) {
            // A page met twice means a cycle; the ASSERT then ends a loop that would otherwise run
            // for ever.
            ASSERT_TRUE(chain.insert(page).second);
            EXPECT_EQ(table_.File().GetPage(1, page)->Count(), 0);
        }
        EXPECT_EQ(static_cast<int32_t>(chain.size()), table_.File().NextPage() - 1);
        // The free chain works last in, first out: its head is the page freed last, and the next
        // allocation must take it before the file grows.
        int32_t lastFreed = table_.File().FreePageHead(1);
        tree.Insert(IntegerKey(1).data(), 1);
        EXPECT_EQ(table_.File().RootPage(1), lastFreed);
        EXPECT_EQ(table_.File().GetPage(1, lastFreed)->Type(), ptRootLeaf);
    }
}

// Builds a chain of pages by hand, one entry each, as no realistic number of inserts would reach
// this depth.
TEST_F(IndexTreeEdgeTest, DescentStopsAtSixtyFourLevels) {
    for (int levels : {64, 65}) {
        table_.Create({"ByN", {2}, ixUnique});
        TIndexFile& file = table_.File();
        TKeyBytes key = IntegerKey(1);
        std::vector<int32_t> pages;
        // All pages are allocated before they are filled, since each entry needs the number of the
        // page one level further down.
        for (int i = 0; i < levels; ++i) {
            pages.push_back(file.AllocatePage(1)->Number());
        }
        for (int i = 0; i < levels; ++i) {
            TPageRef page = file.GetPage(1, pages[i]);
            bool leaf = i == levels - 1;
            page->SetType(i == 0 ? ptRootNode : leaf ? ptLeaf : ptNode);
            // Each page leads to the next and counts one key below it; the leaf holds a record
            // number instead of a child.
            page->InsertEntry(0, key.data(), leaf ? 7 : pages[i + 1], 1);
        }
        file.SetRootPage(1, pages[0]);
        TIndexTree tree = table_.Tree();
        // A TTreePath has room for kMaxTreeDepth = 64 levels, so a 65th must raise the error
        // before it is written past the end of the array.
        uint16_t expected = levels <= 64 ? 0 : VAROZI_INDEXCORRUPT;
        EXPECT_EQ(EngineCodeOfCall([&] { tree.Find(key.data()); }), expected) << levels;
        EXPECT_EQ(EngineCodeOfCall([&] { tree.CountBelow(key.data(), tree.KeyLength()); }),
                  expected);
    }
}

// The steps build on each other: each one damages the index as the step before left it.
TEST_F(IndexTreeEdgeTest, StructuralFaultsRaiseIndexCorrupt) {
    table_.Create({"ByN", {2}, ixUnique});
    TIndexTree tree = table_.Tree();
    TKeyBytes key = IntegerKey(1);
    EXPECT_EQ(EngineCodeOfCall([&] { tree.Delete(key.data()); }), VAROZI_INDEXCORRUPT);
    tree.Insert(key.data(), 1);
    EXPECT_EQ(EngineCodeOfCall([&] { tree.Delete(IntegerKey(2).data()); }), VAROZI_INDEXCORRUPT);
    // A root leaf without entries.
    TPageRef root = table_.File().GetPage(1, table_.File().RootPage(1));
    // Emptying the page directly leaves a root leaf with no entries, a state Delete does not
    // produce, since a tree losing its last key has root page 0.
    root->RemoveEntry(0);
    EXPECT_EQ(EngineCodeOfCall([&] { tree.Find(key.data()); }), VAROZI_INDEXCORRUPT);
    // A root that is not of a root type.
    root->SetType(ptLeaf);
    // The entry goes back in so that the page type is the only thing wrong.
    root->InsertEntry(0, key.data(), 1);
    EXPECT_EQ(EngineCodeOfCall([&] { tree.Find(key.data()); }), VAROZI_INDEXCORRUPT);
    // A page number outside the file.
    table_.File().SetRootPage(1, table_.File().NextPage());
    EXPECT_EQ(EngineCodeOfCall([&] { tree.Find(key.data()); }), VAROZI_INDEXCORRUPT);
}

TEST_F(IndexTreeEdgeTest, DuplicateInAUniqueIndexChangesNothing) {
    table_.Create({"ByN", {2}, ixUnique});
    TIndexTree tree = table_.Tree();
    for (int32_t n = 1; n <= 1000; ++n) {
        tree.Insert(IntegerKey(n, n).data(), n);
    }
    // Written before each reading of the file, so that both copies show the complete index and not
    // merely what had reached the disk.
    table_.File().WriteChanges();
    std::vector<uint8_t> before = testing::ReadFileBytes(table_.Path());
    // Row 77 is new, but the number 500 is taken, and that alone makes the key in a unique index.
    EXPECT_EQ(EngineCodeOfCall([&] { tree.Insert(IntegerKey(500, 77).data(), 77); }),
              VAROZI_KEYVIOL);
    table_.File().WriteChanges();
    EXPECT_EQ(testing::ReadFileBytes(table_.Path()), before);
    EXPECT_EQ(tree.KeyCount(), 1000);
    EXPECT_EQ(Joined(tree.CheckStructure()), "");
}

TEST_F(IndexTreeEdgeTest, AllocationStopsAtTheFileLimits) {
    table_.Create({"ByN", {2}, ixUnique});
    TIndexFile& file = table_.File();
    // Comes to 976561. Counting from 0, 976562 * 4096 = 3999997952 stays within 4000000000, while
    // one page more would need 4000002048.
    const int32_t lastFitting = static_cast<int32_t>(4000000000 / 4096) - 1;
    // Moving the counter spares the test from allocating nearly a million pages.
    file.SetNextPage(lastFitting);
    EXPECT_EQ(file.AllocatePage(1)->Number(), lastFitting);
    EXPECT_EQ(EngineCodeOfCall([&] { file.AllocatePage(1); }), VAROZI_TABLEFULL);
    // The refused allocation must not have moved the counter.
    EXPECT_EQ(file.NextPage(), lastFitting + 1);
    file.DropPageCache();  // nothing of this may reach the disk
}

TEST_F(IndexTreeEdgeTest, EncryptedFileHoldsNoPlainKeyBytes) {
    const std::string marker = "PlainMarkerText";
    // The unencrypted run is the control: it shows that the search does find the marker in a file,
    // without which not finding it would prove nothing.
    for (bool encrypted : {false, true}) {
        TIndexTestTable table;
        table.Create({"ByName", {1}, ixUnique}, 0, encrypted);
        TIndexTree tree = table.Tree();
        TKeyBuilder builder = table.Builder();
        for (int32_t n = 0; n < 500; ++n) {
            auto record = table.Record(marker + std::to_string(n), 0, n + 1);
            tree.Insert(builder.BuildKey(record.data()).data(), n + 1);
        }
        table.Reopen();
        std::vector<uint8_t> bytes = testing::ReadFileBytes(table.Path());
        bool plain =
            std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end();
        EXPECT_EQ(plain, !encrypted);
        TIndexTree reopened = table.Tree();
        // Number 123 was inserted with row id 124, since row ids start at 1.
        auto record = table.Record(marker + "123", 0, 124);
        EXPECT_TRUE(reopened.Find(builder.BuildKey(record.data()).data()));
        EXPECT_EQ(reopened.KeyCount(), 500);
    }
}

TEST_F(IndexTreeEdgeTest, IndexesOfOneFileKeepTheirOwnPagesAndChains) {
    table_.Create({"ByN", {2}, ixUnique});
    table_.File().AddSecondaryDescriptor({"ByName", {1}, 0, kcFull}, table_.Fields());
    TIndexTree numbers = table_.Tree(1), names = table_.Tree(2);
    TKeyBuilder nameKeys = table_.Builder(2);
    for (int32_t n = 1; n <= 2000; ++n) {
        auto record = table_.Record("N" + std::to_string(n), n, n);
        numbers.Insert(IntegerKey(n, n).data(), n);
        names.Insert(nameKeys.BuildKey(record.data()).data(), n);
    }
    for (int32_t n = 1; n <= 2000; ++n) {
        // Emptying the first index must fill its own free chain and leave the pages and chain of
        // the second untouched.
        numbers.Delete(IntegerKey(n, n).data());
    }
    table_.Reopen();
    numbers = table_.Tree(1);
    names = table_.Tree(2);
    std::vector<int32_t> numberPages, namePages;
    EXPECT_EQ(Joined(numbers.CheckStructure(&numberPages)), "");
    EXPECT_EQ(Joined(names.CheckStructure(&namePages)), "");
    EXPECT_EQ(names.KeyCount(), 2000);
    EXPECT_NE(table_.File().FreePageHead(1), 0);
    EXPECT_EQ(table_.File().FreePageHead(2), 0);
    std::vector<int32_t> both;
    // set_intersection needs both ranges sorted.
    std::sort(numberPages.begin(), numberPages.end());
    std::sort(namePages.begin(), namePages.end());
    std::set_intersection(numberPages.begin(), numberPages.end(), namePages.begin(),
                          namePages.end(), std::back_inserter(both));
    EXPECT_TRUE(both.empty());
    // The first index has no keys left, so the sum comes out only because CheckStructure collects
    // the pages of the free chain as well. A page belonging to neither index would make it fall
    // short.
    EXPECT_EQ(static_cast<int32_t>(numberPages.size() + namePages.size()),
              table_.File().NextPage() - 1);
}

TEST_F(IndexTreeEdgeTest, APageTwoIndexesLeadToIsReadForEachOrReported) {
    // Two indexes of one layout; the second one's root is made to be the first one's page.
    table_.Create({"ByN", {2}, ixUnique});
    table_.File().AddSecondaryDescriptor({"ByNToo", {2}, ixUnique}, table_.Fields());
    TIndexTree numbers = table_.Tree(1);
    numbers.Insert(IntegerKey(7).data(), 7);
    const int32_t page = table_.File().RootPage(1);
    // Written first, because a page can only change over to the other index while it has no
    // unsaved changes.
    table_.File().WriteChanges();
    table_.File().SetRootPage(2, page);

    // One cache serves both indexes: the page is read again under the index asking for it.
    EXPECT_EQ(table_.File().GetPage(2, page)->Slot(), 2);
    // The reference from the line before is gone by the end of its statement, so the page is not
    // in use and can change back.
    EXPECT_EQ(table_.File().GetPage(1, page)->Slot(), 1);
    EXPECT_EQ(table_.File().CachedPages(), 1u);
    // Changed (or in use) under one, it cannot be read for the other: damage.
    numbers.Insert(IntegerKey(8).data(), 8);
    // Unlike above, nothing was written after the insert, so reading the page again for index 2
    // would lose the new key.
    EXPECT_EQ(EngineCodeOfCall([&] { table_.File().GetPage(2, page); }), VAROZI_INDEXCORRUPT);
}

}  // namespace
}  // namespace kestrio::engine
