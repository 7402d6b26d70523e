// Index pages on their own: the four leaf entry forms with the row-id suffix rule, node entries
// with and without counts, round trips of full pages, damaged page bytes; and the page cache's
// eviction order and the reuse of page objects.
#include "engine/storage/index_page.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/storage/disk_layout.h"
#include "engine/storage/page_cache.h"

namespace kestrio::engine {
namespace {

using Bytes = std::vector<uint8_t>;

// Compares the stored bytes of hand-made pages with literal values and then reads them back, so
// the writer is checked on its own and not only against the reader. Format sets what
// TPageFormat::Of would take from an index, and Serialized gives the 4096-byte image that the
// tests inspect or compare. Since the format is not in the image, a page meant to read one is
// first Reset with it. The last test exercises the page cache.
TPageFormat Format(int k, TKeyCompression compression, bool suffix, bool counts = true) {
    TPageFormat format;
    format.keyLength = k;
    format.compression = compression;
    format.rowIdSuffix = suffix;
    format.subtreeCounts = counts;
    return format;
}

Bytes Serialized(const TPage& page) {
    Bytes bytes(4096);
    page.Serialize(bytes.data());
    return bytes;
}

TEST(IndexPageTest, LeafEntryForms) {
    const Bytes plainA = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Bytes plainB = {1, 2, 3, 4, 5, 6, 0x11, 0, 0, 0};
    const Bytes rowA = {1, 2, 9, 9, 9, 9, 0x80, 0, 0, 1};
    const Bytes rowB = {1, 2, 3, 0, 0, 0, 0x80, 0, 0, 2};
    const Bytes sameA = {1, 2, 3, 4, 5, 6, 0x80, 0, 0, 1};
    const Bytes sameB = {1, 2, 3, 4, 5, 6, 0x80, 0, 0, 2};
    // Expected bytes are the stored counts, then what is left of the key. For rowB after rowA with
    // both counts that is 2 shared bytes, 3 zeros dropped, the single byte 3, and the row id
    // whole. For sameB after sameA the 9 shared bytes reach into the row id, so only its last byte
    // remains and no zeros are dropped.
    struct {
        const char* name;
        TKeyCompression compression;
        bool suffix;
        Bytes first, second;
        Bytes secondEntry;  // as stored, without the record number
    } cases[] = {
        {"both, shared head and zero tail", kcFull, false, plainA, plainB, {6, 3, 0x11}},
        {"leading only", kcLeadingBytes, false, plainA, plainB, {6, 0x11, 0, 0, 0}},
        {"trailing only", kcTrailingBytes, false, plainA, plainB, {3, 1, 2, 3, 4, 5, 6, 0x11}},
        {"no compression", kcNone, false, plainA, plainB, plainB},
        {"both, zeros before the suffix", kcFull, true, rowA, rowB, {2, 3, 3, 0x80, 0, 0, 2}},
        {"both, short rest keeps its zeros", kcFull, true, sameA, sameB, {9, 0, 2}},
        {"trailing, suffix kept", kcTrailingBytes, true, rowA, rowB, {3, 1, 2, 3, 0x80, 0, 0, 2}},
    };
    for (const auto& c : cases) {
        TPage page;
        page.Reset(1, 1, Format(10, c.compression, c.suffix));
        page.SetType(ptRootLeaf);
        page.InsertEntry(0, c.second.data(), 22);
        page.InsertEntry(0, c.first.data(), 11);  // the follower's counts are taken again
        Bytes bytes = Serialized(page);
        // The first key shares nothing and has no zeros to drop, so its entry is 10 key bytes, 4
        // for the record number and one for each count its form stores.
        size_t firstSize = c.compression == kcNone ? 14 : c.compression == kcFull ? 16 : 15;
        size_t at = 13 + firstSize;
        EXPECT_EQ(Bytes(bytes.begin() + at, bytes.begin() + at + c.secondEntry.size()),
                  c.secondEntry)
            << c.name;
        EXPECT_EQ(disk::Get<int32_t>(bytes.data(), at + c.secondEntry.size()), 22) << c.name;
        // In the first case this is 16 + 3 + 4 = 23, expected in the header's used-bytes field at
        // offset 11; an uncompressed leaf stores 0 there.
        int used = static_cast<int>(firstSize + c.secondEntry.size() + 4);
        EXPECT_EQ(disk::Get<uint16_t>(bytes.data(), 11), c.compression == kcNone ? 0 : used)
            << c.name;

        TPage back;
        back.Reset(1, 1, page.Format());
        ASSERT_TRUE(back.Deserialize(bytes.data())) << c.name;
        ASSERT_EQ(back.Count(), 2);
        EXPECT_EQ(Bytes(back.Key(1), back.Key(1) + 10), c.second) << c.name;
        EXPECT_EQ(back.Value(0), 11);
        EXPECT_EQ(back.Value(1), 22);
    }
}

TEST(IndexPageTest, NodeEntriesWithAndWithoutCounts) {
    const Bytes key = {9, 8, 7, 6, 5};
    for (bool counts : {true, false}) {
        TPage page;
        // The format asks for kcFull, yet nodes ignore it: the repeated key below is stored in
        // full both times.
        page.Reset(4, 1, Format(5, kcFull, false, counts));
        page.SetType(ptRootNode);
        page.InsertEntry(0, key.data(), 17, 123);
        page.InsertEntry(1, key.data(), 18, 77);
        // That is 314 entries of 13 bytes with counts, or 453 of 9 bytes without.
        EXPECT_EQ(page.Format().NodeCapacity(), 4083 / (counts ? 13 : 9));
        Bytes bytes = Serialized(page);
        const size_t entry = counts ? 13 : 9;
        EXPECT_EQ(disk::Get<int32_t>(bytes.data(), 13 + 5), 17);
        EXPECT_EQ(disk::Get<int32_t>(bytes.data(), 13 + entry + 5), 18);
        if (counts) {
            EXPECT_EQ(disk::Get<int32_t>(bytes.data(), 13 + 9), 123);
        }
        EXPECT_EQ(bytes[13 + 2 * entry], 0);  // nothing after the entries
        TPage back;
        back.Reset(4, 1, page.Format());
        ASSERT_TRUE(back.Deserialize(bytes.data()));
        EXPECT_EQ(back.SubtreeCount(1), counts ? 77 : 0);
        EXPECT_EQ(back.Value(1), 18);
    }
}

TEST(IndexPageTest, FullPagesRoundTrip) {
    std::mt19937 random(3);
    for (TKeyCompression compression : {kcNone, kcLeadingBytes, kcTrailingBytes, kcFull}) {
        for (bool suffix : {false, true}) {
            const int k = 40;
            TPage page;
            page.Reset(2, 1, Format(k, compression, suffix));
            page.SetType(ptLeaf);
            std::vector<Bytes> keys;
            for (int i = 0; i < 400; ++i) {
                Bytes key(k, 0);
                // At most 30 of the 40 bytes are letters, from an alphabet of three, so neighbours
                // share heads and keys have runs of zeros; both kinds of compression have work to
                // do.
                int length = 1 + random() % 30;
                for (int j = 0; j < length; ++j) {
                    key[j] = static_cast<uint8_t>('a' + random() % 3);
                }
                // Zeros in the suffix must survive trailing compression, so row-id bytes of 0 and
                // 1 are used.
                if (suffix) {
                    for (int j = k - 4; j < k; ++j) {
                        key[j] = static_cast<uint8_t>(random() % 2);
                    }
                }
                keys.push_back(key);
            }
            std::sort(keys.begin(), keys.end());
            keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
            // Without compression the 93rd entry of 44 bytes would need 4092 bytes in all, so it
            // is removed again and 92 stay. Taking the last entry off also has to bring the used
            // bytes back.
            for (const Bytes& key : keys) {
                page.InsertEntry(page.Count(), key.data(), page.Count() + 1);
                if (page.DiskBytes() > kPageDataBytes) {
                    page.RemoveEntry(page.Count() - 1);
                    break;
                }
            }
            // Removing from the middle retakes the follower's counts.
            page.RemoveEntry(page.Count() / 2);
            TPage fresh;
            fresh.Reset(2, 1, page.Format());
            Bytes bytes = Serialized(page);
            ASSERT_TRUE(fresh.Deserialize(bytes.data())) << compression << suffix;
            ASSERT_EQ(fresh.Count(), page.Count());
            EXPECT_EQ(fresh.DiskBytes(), page.DiskBytes());
            for (int i = 0; i < page.Count(); ++i) {
                ASSERT_EQ(Bytes(fresh.Key(i), fresh.Key(i) + k),
                          Bytes(page.Key(i), page.Key(i) + k));
                ASSERT_EQ(fresh.Value(i), page.Value(i));
            }
            // Equal images show that the counts Deserialize takes afresh match those kept up entry
            // by entry.
            EXPECT_EQ(Serialized(fresh), bytes);
        }
    }
}

TEST(IndexPageTest, DamagedBytesAreRefused) {
    TPageFormat format = Format(10, kcFull, false);
    Bytes bytes(4096, 0);
    // Patches are offset and value pairs over a zero page; offset 0 is the type and 13 the first
    // entry. In the third case the first entry takes 16 bytes, so offset 29 is the second entry's
    // leading count, 11 for a ten-byte key. In the last case zero entries take 16 bytes each, so
    // 255 fit, fewer than the count claims.
    struct {
        const char* name;
        std::vector<std::pair<size_t, uint8_t>> patch;
    } cases[] = {
        {"unknown page type", {{0, 7}}},
        {"first entry sharing bytes", {{0, 2}, {1, 1}, {13, 3}}},
        {"shared bytes beyond the key", {{0, 2}, {1, 2}, {13, 0}, {14, 0}, {29, 11}}},
        {"entries beyond the page", {{0, 2}, {1, 0xFF}, {2, 0x01}}},
    };
    for (const auto& c : cases) {
        Bytes damaged = bytes;
        for (auto [offset, value] : c.patch) {
            damaged[offset] = value;
        }
        TPage page;
        page.Reset(1, 1, format);
        EXPECT_FALSE(page.Deserialize(damaged.data())) << c.name;
    }
    TPage empty;
    empty.Reset(1, 1, format);
    EXPECT_TRUE(empty.Deserialize(bytes.data()));  // a free page: no entries
}

TEST(PageCacheTest, EvictsLeastRecentlyUsedUnusedUnchangedPages) {
    TPageStack stack;
    TPageCache cache(stack);
    for (int32_t n = 1; n <= 10; ++n) {
        cache.Insert(n);
    }
    TPageRef pinned(cache.Find(3));
    cache.Find(5)->SetChanged(true);
    cache.Find(1);  // most recent now
    // Pages 1 and 3 are the two unchanged ones left: 1 was looked up last, and 3 is held by
    // `pinned`.
    cache.Trim(2);  // two unchanged pages stay; the changed one does not count
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_NE(cache.Find(1), nullptr);
    EXPECT_NE(cache.Find(3), nullptr);
    EXPECT_NE(cache.Find(5), nullptr);
    EXPECT_EQ(cache.Find(10), nullptr);
    // Page 1 goes although Find returned it above: a plain lookup does not keep a page, a TPageRef
    // does.
    cache.DropUnchanged();
    EXPECT_EQ(cache.Size(), 2u);  // the page in use and the changed one stay
    ASSERT_EQ(cache.ChangedPages().size(), 1u);
    EXPECT_EQ(cache.ChangedPages()[0]->Number(), 5);
    EXPECT_NE(cache.Find(3), nullptr);
    // A page reset for reuse is unchanged; marked again, it is among the changed ones again.
    cache.Find(5)->Reset(5, 1, TPageFormat{});
    EXPECT_TRUE(cache.ChangedPages().empty());
    cache.Find(5)->SetChanged(true);
    EXPECT_EQ(cache.ChangedCount(), 1u);

    // A page object given back is the next one handed out.
    TPage* freed = cache.Find(5);
    freed->SetChanged(false);
    cache.Remove(freed);
    // The same address shows that the object was reused, and its use count is still 0 after
    // Insert.
    EXPECT_EQ(cache.Insert(42), freed);
    EXPECT_EQ(freed->UseCount(), 0);
}

}  // namespace
}  // namespace kestrio::engine
